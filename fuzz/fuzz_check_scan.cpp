// The checker of the command against the library (see check_scan_compare.hpp):
// a value read from a line of the input, the rest of the input being the
// script behind it; the input's pieces as repetition numbers; and the input
// expanded, for the place of a number that does not convert.
#include "check_scan_compare.hpp"
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tamsel::test;
    NoLeak no_leak;
    Input in(data, size);
    const std::uint8_t flags = in.byte();
    const tamsel::LineEnds ends = (flags & 1) != 0 ? tamsel::LineEnds::CrLf : tamsel::LineEnds::Lf;
    const std::size_t start = in.byte();
    const std::string_view first = in.until('\n');
    const std::string_view script = in.rest();
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    check_scan::enforce(check_scan::compare_value(first, script, ends, start), whole);
    // Every piece between the block's marks, as the checker meets them.
    for (std::size_t at = 0; at <= first.size();) {
        const std::size_t next = std::min(first.find_first_of(".$", at), first.size());
        check_scan::enforce(check_scan::compare_number(first.substr(at, next - at)), whole);
        at = next + 1;
    }
    check_scan::enforce(check_scan::compare_failure_place(first), whole);
    return 0;
}
