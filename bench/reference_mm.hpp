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

namespace reference_mm {

// Open-addressing set of block addresses.  0 marks a free slot, 1 a slot whose
// address was removed (addresses from malloc are never 0 or 1).
class AddressSet {
public:
    // Every shard starts with room for addresses, so that taking the first
    // address of a shard never needs the C++ heap: a heap that is out of
    // memory then only stops the set from growing, and a block that
    // TamselReallocMem has already moved always finds its place.
    AddressSet() : slots_(kInitialSlots, kEmpty) {}

    // Fails only when the set is full and cannot grow.
    bool insert(std::uintptr_t key) {
        if ((used_ + 1) * 2 > slots_.size() && !grow() && used_ + 2 > slots_.size()) return false;
        std::size_t i = probe_start(key);
        std::size_t tomb = SIZE_MAX;
        for (;; i = (i + 1) & mask()) {
            const std::uintptr_t s = slots_[i];
            if (s == kEmpty) break;
            if (s == kRemoved && tomb == SIZE_MAX) tomb = i;
            if (s == key) return true;
        }
        if (tomb != SIZE_MAX) {
            slots_[tomb] = key;
            ++live_;
            return true;
        }
        slots_[i] = key;
        ++used_;
        ++live_;
        return true;
    }

    bool erase(std::uintptr_t key) {
        if (slots_.empty()) return false;
        for (std::size_t i = probe_start(key);; i = (i + 1) & mask()) {
            const std::uintptr_t s = slots_[i];
            if (s == kEmpty) return false;
            if (s == key) {
                slots_[i] = kRemoved;
                --live_;
                return true;
            }
        }
    }

private:
    static constexpr std::uintptr_t kEmpty = 0;
    static constexpr std::uintptr_t kRemoved = 1;
    static constexpr std::size_t kInitialSlots = 64;

    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t probe_start(std::uintptr_t key) const {
        std::uint64_t h = static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 20) & mask();
    }

    // Rebuilds the table without removed slots, doubling it when it is more
    // than a quarter full of live addresses.
    bool grow() {
        std::size_t size = slots_.empty() ? kInitialSlots : slots_.size();
        if ((live_ + 1) * 4 > size) size *= 2;
        std::vector<std::uintptr_t> fresh;
        try {
            fresh.assign(size, kEmpty);
        } catch (...) {
            return false;
        }
        fresh.swap(slots_);
        used_ = 0;
        live_ = 0;
        for (std::uintptr_t s : fresh)
            if (s != kEmpty && s != kRemoved) insert(s);
        return true;
    }

    std::vector<std::uintptr_t> slots_;
    std::size_t used_ = 0;  // live and removed slots
    std::size_t live_ = 0;
};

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
