// Block kinds: a small block's kind is one bit of its chunk's header beside
// its live bit, cleared when the slot is handed out; a large block of kind
// TABLE is entered in a set of its own, left at its free.  Either moves with
// the block when a resize moves it.
#include "kinds.hpp"

#include "large.hpp"
#include "tamsel/tamsel_mm.h"

namespace tamsel::mm {

namespace {

Shard g_kind_shards[8];

Shard& kind_shard_for(const void* p) { return shard_of(g_kind_shards, 8, p); }

// Where the kind bit of a small block is: false when the address is no slot.
inline bool kind_bit_of(std::uintptr_t a, std::atomic<std::uint64_t>*& word, std::uint64_t& bit) {
    std::uint32_t i = 0;
    if (!slot_of(a, i)) return false;
    word = &bits_of(a, i).kind;
    bit = bit_of(i);
    return true;
}

std::int32_t kind_of(const void* block) {
    if (!handed_out(block)) return -1;
    const auto a = reinterpret_cast<std::uintptr_t>(block);
    if (in_a_chunk(a)) {
        std::atomic<std::uint64_t>* word = nullptr;
        std::uint64_t bit = 0;
        return kind_bit_of(a, word, bit) && (word->load(std::memory_order_acquire) & bit) != 0 ? TAMSEL_MM_KIND_TABLE
                                                                                               : TAMSEL_MM_KIND_PLAIN;
    }
    Shard& s = kind_shard_for(block);
    std::lock_guard<std::mutex> g(s.lock);
    return s.blocks.contains(a) ? TAMSEL_MM_KIND_TABLE : TAMSEL_MM_KIND_PLAIN;
}

bool set_kind(void* block, std::int32_t kind) {
    const auto a = reinterpret_cast<std::uintptr_t>(block);
    if (in_a_chunk(a)) {
        std::atomic<std::uint64_t>* word = nullptr;
        std::uint64_t bit = 0;
        if (!kind_bit_of(a, word, bit)) return false;
        if (kind == TAMSEL_MM_KIND_TABLE) word->fetch_or(bit, std::memory_order_acq_rel);
        else word->fetch_and(~bit, std::memory_order_acq_rel);
        return true;
    }
    Shard& s = kind_shard_for(block);
    std::lock_guard<std::mutex> g(s.lock);
    return kind == TAMSEL_MM_KIND_TABLE ? s.blocks.insert(a) : (s.blocks.erase(a), true);
}

}  // namespace

void forget_large_kind(void* p) { (void)take_large_kind(p); }

// Leaves the large block's kind; true when it was TABLE.
bool take_large_kind(void* p) {
    Shard& s = kind_shard_for(p);
    std::lock_guard<std::mutex> g(s.lock);
    return s.blocks.erase(reinterpret_cast<std::uintptr_t>(p));
}

void mark_large_table(void* p) {
    Shard& s = kind_shard_for(p);
    std::lock_guard<std::mutex> g(s.lock);
    (void)s.blocks.insert(reinterpret_cast<std::uintptr_t>(p));
}

void move_kind(void* from, void* to) {
    std::int32_t kind = TAMSEL_MM_KIND_PLAIN;
    const auto a = reinterpret_cast<std::uintptr_t>(from);
    if (in_a_chunk(a)) {
        std::atomic<std::uint64_t>* word = nullptr;
        std::uint64_t bit = 0;
        if (kind_bit_of(a, word, bit) && (word->load(std::memory_order_acquire) & bit) != 0) kind = TAMSEL_MM_KIND_TABLE;
    } else {
        Shard& s = kind_shard_for(from);
        std::lock_guard<std::mutex> g(s.lock);
        if (s.blocks.erase(a)) kind = TAMSEL_MM_KIND_TABLE;
    }
    if (kind == TAMSEL_MM_KIND_TABLE) (void)set_kind(to, kind);
}


}  // namespace tamsel::mm

using namespace tamsel::mm;

extern "C" {

TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMSetKind(void* block, int32_t kind) {
    if (kind != TAMSEL_MM_KIND_PLAIN && kind != TAMSEL_MM_KIND_TABLE) return 1;
    if (!handed_out(block)) return 1;
    return set_kind(block, kind) ? 0 : 1;
}

TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMKindOf(const void* block) { return kind_of(block); }

TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMCheckKinds(const void* const* blocks, const int32_t* kinds, int32_t count) {
    if (blocks == nullptr || kinds == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i)
        if (kind_of(blocks[i]) != kinds[i]) return i;
    return count < 0 ? 0 : count;
}

}  // extern "C"
