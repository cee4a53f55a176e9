// The three operations on blocks: get, free and resize (tamsel_mm.h).  Small
// blocks (up to kMaxSmall bytes) come from the slabs through the thread's
// cache; larger ones, and any block when no slab can be had, from the C heap
// (large.hpp).
//
// Get, free and resize each have a fast path, taken when the thread has its
// cache: a get of a small block whose bin holds a slot while no failure is
// rehearsed, a free of an address inside a chunk, a resize that keeps a small
// block in its slot.  Everything else (the first call of a thread, an empty
// bin, a rehearsed failure, a large block, an address outside every chunk, a
// small block that moves) goes the general way, kept out of line so that the
// fast paths save no registers for it.
#include <cstring>

#include "chunks.hpp"
#include "counters.hpp"
#include "kinds.hpp"
#include "large.hpp"
#include "poison.hpp"
#include "tamsel/tamsel_mm.h"
#include "thread_cache.hpp"

namespace tamsel::mm {
namespace {

// Hands out slot `s` of class k for a block of `size` bytes: plain, live, and
// readable for its size.  The kind is cleared before the live bit is set, so
// that no one asking about the block sees it live and a table.
inline void hand_out(void* s, std::size_t k, std::size_t size) {
    const auto a = reinterpret_cast<std::uintptr_t>(s);
    const std::uint32_t i = index_of_slot(a, k);
    clear_small_kind(bits_of(a, i), bit_of(i));
    mark_live(a, i);
    unpoison(s, size == 0 ? 1 : size);
}

// After a large block was refused: where a budget is set, the free slots the
// thread keeps at hand count against it (counters.hpp), so they go back to
// their pools and the caller asks once more (true).  On one thread what is
// handed out alone then decides whether a request fails, as refill() does
// for slots.
inline bool room_made(Cache* c) {
    if (c == nullptr || !budget_bounded()) return false;
    give_back_bins(c);
    return true;
}

// A new block of `size` bytes, not counted.
inline void* new_block(Cache* c, std::size_t size) {
    if (size > kMaxSmall) {
        void* p = new_large_block(size);
        if (p == nullptr && room_made(c)) p = new_large_block(size);
        return p;
    }
    const std::size_t k = class_of(size);
    void* s = pop_slot(c, k);
    // No slot could be had.  Where the budget is spent, that is the answer
    // (a block of the C heap instead would count other bytes than the slot
    // and make the budget's answers depend on where it stood before); where
    // the system refused the pages or gave an address beyond the map, the C
    // heap may still serve the block.
    if (s == nullptr) return within_budget(kClass[k].size) ? new_large_block(size == 0 ? 1 : size) : nullptr;
    hand_out(s, k, size);
    return s;
}

// Moves the small block `block` (slot i), claimed, to a new block of `want`
// bytes; when none can be had, it stays live where it is and the answer is
// null.
[[gnu::noinline]] void* move_small(Cache* c, void* block, std::uint32_t i, std::size_t want) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block);
    Chunk* chunk = chunk_at(a);
    const std::size_t have = chunk->size;
    void* moved = new_block(c, want);
    if (moved == nullptr) {
        mark_live(a, i);
        return nullptr;
    }
    unpoison(block, have);  // bytes behind the size once asked for are copied too
    std::memcpy(moved, block, want < have ? want : have);
    poison(block, have);
    move_kind(block, moved);
    push_slot(c, chunk->cls, block);
    return moved;
}

// A get in general: the thread's cache attached when it has none, the
// rehearsed failure counted down, a bin refilled or a large block made.
[[gnu::noinline]] void* get_in_general(Cache* c, intptr_t size) {
    if (c == nullptr) c = attach_cache();
    void* p = nullptr;
    if (!refuse_this_request() && size >= 0) p = new_block(c, static_cast<std::size_t>(size));
    if (p != nullptr) count_get(c);
    else count_other_request(c);
    return p;
}

// Frees a small block for the thread's cache `c` (null when none could be
// made: the slot then goes straight back to its pool).
inline int32_t free_small(Cache* c, void* block) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block);
    std::uint32_t i = 0;
    if (!claim(a, i)) return 1;
    Chunk* chunk = chunk_at(a);
    poison(block, chunk->size);
    count_free(c);  // first, so that nothing is left to do after a spill
    push_slot(c, chunk->cls, block);
    return 0;
}

// A small block freed by a thread that has no cache yet.
[[gnu::noinline]] int32_t free_small_attaching(void* block) { return free_small(attach_cache(), block); }

// A free of an address outside every chunk: NULL, a large block, or none.
[[gnu::noinline]] int32_t free_elsewhere(void* block) {
    if (block == nullptr) return 1;
    Cache* c = my_cache();
    if (!free_large_block(block)) return 1;
    forget_large_kind(block);
    count_free(c);
    return 0;
}

// Resizes the small block `block` (slot i), claimed: in place while it fits
// and does not waste more than half, else moved to a new block; live again
// at the end either way.
inline void* resize_small(Cache* c, void* block, std::uint32_t i, std::size_t want) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block);
    Chunk* chunk = chunk_at(a);
    const std::size_t have = chunk->size;
    if (want <= have && (want > have / 2 || have <= 2 * kMinSlot)) {
        mark_live(a, i);
        unpoison(block, want);
        poison(static_cast<char*>(block) + want, have - want);
        return block;
    }
    return move_small(c, block, i, want);
}

// A resize in general: a thread without a cache yet, a rehearsed failure, a
// size that is not positive, NULL, a large block, an address outside every
// chunk.
[[gnu::noinline]] void* resize_in_general(Cache* c, void* block, intptr_t size) {
    if (c == nullptr) c = attach_cache();
    count_other_request(c);
    if (refuse_this_request() || size <= 0 || block == nullptr) return nullptr;
    const std::size_t want = static_cast<std::size_t>(size);
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block);
    if (in_a_chunk(a)) {
        std::uint32_t i = 0;
        if (!claim(a, i)) return nullptr;
        return resize_small(c, block, i, want);
    }
    // (No block but a large one has an entry among the kinds of large blocks.)
    const bool table = take_large_kind(block);
    bool known = false;
    void* moved = resize_large_block(block, want, known);
    if (moved == nullptr && known && room_made(c)) moved = resize_large_block(block, want, known);
    if (table) mark_large_table(moved != nullptr ? moved : block);
    return moved;
}

}  // namespace
}  // namespace tamsel::mm

using namespace tamsel::mm;

extern "C" {

TAMSEL_MM_API void* TAMSEL_CALL TamselGetMem(intptr_t size) {
    Cache* c = current_cache();
    // A size above kMaxSmall, or negative, is above it as an unsigned number.
    if (c != nullptr && static_cast<std::uintptr_t>(size) <= kMaxSmall && !failure_rehearsed()) {
        const std::size_t k = class_of(static_cast<std::size_t>(size));
        Bin& b = c->bins[k];
        if (void* s = b.head) {
            b.head = load_link(s);
            --b.count;
            hand_out(s, k, static_cast<std::size_t>(size));
            count_get(c);
            return s;
        }
    }
    return get_in_general(c, size);
}

TAMSEL_MM_API int32_t TAMSEL_CALL TamselFreeMem(void* block) {
    // (NULL lies in no chunk: the first chunk-sized piece of the address
    // space is never one.)
    if (!in_a_chunk(reinterpret_cast<std::uintptr_t>(block))) return free_elsewhere(block);
    Cache* c = current_cache();
    if (c == nullptr) return free_small_attaching(block);
    return free_small(c, block);
}

TAMSEL_MM_API void* TAMSEL_CALL TamselReallocMem(void* block, intptr_t size) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block);
    Cache* c = current_cache();
    // (NULL lies in no chunk.)
    if (c == nullptr || size <= 0 || failure_rehearsed() || !in_a_chunk(a)) return resize_in_general(c, block, size);
    count_other_request(c);
    std::uint32_t i = 0;
    if (!claim(a, i)) return nullptr;
    return resize_small(c, block, i, static_cast<std::size_t>(size));
}

}  // extern "C"
