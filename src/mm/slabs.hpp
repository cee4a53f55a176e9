// Slabs: the free slots of each class in pools of chunks, under the pool's
// lock.  A chunk whose every slot has come back to its pool gives its pages
// back to the system (its header page stays, so that the map never names
// memory that is gone) unless it is the only chunk of its class with room.
#ifndef TAMSEL_MM_SLABS_HPP
#define TAMSEL_MM_SLABS_HPP

#include <cstddef>
#include <cstdint>

namespace tamsel::mm {

// The chunks of each class are split among a few arenas, each thread's cache
// drawing on one of them, so that threads at work on their own blocks seldom
// share a chunk, its lock or the cache lines of its live bits.
inline constexpr std::size_t kArenas = 8;

// Takes up to `want` free slots of class k from the arena's pool, linked
// through their first word; the number taken.  Every slot out of its pool
// (handed out, or free in a thread's cache) counts against the budget, from
// take() to give(): take() takes one slot when the budget has no room for
// more, and none (0) when it has no room for one.
std::uint32_t take(std::size_t arena, std::size_t k, std::uint32_t want, void*& list);
// Gives a list of free slots of class k back to their chunks.
void give(std::size_t k, void* list);

}  // namespace tamsel::mm

#endif  // TAMSEL_MM_SLABS_HPP
