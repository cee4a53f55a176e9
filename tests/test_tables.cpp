// FindMacroInStack and SortDynamicMacroses through the exported routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tamsel/tamsel.hpp"

using tamsel::Table;
using tamsel::Text;

namespace {

// Looks names up in macro tables and sorts tables by name length, then compares indexes, contents
// or addresses. entries turns a table into name and value pairs so that a whole order can be
// compared at once, with the values telling apart entries whose names are equal. Sorting may put a
// new block behind the table variable when another holder shares the old one.
std::vector<std::pair<std::string, std::string>> entries(const Table& t) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < t.size(); ++i) out.emplace_back(t.name(i), t.value(i));
    return out;
}

// The local Text keeps the name alive until the lookup has returned an index, or -1 for an absent
// name.
int16_t find(std::string_view name, Table& t) {
    Text n(name);
    return FindMacroInStack(n.get(), t.var());
}

TEST(FindMacroInStack, ExactBytesFirstIndexWins) {
    Table empty;
    EXPECT_EQ(find("A", empty), -1);
    EXPECT_EQ(find("", empty), -1);

    // The name with a NUL needs its explicit length 3, since a plain literal would be cut to "a".
    Table t{{"abc", "1"}, {"ABC", "2"}, {std::string_view("a\0c", 3), "3"}, {"abc ", "4"}, {"abc", "5"}, {"", "6"}};
    EXPECT_EQ(find("abc", t), 0) << "the lower of two equal names";
    EXPECT_EQ(find("ABC", t), 1) << "case matters";
    EXPECT_EQ(find(std::string_view("a\0c", 3), t), 2) << "NUL is an ordinary byte";
    EXPECT_EQ(find("abc ", t), 3) << "a trailing blank matters";
    EXPECT_EQ(find("", t), 5) << "an empty name equals an empty name";
    EXPECT_EQ(find("ab", t), -1);
    EXPECT_EQ(find("abcd", t), -1);
}

TEST(FindMacroInStack, OneEntryTableAndNameUnchanged) {
    Table t{{"only", "v"}};
    Text name("only");
    EXPECT_EQ(FindMacroInStack(name.get(), t.var()), 0);
    EXPECT_EQ(name, "only");
    EXPECT_EQ(name.ref_count(), 1) << "the routine gave up the reference it took";
}

TEST(FindMacroInStack, FullTableAndLargerOne) {
    // Built in one step: growing it entry by entry would cost a reallocation
    // per entry, which is slow under the sanitizers.
    Table t;
    // Indexes 0 to 32767 fill the whole non-negative range of the int16_t result.
    t.resize(32768);
    // release gives up the temporary's hold on the text, so its destructor does not free what the
    // table entry now points to.
    for (std::size_t i = 0; i < t.size(); ++i) t[i].Name = Text(std::string("n").append(std::to_string(i))).release();
    EXPECT_EQ(find("n0", t), 0);
    EXPECT_EQ(find("n32767", t), 32767);
    EXPECT_EQ(find("absent", t), -1);
    // Beyond the limit an entry cannot be named by a 16-bit index.
    t.push("n32768", "");
    EXPECT_EQ(find("n32768", t), -1);
    // A table past the limit is still searched up to its last index that fits.
    EXPECT_EQ(find("n32767", t), 32767);
}

TEST(SortDynamicMacroses, StableByDescendingNameLength) {
    // The two-letter names move ahead, each pair in its old order. D staying before A shows that
    // only length counts, not the alphabet.
    Table t{{"D", "d"}, {"BB", "b"}, {"A", "a"}, {"CC", "c"}};
    SortDynamicMacroses(t.var());
    EXPECT_EQ(entries(t), (std::vector<std::pair<std::string, std::string>>{
                              {"BB", "b"}, {"CC", "c"}, {"D", "d"}, {"A", "a"}}));
}

TEST(SortDynamicMacroses, OrderedTableKeepsEveryEntryInPlace) {
    Table t{{"CCC", "1"}, {"BB", "2"}, {"AA", "3"}, {"Z", "4"}, {"", "5"}};
    TamselMacro* before = t.get();
    std::vector<TamselText> names;
    // Keeps the addresses of the names, so replacing a text by an equal copy would be noticed too.
    for (std::size_t i = 0; i < t.size(); ++i) names.push_back(t[i].Name);
    SortDynamicMacroses(t.var());
    EXPECT_EQ(t.get(), before);
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].Name, names[i]);
}

TEST(SortDynamicMacroses, EmptyNamesGoLastAndEmptyTableStaysEmpty) {
    Table empty;
    SortDynamicMacroses(empty.var());
    EXPECT_EQ(empty.get(), nullptr);

    Table t{{"", "e1"}, {"x", "1"}, {"", "e2"}, {"yy", "2"}};
    SortDynamicMacroses(t.var());
    EXPECT_EQ(entries(t), (std::vector<std::pair<std::string, std::string>>{
                              {"yy", "2"}, {"x", "1"}, {"", "e1"}, {"", "e2"}}));
}

// Against std::stable_sort on random tables, including badly disordered ones
// that take the merge path.
TEST(SortDynamicMacroses, MatchesAStableSortOnRandomTables) {
    std::uint32_t seed = 12345;
    // A 32-bit linear congruential step, where unsigned overflow wraps by definition. The result
    // is bits 16 to 30, a number from 0 to 32767.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 60; ++round) {
        // Forty rounds have up to 39 entries and the last twenty up to 2999; n may be 0.
        const std::size_t n = next() % (round < 40 ? 40 : 3000);
        Table t;
        std::vector<std::pair<std::string, std::string>> expect;
        for (std::size_t i = 0; i < n; ++i) {
            // Lengths 0 to 6 make ties frequent, and the index stored as value makes each pair
            // unique, so swapping two equal names would show.
            std::string name(next() % 7, 'a');
            std::string value = std::to_string(i);
            t.push(name, value);
            expect.emplace_back(name, value);
        }
        std::stable_sort(expect.begin(), expect.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        SortDynamicMacroses(t.var());
        ASSERT_EQ(entries(t), expect) << "round " << round;
    }
}

TEST(SortDynamicMacroses, SharedTableIsCopiedForTheOtherHolder) {
    Table t{{"a", "1"}, {"bb", "2"}};
    Table other = t.share();
    SortDynamicMacroses(t.var());
    EXPECT_NE(t.get(), other.get());
    EXPECT_EQ(t.name(0), "bb");
    EXPECT_EQ(other.name(0), "a") << "the other holder's table is untouched";
}

}  // namespace
