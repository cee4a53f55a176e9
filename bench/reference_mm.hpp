// The memory manager as it stood before its slab arenas: every block from the
// C heap, entered in a sharded address set under a lock on every get and free.
// Kept only so that bench_memory.cpp can measure the present manager beside
// it in one run.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "mm/address_set.hpp"

namespace reference_mm {

// The set of addresses is the present manager's own.
using AddressSet = tamsel::mm::AddressSet;

struct Shard {
    std::mutex lock;
    AddressSet blocks;
};

inline constexpr std::size_t kShards = 64;

// Built when the module is loaded, each shard with its first room already
// taken from the heap (see AddressSet).
inline Shard g_shards[kShards];

inline Shard& shard_for(const void* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return g_shards[((a >> 4) ^ (a >> 10) ^ (a >> 16)) & (kShards - 1)];
}

inline std::atomic<std::int64_t> g_live{0};
inline std::atomic<std::int64_t> g_requests{0};
inline std::atomic<std::int64_t> g_fail_at{0};  // request number that must fail, 0 for none

// Counts a get or resize request; true when this one must be refused.
inline bool refuse_this_request() {
    const std::int64_t n = g_requests.fetch_add(1, std::memory_order_relaxed) + 1;
    std::int64_t target = g_fail_at.load(std::memory_order_relaxed);
    return target != 0 && n == target && g_fail_at.compare_exchange_strong(target, 0);
}

inline bool remember(void* p) {
    Shard& s = shard_for(p);
    std::lock_guard<std::mutex> g(s.lock);
    return s.blocks.insert(reinterpret_cast<std::uintptr_t>(p));
}

inline bool forget(void* p) {
    Shard& s = shard_for(p);
    std::lock_guard<std::mutex> g(s.lock);
    return s.blocks.erase(reinterpret_cast<std::uintptr_t>(p));
}


inline void* get(intptr_t size) {
    if (refuse_this_request() || size < 0) return nullptr;
    void* p = std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
    if (p == nullptr) return nullptr;
    if (!remember(p)) {
        std::free(p);
        return nullptr;
    }
    g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

inline int32_t free_block(void* block) {
    if (block == nullptr || !forget(block)) return 1;
    std::free(block);
    g_live.fetch_sub(1, std::memory_order_relaxed);
    return 0;
}

inline void* resize(void* block, intptr_t size) {
    if (refuse_this_request() || size <= 0 || block == nullptr) return nullptr;
    if (!forget(block)) return nullptr;
    void* moved = std::realloc(block, static_cast<std::size_t>(size));
    if (moved == nullptr) {
        remember(block);  // the slot it had is still free in its shard
        return nullptr;
    }
    // Should the registry be unable to take the new address (it could not grow
    // and is full), the block is still handed back: its later free is then
    // refused, which the caller can see, instead of losing the caller's data.
    remember(moved);
    return moved;
}

}  // namespace reference_mm
