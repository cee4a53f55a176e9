// Chunks: kChunkBytes taken from the system, aligned to their size, each cut
// into slots of one size class.  A chunk's first page is its header: its
// geometry, which never changes once the chunk is in use, and one bit per
// slot that is set while the slot is handed out.  A map of the chunks'
// addresses, read without a lock, says whether an address lies in one of
// them, so that a free, a resize or a query proves an address is a live
// block without reading memory the manager does not own: inside a chunk it
// must be the exact start of a slot whose bit is set (slot_of, the one slot
// lookup), and clearing that bit (one atomic operation) is what claims the
// block, so that of two frees of one block exactly one succeeds.
#ifndef TAMSEL_MM_CHUNKS_HPP
#define TAMSEL_MM_CHUNKS_HPP

#include <atomic>
#include <cstdint>

#include "classes.hpp"

namespace tamsel::mm {

// The bits of 64 slots: live, set while a slot is handed out; kind, set while
// it holds a block of kind TAMSEL_MM_KIND_TABLE (see kinds.cpp).  Side by side,
// so that handing out a slot, which sets the one and clears the other, meets
// one cache line.
struct SlotBits {
    std::atomic<std::uint64_t> live;
    std::atomic<std::uint64_t> kind;
};

struct Chunk {
    // Set before the chunk is entered in the map and never changed after.
    std::uint32_t cls;
    std::uint32_t slots;
    std::uint32_t size;
    std::uint32_t magic;
    std::uint32_t arena;
    // Guarded by the lock of its pool.
    Chunk* prev;
    Chunk* next;
    void* free_list;           // slots given back to the pool, linked through their first word
    std::uint32_t free_count;  // slots in free_list plus slots never yet cut
    std::uint32_t carved;      // slots cut so far, from the start of the slot area
    bool in_partial;
    bool committed;
    // Slot i's bits are bit i % 64 of bits[i / 64].
    SlotBits bits[(kMaxSlots + 63) / 64];
};
static_assert(sizeof(Chunk) <= kHeaderBytes);

inline Chunk* chunk_at(std::uintptr_t a) { return reinterpret_cast<Chunk*>(a & ~(kChunkBytes - 1)); }
inline char* slot_area(Chunk* c) { return reinterpret_cast<char*>(c) + kHeaderBytes; }

// The map of chunk addresses: one byte per kChunkBytes of address space, in
// leaves made when first needed and kept for the life of the process, so that
// a lookup is two loads and never meets a leaf that is gone.
inline constexpr unsigned kAddressBits = sizeof(void*) > 4 ? 48 : 32;
inline constexpr unsigned kIndexBits = kAddressBits - kChunkShift;
inline constexpr unsigned kLeafBits = kIndexBits / 2;
inline constexpr unsigned kRootBits = kIndexBits - kLeafBits;
inline constexpr std::size_t kLeafSize = std::size_t{1} << kLeafBits;

extern std::atomic<std::atomic<std::uint8_t>*> g_map[std::size_t{1} << kRootBits];

// True when the address lies in a chunk.
inline bool in_a_chunk(std::uintptr_t a) {
    if ((static_cast<std::uint64_t>(a) >> kAddressBits) != 0) return false;
    const std::uintptr_t i = a >> kChunkShift;
    std::atomic<std::uint8_t>* leaf = g_map[i >> kLeafBits].load(std::memory_order_acquire);
    return leaf != nullptr && leaf[i & (kLeafSize - 1)].load(std::memory_order_acquire) != 0;
}

// Enters a chunk whose header is complete; false when no leaf can be made.
bool enter_in_map(Chunk* c);

// The slot of an address that lies in a chunk: false when the address is not
// the start of a slot.  The geometry's loads depend on the address only, so
// that the processor starts them while the map is still being read.  An
// address in the header page needs no test of its own: its offset wraps
// around to 2^64 - 4096 or more, which no index (below 2^32) times a slot
// size (at most kMaxSmall) can equal.
inline bool slot_of(std::uintptr_t a, std::uint32_t& index) {
    const Chunk* c = chunk_at(a);
    const std::uint64_t offset = static_cast<std::uint64_t>(a) - ((a & ~(kChunkBytes - 1)) + kHeaderBytes);
    index = static_cast<std::uint32_t>((offset * c->magic) >> 32);
    return static_cast<std::uint64_t>(index) * c->size == offset && index < c->slots;
}
static_assert((std::uint64_t{1} << 32) * kMaxSmall <= ~std::uint64_t{0} - kHeaderBytes + 1,
              "an offset in the header page must stay above every index times a slot size");

// The index of a slot known to be one, of class k (a slot just taken from a
// cache or a pool): the class's own constants instead of the chunk's, which
// are the same, so that the chunk's first line is not read.
inline std::uint32_t index_of_slot(std::uintptr_t a, std::size_t k) {
    const std::uint64_t offset = a - ((a & ~(kChunkBytes - 1)) + kHeaderBytes);
    return static_cast<std::uint32_t>((offset * kClass[k].magic) >> 32);
}

inline SlotBits& bits_of(std::uintptr_t a, std::uint32_t index) { return chunk_at(a)->bits[index >> 6]; }
inline std::uint64_t bit_of(std::uint32_t index) { return std::uint64_t{1} << (index & 63); }

// Marks slot `index` of the chunk of `a` handed out.  An atomic operation,
// since other threads may be freeing the other slots of its word.
inline void mark_live(std::uintptr_t a, std::uint32_t index) {
    bits_of(a, index).live.fetch_or(bit_of(index), std::memory_order_acq_rel);
}

// Claims a live small block for freeing or resizing: false, touching nothing
// but the chunk's header, when the address is not a live slot; `index` is
// then the slot's.
inline bool claim(std::uintptr_t a, std::uint32_t& index) {
    if (!slot_of(a, index)) return false;
    const std::uint64_t bit = bit_of(index);
    return (bits_of(a, index).live.fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0;
}

// Whether a small block is handed out; its live word is read afresh at every
// question (never remembered), so that a block freed on another thread is
// seen as freed as soon as its bit is cleared.
inline bool live_in_chunk(std::uintptr_t a) {
    std::uint32_t i = 0;
    return slot_of(a, i) && (bits_of(a, i).live.load(std::memory_order_acquire) & bit_of(i)) != 0;
}

}  // namespace tamsel::mm

#endif  // TAMSEL_MM_CHUNKS_HPP
