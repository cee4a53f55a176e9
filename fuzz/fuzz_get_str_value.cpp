// GetStrValue on a line and a script file both taken from the input, against
// a plain reading of the literal grammar that follows the rules step by step
// (each block read by a nested call), with the real HexToInt.  Some runs have
// the source fail instead of ending: a call that succeeds still matches the
// plain reading, and a failure carries the source's code.
#include <string>

#include "fuzz_common.hpp"
#include "reference_script.hpp"
#include "tamsel/kervproc.h"

namespace {

bool opens_literal(const std::string& line) {
    return !line.empty() && (line[0] == '"' || line[0] == '#' || line[0] == '+' || line[0] == '{');
}

void strip(std::string& line) { line.erase(0, std::min(line.find_first_not_of(" \t"), line.size())); }

char hex_char(std::string_view digits) {
    unsigned char short_text[3] = {static_cast<unsigned char>(digits.size()), 0, 0};
    for (std::size_t i = 0; i < digits.size(); ++i) short_text[1 + i] = static_cast<unsigned char>(digits[i]);
    return static_cast<char>(HexToInt(short_text) & 0xff);
}

class Reference {
public:
    explicit Reference(tamsel::test::ReferenceScript& file) : file_(file) {}

    // One literal value from the front of the line; `ended` once the end of
    // the script closed every open block.
    std::string value(std::string& line) {
        std::string out;
        for (strip(line); !ended_ && opens_literal(line); strip(line)) {
            switch (line[0]) {
            case '"': quoted(line, out); break;
            case '#':
                out += hex_char(std::string_view(line).substr(1, 2));
                line.erase(0, 3);
                break;
            case '+': line.erase(0, 1); break;
            case '{': block(line, out); break;
            }
        }
        return out;
    }

private:
    static void quoted(std::string& line, std::string& out) {
        for (std::size_t i = 1; i < line.size(); ++i) {
            if (line[i] != '"') {
                out += line[i];
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                out += '"';
                ++i;
            } else {
                line.erase(0, i + 1);
                return;
            }
        }
        line.clear();  // no closing quote: the text runs to the end of the line
    }

    void block(std::string& line, std::string& out) {
        for (;;) {
            if (file_.eof()) {
                ended_ = true;
                line.clear();
                return;
            }
            line = file_.read_line();
            strip(line);
            if (!line.empty() && line[0] == '}') break;
            out += value(line);
            if (ended_) return;
        }
        line.erase(0, 1);
    }

    tamsel::test::ReferenceScript& file_;
    bool ended_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamsel::test::NoLeak no_leak;
    tamsel::test::Input in(data, size);
    const std::uint8_t flags = in.byte();
    const bool crlf = (flags & 1) != 0;
    const auto options = tamsel::test::memory_options(in, flags, 30);
    const std::string_view first = in.until('\n');
    const std::string_view script = in.rest();

    tamsel::ScriptFile file = tamsel::ScriptFile::memory(script, options);
    tamsel::test::ReferenceScript model(script, crlf);
    tamsel::Text line(first), value("previous content");
    std::string model_line(first);
    // A second holder of the line must keep it as it was.
    tamsel::Text holder = (flags & 2) ? line : tamsel::Text();
    for (int round = 0; round < 4; ++round) {
        Reference reference(model);
        const std::string expected = reference.value(model_line);
        try {
            GetStrValue(value.var(), line.var(), file.get());
        } catch (const tamsel::InOutError& e) {
            tamsel::test::check(options.fail_code != 0 && e.code() == options.fail_code, "failure code:", e.message());
            break;  // value and line hold partial results, valid texts still
        }
        tamsel::test::check(value == expected, "value differs from the plain reading");
        tamsel::test::check(line == model_line, "rest of the line differs from the plain reading");
        tamsel::test::check_sole(value, "the value is the host's alone");
        if (model.eof()) break;
        model_line = model.read_line();  // go on with the next line of the script
        line = tamsel::Text(model_line);
        try {
            (void)file.read_line();
        } catch (const tamsel::InOutError&) {
            break;
        }
    }
    if (flags & 2) tamsel::test::check(holder == first, "a second holder's line changed");
    return 0;
}
