// DeleteSpacing and Symb on arbitrary texts, characters and counts, with the
// text sometimes shared with a second holder that must see no change.
#include <algorithm>

#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamsel::test::NoLeak no_leak;
    tamsel::test::Input in(data, size);
    const std::uint8_t flags = in.byte();
    const char ch = static_cast<char>(in.byte());
    const std::uint16_t count = in.u16();
    const std::string_view text = in.rest();

    tamsel::Text t(text);
    tamsel::Text other = (flags & 1) ? t : tamsel::Text();
    DeleteSpacing(t.var());
    const std::size_t lead = std::min(text.find_first_not_of(" \t"), text.size());
    tamsel::test::check(t == text.substr(lead), "DeleteSpacing strips exactly the leading blanks and tabs");
    if (flags & 1) tamsel::test::check(other == text, "DeleteSpacing changed a second holder's text");

    tamsel::Text out(text);
    Symb(out.var(), ch, count);
    tamsel::test::check(out.size() == count, "Symb length");
    tamsel::test::check(std::all_of(out.view().begin(), out.view().end(), [&](char c) { return c == ch; }), "Symb bytes");
    tamsel::test::check_sole(out, "Symb output is the host's alone");
    return 0;
}
