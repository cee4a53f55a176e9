// The number helpers of the variant conversions, for the run-time and the
// library: those of tamsel/detail/numbers.hpp, under the run-time's names.
#ifndef TAMSEL_RUNTIME_NUMBERS_HPP
#define TAMSEL_RUNTIME_NUMBERS_HPP

#include "tamsel/detail/numbers.hpp"

namespace tamsel {

using detail::currency_units;
using detail::kCurrencyScale;
using detail::kMaxDecimalDigits;
using detail::round_half_even;
using detail::write_decimal;

}  // namespace tamsel

#endif  // TAMSEL_RUNTIME_NUMBERS_HPP
