// The memory manager's answer whether it handed a block out, for one block
// and for several at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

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

TEST(MemoryManagerQueries, HandedOutKnowsEverySizeOfSmallBlock) {
    // Sizes across every class of slot, each live at its start only and
    // not once freed.
    std::vector<void*> blocks;
    for (intptr_t size = 1; size <= 9000; size += size < 256 ? 15 : 333) {
        void* p = TamselGetMem(size);
        ASSERT_NE(p, nullptr) << size;
        blocks.push_back(p);
    }
    for (void* p : blocks) {
        EXPECT_EQ(TamselMMHandedOut(p), 1);
        EXPECT_EQ(TamselMMHandedOut(static_cast<char*>(p) + 8), 0);  // never the start of a slot
    }
    EXPECT_EQ(TamselMMHandedOutAll(const_cast<const void* const*>(blocks.data()), static_cast<int32_t>(blocks.size())),
              static_cast<int32_t>(blocks.size()));
    for (void* p : blocks) {
        ASSERT_EQ(TamselFreeMem(p), 0);
        EXPECT_EQ(TamselMMHandedOut(p), 0);
    }
}

TEST(MemoryManagerQueries, HandedOutAllFindsTheFirstFaultInLongLists) {
    // Twenty live blocks, small and large, with faults put in at given places:
    // the answer is the first fault's index, whatever its kind and wherever it
    // falls among the blocks asked about together.
    enum Fault { Freed, Inside, Foreign, Null };
    struct Case {
        const char* name;
        std::vector<std::pair<int, Fault>> faults;
        int32_t first;  // expected answer; 20 for none
    };
    const Case cases[] = {
        {"none", {}, 20},
        {"freed first", {{0, Freed}}, 0},
        {"freed last", {{19, Freed}}, 19},
        {"freed before a foreign one", {{2, Freed}, {5, Foreign}}, 2},
        {"foreign before a freed one", {{2, Foreign}, {5, Freed}}, 2},
        {"inside before a freed one", {{4, Inside}, {6, Freed}}, 4},
        {"freed large before null", {{1, Freed}, {3, Null}}, 1},
        {"past the first eight", {{9, Freed}, {13, Foreign}}, 9},
        {"foreign in the third eight", {{17, Foreign}, {18, Freed}}, 17},
    };
    static char own[32];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<void*> live;
        std::vector<const void*> asked;
        for (int i = 0; i < 20; ++i) {
            void* p = TamselGetMem(i % 5 == 1 ? 20000 + i : 8 + 40 * i);  // every fifth a large block
            ASSERT_NE(p, nullptr);
            live.push_back(p);
            asked.push_back(p);
        }
        for (const auto& [at, fault] : c.faults) {
            switch (fault) {
                case Freed:
                    ASSERT_EQ(TamselFreeMem(live[at]), 0);
                    live[at] = nullptr;
                    break;
                case Inside: asked[at] = static_cast<const char*>(asked[at]) + 8; break;
                case Foreign: asked[at] = own; break;
                case Null: asked[at] = nullptr; break;
            }
        }
        EXPECT_EQ(TamselMMHandedOutAll(asked.data(), 20), c.first);
        for (void* p : live) {
            if (p != nullptr) {
                ASSERT_EQ(TamselFreeMem(p), 0);
            }
        }
    }
}

TEST(MemoryManagerQueries, ABlockFreedOnAnotherThreadIsNotHandedOut) {
    // The query remembers nothing: a block another thread frees is refused at
    // the next question, small or large.
    for (intptr_t size : {intptr_t{24}, intptr_t{300}, intptr_t{100000}}) {
        void* p = TamselGetMem(size);
        ASSERT_NE(p, nullptr);
        const void* asked[] = {p};
        ASSERT_EQ(TamselMMHandedOutAll(asked, 1), 1);
        ASSERT_EQ(TamselMMHandedOut(p), 1);
        std::thread([p] { EXPECT_EQ(TamselFreeMem(p), 0); }).join();
        EXPECT_EQ(TamselMMHandedOut(p), 0) << size;
        EXPECT_EQ(TamselMMHandedOutAll(asked, 1), 0) << size;
    }
}

// The host's word for its tables, carried for its thread until the library
// takes it: it answers only for the addresses it was given, in their order,
// and only once.
// A block's kind: plain when handed out, a table once marked; it moves with
// every resize that moves the block (within the slabs, from a slab to the C
// heap, on the C heap and back), and goes with the free, so that the next
// block at the same address is plain again.
TEST(MemoryManagerKinds, AKindFollowsItsBlockAndGoesWithIt) {
    static char own[16];
    EXPECT_EQ(TamselMMKindOf(nullptr), -1);
    EXPECT_EQ(TamselMMKindOf(own), -1);
    EXPECT_NE(TamselMMSetKind(own, TAMSEL_MM_KIND_TABLE), 0);
    for (const intptr_t first : {intptr_t{24}, intptr_t{100000}}) {
        SCOPED_TRACE(first);
        void* b = TamselGetMem(first);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(TamselMMKindOf(b), TAMSEL_MM_KIND_PLAIN);
        EXPECT_NE(TamselMMSetKind(b, 7), 0);
        ASSERT_EQ(TamselMMSetKind(b, TAMSEL_MM_KIND_TABLE), 0);
        EXPECT_EQ(TamselMMKindOf(b), TAMSEL_MM_KIND_TABLE);
        EXPECT_EQ(TamselMMKindOf(static_cast<char*>(b) + 16), -1);
        for (const intptr_t size : {intptr_t{30}, intptr_t{4000}, intptr_t{1 << 20}, intptr_t{3 << 20}, intptr_t{48}}) {
            void* moved = TamselReallocMem(b, size);
            ASSERT_NE(moved, nullptr);
            EXPECT_EQ(TamselMMKindOf(moved), TAMSEL_MM_KIND_TABLE) << size;
            if (moved != b) {
                EXPECT_EQ(TamselMMKindOf(b), -1) << size;
            }
            b = moved;
        }
        ASSERT_EQ(TamselMMSetKind(b, TAMSEL_MM_KIND_PLAIN), 0);
        EXPECT_EQ(TamselMMKindOf(b), TAMSEL_MM_KIND_PLAIN);
        ASSERT_EQ(TamselMMSetKind(b, TAMSEL_MM_KIND_TABLE), 0);
        ASSERT_EQ(TamselFreeMem(b), 0);
        EXPECT_EQ(TamselMMKindOf(b), -1);
        EXPECT_NE(TamselMMSetKind(b, TAMSEL_MM_KIND_TABLE), 0) << "a freed block takes no kind";
    }
    // The slot of a freed table, handed out again, is a plain block.
    std::vector<void*> tables, again;
    for (int i = 0; i < 64; ++i) {
        tables.push_back(TamselGetMem(40));
        ASSERT_EQ(TamselMMSetKind(tables.back(), TAMSEL_MM_KIND_TABLE), 0);
    }
    for (void* t : tables) ASSERT_EQ(TamselFreeMem(t), 0);
    for (int i = 0; i < 64; ++i) again.push_back(TamselGetMem(40));
    for (void* b : again) {
        EXPECT_EQ(TamselMMKindOf(b), TAMSEL_MM_KIND_PLAIN);
        ASSERT_EQ(TamselFreeMem(b), 0);
    }
}

// Tables freed on a thread that then ends go back to the pools with its
// cache; the slots handed out again on another thread are plain blocks.
TEST(MemoryManagerKinds, ATableFreedOnAnEndedThreadComesBackPlain) {
    std::vector<std::uintptr_t> were_tables;
    std::thread([&] {
        std::vector<void*> tables;
        for (int i = 0; i < 300; ++i) {
            tables.push_back(TamselGetMem(40));
            ASSERT_NE(tables.back(), nullptr);
            ASSERT_EQ(TamselMMSetKind(tables.back(), TAMSEL_MM_KIND_TABLE), 0);
            were_tables.push_back(reinterpret_cast<std::uintptr_t>(tables.back()));
        }
        for (void* t : tables) ASSERT_EQ(TamselFreeMem(t), 0);
    }).join();
    std::sort(were_tables.begin(), were_tables.end());
    int reused = 0;
    std::thread([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 300; ++i) blocks.push_back(TamselGetMem(40));
        for (void* b : blocks) {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(TamselMMKindOf(b), TAMSEL_MM_KIND_PLAIN);
            reused += std::binary_search(were_tables.begin(), were_tables.end(), reinterpret_cast<std::uintptr_t>(b));
        }
        for (void* b : blocks) ASSERT_EQ(TamselFreeMem(b), 0);
    }).join();
    EXPECT_GT(reused, 0) << "no slot of a freed table was handed out again: the test shows nothing";
}

TEST(MemoryManagerKinds, CheckKindsTellsTheFirstBlockThatIsNotOfItsKind) {
    void* text = TamselGetMem(16);
    void* table = TamselGetMem(200000);
    ASSERT_EQ(TamselMMSetKind(table, TAMSEL_MM_KIND_TABLE), 0);
    const void* blocks[3] = {text, table, table};
    const int32_t right[3] = {TAMSEL_MM_KIND_PLAIN, TAMSEL_MM_KIND_TABLE, TAMSEL_MM_KIND_TABLE};
    const int32_t wrong[3] = {TAMSEL_MM_KIND_PLAIN, TAMSEL_MM_KIND_TABLE, TAMSEL_MM_KIND_PLAIN};
    EXPECT_EQ(TamselMMCheckKinds(blocks, right, 3), 3);
    EXPECT_EQ(TamselMMCheckKinds(blocks, wrong, 3), 2);
    EXPECT_EQ(TamselMMCheckKinds(blocks, right + 1, 2), 0);
    EXPECT_EQ(TamselMMCheckKinds(nullptr, right, 3), 0);
    ASSERT_EQ(TamselFreeMem(table), 0);
    EXPECT_EQ(TamselMMCheckKinds(blocks, right, 3), 1) << "a freed block is of no kind";
    ASSERT_EQ(TamselFreeMem(text), 0);
}

TEST(MemoryManagerVouch, TheWordAnswersForItsAddressesOnce) {
    int a = 0, b = 0, c = 0;
    const void* const given[3] = {&a, &b, &c};
    struct Case {
        const char* what;
        std::vector<const void*> asked;
        int32_t answer;
    };
    const Case cases[] = {
        {"the same addresses", {&a, &b, &c}, 1},
        {"another order", {&b, &a, &c}, 0},
        {"fewer addresses", {&a, &b}, 0},
        {"another address", {&a, &b, nullptr}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TamselMMVouch(given, 3);
        EXPECT_EQ(TamselMMTakeVouch(k.asked.data(), static_cast<int32_t>(k.asked.size())), k.answer);
        EXPECT_EQ(TamselMMTakeVouch(given, 3), 0);  // used up either way
    }
    // NULL stands for an empty table, like any other address.
    const void* const empty[3] = {nullptr, &b, nullptr};
    TamselMMVouch(empty, 3);
    EXPECT_EQ(TamselMMTakeVouch(empty, 3), 1);
    // A later word replaces the first; no word (or more than four
    // addresses) withdraws it; asking with no addresses uses it up.
    const void* const other[3] = {&c, &b, &a};
    TamselMMVouch(given, 3);
    TamselMMVouch(other, 3);
    EXPECT_EQ(TamselMMTakeVouch(given, 3), 0);
    TamselMMVouch(given, 3);
    TamselMMVouch(given, 0);
    EXPECT_EQ(TamselMMTakeVouch(given, 3), 0);
    const void* const five[5] = {&a, &b, &c, &a, &b};
    TamselMMVouch(five, 5);
    EXPECT_EQ(TamselMMTakeVouch(five, 5), 0);
    TamselMMVouch(given, 3);
    EXPECT_EQ(TamselMMTakeVouch(nullptr, 0), 0);
    EXPECT_EQ(TamselMMTakeVouch(given, 3), 0);
}

// The room of a block: at least what was asked, the whole slot of a small
// block (a multiple of 16 bytes, writable to its end: the sanitizer builds
// check that), what was asked of a large one; nothing for anything else.
TEST(MemoryManagerQueries, BlockRoomIsWhatABlockCanHold) {
    static char own[32];
    for (intptr_t size : {1, 16, 17, 100, 8000, 100000}) {
        SCOPED_TRACE(size);
        void* block = TamselGetMem(size);
        ASSERT_NE(block, nullptr);
        const intptr_t room = TamselMMBlockRoom(block);
        EXPECT_GE(room, size);
        EXPECT_LT(room, size < 128 ? size + 16 : size + size / 4 + 16);
        std::memset(block, 'x', static_cast<std::size_t>(room));
        EXPECT_EQ(TamselMMBlockRoom(static_cast<char*>(block) + 16), 0);  // inside a block
        void* moved = TamselReallocMem(block, size + 1);
        ASSERT_NE(moved, nullptr);
        EXPECT_GE(TamselMMBlockRoom(moved), size + 1);
        ASSERT_EQ(TamselFreeMem(moved), 0);
        EXPECT_EQ(TamselMMBlockRoom(moved), 0);
    }
    EXPECT_EQ(TamselMMBlockRoom(own), 0);
    EXPECT_EQ(TamselMMBlockRoom(nullptr), 0);
}

// A word of any length up to four answers for each of its addresses: the
// same ones in the same places, and a change at any one place is another word.
TEST(MemoryManagerVouch, EveryAddressOfAWordCounts) {
    int a = 0, b = 0, c = 0, d = 0, other = 0;
    for (int32_t count = 1; count <= 4; ++count) {
        SCOPED_TRACE(count);
        const void* given[4] = {&a, &b, &c, &d};
        TamselMMVouch(given, count);
        EXPECT_EQ(TamselMMTakeVouch(given, count), 1);
        for (int32_t at = 0; at < count; ++at) {
            SCOPED_TRACE(at);
            const void* asked[4] = {&a, &b, &c, &d};
            asked[at] = &other;
            TamselMMVouch(given, count);
            EXPECT_EQ(TamselMMTakeVouch(asked, count), 0);
            TamselMMVouch(asked, count);
            EXPECT_EQ(TamselMMTakeVouch(given, count), 0);
        }
    }
}

// A word is its thread's: another thread neither sees nor uses it up.
TEST(MemoryManagerVouch, TheWordIsItsThreads) {
    int a = 0;
    const void* const given[1] = {&a};
    TamselMMVouch(given, 1);
    int32_t seen_elsewhere = -1;
    std::thread([&] { seen_elsewhere = TamselMMTakeVouch(given, 1); }).join();
    EXPECT_EQ(seen_elsewhere, 0);
    EXPECT_EQ(TamselMMTakeVouch(given, 1), 1);
}

}  // namespace
