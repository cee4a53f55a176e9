// Small number helpers of the variant conversions: rounding to an integer
// as they do it (to the nearest integer, a half to the even neighbour) and
// writing an integer in decimal.  Below the run-time, so that the system's
// automation stand-in (src/os/posix/automation.cpp) and the run-time's
// variant operations share them.
//
// The decimal writer is our own rather than std::to_chars, whose integer
// form is a template that the compiler emits into the library with default
// visibility, so that it would be exported.
#ifndef TAMSEL_DETAIL_NUMBERS_HPP
#define TAMSEL_DETAIL_NUMBERS_HPP

#include "tamsel/detail/cxx20.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tamsel::detail {

// Currency counts ten-thousandths.
constexpr std::int64_t kCurrencyScale = 10000;

// The nearest integer to x, a half going to the even neighbour; x itself when
// it is not finite.
inline double round_half_even(double x) noexcept {
    if (!std::isfinite(x)) return x;
    const double down = std::floor(x);
    const double rest = x - down;
    if (rest > 0.5) return down + 1;
    if (rest < 0.5) return down;
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

// A currency count in whole units, rounded with a half to the even neighbour.
inline std::int64_t currency_units(std::int64_t count) noexcept {
    std::int64_t q = count / kCurrencyScale;
    const std::int64_t r = count % kCurrencyScale;
    const std::int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > kCurrencyScale || (twice == kCurrencyScale && q % 2 != 0)) q += r < 0 ? -1 : 1;
    return q;
}

// The most characters write_decimal writes: a sign and 19 digits.
constexpr std::size_t kMaxDecimalDigits = 20;

// Writes `v` in decimal ("-" in front when negative) into `out`, which has
// room for kMaxDecimalDigits characters, and returns how many it wrote.
inline std::size_t write_decimal(std::int64_t v, char* out) noexcept {
    char digits[kMaxDecimalDigits];
    std::size_t n = 0;
    // The magnitude as unsigned, so that the smallest value has one too.
    std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    do {
        digits[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    std::size_t w = 0;
    if (v < 0) out[w++] = '-';
    while (n != 0) out[w++] = digits[--n];
    return w;
}

}  // namespace tamsel::detail

#endif  // TAMSEL_DETAIL_NUMBERS_HPP
