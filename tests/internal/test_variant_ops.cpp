// The five variant operations: comparison with a small integer, conversion to
// a 32-bit integer, making a text value, addition and conversion to text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/counted.hpp"
#include "runtime/variant.hpp"
#include "platform_results.hpp"
#include "tamsel/tamsel.hpp"

using tamsel::ErrorKind;
using tamsel::Variant;
using tamsel::VariantHold;
using tamsel::test::by_platform;

namespace {

// Runs op and turns a thrown tamsel::Error into its kind, with nullopt for a normal end, so one
// EXPECT_EQ covers both success and failure. An exception of another type is not caught here and
// fails the test. The callers let op write its result through a captured reference, so after a
// throw that variable still holds the value it was initialised with.
std::optional<ErrorKind> failure_of(auto&& op) {
    try {
        op();
    } catch (const tamsel::Error& e) {
        return e.kind();
    }
    return std::nullopt;
}

// adopt takes over the reference that variant_to_text hands out, so the text is released when t
// goes out of scope. The bytes are copied into the returned string before that. The copy goes
// through a view with a length, so a zero byte inside the text does not cut it short, which the
// text_itself row of ToText relies on.
std::string text_of(const TamselVariant& v) {
    const tamsel::TextRef t = tamsel::TextRef::adopt(tamsel::variant_to_text(v));
    return std::string(t.view());
}

// ---- Comparison ------------------------------------------------------------------------

struct GreaterCase {
    const char* name;
    // A function that makes the operand rather than the operand itself: each row stays a plain
    // copyable record, and the variant is created and released inside the test body that uses it.
    Variant (*value)();
    // Looked at only when error is unset; the failing rows put false here as a filler.
    bool greater;
    std::optional<ErrorKind> error = std::nullopt;
};
// googletest finds this by argument lookup and uses it to describe the parameter; without it a
// failure would show the raw bytes of the row.
void PrintTo(const GreaterCase& c, std::ostream* os) { *os << c.name; }

class Greater : public ::testing::TestWithParam<GreaterCase> {};

TEST_P(Greater, AgainstNine) {
    const GreaterCase& c = GetParam();
    const Variant v = c.value();
    bool result = false;
    // The kind is compared for every row, so an unexpected error and a missing one both fail here.
    // The value is compared only afterwards, since a call that threw has left result at false.
    EXPECT_EQ(failure_of([&] { result = tamsel::variant_greater(v.get(), 9); }), c.error);
    if (!c.error) {
        EXPECT_EQ(result, c.greater);
    }
}

// Rows sit close to the limit 9 where a wrong reading would flip the answer. The byte -1 read as
// unsigned would be 255, and 0xFFFFFFFF read as signed would be -1. The real 9.4 rounded to an
// integer first would be 9 and no longer greater. Currency counts ten-thousandths, so 90001 is
// 9.0001 and 90000 is exactly 9. Null answers false without an error while an empty variant fails.
// The raw rows carry 99, so a payload compared despite its tag would give true instead of the
// expected error.
INSTANTIATE_TEST_SUITE_P(
    Classes, Greater,
    ::testing::Values(
        GreaterCase{"i4_10", [] { return Variant::i4(10); }, true},
        GreaterCase{"i4_9", [] { return Variant::i4(9); }, false},
        GreaterCase{"i4_minus_3", [] { return Variant::i4(-3); }, false},
        GreaterCase{"i1_minus_1_is_signed", [] { return Variant::i1(-1); }, false},
        GreaterCase{"ui1_255", [] { return Variant::ui1(255); }, true},
        GreaterCase{"i2_minus_10", [] { return Variant::i2(-10); }, false},
        GreaterCase{"ui2_10", [] { return Variant::ui2(10); }, true},
        GreaterCase{"ui4_max_keeps_its_magnitude", [] { return Variant::ui4(0xFFFFFFFFu); }, true},
        GreaterCase{"i8_negative", [] { return Variant::i8(-0x100000000LL); }, false},
        GreaterCase{"i8_large", [] { return Variant::i8(0x100000000LL); }, true},
        GreaterCase{"r8_9_4_before_rounding", [] { return Variant::r8(9.4); }, true},
        GreaterCase{"r8_9", [] { return Variant::r8(9.0); }, false},
        GreaterCase{"r4_9_5", [] { return Variant::r4(9.5f); }, true},
        GreaterCase{"r8_nan", [] { return Variant::r8(std::numeric_limits<double>::quiet_NaN()); }, false},
        GreaterCase{"date_10", [] { return Variant::date(10); }, true},
        GreaterCase{"currency_9_0001", [] { return Variant::currency(90001); }, true},
        GreaterCase{"currency_9", [] { return Variant::currency(90000); }, false},
        GreaterCase{"boolean_true", [] { return Variant::boolean(true); }, false},
        GreaterCase{"text_digits", [] { return Variant::text("10"); }, true},
        GreaterCase{"text_9_01", [] { return Variant::text("9.01"); }, true},
        GreaterCase{"wide_digits", [] { return Variant::wide(u"1e1"); }, true},
        GreaterCase{"text_letters", [] { return Variant::text("ten"); }, false, ErrorKind::VariantTypeCast},
        GreaterCase{"text_empty", [] { return Variant::text(""); }, false, ErrorKind::VariantTypeCast},
        GreaterCase{"null_never_greater", [] { return Variant::null(); }, false},
        GreaterCase{"empty", [] { return Variant(); }, false, ErrorKind::VariantInvalidOp},
        GreaterCase{"error_code", [] { return Variant::raw(TAMSEL_VT_ERROR, 99); }, false,
                    ErrorKind::VariantInvalidOp},
        GreaterCase{"decimal", [] { return Variant::raw(TAMSEL_VT_DECIMAL, 99); }, false,
                    ErrorKind::VariantInvalidOp},
        GreaterCase{"tag_15", [] { return Variant::raw(15, 99); }, false, ErrorKind::VariantInvalidOp},
        GreaterCase{"tag_21", [] { return Variant::raw(21, 99); }, false, ErrorKind::VariantUnsupported},
        GreaterCase{"array_of_i4", [] { return Variant::raw(0x2003, 99); }, false, ErrorKind::VariantUnsupported}));

// ---- Conversion to a 32-bit integer ------------------------------------------------

struct IntCase {
    const char* name;
    Variant (*value)();
    // For the integer, real and currency rows this is the low 32 bits of the rounded value read as
    // signed, so 4294967295 becomes -1 and 2147483648 becomes INT32_MIN. Not looked at when error
    // is set.
    std::int32_t expect;
    std::optional<ErrorKind> error = std::nullopt;
};
void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }

class ToInt32 : public ::testing::TestWithParam<IntCase> {};

// Two rules for values that do not fit meet in this table. Integers, finite reals and currency
// wrap to their low 32 bits without an error, but text and dates fail: the unsigned integer
// 2147483648 gives INT32_MIN, while the text "2147483648" is a VariantTypeCast. A change that
// sends all tags through one conversion would break one of the two groups.
TEST_P(ToInt32, ByTag) {
    const IntCase& c = GetParam();
    const Variant v = c.value();
    std::int32_t result = 0;
    EXPECT_EQ(failure_of([&] { result = tamsel::variant_to_int32(v.get()); }), c.error);
    if (!c.error) {
        EXPECT_EQ(result, c.expect);
    }
}

// Halves round to the even neighbour before any wrapping: 2.5 gives 2, 3.5 gives 4, and
// 2147483647.5 becomes 2147483648, whose low bits are INT32_MIN. The real 4294967303 is 2^32 + 7
// and gives 7. 1e19 is 0x8AC7230489E80000, too large for a signed 64-bit integer, yet its low half
// 0x89E80000 is expected; 1e300 is a multiple of 2^32 and gives 0. Currency is divided by 10000
// first, so 25000 is an exact half and gives 2, while 25001 lies just above it and gives 3.
INSTANTIATE_TEST_SUITE_P(
    Tags, ToInt32,
    ::testing::Values(
        IntCase{"i2", [] { return Variant::i2(-32768); }, -32768},
        IntCase{"i4", [] { return Variant::i4(INT32_MAX); }, INT32_MAX},
        IntCase{"i1", [] { return Variant::i1(-5); }, -5},
        IntCase{"ui1", [] { return Variant::ui1(200); }, 200},
        IntCase{"ui2", [] { return Variant::ui2(65535); }, 65535},
        IntCase{"ui4_4294967295", [] { return Variant::ui4(4294967295u); }, -1},
        IntCase{"ui4_2147483648", [] { return Variant::ui4(2147483648u); }, INT32_MIN},
        IntCase{"i8_low_bits", [] { return Variant::i8(0x7FFFFFFF00000003LL); }, 3},
        IntCase{"i8_negative", [] { return Variant::i8(-2); }, -2},
        IntCase{"r8_8_6", [] { return Variant::r8(8.6); }, 9},
        IntCase{"r8_2_5", [] { return Variant::r8(2.5); }, 2},
        IntCase{"r8_3_5", [] { return Variant::r8(3.5); }, 4},
        IntCase{"r8_minus_0_5", [] { return Variant::r8(-0.5); }, 0},
        IntCase{"r8_minus_1_5", [] { return Variant::r8(-1.5); }, -2},
        IntCase{"r8_2147483647_5_to_even_beyond", [] { return Variant::r8(2147483647.5); }, INT32_MIN},
        IntCase{"r8_4294967296_plus_7", [] { return Variant::r8(4294967303.0); }, 7},
        IntCase{"r8_minus_4294967297", [] { return Variant::r8(-4294967297.0); }, -1},
        IntCase{"r8_1e19", [] { return Variant::r8(1e19); }, static_cast<std::int32_t>(0x89E80000u)},
        IntCase{"r8_minus_1e19", [] { return Variant::r8(-1e19); }, static_cast<std::int32_t>(0x76180000u)},
        IntCase{"r8_1e300", [] { return Variant::r8(1e300); }, 0},
        IntCase{"r8_infinite", [] { return Variant::r8(std::numeric_limits<double>::infinity()); }, 0,
                ErrorKind::VariantTypeCast},
        IntCase{"r4_0_5", [] { return Variant::r4(0.5f); }, 0},
        IntCase{"r4_1_5", [] { return Variant::r4(1.5f); }, 2},
        IntCase{"currency_2_5", [] { return Variant::currency(25000); }, 2},
        IntCase{"currency_minus_3_5", [] { return Variant::currency(-35000); }, -4},
        IntCase{"currency_2_5001", [] { return Variant::currency(25001); }, 3},
        IntCase{"currency_largest", [] { return Variant::currency(INT64_MAX); }, static_cast<std::int32_t>(
                                                                                     922337203685478LL & 0xFFFFFFFF)},
        IntCase{"date_by_platform", [] { return Variant::date(2.5); }, 2},
        IntCase{"date_beyond_int32", [] { return Variant::date(3e9); }, 0, ErrorKind::VariantTypeCast},
        IntCase{"boolean_true", [] { return Variant::boolean(true); }, -1},
        IntCase{"boolean_false", [] { return Variant::boolean(false); }, 0},
        IntCase{"empty_is_zero", [] { return Variant(); }, 0},
        IntCase{"null", [] { return Variant::null(); }, 0, ErrorKind::VariantTypeCast},
        IntCase{"text", [] { return Variant::text("-17"); }, -17},
        IntCase{"text_half_to_even", [] { return Variant::text("4.5"); }, 4},
        IntCase{"text_beyond_int32", [] { return Variant::text("2147483648"); }, 0, ErrorKind::VariantTypeCast},
        IntCase{"text_letters", [] { return Variant::text("12a"); }, 0, ErrorKind::VariantTypeCast},
        IntCase{"wide_text", [] { return Variant::wide(u" +8 "); }, 8},
        IntCase{"object", [] { return Variant::raw(TAMSEL_VT_DISPATCH, 0); }, 0, ErrorKind::VariantTypeCast},
        IntCase{"by_reference", [] { return Variant::raw(0x4003, 0); }, 0, ErrorKind::VariantUnsupported}));

// ---- Addition ------------------------------------------------------------------------------

struct AddCase {
    const char* name;
    // The order of the operands matters: two texts are joined left first, and the left one is also
    // the variant that the sum replaces.
    Variant (*left)();
    Variant (*right)();
    // Checked apart from the text, because different types can print alike: "1.5" plus the integer
    // 5 must be a real, not merely something that reads 6.5.
    std::uint16_t tag;       // of the sum
    // Left empty for a null sum, which has no text form, and for failing rows; the test reads it
    // in neither case.
    std::string text;        // the sum as text
    std::optional<ErrorKind> error = std::nullopt;
};
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class Add : public ::testing::TestWithParam<AddCase> {};

TEST_P(Add, ByClass) {
    const AddCase& c = GetParam();
    const Variant left = c.left();
    const Variant right = c.right();
    // variant_add takes its left operand and returns the sum through the same variant, so the test
    // works on this hold and keeps left as the source.
    VariantHold sum(left.get());
    // A copy of the bits, not of the text behind them. Comparing it with memcmp after a failure
    // demands the very same tag and payload, so a left text replaced by an equal one at another
    // address would be noticed too.
    const TamselVariant before = sum.get();
    const auto error = failure_of([&] { tamsel::variant_add(sum, right.get()); });
    EXPECT_EQ(error, c.error);
    // Tests the actual outcome rather than the expected one, so a row that fails unexpectedly also
    // stops here and its unchanged left operand is not measured against a sum.
    if (error) {
        EXPECT_EQ(std::memcmp(&before, &sum.get(), sizeof before), 0) << "left is unchanged on failure";
        return;
    }
    EXPECT_EQ(sum.get().tag, c.tag);
    // Converting a null variant to text is itself an error, as the null row of ToText shows, and
    // text_of would throw out of the test.
    if (sum.get().tag != TAMSEL_VT_NULL) {
        EXPECT_EQ(text_of(sum.get()), c.text);
    }
}

// Two texts are joined, but beside a number the text is read as one and the other operand picks
// the type: "1.5" and one currency unit give 1.5001. True counts as -1, so "10" plus true is 9. A
// date counts days from 1899-12-30, so "0.25" plus 1 is six in the morning of the next day. Null
// wins before the text is read, so even the letter "a" gives null and no cast error. In
// currency_overflow the text scales to 9.0e18, which still fits 64 bits; only the sum goes over.
INSTANTIATE_TEST_SUITE_P(
    Classes, Add,
    ::testing::Values(
        AddCase{"texts_joined_left_first", [] { return Variant::text("ab"); }, [] { return Variant::text("cd"); },
                TAMSEL_VT_TEXT, "abcd"},
        AddCase{"text_and_empty_text", [] { return Variant::text("ab"); }, [] { return Variant::text(""); },
                TAMSEL_VT_TEXT, "ab"},
        AddCase{"empty_text_and_text", [] { return Variant::text(""); }, [] { return Variant::text("cd"); },
                TAMSEL_VT_TEXT, "cd"},
        AddCase{"text_and_wide_text", [] { return Variant::text("x="); }, [] { return Variant::wide(u"\u00fc\u0100"); },
                TAMSEL_VT_TEXT, "x=\xFC?"},
        AddCase{"text_and_integer", [] { return Variant::text("1.5"); }, [] { return Variant::i4(5); },
                TAMSEL_VT_R8, "6.5"},
        AddCase{"integer_and_text", [] { return Variant::i8(-5); }, [] { return Variant::text("2"); },
                TAMSEL_VT_R8, "-3"},
        AddCase{"text_and_boolean", [] { return Variant::text("10"); }, [] { return Variant::boolean(true); },
                TAMSEL_VT_R8, "9"},
        AddCase{"text_and_real", [] { return Variant::text("0.1"); }, [] { return Variant::r8(0.2); },
                TAMSEL_VT_R8, "0.3"},
        AddCase{"text_and_currency", [] { return Variant::text("1.5"); }, [] { return Variant::currency(1); },
                TAMSEL_VT_CURRENCY, "1.5001"},
        AddCase{"text_and_date", [] { return Variant::text("0.25"); }, [] { return Variant::date(1); },
                TAMSEL_VT_DATE, by_platform<std::string>("12/31/1899 6:00:00 AM", "1899-12-31 06:00:00")},
        AddCase{"text_and_null", [] { return Variant::text("a"); }, [] { return Variant::null(); }, TAMSEL_VT_NULL, ""},
        AddCase{"null_and_text", [] { return Variant::null(); }, [] { return Variant::text("a"); }, TAMSEL_VT_NULL, ""},
        AddCase{"letters_and_integer", [] { return Variant::text("on"); }, [] { return Variant::i4(5); }, 0, "",
                ErrorKind::VariantTypeCast},
        AddCase{"empty_text_and_integer", [] { return Variant::text(""); }, [] { return Variant::i4(5); }, 0, "",
                ErrorKind::VariantTypeCast},
        AddCase{"text_and_empty", [] { return Variant::text("a"); }, [] { return Variant(); }, 0, "",
                ErrorKind::VariantInvalidOp},
        AddCase{"text_and_object", [] { return Variant::text("a"); }, [] { return Variant::raw(TAMSEL_VT_UNKNOWN, 0); },
                0, "", ErrorKind::VariantInvalidOp},
        AddCase{"text_and_unlisted", [] { return Variant::text("a"); }, [] { return Variant::raw(300, 0); }, 0, "",
                ErrorKind::VariantUnsupported},
        AddCase{"currency_overflow", [] { return Variant::text("900000000000000"); },
                [] { return Variant::currency(INT64_MAX - 5); }, 0, "", ErrorKind::VariantTypeCast},
        AddCase{"real_and_integer", [] { return Variant::r8(0.5); }, [] { return Variant::i4(2); }, TAMSEL_VT_R8,
                "2.5"}));

// The variant must hold the given text itself, not a copy, and own one reference for as long as it
// lives. The count goes from 1, held by text, to 2 inside the block and back to 1 once the hold is
// gone; a count still at 2 would be a leak, and 0 would leave text dangling.
TEST(VariantFromText, SharesTheTextAndGivesItUp) {
    const tamsel::TextRef text = tamsel::TextRef::adopt(tamsel::text_make("abc"));
    {
        const VariantHold v = tamsel::variant_from_text(text.get());
        EXPECT_EQ(v.get().tag, TAMSEL_VT_TEXT);
        EXPECT_EQ(v.get().payload.text, text.get());
        EXPECT_EQ(tamsel::detail::ref_count(text.get()), 2);
    }
    EXPECT_EQ(tamsel::detail::ref_count(text.get()), 1);
}

// ---- Conversion to text ------------------------------------------------------------------

struct TextCase {
    const char* name;
    Variant (*value)();
    // Failing rows must leave this empty, because the test compares it after an error as well.
    std::string expect;
    std::optional<ErrorKind> error = std::nullopt;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ToText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ToText, EveryKind) {
    const TextCase& c = GetParam();
    const Variant v = c.value();
    std::string result;
    EXPECT_EQ(failure_of([&] { result = text_of(v.get()); }), c.error);
    // Compared even when the conversion failed: result is assigned only after text_of returns, so
    // it must still be empty. This lets the r8_nan row expect a text on one platform and an error
    // on the other without a branch.
    EXPECT_EQ(result, c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ToText,
    ::testing::Values(
        TextCase{"text_itself", [] { return Variant::text(std::string("a\0b", 3)); }, std::string("a\0b", 3)},
        TextCase{"wide_latin1", [] { return Variant::wide(u"caf\u00e9"); }, "caf\xE9"},
        TextCase{"wide_cp1252_specials", [] { return Variant::wide(u"\u20ac\u2122\u0178"); }, "\x80\x99\x9F"},
        TextCase{"wide_outside", [] { return Variant::wide(u"\u0416\u00ff\U00010000"); },
                 by_platform<std::string>("?\xFF??", "?\xFF?")},
        TextCase{"wide_lone_surrogate", [] { return Variant::wide(u"a\xD800" u"b"); }, "a?b"},
        TextCase{"empty", [] { return Variant(); }, ""},
        TextCase{"i4", [] { return Variant::i4(-42); }, "-42"},
        TextCase{"i8", [] { return Variant::i8(INT64_MIN); }, "-9223372036854775808"},
        TextCase{"ui4", [] { return Variant::ui4(4294967295u); }, "4294967295"},
        TextCase{"r8_plain", [] { return Variant::r8(2.5); }, "2.5"},
        TextCase{"r8_fifteen_digits", [] { return Variant::r8(0.1 + 0.2); }, "0.3"},
        TextCase{"r8_large", [] { return Variant::r8(1e20); }, "1E+20"},
        TextCase{"r8_small", [] { return Variant::r8(-1.5e-7); }, "-1.5E-07"},
        TextCase{"r8_negative_zero", [] { return Variant::r8(-0.0); }, "0"},
        TextCase{"r8_nan", [] { return Variant::r8(std::numeric_limits<double>::quiet_NaN()); },
                 by_platform<std::string>("NAN", ""),
                 by_platform<std::optional<ErrorKind>>(std::nullopt, ErrorKind::VariantTypeCast)},
        TextCase{"r4", [] { return Variant::r4(0.1f); }, "0.1"},
        TextCase{"currency", [] { return Variant::currency(-5000); }, "-0.5"},
        TextCase{"currency_whole", [] { return Variant::currency(120000); }, "12"},
        TextCase{"currency_smallest", [] { return Variant::currency(INT64_MIN); }, "-922337203685477.5808"},
        TextCase{"date_day", [] { return Variant::date(0); }, by_platform<std::string>("12:00:00 AM", "1899-12-30")},
        TextCase{"date_before_1899", [] { return Variant::date(-1.25); },
                 by_platform<std::string>("12/29/1899 6:00:00 AM", "1899-12-29 06:00:00")},
        TextCase{"date_leap_day", [] { return Variant::date(36585); }, by_platform<std::string>("2/29/2000", "2000-02-29")},
        TextCase{"date_out_of_range", [] { return Variant::date(1e7); }, "", ErrorKind::VariantTypeCast},
        TextCase{"boolean_true", [] { return Variant::boolean(true); }, "-1"},
        TextCase{"boolean_false", [] { return Variant::boolean(false); }, "0"},
        TextCase{"null", [] { return Variant::null(); }, "", ErrorKind::VariantTypeCast},
        TextCase{"error_code", [] { return Variant::raw(TAMSEL_VT_ERROR, 5); }, "", ErrorKind::VariantTypeCast},
        TextCase{"unlisted", [] { return Variant::raw(0x100 + 1, 5); }, "", ErrorKind::VariantUnsupported}));

// ---- Every tag -----------------------------------------------------------------------------

// Every tag up to 600 and the by-reference, array and reserved flag forms of
// the listed ones, with a zero payload (so a text or object reference is
// null): each operation either succeeds or fails with one of the library's
// errors, and a tag outside 0 to 20 and 256 always fails as unsupported.
TEST(EveryTag, ClearOutcomeNeverACrash) {
    std::vector<std::uint16_t> tags;
    for (std::uint16_t t = 0; t <= 600; ++t) tags.push_back(t);
    // 0x6000 sets two of the flags at once. A flagged tag must count as unsupported even though
    // its low bits name a listed type: 0x2003 must not be taken for 3.
    for (const int flag : {0x1000, 0x2000, 0x4000, 0x6000, 0x8000}) {
        for (std::uint16_t t = 0; t <= 20; ++t) tags.push_back(static_cast<std::uint16_t>(flag | t));
        // The text tag needs a line of its own, since the loop above stops at 20.
        tags.push_back(static_cast<std::uint16_t>(flag | TAMSEL_VT_TEXT));
    }
    tags.push_back(0xFFFF);
    for (const std::uint16_t tag : tags) {
        TamselVariant v{};
        v.tag = tag;
        // Compares the whole tag with its flag bits included, so the flagged forms pushed above
        // come out as unlisted.
        const bool listed = tag <= 20 || tag == 256;
        // A success arrives as nullopt, which differs from VariantUnsupported: it passes for a
        // listed tag, as does any other library error, but fails for an unlisted one, where an
        // operation must not quietly succeed.
        const auto check = [&](std::optional<ErrorKind> e) {
            if (listed) {
                EXPECT_NE(e, ErrorKind::VariantUnsupported) << "tag " << tag;
            } else {
                EXPECT_EQ(e, ErrorKind::VariantUnsupported) << "tag " << tag;
            }
        };
        check(failure_of([&] { (void)tamsel::variant_greater(v, 9); }));
        check(failure_of([&] { (void)tamsel::variant_to_int32(v); }));
        // The returned text is adopted although nobody reads it, so that its reference is given
        // back for the tags that do convert.
        check(failure_of([&] { const tamsel::TextRef o = tamsel::TextRef::adopt(tamsel::variant_to_text(v)); }));
        // Made anew for each tag, because a successful addition overwrites it and the next tag
        // would then meet a different left operand.
        VariantHold sum = tamsel::variant_from_text(nullptr);
        check(failure_of([&] { tamsel::variant_add(sum, v); }));
        const VariantHold held(v);  // held bit for bit, released without looking into it
        EXPECT_EQ(held.get().tag, tag);
    }
}

}  // namespace
