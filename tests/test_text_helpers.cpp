// DeleteSpacing and Symb through the exported routines.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tamsel/tamsel.hpp"

using tamsel::Text;

namespace {

// Checks blank stripping on a table of texts and byte repetition on one reused output. Each
// SpacingCase goes through DeleteSpacing in the parameterised test, and PrintTo shows it in the
// log. The separate tests cover a text with two holders and the repeat counts 0 and 65535.
struct SpacingCase {
    std::string in;
    std::string out;
};

// Names the case by its input, with the bytes a terminal would not show as
// escapes, so a failing case reads well in the test log.
void PrintTo(const SpacingCase& c, std::ostream* os) {
    *os << '"';
    // Unsigned, because a negative char would index outside the digit string. A tab, 0x09, prints
    // as \x09.
    for (unsigned char ch : c.in) {
        if (ch >= 0x20 && ch < 0x7f) *os << ch;
        else *os << "\\x" << "0123456789abcdef"[ch >> 4] << "0123456789abcdef"[ch & 15];
    }
    *os << '"';
}

class DeleteSpacingCases : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(DeleteSpacingCases, StripsOnlyLeadingBlanksAndTabs) {
    Text t(GetParam().in);
    DeleteSpacing(t.var());
    EXPECT_EQ(t.str(), GetParam().out);
}

// Stripping stops at the first byte that is neither blank nor tab. CR, LF and NUL are such bytes,
// so blanks behind them stay.
INSTANTIATE_TEST_SUITE_P(Texts, DeleteSpacingCases,
                         ::testing::Values(SpacingCase{"", ""}, SpacingCase{"  \ta b ", "a b "},
                                           SpacingCase{" \t \t  ", ""}, SpacingCase{"\r  x", "\r  x"},
                                           SpacingCase{std::string("\0  ", 3), std::string("\0  ", 3)},
                                           SpacingCase{"\n x", "\n x"}, SpacingCase{"abc", "abc"}));

TEST(DeleteSpacing, SharedTextIsCopiedNotChangedForTheOtherHolder) {
    Text a("   shared");
    Text b = a;  // two references to one block
    DeleteSpacing(b.var());
    EXPECT_EQ(b, "shared");
    EXPECT_EQ(a, "   shared");
    // Down from 2, because b now refers to a block of its own.
    EXPECT_EQ(a.ref_count(), 1);
}

TEST(Symb, RepeatsAnyByte) {
    Text out;
    Symb(out.var(), '0', 3);
    EXPECT_EQ(out, "000");

    Symb(out.var(), '\0', 4);
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(out.view(), std::string_view("\0\0\0\0", 4));
    EXPECT_EQ(out.data()[4], '\0') << "a NUL follows the last character";

    Symb(out.var(), '\xff', 65535);
    ASSERT_EQ(out.size(), 65535u);
    EXPECT_EQ(out.view().find_first_not_of('\xff'), std::string_view::npos);
}

TEST(Symb, CountZeroEmptiesWhateverTheOutputHeld) {
    Text out("previous content");
    Symb(out.var(), 'x', 0);
    // An empty text is the null pointer, not a block of length zero.
    EXPECT_EQ(out.get(), nullptr);
}

}  // namespace
