// GetStrValue: one literal value from the front of a line.
//
// The value is read in one loop over the line, not by nesting one reading in
// another: a line of many thousands of literals costs time linear in its
// length, and blocks are tracked by a counter of open blocks, so a hundred
// thousand nested "{" lines need no stack.  The line is consumed by moving an
// index; what was read is removed from the caller's line once, at the end.
#include <algorithm>
#include <cstring>

#include "runtime/script_file.hpp"
#include "uDLLProcs.hpp"
#include "uTamsel_Main.hpp"

namespace tamsel {

namespace {

bool opens_literal(char c) noexcept { return c == '"' || c == '#' || c == '+' || c == '{'; }

// Appends the quoted text that opens at `at` and returns the position behind
// its closing double quote.  Two adjacent double quotes stand for one.  A text
// without its closing double quote runs to the end of the line.
std::size_t read_quoted(std::string_view s, std::size_t at, TextBuilder& value) {
    std::size_t pos = at + 1;
    while (pos < s.size()) {
        const void* q = std::memchr(s.data() + pos, '"', s.size() - pos);
        if (q == nullptr) break;
        const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(q) - s.data());
        value.append(s.data() + pos, quote - pos);
        if (quote + 1 < s.size() && s[quote + 1] == '"') {
            value.push_back('"');
            pos = quote + 2;
            continue;
        }
        return quote + 1;
    }
    if (pos < s.size()) value.append(s.data() + pos, s.size() - pos);
    return s.size();
}

// Appends the character whose code HexToInt gives for the (at most two)
// characters behind the "#" at `at`; returns the position behind them.
std::size_t read_char_code(std::string_view s, std::size_t at, TextBuilder& value) {
    const std::size_t count = std::min<std::size_t>(2, s.size() - at - 1);
    const auto code = static_cast<std::uint32_t>(hex_to_int(s.data() + at + 1, count));
    value.push_back(static_cast<char>(static_cast<unsigned char>(code & 0xFFu)));
    return at + 1 + count;
}

// The reading of one literal value: the caller's line, the index of the first
// character not yet read and the number of blocks open.
class LiteralReader {
public:
    LiteralReader(TamselText* line, TamselScriptFile* file) : line_(line), file_(file), s_(text_view(*line)) {}

    void read(TextBuilder& value) {
        for (;;) {
            pos_ += leading_spacing(s_.substr(pos_));
            if (pos_ == s_.size() || !opens_literal(s_[pos_])) {
                if (depth_ == 0) return;
                next_block_line();  // the rest of a block line is discarded
                continue;
            }
            switch (s_[pos_]) {
            case '"': pos_ = read_quoted(s_, pos_, value); break;
            case '#': pos_ = read_char_code(s_, pos_, value); break;
            case '+': ++pos_; break;  // a joiner: the value goes on behind it
            default:                  // "{": the rest of the opening line is discarded
                ++depth_;
                next_block_line();
                break;
            }
        }
    }

    // Removes what was read, and the blanks and tabs in front of what is left.
    void consume() { text_drop_front(line_, pos_); }

private:
    // Reads the next line of an open block into the caller's line.  A line that
    // begins with "}" (blanks and tabs aside) closes the innermost block and
    // the value goes on behind the "}".  The end of the input closes every
    // open block with what they gathered; the line is then empty.
    void next_block_line() {
        const bool got = script_read_line(line_, file_);
        s_ = text_view(*line_);
        pos_ = leading_spacing(s_);
        if (!got) {
            depth_ = 0;
            return;
        }
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            --depth_;
        }
    }

    TamselText* line_;
    TamselScriptFile* file_;
    std::string_view s_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
};

}  // namespace

void get_str_value(TamselText* value, TamselText* line, TamselScriptFile* file) {
    // Emptied first, so a value variable that is also the line reads nothing.
    text_clear(value);
    TextBuilder gathered;
    LiteralReader reader(line, file);
    reader.read(gathered);
    reader.consume();
    text_store(value, gathered.finish());
}

}  // namespace tamsel
