// The variant value of the boundary and the five operations the library
// performs on it: comparison with a small integer, conversion to a 32-bit
// integer, making a text value, addition, and conversion to text.
//
// Where a text must become a number or a number a text, the operations use
// the platform's automation conversion (automation.hpp); an 8-bit text is
// turned into a wide text with the ANSI code page first.
//
// Failures:
//   VariantInvalidOpError   ("Invalid variant operation") a value of the
//                           class none (Empty, objects, error codes,
//                           decimals, tag 15) is compared or added
//   VariantTypeCastError    ("Invalid variant type conversion") the platform
//                           conversion refuses: a text that does not read as
//                           a number, a number out of the target's range, a
//                           value that cannot be written as text (Null
//                           among them)
//   VariantUnsupportedError a tag the library does not support (anything
//                           but 0 to 20 and 256, so also every by-reference
//                           or array form); raised by every operation
//                           before it looks at the payload
#ifndef TAMSEL_RUNTIME_VARIANT_HPP
#define TAMSEL_RUNTIME_VARIANT_HPP

#include <cstdint>

#include "tamsel/tamsel.h"

namespace tamsel {

// How comparison and addition treat a value.
enum class VariantClass { None, Null, Integer, WideInteger, Real, Date, Currency, Text, Boolean };

// Whether the library supports the tag: 0 to 20 and 256.
bool variant_tag_supported(std::uint16_t tag) noexcept;
// The class of the value's tag; VariantUnsupportedError for other tags.
VariantClass variant_class(const TamselVariant& value);

// A variant of the library's own: it owns what it refers to (a reference to
// an 8-bit text, its own wide text, a reference to an object) and gives that
// up when it goes.
class VariantHold {
public:
    VariantHold() noexcept = default;  // Empty
    // Takes its own reference to, or copy of, what `value` refers to; `value`
    // is left as it was.  A tag the library does not support is held bit for
    // bit and never looked into.
    explicit VariantHold(const TamselVariant& value);
    // Takes over a value that owns what it refers to.
    static VariantHold adopt(const TamselVariant& owned) noexcept;
    ~VariantHold();
    VariantHold(VariantHold&& other) noexcept;
    VariantHold& operator=(VariantHold&& other) noexcept;
    VariantHold(const VariantHold&) = delete;
    VariantHold& operator=(const VariantHold&) = delete;

    const TamselVariant& get() const noexcept { return value_; }
    // Replaces the value with one that owns what it refers to.
    void reset(const TamselVariant& owned) noexcept;

private:
    TamselVariant value_{};
};

// Whether the value is greater than `small`, by the value's class: integers
// as 32-bit integers, wide integers as 64-bit ones, reals and dates as reals,
// texts as the real they read as, currency by its value, a boolean as the
// integer it converts to; Null is never greater; the class none fails.
bool variant_greater(const TamselVariant& value, std::uint8_t small);

// The value as a 32-bit signed integer, by tag: the integers of up to 16 bits
// and 32-bit signed ones as they are; 32-bit unsigned and 64-bit integers by
// their low 32 bits; reals and currency rounded to the nearest integer, a half
// to the even neighbour, then their low 32 bits (a real that is not a number
// or infinite fails with the conversion error); every other tag by the
// platform conversion.
std::int32_t variant_to_int32(const TamselVariant& value);

// An 8-bit text value (tag 256) that shares `text` (takes a reference of its
// own; a constant is referred to as it is).
VariantHold variant_from_text(char* text) noexcept;

// left = left + right.  One operand a text: with a text the two are joined,
// left first, as an 8-bit text; with an integer, wide integer, real or
// boolean both become 64-bit reals and the sum is one; with currency the sum
// is currency; with a date both become reals and the sum is a date.  Either
// operand Null: the sum is Null.  Either of the class none: the
// invalid-operation error.  Two operands that are not texts follow the same
// order: a date if either is one, else currency if either is, else a real.
// A currency sum beyond the currency range fails with the conversion error.
// On failure `left` is unchanged.
void variant_add(VariantHold& left, const TamselVariant& right);

// The value as an 8-bit text, a reference the caller owns: an 8-bit text
// itself, a wide text converted with the ANSI code page, anything else the
// platform conversion to a wide text, then so.
char* variant_to_text(const TamselVariant& value);

}  // namespace tamsel

#endif  // TAMSEL_RUNTIME_VARIANT_HPP
