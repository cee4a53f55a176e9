// The shared memory manager and the library's memory failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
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

// Sizes on both sides of the manager's size classes and of the limit between
// its small blocks and the large ones.
// The alignment the C heap gives every block (8 bytes on 32-bit Windows,
// whose heap does not align to its max_align_t of 16).
constexpr std::size_t kBlockAlignment = std::min(alignof(std::max_align_t), 2 * sizeof(void*));

constexpr intptr_t kSizes[] = {0, 1, 15, 16, 17, 100, 128, 129, 1000, 4096, 8191, 8192, 8193, 100000};

TEST(MemoryManager, EverySizeIsAlignedWritableAndRefusedTwice) {
    const int64_t live = TamselMMLiveBlocks();
    for (intptr_t size : kSizes) {
        SCOPED_TRACE(size);
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < 300; ++i) {
            auto* p = static_cast<unsigned char*>(TamselGetMem(size));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kBlockAlignment, 0u);
            std::memset(p, i & 0xFF, size == 0 ? 1 : static_cast<std::size_t>(size));
            blocks.push_back(p);
        }
        // No two live blocks overlap: each still holds what was written into it.
        for (int i = 0; i < 300; ++i) {
            const std::size_t n = size == 0 ? 1 : static_cast<std::size_t>(size);
            for (std::size_t j = 0; j < n; j += n / 8 + 1) ASSERT_EQ(blocks[i][j], i & 0xFF);
        }
        for (unsigned char* p : blocks) {
            // Addresses inside a live block are not blocks, and are refused
            // without harm to it.
            if (size > 1) {
                EXPECT_NE(TamselFreeMem(p + 1), 0);
            }
            if (size > 16) {
                EXPECT_EQ(TamselReallocMem(p + 16, 8), nullptr);
            }
            EXPECT_EQ(TamselFreeMem(p), 0);
            EXPECT_NE(TamselFreeMem(p), 0) << "a second free is refused";
            EXPECT_EQ(TamselReallocMem(p, 8), nullptr) << "a freed block is not resized";
        }
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

TEST(MemoryManager, ResizeKeepsTheBytesAcrossEveryChangeOfSize) {
    for (intptr_t from : kSizes) {
        for (intptr_t to : kSizes) {
            if (from == 0 || to == 0) continue;
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            auto* p = static_cast<unsigned char*>(TamselGetMem(from));
            ASSERT_NE(p, nullptr);
            for (intptr_t i = 0; i < from; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
            auto* q = static_cast<unsigned char*>(TamselReallocMem(p, to));
            ASSERT_NE(q, nullptr);
            for (intptr_t i = 0; i < std::min(from, to); ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 1)) << i;
            std::memset(q, 0, static_cast<std::size_t>(to));
            if (q != p) {
                EXPECT_NE(TamselFreeMem(p), 0) << "the old address of a moved block is no block";
            }
            EXPECT_EQ(TamselFreeMem(q), 0);
        }
    }
}

// Several threads free the same blocks at once: each block is freed exactly
// once, and what the others are refused leaves the manager whole.
TEST(MemoryManager, RacingFreesOfOneBlockSucceedOnce) {
    const int64_t live = TamselMMLiveBlocks();
    constexpr int kThreads = 4;
    constexpr int kBlocks = 2000;
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) blocks.push_back(TamselGetMem(kSizes[i % std::size(kSizes)]));
    std::atomic<int> freed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            int mine = 0;
            for (void* b : blocks) mine += TamselFreeMem(b) == 0;
            freed += mine;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(freed.load(), kBlocks);
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

// Blocks got on one thread and resized and freed on others, while those
// threads come and go.
TEST(MemoryManager, BlocksCrossThreadsThatEnd) {
    const int64_t live = TamselMMLiveBlocks();
    std::vector<void*> blocks(4000);
    std::thread([&] {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            blocks[i] = TamselGetMem(static_cast<intptr_t>(i % 300 + 1));
            std::memset(blocks[i], 0x5A, i % 300 + 1);
        }
    }).join();
    EXPECT_EQ(TamselMMLiveBlocks(), live + 4000) << "the blocks of an ended thread are still counted";
    for (int round = 0; round < 2; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (std::size_t i = t; i < blocks.size(); i += 4) {
                    if (round == 0) {
                        void* q = TamselReallocMem(blocks[i], static_cast<intptr_t>(i % 300 + 400));
                        ASSERT_NE(q, nullptr);
                        EXPECT_EQ(static_cast<unsigned char*>(q)[i % 300], 0x5A);
                        blocks[i] = q;
                    } else {
                        EXPECT_EQ(TamselFreeMem(blocks[i]), 0);
                    }
                }
            });
        for (auto& th : threads) th.join();
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

TEST(MemoryManager, RefusedRequestsAreCountedAndTheRehearsalIsCancelled) {
    const int64_t before = TamselMMRequests();
    EXPECT_EQ(TamselGetMem(-5), nullptr);
    EXPECT_EQ(TamselReallocMem(nullptr, 8), nullptr);
    EXPECT_EQ(TamselMMRequests(), before + 2) << "refused requests count too";
    TamselMMFailRequest(3);
    TamselMMFailRequest(0);
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(TamselGetMem(8));
    for (void* b : blocks) {
        EXPECT_NE(b, nullptr) << "a cancelled failure does not happen";
        TamselFreeMem(b);
    }
    // A resize that is made to fail leaves the block live and whole.
    auto* p = static_cast<char*>(TamselGetMem(4));
    std::memcpy(p, "abc", 4);
    TamselMMFailRequest(1);
    EXPECT_EQ(TamselReallocMem(p, 5000), nullptr);
    EXPECT_STREQ(p, "abc");
    EXPECT_EQ(TamselFreeMem(p), 0);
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
