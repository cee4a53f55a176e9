// The checker's literal scan and number reading against the library, over
// random scripts made of the language's own characters (the comparisons are
// those of fuzz/check_scan_compare.hpp, which the fuzz target makes too).
// Each script is kept to a few lines, so that blocks open and close, values
// end on later lines and at the end of the input alike.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "check_scan_compare.hpp"

namespace {

using namespace tamsel::test::check_scan;

// A random text over the characters the scan and the block reading care
// about, and a few others.
std::string random_text(std::mt19937& rng, std::size_t max) {
    static constexpr std::string_view kPieces[] = {"\"", "\"\"", "#", "#0D", "#4", "#g1", "+", "{", "}", " ", "\t",
                                                   "\n", "\r", "\r\n", "\x1a", "a", "Z", "0", "9", "x", "$", "..",
                                                   "%$%", "%0%", "%$", "-", ";", "devok", "ff"};
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1), length(0, max);
    std::string out;
    for (std::size_t n = length(rng); n != 0; --n) out += kPieces[piece(rng)];
    return out;
}

}  // namespace

int main() {
    std::mt19937 rng(20261225);
    std::size_t failures = 0, cases = 0;
    const auto record = [&](const Verdict& v, const std::string& input) {
        ++cases;
        if (v.empty()) return;
        if (++failures <= 5) std::fprintf(stderr, "FAIL: %s\n  input: %s\n", v.c_str(), input.c_str());
    };
    for (int round = 0; round < 20000; ++round) {
        std::string first = random_text(rng, 12);
        first.erase(std::remove_if(first.begin(), first.end(), [](char c) { return c == '\n' || c == '\r'; }), first.end());
        const std::string script = random_text(rng, 24);
        const auto ends = round % 2 ? tamsel::LineEnds::CrLf : tamsel::LineEnds::Lf;
        record(compare_value(first, script, ends, rng() % (first.size() + 1)), first + "\n" + script);
        std::string number = random_text(rng, 4);
        record(compare_number(number), number);
        const std::string input = "%$%" + random_text(rng, 3) + ".." + random_text(rng, 3) + "$b%$%0%" + random_text(rng, 6);
        record(compare_failure_place(input), input);
    }
    // Numbers at the edges of the ranges, written every way.
    for (const char* n : {"0", "65535", "65536", "-1", "+7", " 12", "2147483647", "2147483648", "-2147483648",
                          "-2147483649", "$FFFFFFFF", "$100000000", "0x0", "0X1f", "x", "0x", "$-1", "1 ", "", "\x00" "5"})
        record(compare_number(n), n);
    std::printf("%zu cases, %zu failures\n", cases, failures);
    return failures == 0 ? 0 : 1;
}
