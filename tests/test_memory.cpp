// The shared memory manager and the library's memory failures.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tamsel/tamsel.hpp"

using tamsel::Table;
using tamsel::Text;

namespace {

TEST(MemoryManager, GetResizeFreeAndRefusals) {
    const int64_t live = TamselMMLiveBlocks();
    void* p = TamselGetMem(10);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "0123456789", 10);
    void* q = TamselReallocMem(p, 100000);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "0123456789", 10), 0) << "resize keeps the bytes";
    EXPECT_EQ(TamselMMLiveBlocks(), live + 1);
    EXPECT_EQ(TamselFreeMem(q), 0);
    EXPECT_NE(TamselFreeMem(q), 0) << "a second free is refused";
    EXPECT_EQ(TamselMMLiveBlocks(), live);

    char foreign[32];
    EXPECT_NE(TamselFreeMem(foreign + 8), 0) << "a block never handed out is refused";
    EXPECT_EQ(TamselReallocMem(foreign + 8, 64), nullptr);
    EXPECT_NE(TamselFreeMem(nullptr), 0);
    EXPECT_EQ(TamselGetMem(-1), nullptr);
}

TEST(MemoryManager, RefusesTheRequestItWasToldTo) {
    TamselMMFailRequest(2);
    void* a = TamselGetMem(8);
    void* b = TamselGetMem(8);
    void* c = TamselGetMem(8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr) << "only the one request fails";
    TamselFreeMem(a);
    TamselFreeMem(c);
}

TEST(MemoryManager, ManyThreadsShareIt) {
    const int64_t live = TamselMMLiveBlocks();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            std::vector<void*> blocks;
            for (int i = 0; i < 5000; ++i) blocks.push_back(TamselGetMem(i % 97 + 1));
            for (void*& b : blocks) b = TamselReallocMem(b, 200);
            for (void* b : blocks) EXPECT_EQ(TamselFreeMem(b), 0);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

TEST(LibraryMemory, OutOfMemoryLeavesTheOutputAsItWas) {
    Text out("before");
    TamselMMFailRequest(1);
    try {
        Symb(out.var(), 'x', 100);
        FAIL() << "no failure raised";
    } catch (const tamsel::OutOfMemoryError& e) {
        EXPECT_STREQ(e.what(), "Out of memory");
        EXPECT_EQ(e.kind(), tamsel::ErrorKind::OutOfMemory);
    }
    EXPECT_EQ(out, "before");
}

TEST(LibraryMemory, ForeignBlockInAVariableIsAnInvalidPointer) {
    // A text in the boundary layout that the memory manager never handed out.
    alignas(8) char foreign[16] = {1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0};
    TamselText var = foreign + 8;
    const int64_t live = TamselMMLiveBlocks();
    try {
        Symb(&var, 'z', 2);
        FAIL() << "no failure raised";
    } catch (const tamsel::InvalidPointerError& e) {
        EXPECT_STREQ(e.what(), "Invalid pointer operation");
    }
    // The new text was stored before the old one was given up; it is the
    // host's to release.
    ASSERT_NE(var, foreign + 8);
    EXPECT_EQ(std::string_view(var, 2), "zz");
    Text::adopt(var);
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

}  // namespace
