/*
 * Works on tagged values by first sorting the tag into a class, then computing integers, reals and
 * currency directly and leaving the other conversions to the platform. Comparison, addition and
 * both conversions go through variant_class before they read a payload, so an unsupported tag is
 * refused there. Values that own something are kept in a VariantHold, which gives up the text
 * reference or platform object also when an exception passes. Addition finishes its result before
 * it replaces the left operand, so a failure leaves that operand untouched.
 */
#include "runtime/variant.hpp"

#include <cmath>
#include <utility>

#include "os/automation.hpp"
#include "runtime/counted.hpp"
#include "runtime/numbers.hpp"

namespace tamsel {

namespace {

// Tags whose payload refers to something the platform owns: a wide text,
// an automation object, an interface.
bool platform_owned(std::uint16_t tag) noexcept {
    return tag == TAMSEL_VT_WIDE_TEXT || tag == TAMSEL_VT_DISPATCH || tag == TAMSEL_VT_UNKNOWN;
}

void release(TamselVariant& value) noexcept {
    if (value.tag == TAMSEL_VT_TEXT) text_release_quiet(value.payload.text);
    else if (platform_owned(value.tag)) automation::variant_clear(value);
    // The value becomes Empty, which owns nothing, so a second release of the same variant does
    // nothing.
    value = TamselVariant{};
}

TamselVariant make_null() noexcept {
    TamselVariant v{};
    v.tag = TAMSEL_VT_NULL;
    return v;
}

// The platform conversion of `value` to `target`, an 8-bit text turned into a
// wide text first.
VariantHold change_type(const TamselVariant& value, std::uint16_t target) {
    if (value.tag != TAMSEL_VT_TEXT) return VariantHold::adopt(automation::change_type(value, target));
    TamselVariant wide{};
    wide.tag = TAMSEL_VT_WIDE_TEXT;
    wide.payload.wide = automation::wide_from_ansi(text_view(value.payload.text));
    // The hold frees the wide text once the conversion has read it, also when the conversion
    // throws.
    const VariantHold held = VariantHold::adopt(wide);
    return VariantHold::adopt(automation::change_type(held.get(), target));
}

// 64-bit integers and currency counts beyond 2^53 may lose their lowest digits here, which is why
// currency sums go through currency_of instead.
double real_of(const TamselVariant& v) {
    const auto& p = v.payload;
    switch (v.tag) {
    case TAMSEL_VT_I1: return p.i1;
    case TAMSEL_VT_UI1: return p.ui1;
    case TAMSEL_VT_I2: return p.i2;
    case TAMSEL_VT_UI2: return p.ui2;
    case TAMSEL_VT_I4: return p.i4;
    case TAMSEL_VT_UI4: return p.ui4;
    case TAMSEL_VT_I8: return static_cast<double>(p.i8);
    case TAMSEL_VT_R4: return p.r4;
    case TAMSEL_VT_R8: return p.r8;
    case TAMSEL_VT_DATE: return p.date;
    // A count of 12345 reads as 1.2345.
    case TAMSEL_VT_CURRENCY: return static_cast<double>(p.currency) / kCurrencyScale;
    default: return change_type(v, TAMSEL_VT_R8).get().payload.r8;  // texts, booleans
    }
}

std::int64_t currency_of(const TamselVariant& v) {
    if (v.tag == TAMSEL_VT_CURRENCY) return v.payload.currency;
    return change_type(v, TAMSEL_VT_CURRENCY).get().payload.currency;
}

// The low 32 bits, as a signed number, of the integer a finite real holds.
std::int32_t low_bits(double whole) noexcept {
    const double magnitude = std::fabs(whole);
    std::uint32_t bits = 0;
    // The bound is 2^63; below it the magnitude fits the 64-bit cast, which would be undefined for
    // a real too large for the type.
    if (magnitude < 9223372036854775808.0) {
        bits = static_cast<std::uint32_t>(static_cast<std::uint64_t>(magnitude));
    } else {
        // magnitude = mantissa * 2^shift with a 53-bit mantissa and shift >= 11.
        int exponent = 0;
        // The fraction lies from 0.5 up to 1, so scaling it by 2^53 gives a whole number and loses
        // nothing. For 2^63 + 2048 the exponent is 64, the mantissa 2^52 + 1 and the shift 11,
        // which leaves 2048 in the low 32 bits.
        const double fraction = std::frexp(magnitude, &exponent);
        const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
        const int shift = exponent - 53;
        // From a shift of 32 on the low 32 bits are all zero, and a shift of 64 or more would be
        // undefined. With smaller shifts, what falls off the top lies above the bits kept.
        bits = shift >= 32 ? 0u : static_cast<std::uint32_t>(mantissa << shift);
    }
    // Negation modulo 2^32 gives the two's complement bits: -1.0 has magnitude 1 and becomes
    // 0xFFFFFFFF, which reads back as -1.
    if (whole < 0) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

std::int32_t low_bits(std::int64_t v) noexcept { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

char* concat_texts(const TamselVariant& left, const TamselVariant& right) {
    TextRef a = TextRef::adopt(variant_to_text(left));
    TextRef b = TextRef::adopt(variant_to_text(right));
    // With one side empty the other's reference is handed on without building a new text; with
    // both empty the result is nullptr. The remaining TextRef gives up its own reference.
    if (b.get() == nullptr) return a.release();
    if (a.get() == nullptr) return b.release();
    TextBuilder out;
    out.reserve(text_length(a.get()) + text_length(b.get()));
    out.append(a.view());
    out.append(b.view());
    return out.finish();
}

// Precedence of the classes for a sum of numbers: date over currency over
// real.
TamselVariant numeric_sum(VariantClass a, VariantClass b, const TamselVariant& left, const TamselVariant& right) {
    TamselVariant sum{};
    if (a == VariantClass::Date || b == VariantClass::Date) {
        sum.tag = TAMSEL_VT_DATE;
        sum.payload.date = real_of(left) + real_of(right);
    } else if (a == VariantClass::Currency || b == VariantClass::Currency) {
        std::int64_t total = 0;
        // The sum is taken on the counts, so it is exact: currency 1.5 plus integer 2 is 15000 +
        // 20000 = 35000, or 3.5. A total outside 64 bits raises the error instead of wrapping.
        if (__builtin_add_overflow(currency_of(left), currency_of(right), &total)) throw VariantTypeCastError();
        sum.tag = TAMSEL_VT_CURRENCY;
        sum.payload.currency = total;
    } else {
        sum.tag = TAMSEL_VT_R8;
        // Integers are added as reals too, so two large 32-bit values cannot overflow.
        sum.payload.r8 = real_of(left) + real_of(right);
    }
    return sum;
}

}  // namespace

// ---- Tags and classes ----------------------------------------------------------------

bool variant_tag_supported(std::uint16_t tag) noexcept { return tag <= TAMSEL_VT_I8 || tag == TAMSEL_VT_TEXT; }

VariantClass variant_class(const TamselVariant& value) {
    switch (value.tag) {
    case TAMSEL_VT_NULL: return VariantClass::Null;
    case TAMSEL_VT_I2:
    case TAMSEL_VT_I4:
    case TAMSEL_VT_I1:
    case TAMSEL_VT_UI1: return VariantClass::Integer;
    case TAMSEL_VT_UI2:
    case TAMSEL_VT_UI4:
    case TAMSEL_VT_I8: return VariantClass::WideInteger;
    case TAMSEL_VT_R4:
    case TAMSEL_VT_R8: return VariantClass::Real;
    case TAMSEL_VT_DATE: return VariantClass::Date;
    case TAMSEL_VT_CURRENCY: return VariantClass::Currency;
    case TAMSEL_VT_WIDE_TEXT:
    case TAMSEL_VT_TEXT: return VariantClass::Text;
    case TAMSEL_VT_BOOL: return VariantClass::Boolean;
    default:
        // Supported tags without a case of their own arrive here together with the unsupported
        // ones, and only the latter are refused.
        if (!variant_tag_supported(value.tag)) throw VariantUnsupportedError(value.tag);
        return VariantClass::None;  // Empty, objects, error codes, decimals, 15
    }
}

// ---- Holding a value ------------------------------------------------------------------

VariantHold::VariantHold(const TamselVariant& value) : value_(value) {
    // The bits are already copied, so a text needs only one more reference, while a platform value
    // is replaced by a copy of its own. Should variant_copy throw, the destructor does not run and
    // the borrowed bits are not released.
    if (value.tag == TAMSEL_VT_TEXT) detail::add_ref(value_.payload.text);
    else if (platform_owned(value.tag)) value_ = automation::variant_copy(value);
}

// No reference is added: the caller's ownership passes to the hold, and the caller must not
// release the value afterwards.
VariantHold VariantHold::adopt(const TamselVariant& owned) noexcept {
    VariantHold h;
    h.value_ = owned;
    return h;
}

VariantHold::~VariantHold() { release(value_); }

// The source is left Empty, so its destructor gives up nothing and the value keeps a single owner.
VariantHold::VariantHold(VariantHold&& other) noexcept : value_(std::exchange(other.value_, TamselVariant{})) {}

VariantHold& VariantHold::operator=(VariantHold&& other) noexcept {
    if (this != &other) reset(std::exchange(other.value_, TamselVariant{}));
    return *this;
}

// The new value is in place before the old one is released. `owned` must bring its own reference;
// passing the value already held would release what the hold still refers to.
void VariantHold::reset(const TamselVariant& owned) noexcept {
    TamselVariant old = std::exchange(value_, owned);
    release(old);
}

// ---- The operations --------------------------------------------------------------------

bool variant_greater(const TamselVariant& value, std::uint8_t small) {
    const auto& p = value.payload;
    switch (variant_class(value)) {
    case VariantClass::None: throw VariantInvalidOpError();
    case VariantClass::Null: return false;
    case VariantClass::Integer: return variant_to_int32(value) > small;
    case VariantClass::WideInteger:
        // Compared in 64 bits, because variant_to_int32 would turn an unsigned 4294967295 into -1,
        // which is not greater than 0.
        return (value.tag == TAMSEL_VT_I8 ? p.i8 : value.tag == TAMSEL_VT_UI4 ? std::int64_t{p.ui4} : p.ui2) > small;
    case VariantClass::Real:
    case VariantClass::Date:
    case VariantClass::Text: return real_of(value) > small;
    // Scaling `small` up rather than the currency down keeps the fraction: 3.0001 is 30001,
    // greater than 3 as 30000.
    case VariantClass::Currency: return p.currency > std::int64_t{small} * kCurrencyScale;
    case VariantClass::Boolean: return change_type(value, TAMSEL_VT_I4).get().payload.i4 > small;
    }
    return false;
}

std::int32_t variant_to_int32(const TamselVariant& value) {
    const auto& p = value.payload;
    (void)variant_class(value);  // refuses the tags the library does not support
    switch (value.tag) {
    case TAMSEL_VT_I2: return p.i2;
    case TAMSEL_VT_I4: return p.i4;
    case TAMSEL_VT_I1: return p.i1;
    case TAMSEL_VT_UI1: return p.ui1;
    case TAMSEL_VT_UI2: return p.ui2;
    case TAMSEL_VT_UI4: return low_bits(std::int64_t{p.ui4});
    case TAMSEL_VT_I8: return low_bits(p.i8);
    case TAMSEL_VT_R4:
    case TAMSEL_VT_R8: {
        const double whole = round_half_even(value.tag == TAMSEL_VT_R4 ? double{p.r4} : p.r8);
        // Rounding hands infinities and NaN back unchanged, so this check catches them before
        // low_bits, which needs a finite value. Large finite values do not fail: 4294967297.0
        // gives 1.
        if (!std::isfinite(whole)) throw VariantTypeCastError();
        return low_bits(whole);
    }
    // Halves go to the even neighbour: a count of 25000 gives 2 and 35000 gives 4.
    case TAMSEL_VT_CURRENCY: return low_bits(currency_units(p.currency));
    default: return change_type(value, TAMSEL_VT_I4).get().payload.i4;
    }
}

VariantHold variant_from_text(char* text) noexcept {
    TamselVariant v{};
    v.tag = TAMSEL_VT_TEXT;
    v.payload.text = text;
    // The hold gets a reference of its own, so the caller's stays valid and is still the caller's
    // to give up.
    detail::add_ref(text);
    return VariantHold::adopt(v);
}

void variant_add(VariantHold& left, const TamselVariant& right) {
    const VariantClass a = variant_class(left.get());
    const VariantClass b = variant_class(right);
    // Tested before Null, so a value of the class none added to Null fails rather than giving
    // Null.
    if (a == VariantClass::None || b == VariantClass::None) throw VariantInvalidOpError();
    if (a == VariantClass::Null || b == VariantClass::Null) {
        left.reset(make_null());
        return;
    }
    // Only two texts are joined; a text beside a number is read as a number, so "12" plus 3 gives
    // the real 15.
    if (a == VariantClass::Text && b == VariantClass::Text) {
        TamselVariant joined{};
        joined.tag = TAMSEL_VT_TEXT;
        joined.payload.text = concat_texts(left.get(), right);  // its one reference passes to `left`
        left.reset(joined);
        return;
    }
    // The sum is complete before reset runs, so `right` may even be the value `left` holds.
    left.reset(numeric_sum(a, b, left.get(), right));
}

char* variant_to_text(const TamselVariant& value) {
    (void)variant_class(value);  // refuses the tags the library does not support
    if (value.tag == TAMSEL_VT_TEXT) {
        // The text is shared, not copied; the added reference is the one the caller must give up.
        detail::add_ref(value.payload.text);
        return value.payload.text;
    }
    if (value.tag == TAMSEL_VT_WIDE_TEXT) {
        return automation::ansi_from_wide(value.payload.wide, automation::wide_length(value.payload.wide));
    }
    // The hold keeps the wide text alive until the 8-bit text has been made from it.
    const VariantHold wide = change_type(value, TAMSEL_VT_WIDE_TEXT);
    return automation::ansi_from_wide(wide.get().payload.wide, automation::wide_length(wide.get().payload.wide));
}

}  // namespace tamsel
