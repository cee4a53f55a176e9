// LineRead over arbitrary bytes in both line-end modes, with the script handed
// over in chunks of a size taken from the input, against a plain model of the
// reader; the host reads a line of its own between calls now and then.
#include "fuzz_common.hpp"
#include "reference_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::NoLeak no_leak;
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.byte();
    const bool crlf = (flags & 1) != 0;
    tamsel::ScriptFile::MemoryOptions options;
    options.line_ends = crlf ? tamsel::LineEnds::CrLf : tamsel::LineEnds::Lf;
    options.chunk = in.byte();  // 0: all at once
    const std::string_view script = in.rest();

    tamsel::ScriptFile file = tamsel::ScriptFile::memory(script, options);
    fuzz::ReferenceScript model(script, crlf);
    tamsel::Text line("previous content");
    for (int call = 0;; ++call) {
        if ((flags & 2) != 0 && call % 3 == 2) {
            fuzz::check(file.eof() == model.eof(), "the host's end test");
            fuzz::check(file.read_line() == model.read_line(), "a line the host reads between calls");
        }
        std::string expected = ";";
        if (!model.eof())
            while ((expected.empty() || expected[0] == ';') && !model.eof()) expected = model.read_line();
        LineRead(line.var(), file.get());
        fuzz::check(line == expected, "LineRead differs from the model");
        fuzz::check_sole(line, "the line is the host's alone");
        if (line.empty() || line.data()[0] == ';') break;
    }
    fuzz::check(file.eof(), "the input has ended");
    return 0;
}
