// The memory manager's answers about its blocks: whether it handed a block
// out, and the free stamp of an address.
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

TEST(MemoryManagerQueries, FreeStampChangesWhenTheBlockGoes) {
    void* block = TamselGetMem(24);
    ASSERT_NE(block, nullptr);
    const std::uint32_t live = TamselMMFreeStamp(block);
    void* other = TamselGetMem(24);  // getting a block leaves the stamp
    EXPECT_EQ(TamselMMFreeStamp(block), live);

    // A resize that moves the block, or keeps it, forgets the old address
    // for a moment: the stamp changes either way.
    void* moved = TamselReallocMem(block, 1 << 20);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(TamselMMFreeStamp(block), live);

    const std::uint32_t before_free = TamselMMFreeStamp(moved);
    ASSERT_EQ(TamselFreeMem(moved), 0);
    EXPECT_NE(TamselMMFreeStamp(moved), before_free);
    // A refused free changes nothing.
    const std::uint32_t after_free = TamselMMFreeStamp(moved);
    EXPECT_NE(TamselFreeMem(moved), 0);
    EXPECT_EQ(TamselMMFreeStamp(moved), after_free);
    ASSERT_EQ(TamselFreeMem(other), 0);
}

}  // namespace
