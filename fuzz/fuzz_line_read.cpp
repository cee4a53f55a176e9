// LineRead over arbitrary bytes in both line-end modes, with the script handed
// over in chunks of a size taken from the input, against a plain model of the
// reader; the host reads a line of its own between calls now and then.  Some
// runs have the source fail instead of ending: every call that succeeds
// still matches the model, and the failure reaches the caller with its code
// no later than the call that would have met the end.
#include "fuzz_common.hpp"
#include "reference_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamsel::test::NoLeak no_leak;
    tamsel::test::Input in(data, size);
    const std::uint8_t flags = in.byte();
    const bool crlf = (flags & 1) != 0;
    const auto options = tamsel::test::memory_options(in, flags, (flags & 8) ? 5 : 1000 + flags);
    const std::string_view script = in.rest();

    tamsel::ScriptFile file = tamsel::ScriptFile::memory(script, options);
    tamsel::test::ReferenceScript model(script, crlf);
    // A character 26 in CR LF mode ends the input before the source's end.
    const bool ends_early = crlf && script.find('\x1a') != std::string_view::npos;
    tamsel::Text line("previous content");
    for (int call = 0;; ++call) {
        try {
            if ((flags & 2) != 0 && call % 3 == 2) {
                const bool end = file.eof();
                tamsel::test::check(end == model.eof(), "the host's end test");
                tamsel::test::check(file.read_line() == model.read_line(), "a line the host reads between calls");
            }
            const bool model_at_end = model.eof();
            std::string expected = ";";
            if (!model_at_end)
                while ((expected.empty() || expected[0] == ';') && !model.eof()) expected = model.read_line();
            LineRead(line.var(), file.get());
            tamsel::test::check(options.fail_code == 0 || ends_early || !model_at_end, "a failing source read past its end");
            tamsel::test::check(line == expected, "LineRead differs from the model");
            tamsel::test::check_sole(line, "the line is the host's alone");
            if (line.empty() || line.data()[0] == ';') break;
        } catch (const tamsel::InOutError& e) {
            tamsel::test::check(options.fail_code != 0 && e.code() == options.fail_code, "failure code:", e.message());
            tamsel::test::check(line.empty() || line.data()[line.size()] == '\0', "the line after a failure");
            return 0;
        }
    }
    tamsel::test::check(options.fail_code == 0 || ends_early, "a failing source ended without a failure");
    tamsel::test::check(file.eof(), "the input has ended");
    return 0;
}
