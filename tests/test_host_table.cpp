// The host kit's table: growth and shrinking copy a shared table before they
// change it, so another holder keeps the table it had.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "table_entries.hpp"
#include "tamsel/tamsel.hpp"

using tamsel::Table;
using tamsel::test::Entries;
using tamsel::test::entries;
using tamsel::test::table_of;

namespace {

const Entries kStart{{"a", "1"}, {"bb", "2"}, {"ccc", "3"}};

struct ShareCase {
    const char* name;
    std::function<void(Table&)> change;
    Entries expect;  // the changed holder's entries afterwards
};

struct CaseName {
    std::string operator()(const ::testing::TestParamInfo<ShareCase>& c) const { return c.param.name; }
};

class HostTableShared : public ::testing::TestWithParam<ShareCase> {};

TEST_P(HostTableShared, TheOtherHolderKeepsItsTable) {
    const ShareCase& c = GetParam();
    const int64_t live = TamselMMLiveBlocks();
    {
        Table a = table_of(kStart);
        Table b = a.share();
        c.change(a);
        EXPECT_EQ(entries(a), c.expect);
        EXPECT_EQ(entries(b), kStart) << "the other holder's table is untouched";
        if (!a.empty()) {
            EXPECT_NE(a.get(), b.get()) << "the changed holder has a table of its own";
            EXPECT_EQ(tamsel::detail::ref_count(a.get()), 1);
        }
        EXPECT_EQ(tamsel::detail::ref_count(b.get()), 1) << "the changed holder gave up its reference";
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live) << "every block is freed";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, HostTableShared,
    ::testing::Values(
        ShareCase{"push", [](Table& table) { table.push("x", "y"); },
                  {{"a", "1"}, {"bb", "2"}, {"ccc", "3"}, {"x", "y"}}},
        ShareCase{"grow", [](Table& table) { table.resize(5); }, {{"a", "1"}, {"bb", "2"}, {"ccc", "3"}, {"", ""}, {"", ""}}},
        ShareCase{"shrink", [](Table& table) { table.resize(1); }, {{"a", "1"}}},
        ShareCase{"same_size", [](Table& table) { table.resize(3); }, kStart},
        ShareCase{"to_empty", [](Table& table) { table.resize(0); }, {}},
        ShareCase{"push_after_shrink",
                  [](Table& table) {
                      table.resize(1);
                      table.push("d", "4");
                  },
                  {{"a", "1"}, {"d", "4"}}}),
    CaseName());

// A resize that cannot have its memory changes neither holder.
TEST(HostTable, FailedResizeOfASharedTableLeavesBothAsTheyWere) {
    for (const std::size_t count : {std::size_t{1}, std::size_t{5}}) {
        Table a = table_of(kStart);
        Table b = a.share();
        const TamselTable before = a.get();
        TamselMMFailRequest(1);
        EXPECT_THROW(a.resize(count), tamsel::OutOfMemoryError) << count;
        TamselMMFailRequest(0);
        EXPECT_EQ(a.get(), before) << count;
        EXPECT_EQ(tamsel::detail::ref_count(before), 2) << count;
        EXPECT_EQ(entries(a), kStart) << count;
        EXPECT_EQ(entries(b), kStart) << count;
    }
}

// A count no block can hold is a lack of memory, asked of no one: the table
// stays as it was, also where the bytes it would take overflow a size.
TEST(HostTable, ResizeBeyondAnyBlockIsOutOfMemory) {
    Table t = table_of(kStart);
    const TamselTable before = t.get();
    const int64_t requests = TamselMMRequests();
    for (const std::size_t count : {std::size_t{0x80000000u}, SIZE_MAX / sizeof(TamselMacro) + 1, SIZE_MAX}) {
        EXPECT_THROW(t.resize(count), tamsel::OutOfMemoryError) << count;
        EXPECT_EQ(t.get(), before);
        EXPECT_EQ(entries(t), kStart);
    }
    EXPECT_EQ(TamselMMRequests(), requests) << "nothing was asked of the memory manager";
}

// Growth of a table of one's own keeps its entries; shrinking releases the
// dropped entries' texts.
TEST(HostTable, ResizeOfATableOfOnesOwn) {
    const int64_t live = TamselMMLiveBlocks();
    {
        Table t = table_of(kStart);
        t.resize(1);
        EXPECT_EQ(entries(t), (Entries{{"a", "1"}}));
        for (int i = 0; i < 100; ++i) t.push(std::to_string(i), "v");
        EXPECT_EQ(t.size(), 101u);
        EXPECT_EQ(t.name(100), "99");
        EXPECT_EQ(t.name(0), "a");
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}


// A table that grows an entry at a time (a definition at a time) moves its
// block a few dozen times on its way to thousands of entries, keeps every
// entry and its count exact; and where the room to spare cannot be had (a
// bound on the memory manager), it still grows by what was asked.
TEST(HostTable, GrowingAnEntryAtATimeSeldomMovesTheTable) {
    TamselTable var = nullptr;
    int moves = 0;
    const void* at = nullptr;
    for (std::size_t n = 1; n <= 5000; ++n) {
        ASSERT_EQ(tamsel::detail::resize_table(&var, n), tamsel::detail::Outcome::Done);
        ASSERT_EQ(tamsel::detail::table_count(var), n);
        ASSERT_EQ(var[n - 1].Name, nullptr);
        var[n - 1].Name = reinterpret_cast<char*>(n);  // a marker, never read as a text
        if (var != at) ++moves, at = var;
    }
    for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(var[i].Name, reinterpret_cast<char*>(i + 1));
    EXPECT_LT(moves, 100);
    for (std::size_t i = 0; i < 5000; ++i) var[i].Name = nullptr;

    // Grow until the block must grow again, then bound the manager to just
    // what one more entry needs: that entry still fits, the spare room not.
    std::size_t n = 5000;
    const intptr_t room = TamselMMBlockRoom(tamsel::detail::header_of(var));
    while (tamsel::detail::table_bytes(n + 1) <= static_cast<std::size_t>(room)) {
        ASSERT_EQ(tamsel::detail::resize_table(&var, ++n), tamsel::detail::Outcome::Done);
    }
    // (Setting a bound gives the thread's cached free slots back, so that
    // what is held is then what is handed out.)
    const int64_t before = TamselMMSetLimit(1);
    TamselMMSetLimit(TamselMMHeldBytes() + static_cast<int64_t>(sizeof(TamselMacro)) + 64);
    EXPECT_EQ(tamsel::detail::resize_table(&var, n + 1), tamsel::detail::Outcome::Done);
    TamselMMSetLimit(before);
    EXPECT_EQ(tamsel::detail::table_count(var), n + 1);
    EXPECT_LT(TamselMMBlockRoom(tamsel::detail::header_of(var)),
              static_cast<intptr_t>(tamsel::detail::table_bytes(n + 1 + 16)));
    ASSERT_EQ(tamsel::detail::resize_table(&var, 0), tamsel::detail::Outcome::Done);
}

}  // namespace
