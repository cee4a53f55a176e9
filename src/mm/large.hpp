// Large blocks (and any block when no slab can be had) come from the C heap
// and are entered in a registry, a set of addresses split into shards each
// guarded by its own lock.  Each carries a header in front of it with its
// size, so that the bytes it holds are counted against the budget.
#ifndef TAMSEL_MM_LARGE_HPP
#define TAMSEL_MM_LARGE_HPP

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "address_set.hpp"
#include "chunks.hpp"

namespace tamsel::mm {

struct Shard {
    std::mutex lock;
    AddressSet blocks;
};

// The shard of an address, among `count` (a power of two).
inline Shard& shard_of(Shard* shards, std::size_t count, const void* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return shards[((a >> 4) ^ (a >> 10) ^ (a >> 16)) & (count - 1)];
}

// A large block of `size` bytes, entered in the registry; null when the
// budget, the heap or the registry refuses.
void* new_large_block(std::size_t size);
// Frees a large block; false (changing nothing) when it is none.
bool free_large_block(void* block);
// Resizes a large block; null, leaving it as it was, when it cannot.
// `known`: false when `block` is no large block.
void* resize_large_block(void* block, std::size_t size, bool& known);
// Whether `p` is a live large block.
bool is_large(const void* p);
// The size last asked for of the live large block `p`; 0 when it is none.
std::size_t large_room(const void* p);

// Whether `block` is a live block of either kind.
inline bool handed_out(const void* block) {
    if (block == nullptr) return false;
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block);
    return in_a_chunk(a) ? live_in_chunk(a) : is_large(block);
}

}  // namespace tamsel::mm

#endif  // TAMSEL_MM_LARGE_HPP
