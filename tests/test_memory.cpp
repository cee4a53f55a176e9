// The shared memory manager and the library's memory failures.
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "sanitizer_poison.hpp"
#include "tamsel/tamsel.hpp"

using tamsel::ScriptFile;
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

// One round of requests that takes each way through the manager, with the
// rehearsed failure `fail` (0: none): gets of a small block (the thread's
// cache primed by an earlier round), of a large one, of 0 bytes and of a
// negative size; resizes in place, within the slabs, from a slab to the C heap
// and back, and of NULL; a free among them.  The blocks resized are got
// before the round, and a resize that fails leaves its block where it was, so
// that one failure changes no other request.
struct Round {
    std::vector<bool> served;  // per request in order
    int64_t requests;          // counted by TamselMMRequests
};
Round run_requests(int32_t fail) {
    void* small = TamselGetMem(24);
    void* large = TamselGetMem(20000);
    EXPECT_NE(small, nullptr);
    EXPECT_NE(large, nullptr);
    Round round{{}, 0};
    auto get = [&](intptr_t n) {
        void* p = TamselGetMem(n);
        round.served.push_back(p != nullptr);
        return p;
    };
    auto resize = [&](void* p, intptr_t n) {
        void* q = TamselReallocMem(p, n);
        round.served.push_back(q != nullptr);
        return q != nullptr ? q : p;
    };
    const int64_t before = TamselMMRequests();
    TamselMMFailRequest(fail);
    void* got[5] = {get(24), get(20000), get(0), get(-1), nullptr};
    if (got[2] != nullptr) {
        EXPECT_EQ(TamselFreeMem(got[2]), 0);
    }
    got[2] = nullptr;
    small = resize(small, 20);
    small = resize(small, 500);
    small = resize(small, 100000);
    large = resize(large, 64);
    void* null_resized = resize(nullptr, 8);
    got[4] = get(8192);
    TamselMMFailRequest(0);
    round.requests = TamselMMRequests() - before;
    EXPECT_EQ(null_resized, nullptr);
    for (void* p : got) {
        if (p != nullptr) {
            EXPECT_EQ(TamselFreeMem(p), 0);
        }
    }
    EXPECT_EQ(TamselFreeMem(small), 0);
    EXPECT_EQ(TamselFreeMem(large), 0);
    return round;
}

// Every get and resize counts once among the requests, served or not, and a
// free counts none; a rehearsed failure fails exactly the request it names,
// whichever way that request goes, and the requests after it are served.
TEST(MemoryManager, EachRequestCountsOnceAndTheRehearsedOneFails) {
    const int64_t live = TamselMMLiveBlocks();
    (void)run_requests(0);  // primes the thread's cache
    const std::vector<bool> unfailed = {true, true, true, false, true, true, true, true, false, true};
    const Round plain = run_requests(0);
    EXPECT_EQ(plain.served, unfailed);
    EXPECT_EQ(plain.requests, static_cast<int64_t>(unfailed.size()));
    for (std::size_t k = 1; k <= unfailed.size(); ++k) {
        SCOPED_TRACE(k);
        std::vector<bool> expected = unfailed;
        expected[k - 1] = false;
        const Round failed = run_requests(static_cast<int32_t>(k));
        EXPECT_EQ(failed.served, expected);
        EXPECT_EQ(failed.requests, static_cast<int64_t>(unfailed.size()));
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

// An address in the header page of a slab (its first 4 KiB, which holds the
// slots' bits) is no block: free and resize refuse it, the queries know it
// not, and the slab's blocks stay whole.
TEST(MemoryManager, ASlabsHeaderIsNoBlock) {
    constexpr std::uintptr_t kSlab = 256 * 1024;
    for (const intptr_t size : {intptr_t{1}, intptr_t{100}, intptr_t{4000}}) {
        SCOPED_TRACE(size);
        auto* p = static_cast<unsigned char*>(TamselGetMem(size));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x33, static_cast<std::size_t>(size));
        const std::uintptr_t slab = reinterpret_cast<std::uintptr_t>(p) & ~(kSlab - 1);
        for (const std::uintptr_t offset : {0, 8, 16, 64, 2048, 4080, 4095}) {
            SCOPED_TRACE(offset);
            void* h = reinterpret_cast<void*>(slab + offset);
            EXPECT_NE(TamselFreeMem(h), 0);
            EXPECT_EQ(TamselReallocMem(h, 8), nullptr);
            EXPECT_EQ(TamselMMHandedOut(h), 0);
            EXPECT_EQ(TamselMMKindOf(h), -1);
            EXPECT_NE(TamselMMSetKind(h, TAMSEL_MM_KIND_TABLE), 0);
        }
        EXPECT_EQ(TamselMMHandedOut(p), 1);
        for (intptr_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0x33) << i;
        EXPECT_EQ(TamselFreeMem(p), 0);
    }
}

// Under AddressSanitizer a block is readable for the bytes asked for and no
// further, across resizes in place, and wholly poisoned once freed.  (Sizes
// that are no multiple of 16, so that the byte after a block lies in its
// own slot.)
TEST(MemoryManager, AddressSanitizerSeesOnlyTheBytesAskedFor) {
    using tamsel::test::poisoned;
    if (!tamsel::test::kPoisoning) GTEST_SKIP() << "built without AddressSanitizer";
    auto readable_for = [](const unsigned char* p, intptr_t n) {
        for (intptr_t i = 0; i < n; ++i)
            if (poisoned(p + i)) return false;
        return poisoned(p + n);
    };
    for (int round = 0; round < 2; ++round) {  // the second from the thread's cache
        for (const intptr_t size : {intptr_t{1}, intptr_t{15}, intptr_t{17}, intptr_t{100}, intptr_t{1000}, intptr_t{8000}}) {
            SCOPED_TRACE(size);
            auto* p = static_cast<unsigned char*>(TamselGetMem(size));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(readable_for(p, size));
            if (size == 100) {
                // 112-byte slot: both stay in place.
                ASSERT_EQ(TamselReallocMem(p, 60), p);
                EXPECT_TRUE(readable_for(p, 60));
                ASSERT_EQ(TamselReallocMem(p, 110), p);
                EXPECT_TRUE(readable_for(p, 110));
            }
            ASSERT_EQ(TamselFreeMem(p), 0);
            EXPECT_TRUE(poisoned(p));
            EXPECT_TRUE(poisoned(p + size - 1));
        }
    }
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

// Every routine that may write its output into the block of the text it
// replaces asks the memory manager first: a text in the boundary layout in
// a block the manager never handed out is never written into; the routine
// stores a new text and raises "Invalid pointer operation" for the old one.
TEST(LibraryMemory, NoForeignBlockIsWrittenOverInPlace) {
    struct Case {
        const char* what;
        std::function<void(TamselText*)> call;
        std::string_view made;
    };
    const Case cases[] = {
        {"LineRead, a line as long", [](TamselText* v) {
             ScriptFile f = ScriptFile::memory("xyz\n");
             LineRead(v, f.get());
         }, "xyz"},
        {"LineRead, a shorter line", [](TamselText* v) {
             ScriptFile f = ScriptFile::memory("xy\n");
             LineRead(v, f.get());
         }, "xy"},
        {"GetStrValue", [](TamselText* v) {
             ScriptFile f = ScriptFile::memory("");
             Text line("\"xyz\"");
             GetStrValue(v, line.var(), f.get());
         }, ""},  // (the value is emptied first: the failure leaves it so)
        {"ProcessMacros", [](TamselText* v) {
             Table special, system, dynamic;
             const Text in("xyz");
             ProcessMacros(v, in.get(), special.var(), system.var(), dynamic.var());
         }, "xyz"},
        {"Symb", [](TamselText* v) { Symb(v, 'z', 3); }, "zzz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alignas(8) char foreign[16] = {1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0};
        const std::string before(foreign, sizeof foreign);
        TamselText var = foreign + 8;
        const int64_t live = TamselMMLiveBlocks();
        try {
            c.call(&var);
            ADD_FAILURE() << "no failure raised";
        } catch (const tamsel::InvalidPointerError& e) {
            EXPECT_STREQ(e.what(), "Invalid pointer operation");
        }
        EXPECT_EQ(std::string(foreign, sizeof foreign), before) << "the foreign block was written into";
        ASSERT_NE(var, foreign + 8);
        EXPECT_EQ(std::string_view(var, tamsel::detail::text_length(var)), c.made);
        Text::adopt(var);
        EXPECT_EQ(TamselMMLiveBlocks(), live);
    }
}

}  // namespace
