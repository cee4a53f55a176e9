// The automation stand-in: reading numbers from wide texts, the type change,
// the wide text layout and the Windows-1252 code page.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>

#include "os/automation.hpp"
#include "runtime/counted.hpp"
#include "platform_results.hpp"
#include "tamsel/tamsel.hpp"

namespace automation = tamsel::automation;
using tamsel::Variant;
using tamsel::test::by_platform;
using OptionalReal = std::optional<double>;

namespace {

// The real a text reads as, or nullopt when the conversion refuses it.
std::optional<double> read(std::u16string_view s) {
    // Of the failures, only VariantTypeCastError becomes nullopt; any other exception leaves
    // read() and fails the test. An R8 payload is a plain number, so the result needs no
    // variant_clear.
    const Variant v = Variant::wide(s);
    try {
        return automation::change_type(v.get(), TAMSEL_VT_R8).payload.r8;
    } catch (const tamsel::VariantTypeCastError&) {
        return std::nullopt;
    }
}

// The text is a string with its own length, not a character pointer, so that the nul_inside case
// keeps all three of its characters. A value of nullopt means the text must be refused.
struct ReadCase {
    const char* name;
    std::u16string text;
    std::optional<double> value;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadNumber : public ::testing::TestWithParam<ReadCase> {};

// Reals are compared exactly, without a tolerance: "-2E-2" must give the very double that the
// literal -0.02 gives.
TEST_P(ReadNumber, PlainDecimalOnly) { EXPECT_EQ(read(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadNumber,
    ::testing::Values(ReadCase{"integer", u"42", 42}, ReadCase{"plus", u"+42", 42}, ReadCase{"minus", u"-42", -42},
                      ReadCase{"fraction", u"2.5", 2.5}, ReadCase{"leading_point", u".5", 0.5},
                      ReadCase{"trailing_point", u"5.", 5}, ReadCase{"exponent", u"1.5e3", 1500},
                      ReadCase{"capital_exponent", u"-2E-2", -0.02}, ReadCase{"exponent_plus", u"1e+2", 100},
                      ReadCase{"blanks_and_tabs_around", u" \t7\t ", 7}, ReadCase{"leading_zeros", u"007", 7},
                      ReadCase{"tiny_is_zero", u"1e-400", 0}, ReadCase{"huge", u"1e400", std::nullopt},
                      ReadCase{"empty", u"", std::nullopt}, ReadCase{"blanks_only", u"   ", std::nullopt},
                      ReadCase{"sign_only", u"-", std::nullopt}, ReadCase{"point_only", u".", std::nullopt},
                      ReadCase{"letters", u"abc", std::nullopt}, ReadCase{"trailing_letter", u"12a", std::nullopt},
                      ReadCase{"two_points", u"1.2.3", std::nullopt}, ReadCase{"comma", u"1,5", by_platform<OptionalReal>(15, std::nullopt)},
                      ReadCase{"exponent_without_digits", u"1e", std::nullopt},
                      ReadCase{"two_signs", u"+-1", by_platform<OptionalReal>(-1, std::nullopt)}, ReadCase{"blank_inside", u"1 2", std::nullopt},
                      ReadCase{"hex", u"0x10", std::nullopt}, ReadCase{"inf", u"inf", std::nullopt},
                      ReadCase{"nan", u"nan", std::nullopt}, ReadCase{"fullwidth_digit", u"\uff11", std::nullopt},
                      ReadCase{"nul_inside", std::u16string(u"1\0" u"2", 3), by_platform<OptionalReal>(1, std::nullopt)}));

TEST(ChangeType, TargetsAndRanges) {
    // 2.5 lies halfway between 2 and 3, and the even neighbour wins; rounding halves up would give
    // 3.
    EXPECT_EQ(automation::change_type(Variant::r8(2.5).get(), TAMSEL_VT_I4).payload.i4, 2);
    // A currency counts ten-thousandths in a 64-bit integer, so 5 becomes 50000, and 15000 below
    // reads back as 1.5.
    EXPECT_EQ(automation::change_type(Variant::i8(5).get(), TAMSEL_VT_CURRENCY).payload.currency, 50000);
    // Scaled by 10000 this is 0.5, halfway between 0 and 1 ten-thousandths.
    EXPECT_EQ(automation::change_type(Variant::r8(0.00005).get(), TAMSEL_VT_CURRENCY).payload.currency,
              by_platform(1, 0))
        << "a half of the last place goes to the even neighbour (the system sees the real's excess)";
    EXPECT_EQ(automation::change_type(Variant::currency(15000).get(), TAMSEL_VT_R8).payload.r8, 1.5);
    // The source fits 64 bits but its value times 10000 does not; the conversion must refuse it
    // rather than wrap. The next line is one above the largest 32-bit integer.
    EXPECT_THROW(automation::change_type(Variant::i8(INT64_MAX).get(), TAMSEL_VT_CURRENCY),
                 tamsel::VariantTypeCastError);
    EXPECT_THROW(automation::change_type(Variant::i8(2147483648LL).get(), TAMSEL_VT_I4), tamsel::VariantTypeCastError);
    EXPECT_THROW(automation::change_type(Variant::r8(1e300).get(), TAMSEL_VT_CURRENCY), tamsel::VariantTypeCastError);
    if (tamsel::test::kSystemAutomation) {
        EXPECT_EQ(automation::change_type(Variant::i4(1).get(), TAMSEL_VT_BOOL).payload.boolean, -1)
            << "the system makes every target";
    } else {
        EXPECT_THROW(automation::change_type(Variant::i4(1).get(), TAMSEL_VT_BOOL), tamsel::VariantTypeCastError)
            << "a target the stand-in does not make";
    }
}

TEST(ChangeType, WideTextResultIsOwnedAndSourceUntouched) {
    const Variant source = Variant::wide(u"12");
    // Counted after the source exists, so that only blocks made for the copy can change the
    // number.
    const int64_t live = TamselMMLiveBlocks();
    // Source and target types are the same here, yet the result must be a fresh text: the copy is
    // cleared below, and a shared pointer would take the source's text with it.
    TamselVariant copy = automation::change_type(source.get(), TAMSEL_VT_WIDE_TEXT);
    EXPECT_NE(copy.payload.wide, source.get().payload.wide);
    EXPECT_EQ(TamselMMLiveBlocks(), live + by_platform(0, 1)) << "the system's strings are not the manager's";
    automation::variant_clear(copy);
    EXPECT_EQ(copy.tag, TAMSEL_VT_EMPTY);
    EXPECT_EQ(TamselMMLiveBlocks(), live);
    EXPECT_EQ(source.wide_view(), u"12");
}

TEST(WideText, LayoutOfTheAutomationString) {
    const TamselWideChar chars[] = {'a', 0, 0x20AC};
    TamselWideText w = automation::wide_alloc(chars, 3);
    std::uint32_t bytes = 0;
    // The length lies in the four bytes in front of the pointer, counted in bytes: three
    // characters of two bytes give 6. It is copied out with memcpy because the pointer's type is
    // that of the characters.
    std::memcpy(&bytes, reinterpret_cast<const char*>(w) - 4, 4);
    EXPECT_EQ(bytes, 6u) << "byte length before the first character";
    EXPECT_EQ(automation::wide_length(w), 3u) << "a NUL inside is counted";
    EXPECT_EQ(w[3], 0) << "a 16-bit NUL behind the last character";
    automation::wide_free(w);
    // A length of zero gives null instead of an empty block, and wide_length takes null as length
    // 0, so null serves as the empty text.
    EXPECT_EQ(automation::wide_alloc(chars, 0), nullptr);
    EXPECT_EQ(automation::wide_length(nullptr), 0u);
}

TEST(AnsiCodePage, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    TamselWideText w = automation::wide_from_ansi(all);
    ASSERT_EQ(automation::wide_length(w), 256u);
    EXPECT_EQ(w[0x80], 0x20AC);
    EXPECT_EQ(w[0x9F], 0x0178);
    EXPECT_EQ(w[0x81], 0x0081) << "an unassigned byte stands for its control character";
    EXPECT_EQ(w[0xE9], 0x00E9);
    // The wide text is freed before the comparison, so the converted text must hold its own bytes.
    const tamsel::TextRef back = tamsel::TextRef::adopt(automation::ansi_from_wide(w, 256));
    automation::wide_free(w);
    EXPECT_EQ(back.view(), all);
}

TEST(AnsiCodePage, CharactersOutsideBecomeOneQuestionMarkEach) {
    const TamselWideChar chars[] = {0x0080, 0x0100, 0x4E2D, 0xD83D, 0xDE00, 0xDC00, 'z'};
    const tamsel::TextRef t = tamsel::TextRef::adopt(automation::ansi_from_wide(chars, 7));
    EXPECT_EQ(t.view(), by_platform<std::string_view>("??????z", "?????z"))
        << "a surrogate pair is one character (two for the system)";
}

}  // namespace
