// ProcessMacros through the exported routine: the expansion pass and
// repetition blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tamsel/tamsel.hpp"

using tamsel::Table;
using tamsel::Text;

namespace {

// Members left out start as empty tables, so a test fills in only those it needs.
struct Tables {
    Table special, system, dynamic;
};

std::string expand(std::string_view input, Tables& t) {
    // The output begins with old text, so a routine that appended to it instead of replacing it
    // would fail the comparison.
    Text in(input), out("previous content");
    ProcessMacros(out.var(), in.get(), t.special.var(), t.system.var(), t.dynamic.var());
    EXPECT_EQ(in, input) << "the input is the caller's";
    if (!input.empty()) {
        EXPECT_EQ(in.ref_count(), 1) << "the routine gave up its reference";
    }
    return out.str();
}

std::string expand(std::string_view input) {
    Tables none;
    return expand(input, none);
}

// The message of the failure, after checking what the output holds.
std::string failure(std::string_view input, Tables& t, std::string_view partial) {
    Text in(input), out("previous content");
    try {
        ProcessMacros(out.var(), in.get(), t.special.var(), t.system.var(), t.dynamic.var());
    } catch (const tamsel::ConvertError& e) {
        // On a failure the output holds what was expanded before the failing block, not its
        // previous content.
        EXPECT_EQ(out, partial);
        return e.what();
    }
    // FAIL() returns without a value and cannot be used in a function that returns a string, so
    // the failure is recorded and an empty text returned.
    ADD_FAILURE() << "no failure for " << input;
    return {};
}

TEST(ProcessMacros, OrderOfTriesAtOnePosition) {
    Tables t;
    t.dynamic = Table{{"AB", "1"}, {"A", "2"}};
    EXPECT_EQ(expand("", t), "");
    // At the first A the name AB does not match, so A gives 2. At the second, AB is tried first
    // and gives 1.
    EXPECT_EQ(expand("AAB", t), "21");
    EXPECT_EQ(expand("BA", t), "B2");
    EXPECT_EQ(expand("AX", t), "2X");
    EXPECT_EQ(expand("ABxABxAB", t), "1x1x1") << "start, middle, end";

    Tables s;
    s.special = Table{{"%%", "S"}};
    s.dynamic = Table{{"%%long", "D"}};
    // The special entry %% matches first and uses up two characters; what remains is plain text,
    // so %%long is never found.
    EXPECT_EQ(expand("%%long", s), "Slong") << "an earlier table wins whatever the lengths";

    Tables chain;
    chain.dynamic = Table{{"A", "B"}, {"B", "C"}, {"gone", ""}, {"abc", "X"}};
    EXPECT_EQ(expand("A", chain), "B") << "appended values are not scanned again";
    EXPECT_EQ(expand("a gone b", chain), "a  b");
    EXPECT_EQ(expand("ABC abc", chain), "BCC X") << "exact case";
    EXPECT_EQ(expand("ab", chain), "ab") << "a name cut off by the end is not matched";
}

// Entries from index 2 on are copied as they stand, so the A inside %nnA% is not replaced. The
// first two get no such protection, and the A in %zeroA% becomes [a].
TEST(ProcessMacros, SystemEntriesAreCopiedWholeFromIndexTwo) {
    Tables t;
    t.system = Table{{"%zeroA%", "x"}, {"%oneA%", "x"}, {"%nnA%", "ignored"}};
    t.dynamic = Table{{"A", "[a]"}};
    EXPECT_EQ(expand("%nnA% %zeroA% %oneA%", t), "%nnA% %zero[a]% %one[a]%");

    Tables small;
    small.system = Table{{"A", "1"}, {"B", "2"}};
    EXPECT_EQ(expand("AB", small), "AB") << "a system table of two entries is not searched";

    Tables empty_name;
    empty_name.dynamic = Table{{"", "never"}, {"x", "y"}};
    EXPECT_EQ(expand("axb", empty_name), "ayb");
}

TEST(ProcessMacros, NulBytesAndSameVariableAsInputAndOutput) {
    Tables t;
    // The length is given explicitly because a plain literal would end at the NUL byte.
    t.dynamic = Table{{std::string_view("a\0", 2), "N"}};
    EXPECT_EQ(expand(std::string_view("\0a\0b\0", 5), t), std::string("\0Nb\0", 4));

    Text var("xAx");
    Tables d;
    d.dynamic = Table{{"A", "long value"}};
    // The value is longer than the name, so output written over input still being read would spoil
    // the result.
    ProcessMacros(var.var(), var.get(), d.special.var(), d.system.var(), d.dynamic.var());
    EXPECT_EQ(var, "xlong valuex");
}

// A block reads %$%first..last$body%0%, and %$ in the body stands for the number. Numbers are
// padded with zeros to the length of the first bound as written: 08..11 gives 08, 09, 10, 11, and
// x0A, three characters for ten, gives 010. A first bound above the last counts down. Blocks do
// not nest, as the first %0% ends the outer one, and a block without its end is copied unchanged.
TEST(ProcessMacros, RepetitionBlocks) {
    struct Case {
        std::string_view input, output;
    } cases[] = {
        {"%$%1..3$x%$%0%", "x1x2x3"},
        {"%$%3..1$%$,%0%", "3,2,1,"},
        {"%$%08..11$%$,%0%", "08,09,10,11,"},
        {"%$%8..11$%$,%0%", "8,9,10,11,"},
        {"%$%x0A..x0C$[%$]%0%", "[010][011][012]"},
        {"%$%1..2$ab%0%", "abab"},
        {"%$%4..4$<%$>%0%", "<4>"},
        {"%$% 5..7$%$%0%", "050607"},
        {"%$%+5..7$%$%0%", "050607"},
        {"%$%1..2$%$$%0%", "1$2$"},
        {"%$%1..3$%0%", ""},
        {"%$%1..2$a%%0%", "a%a%"},
        {"<%$%1..2$a%0%|%$%2..1$b%$%0%>", "<aa|b2b1>"},
        {"%$%1..2$%$%%0%", "1%2%"},
        {"%$%1..2$%$%1..2$in%0%", "1%1..2$in2%1..2$in"},
        {"%$%1..2$b", "%$%1..2$b"},
        {"%$%1..2", "%$%1..2"},
        {"%$%12", "%$%12"},
        {"%$%", "%$%"},
        {"x%$%1..2$%$", "x%$%1..2$%$"},
        {std::string_view("%$%1\0..2$%$%0%", 14), "0102"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand(c.input), c.output) << c.input;
}

TEST(ProcessMacros, AnIncompleteOpenerStandsForItself) {
    Tables t;
    t.dynamic = Table{{"%$%", "never"}, {"%$", "M"}, {"2", "two"}};
    // The opener is copied whole before the dynamic table is tried, so its entry %$% is never
    // used. Expansion goes on right behind it, where 1 stays and 2 becomes two.
    EXPECT_EQ(expand("%$%12", t), "%$%1two");
    EXPECT_EQ(expand("a%$b%$%", t), "aMb%$%");

    Text in("x%$%1..2$y"), out("old");
    ProcessMacros(out.var(), in.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(out, "x%$%1..2$y") << "null table addresses are empty tables";
}

TEST(ProcessMacros, BodyIsExpandedOnceAgainstTheSameTables) {
    Tables t;
    t.dynamic = Table{{"A1", "one"}, {"B", "[%$]"}, {"%$%", "never"}};
    // The body is expanded before the numbers go in, so A1 first arises when the macros have been
    // dealt with and is not replaced by one.
    EXPECT_EQ(expand("%$%1..3$A%$%0%", t), "A1A2A3") << "names that arise from numbers stay";
    EXPECT_EQ(expand("%$%1..2$B%0%", t), "[1][2]") << "a mark from a value is replaced";
    EXPECT_EQ(expand("A1%$%1..1$A1%0%A1", t), "oneoneone");

    Tables pct;
    pct.special = Table{{"%0%", "%x"}};
    EXPECT_EQ(expand("%$%1..2$a%0%b", pct), "%$%1..2$a%xb") << "with block character % no block ends";
    Tables other;
    other.special = Table{{"%0%", "%x"}, {"%0%", "z"}};
    EXPECT_EQ(expand("%$%1..2$a%0%b", other), "aab") << "the last %0% entry gives the block character";
}

TEST(ProcessMacros, NumberFailuresQuoteTheTextAndAppendNothingOfTheBlock) {
    Tables t;
    t.dynamic = Table{{"N", "name"}};
    EXPECT_EQ(failure("N%$%a..2$x%0%N", t, "name"), "'a' is not a valid integer value");
    EXPECT_EQ(failure("%$%1..$5$x%0%", t, ""), "'' is not a valid integer value");
    // The first two dots end the first bound, which leaves .5 as the second.
    EXPECT_EQ(failure("%$%1...5$x%0%", t, ""), "'.5' is not a valid integer value");
    // The first block is complete and its xxx stays in the output. The second fails on the blank
    // behind the digit, since only a leading one is accepted.
    EXPECT_EQ(failure("N%$%1..3$x%0%%$% 1 ..3$x%0%", t, "namexxx"), "' 1 ' is not a valid integer value");
    // One more than the largest signed 32-bit integer.
    EXPECT_EQ(failure("%$%2147483648..1$x%0%", t, ""), "'2147483648' is not a valid integer value");
    EXPECT_EQ(t.dynamic.size(), 1u);
}

TEST(ProcessMacros, WideRangesAndLongTexts) {
    // The bound -1 acts as 65535, its low 16 bits, so the block counts down to 1 in 65535 steps.
    // The text -1 has two characters, hence 02 and 01 at the end.
    const std::string down = expand("%$%-1..1$%$,%0%");
    EXPECT_EQ(std::count(down.begin(), down.end(), ','), 65535);
    EXPECT_TRUE(down.starts_with("65535,65534,")) << down.substr(0, 20);
    EXPECT_TRUE(down.ends_with(",02,01,"));

    // The last bound is the largest 16-bit value, so the count has to stop there instead of
    // wrapping round to 0.
    const std::string all = expand("%$%0..65535$%$%0%");
    EXPECT_TRUE(all.starts_with("0123456789101112"));
    EXPECT_TRUE(all.ends_with("6553465535"));

    // An input beyond 65535 characters, and a body of that size, in full.
    Tables t;
    t.dynamic = Table{{"A", "b"}};
    const std::string big(70000, 'A');
    EXPECT_EQ(expand(big + "A", t), std::string(70001, 'b'));
    EXPECT_EQ(expand("%$%1..2$" + big + "%$%0%", t), std::string(70000, 'b') + "1" + std::string(70000, 'b') + "2");
    const std::string wide = expand("%$%" + std::string(69999, '0') + "1..2$%$%0%");
    EXPECT_EQ(wide.size(), 140000u);
    // Each number is 70000 characters wide, so index 69999 holds the closing 1 of the first and
    // the next character is the leading 0 of the second.
    EXPECT_EQ(wide.substr(69999, 2), "10");
}

// More than a million characters of openers that never become blocks. Searching the rest of the
// text anew for each would make the work grow with the square of the length.
TEST(ProcessMacros, AMegabyteOfOpenersIsLinear) {
    std::string openers;
    for (int i = 0; i < 350000; ++i) openers += "%$%";
    EXPECT_EQ(expand(openers), openers);
    // Openers in a body stand for themselves; each "%$" in them is a number mark.
    std::string copies;
    for (char n : {'1', '2'})
        for (int i = 0; i < 350000; ++i) copies += {n, '%'};
    EXPECT_EQ(expand("%$%1..2$" + openers + "%0%"), copies);
    // Only the last opener has bounds behind it, and without an end mark it too stands for itself.
    EXPECT_EQ(expand(openers + "1..2$"), openers + "1..2$");
}

}  // namespace
