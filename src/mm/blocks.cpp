// The three operations on blocks: get, free and resize (tamsel_mm.h).  Small
// blocks (up to kMaxSmall bytes) come from the slabs through the thread's
// cache; larger ones, and any block when no slab can be had, from the C heap
// (large.hpp).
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

// A new block of `size` bytes, not counted.
inline void* new_block(Cache* c, std::size_t size) {
    if (size > kMaxSmall) return new_large_block(size);
    void* s = pop_slot(c, class_of(size));
    // No slab could be had (the system refused the pages, the budget is
    // spent, or the system gave an address beyond the map): the C heap may
    // still serve the block.
    if (s == nullptr) return new_large_block(size == 0 ? 1 : size);
    mark_live(s);
    clear_small_kind(s);
    unpoison(s, size == 0 ? 1 : size);
    return s;
}

}  // namespace
}  // namespace tamsel::mm

using namespace tamsel::mm;

extern "C" {

TAMSEL_MM_API void* TAMSEL_CALL TamselGetMem(intptr_t size) {
    Cache* c = my_cache();
    if (refuse_this_request(c) || size < 0) return nullptr;
    void* p = new_block(c, static_cast<std::size_t>(size));
    if (p != nullptr) count_get(c);
    return p;
}

TAMSEL_MM_API int32_t TAMSEL_CALL TamselFreeMem(void* block) {
    if (block == nullptr) return 1;
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block);
    Cache* c = my_cache();
    if (in_a_chunk(a)) {
        if (!claim(a)) return 1;
        Chunk* chunk = chunk_at(a);
        poison(block, chunk->size);
        push_slot(c, chunk->cls, block);
    } else {
        if (!free_large_block(block)) return 1;
        forget_large_kind(block);
    }
    count_free(c);
    return 0;
}

TAMSEL_MM_API void* TAMSEL_CALL TamselReallocMem(void* block, intptr_t size) {
    Cache* c = my_cache();
    if (refuse_this_request(c) || size <= 0 || block == nullptr) return nullptr;
    const std::size_t want = static_cast<std::size_t>(size);
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block);
    if (in_a_chunk(a)) {
        if (!claim(a)) return nullptr;
        Chunk* chunk = chunk_at(a);
        const std::size_t have = chunk->size;
        // Kept where it is while it fits and does not waste more than half.
        if (want <= have && (want > have / 2 || have <= 2 * kMinSlot)) {
            mark_live(block);
            unpoison(block, want);
            poison(static_cast<char*>(block) + want, have - want);
            return block;
        }
        void* moved = new_block(c, want);
        if (moved == nullptr) {
            mark_live(block);
            return nullptr;
        }
        unpoison(block, have);  // bytes behind the size once asked for are copied too
        std::memcpy(moved, block, want < have ? want : have);
        poison(block, have);
        move_kind(block, moved);
        push_slot(c, chunk->cls, block);
        return moved;
    }
    // (No block but a large one has an entry among the kinds of large blocks.)
    const bool table = take_large_kind(block);
    bool known = false;
    void* moved = resize_large_block(block, want, known);
    if (table) mark_large_table(moved != nullptr ? moved : block);
    return moved;
}

}  // extern "C"
