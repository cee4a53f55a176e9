// The memory manager's answer whether it handed a block out, for one block
// and for several at once.
#include <gtest/gtest.h>

#include <cstdint>

#include "tamsel/tamsel_mm.h"

namespace {

TEST(MemoryManagerQueries, HandedOutKnowsLiveBlocksOnly) {
    static char own[16];
    void* block = TamselGetMem(24);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(TamselMMHandedOut(block), 1);
    EXPECT_EQ(TamselMMHandedOut(static_cast<char*>(block) + 8), 0);  // inside a block
    EXPECT_EQ(TamselMMHandedOut(own), 0);
    EXPECT_EQ(TamselMMHandedOut(nullptr), 0);
    ASSERT_EQ(TamselFreeMem(block), 0);
    EXPECT_EQ(TamselMMHandedOut(block), 0);
}

TEST(MemoryManagerQueries, HandedOutFollowsLargeBlocksAndResizes) {
    // From a small block to a large one and back: each address is live only
    // while the block stands there.
    void* small = TamselGetMem(40);
    ASSERT_NE(small, nullptr);
    void* large = TamselReallocMem(small, 1 << 20);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(TamselMMHandedOut(large), 1);
    if (large != small) {
        EXPECT_EQ(TamselMMHandedOut(small), 0);
    }
    EXPECT_EQ(TamselMMHandedOut(static_cast<char*>(large) + 16), 0);
    void* back = TamselReallocMem(large, 40);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TamselMMHandedOut(back), 1);
    ASSERT_EQ(TamselFreeMem(back), 0);
    EXPECT_EQ(TamselMMHandedOut(back), 0);
}

TEST(MemoryManagerQueries, HandedOutAllTellsTheFirstBlockThatIsNot) {
    static char own[16];
    void* a = TamselGetMem(16);
    void* b = TamselGetMem(100000);  // a large block
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const void* all[] = {a, b};
    EXPECT_EQ(TamselMMHandedOutAll(all, 2), 2);
    const void* second_foreign[] = {a, own, b};
    EXPECT_EQ(TamselMMHandedOutAll(second_foreign, 3), 1);
    const void* with_null[] = {nullptr, a};
    EXPECT_EQ(TamselMMHandedOutAll(with_null, 2), 0);
    EXPECT_EQ(TamselMMHandedOutAll(nullptr, 0), 0);
    EXPECT_EQ(TamselMMHandedOutAll(all, 0), 0);
    ASSERT_EQ(TamselFreeMem(b), 0);
    EXPECT_EQ(TamselMMHandedOutAll(all, 2), 1);
    ASSERT_EQ(TamselFreeMem(a), 0);
}

}  // namespace
