// Rounding to an integer as the variant conversions do it: to the nearest
// integer, a half to the even neighbour.
#ifndef TAMSEL_PLATFORM_ROUNDING_HPP
#define TAMSEL_PLATFORM_ROUNDING_HPP

#include <cmath>
#include <cstdint>

namespace tamsel {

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

}  // namespace tamsel

#endif  // TAMSEL_PLATFORM_ROUNDING_HPP
