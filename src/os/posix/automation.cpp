// The automation services where the system has none: our own conversion
// between numbers and texts, our own wide text in the layout of the
// automation string, and Windows-1252 as the ANSI code page.
//
// Texts read as numbers: optional blanks and tabs around, an optional sign,
// decimal digits with an optional "." and fraction (at least one digit in
// all), an optional exponent ("e" or "E", an optional sign, digits).  Nothing
// else reads as a number: no thousands separators, no other decimal
// separator, no "inf" or "nan".  A number too small for a 64-bit real reads as
// 0; one too large is refused.
//
// Numbers are written plainly: integers in decimal; a 64-bit real with up to
// 15 significant digits and a 32-bit one with up to 7 (exponent form "1E+20"
// only where the digits would not do); currency with up to four decimals and
// no trailing zeros; a boolean as "0" or "-1"; a date as "YYYY-MM-DD",
// followed by " HH:MM:SS" when it has a time of day.  A real that is not a
// number or is infinite cannot be written and is refused, as is Null.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "os/automation.hpp"
#include "tamsel/detail/counted.hpp"
#include "tamsel/detail/numbers.hpp"
#include "tamsel/detail/wide.hpp"
#include "tamsel/errors.hpp"

namespace tamsel::automation {

namespace {

using detail::currency_units;
using detail::kCurrencyScale;
using detail::kMaxDecimalDigits;
using detail::round_half_even;
using detail::write_decimal;

[[noreturn]] void refuse() { throw VariantTypeCastError(); }
[[noreturn]] void out_of_memory() { throw OutOfMemoryError(); }

// ---- Windows-1252 ----------------------------------------------------------------

// The characters of the bytes 0x80 to 0x9F; the five bytes the code page
// leaves unassigned stand for the control characters of the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

TamselWideChar char_of_byte(unsigned char b) noexcept {
    return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : TamselWideChar{b};
}

// The byte of a character, or -1 when the code page has none.
int byte_of_char(TamselWideChar c) noexcept {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c) return 0x80 + i;
    }
    return -1;
}

bool is_high_surrogate(TamselWideChar c) noexcept { return c >= 0xD800 && c < 0xDC00; }
bool is_low_surrogate(TamselWideChar c) noexcept { return c >= 0xDC00 && c < 0xE000; }

// ---- Numbers ---------------------------------------------------------------------

// A value on its way between types: an exact integer, a real, or currency
// (a count of ten-thousandths).
struct Number {
    enum Kind { Integer, Real, Currency } kind;
    std::int64_t integer = 0;
    double real = 0;
};

// ---- Reading a number from a wide text -------------------------------------------------

bool is_blank(TamselWideChar c) noexcept { return c == ' ' || c == '\t'; }
bool is_digit(TamselWideChar c) noexcept { return c >= '0' && c <= '9'; }

// Scans the number grammar; writes into `ascii` the number without a leading
// "+" and sets `magnitude` to the decimal exponent of its first significant
// digit (used to tell a too small number from a too large one).
bool scan_number(const TamselWideChar* s, std::size_t n, std::string& ascii, long long& magnitude) {
    std::size_t i = 0;
    while (i < n && is_blank(s[i])) ++i;
    while (n > i && is_blank(s[n - 1])) --n;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') ascii.push_back('-');
        ++i;
    }
    std::size_t digits = 0;
    long long first_significant = 0;  // position relative to the decimal point
    bool seen_significant = false;
    long long position = 0;           // integer digits so far, then minus fraction digits
    bool in_fraction = false;
    for (; i < n; ++i) {
        const TamselWideChar c = s[i];
        if (c == '.' && !in_fraction) {
            in_fraction = true;
        } else if (is_digit(c)) {
            ++digits;
            if (in_fraction) --position;
            else ++position;
            if (c != '0' && !seen_significant) {
                seen_significant = true;
                first_significant = position;
            }
        } else {
            break;
        }
        ascii.push_back(static_cast<char>(c));
    }
    if (digits == 0) return false;
    long long exponent = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ascii.push_back('e');
        ++i;
        bool negative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            negative = s[i] == '-';
            ascii.push_back(static_cast<char>(s[i]));
            ++i;
        }
        const std::size_t start = i;
        for (; i < n && is_digit(s[i]); ++i) {
            ascii.push_back(static_cast<char>(s[i]));
            if (exponent < 1000000000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (i == start) return false;
        if (negative) exponent = -exponent;
    }
    if (i != n) return false;
    magnitude = seen_significant ? first_significant + exponent : 0;
    return true;
}

double read_real(const TamselWideChar* s, std::size_t n) {
    std::string ascii;
    long long magnitude = 0;
    if (!scan_number(s, n, ascii, magnitude)) refuse();
    double value = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ec == std::errc::result_out_of_range) {
        if (magnitude > 0) refuse();
        return ascii[0] == '-' ? -0.0 : 0.0;
    }
    if (ec != std::errc() || end != ascii.data() + ascii.size()) refuse();
    return value;
}

// ---- Writing a number as text ------------------------------------------------------

void write_integer(std::string& out, std::int64_t v) {
    char buf[kMaxDecimalDigits];
    out.append(buf, write_decimal(v, buf));
}

void write_real(std::string& out, double v, int digits) {
    if (!std::isfinite(v)) refuse();
    if (v == 0) v = 0;  // no "-0"
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    for (char* p = buf; p != r.ptr; ++p) out.push_back(*p == 'e' ? 'E' : *p);
}

void write_currency(std::string& out, std::int64_t count) {
    const std::int64_t whole = count / kCurrencyScale;
    auto fraction = static_cast<unsigned>(count < 0 ? -(count % kCurrencyScale) : count % kCurrencyScale);
    if (count < 0 && whole == 0) out.push_back('-');  // "-0.5": no whole units to carry the sign
    write_integer(out, whole);
    if (fraction == 0) return;
    char digits[4];
    for (int i = 3; i >= 0; --i, fraction /= 10) digits[i] = static_cast<char>('0' + fraction % 10);
    std::size_t used = 4;
    while (digits[used - 1] == '0') --used;
    out.push_back('.');
    out.append(digits, used);
}

void two_digits(std::string& out, long long v) {
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

// Dates count days from 1899-12-30; the fraction is the time of day, counted
// forward from midnight also for dates before that day.
constexpr double kFirstDate = -657434.0;     // 0100-01-01, the first date written
constexpr double kPastLastDate = 2958466.0;  // 10000-01-01, one past 9999-12-31
constexpr long long kSecondsPerDay = 86400;
constexpr long long kDaysTo1970 = 25569;     // 1899-12-30 to 1970-01-01
// The day-count-to-civil conversion below (proleptic Gregorian) counts days
// from 0000-03-01, which lies this many days before 1970-01-01; a year starts
// in March there, so that the leap day ends it.
constexpr long long kDaysFromMarch0 = 719468;
constexpr long long kDaysPer400Years = 146097;  // one era: the calendar repeats

void write_date(std::string& out, double v) {
    if (!std::isfinite(v) || v < kFirstDate || v >= kPastLastDate) refuse();  // years 100 to 9999
    const double whole = std::trunc(v);
    long long day = static_cast<long long>(whole);
    long long seconds = std::llround(std::fabs(v - whole) * static_cast<double>(kSecondsPerDay));
    if (seconds >= kSecondsPerDay) {
        seconds = 0;
        ++day;
    }
    // Civil date of the day count: the era of 400 years, the day of the era,
    // the year of the era (1460 is 4 years less a day, 36524 a century,
    // 146096 an era less a day: so the leap days of each cycle drop out), the
    // day of the year, and the month counted from March (153 days per five
    // months).
    long long z = day - kDaysTo1970 + kDaysFromMarch0;
    const long long era = (z >= 0 ? z : z - (kDaysPer400Years - 1)) / kDaysPer400Years;
    const long long doe = z - era * kDaysPer400Years;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    two_digits(out, y / 100);
    two_digits(out, y % 100);
    out.push_back('-');
    two_digits(out, m);
    out.push_back('-');
    two_digits(out, d);
    if (seconds == 0) return;
    out.push_back(' ');
    two_digits(out, seconds / 3600);
    out.push_back(':');
    two_digits(out, seconds / 60 % 60);
    out.push_back(':');
    two_digits(out, seconds % 60);
}

// ---- Between types -------------------------------------------------------------------

Number number_of(const TamselVariant& v) {
    const auto& p = v.payload;
    switch (v.tag) {
    case TAMSEL_VT_EMPTY: return {Number::Integer, 0};
    case TAMSEL_VT_I1: return {Number::Integer, p.i1};
    case TAMSEL_VT_UI1: return {Number::Integer, p.ui1};
    case TAMSEL_VT_I2: return {Number::Integer, p.i2};
    case TAMSEL_VT_UI2: return {Number::Integer, p.ui2};
    case TAMSEL_VT_I4: return {Number::Integer, p.i4};
    case TAMSEL_VT_UI4: return {Number::Integer, p.ui4};
    case TAMSEL_VT_I8: return {Number::Integer, p.i8};
    case TAMSEL_VT_BOOL: return {Number::Integer, p.boolean != 0 ? -1 : 0};
    case TAMSEL_VT_R4: return {Number::Real, 0, p.r4};
    case TAMSEL_VT_R8: return {Number::Real, 0, p.r8};
    case TAMSEL_VT_DATE: return {Number::Real, 0, p.date};
    case TAMSEL_VT_CURRENCY: return {Number::Currency, p.currency};
    case TAMSEL_VT_WIDE_TEXT: return {Number::Real, 0, read_real(p.wide, wide_length(p.wide))};
    default: refuse();  // Null, objects, error codes, decimals, unknown tags
    }
}

std::int32_t to_i4(const Number& n) {
    double r = 0;
    switch (n.kind) {
    case Number::Integer:
        if (n.integer < INT32_MIN || n.integer > INT32_MAX) refuse();
        return static_cast<std::int32_t>(n.integer);
    case Number::Currency: return to_i4({Number::Integer, currency_units(n.integer)});
    case Number::Real: r = n.real; break;
    }
    if (!std::isfinite(r)) refuse();
    r = round_half_even(r);
    if (r < -2147483648.0 || r > 2147483647.0) refuse();
    return static_cast<std::int32_t>(r);
}

double to_r8(const Number& n) noexcept {
    switch (n.kind) {
    case Number::Integer: return static_cast<double>(n.integer);
    case Number::Currency: return static_cast<double>(n.integer) / kCurrencyScale;
    case Number::Real: break;
    }
    return n.real;
}

std::int64_t to_currency(const Number& n) {
    switch (n.kind) {
    case Number::Currency: return n.integer;
    case Number::Integer:
        if (n.integer > INT64_MAX / kCurrencyScale || n.integer < INT64_MIN / kCurrencyScale) refuse();
        return n.integer * kCurrencyScale;
    case Number::Real: break;
    }
    if (!std::isfinite(n.real)) refuse();
    const double scaled = round_half_even(n.real * kCurrencyScale);
    // 2^63 is the first value beyond the count's range.
    if (scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0) refuse();
    return static_cast<std::int64_t>(scaled);
}

TamselWideText text_of(const TamselVariant& v) {
    const auto& p = v.payload;
    std::string out;
    switch (v.tag) {
    case TAMSEL_VT_WIDE_TEXT: return wide_alloc(p.wide, wide_length(p.wide));
    case TAMSEL_VT_R4: write_real(out, p.r4, 7); break;
    case TAMSEL_VT_R8: write_real(out, p.r8, 15); break;
    case TAMSEL_VT_DATE: write_date(out, p.date); break;
    case TAMSEL_VT_CURRENCY: write_currency(out, p.currency); break;
    default: write_integer(out, number_of(v).integer); break;  // refuses the rest
    }
    return wide_from_ansi(out);
}

}  // namespace

// ---- Wide texts ------------------------------------------------------------------

TamselWideText wide_alloc(const TamselWideChar* chars, std::size_t count) {
    bool failed = false;
    TamselWideText text = detail::alloc_wide(chars, count, failed);
    if (failed) out_of_memory();
    return text;
}

void wide_free(TamselWideText text) noexcept { (void)detail::free_wide(text); }

std::size_t wide_length(const TamselWideChar* text) noexcept { return detail::wide_length(text); }

// ---- The ANSI code page ------------------------------------------------------------

TamselWideText wide_from_ansi(std::string_view text) {
    TamselWideText wide = wide_alloc(nullptr, text.size());
    for (std::size_t i = 0; i < text.size(); ++i) wide[i] = char_of_byte(static_cast<unsigned char>(text[i]));
    return wide;
}

char* ansi_from_wide(const TamselWideChar* chars, std::size_t count) {
    // A character beyond the 16-bit range, told by a surrogate pair, is one
    // character and becomes one "?": one byte for each character or pair.
    auto pair_at = [&](std::size_t i) { return is_high_surrogate(chars[i]) && i + 1 < count && is_low_surrogate(chars[i + 1]); };
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i, ++length)
        if (pair_at(i)) ++i;
    if (length == 0) return nullptr;
    char* out = detail::alloc_text(length);
    if (out == nullptr) out_of_memory();
    std::size_t w = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int b = byte_of_char(chars[i]);
        if (pair_at(i)) ++i;
        out[w++] = b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

// ---- Variants ------------------------------------------------------------------------

TamselVariant variant_copy(const TamselVariant& source) {
    TamselVariant copy = source;
    if (source.tag == TAMSEL_VT_WIDE_TEXT) {
        copy.payload.wide = wide_alloc(source.payload.wide, wide_length(source.payload.wide));
    }
    return copy;
}

void variant_clear(TamselVariant& value) noexcept {
    if (value.tag == TAMSEL_VT_WIDE_TEXT) wide_free(value.payload.wide);
    value = TamselVariant{};
}

TamselVariant change_type(const TamselVariant& source, std::uint16_t target) {
    TamselVariant result{};
    result.tag = target;
    switch (target) {
    case TAMSEL_VT_I4: result.payload.i4 = to_i4(number_of(source)); break;
    case TAMSEL_VT_R8: result.payload.r8 = to_r8(number_of(source)); break;
    case TAMSEL_VT_CURRENCY: result.payload.currency = to_currency(number_of(source)); break;
    case TAMSEL_VT_WIDE_TEXT: result.payload.wide = source.tag == TAMSEL_VT_EMPTY ? nullptr : text_of(source); break;
    default: refuse();
    }
    return result;
}

}  // namespace tamsel::automation
