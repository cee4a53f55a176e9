// The formatter of tamsel fmt (tools/tamsel/fmt.hpp) on mutated scripts: the
// first byte picks the options (LF mode, alignment, a system name of the
// host's), the rest is the script.
// Checks that the formatter's own walk comparison never finds a difference
// (a difference is a fault of the formatter, which it then refuses to
// write), that the walk of the formatted text is the walk of the script,
// that a second formatting changes nothing, and that the edits give the
// formatted text.
#include <string>

#include "fmt.hpp"
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamsel::test::Input in(data, size);
    const std::uint8_t flags = in.byte();
    tamsel::tool::FormatOptions o;
    o.lf = (flags & 1) != 0;
    o.align = (flags & 2) == 0;
    if ((flags & 4) != 0) o.system = {"<A>"};  // a host's own system name, which cannot be defined
    const std::string script(in.rest());
    const tamsel::tool::FormatResult r = tamsel::tool::format_script(script, o);
    tamsel::test::check(r.verified, "the formatted text walks otherwise:", r.mismatch.message);
    const auto m = tamsel::tool::compare_walks(script, r.text, o.lf, o.system);
    tamsel::test::check(!m, "the walks differ:", m ? m->message : std::string());
    const tamsel::tool::FormatResult again = tamsel::tool::format_script(r.text, o);
    tamsel::test::check(!again.changed() && again.text == r.text, "a second formatting changed the text");
    const std::string edited = tamsel::tool::apply_edits(script, tamsel::tool::format_edits(script, r.changes));
    tamsel::test::check(edited == r.text, "the edits do not give the formatted text");
    return 0;
}
