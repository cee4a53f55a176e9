// Counters, the budget and the queries of the memory manager (see
// counters.hpp and tamsel_mm.h).
#include "counters.hpp"

#include <mutex>

#include "large.hpp"
#include "tamsel/tamsel_mm.h"

namespace tamsel::mm {

std::atomic<std::int32_t> g_fail_countdown{0};

namespace {

struct alignas(64) Shard {
    std::atomic<std::int64_t> bytes{0};
};
Shard g_held[kLargeShard + 1];
std::atomic<std::int64_t> g_limit{0};  // 0: none

std::int64_t held() noexcept {
    std::int64_t n = 0;
    for (const Shard& s : g_held) n += s.bytes.load(std::memory_order_relaxed);
    return n;
}

}  // namespace

bool reserve_bytes(std::size_t n, std::size_t shard) noexcept {
    const auto bytes = static_cast<std::int64_t>(n);
    std::atomic<std::int64_t>& mine = g_held[shard].bytes;
    mine.fetch_add(bytes, std::memory_order_relaxed);
    const std::int64_t limit = g_limit.load(std::memory_order_relaxed);
    if (limit > 0 && held() > limit) {
        mine.fetch_sub(bytes, std::memory_order_relaxed);
        return false;
    }
    return true;
}

bool within_budget(std::size_t n) noexcept {
    const std::int64_t limit = g_limit.load(std::memory_order_relaxed);
    return limit <= 0 || held() + static_cast<std::int64_t>(n) <= limit;
}

bool budget_bounded() noexcept { return g_limit.load(std::memory_order_relaxed) > 0; }

void release_bytes(std::size_t n, std::size_t shard) noexcept {
    g_held[shard].bytes.fetch_sub(static_cast<std::int64_t>(n), std::memory_order_relaxed);
}

}  // namespace tamsel::mm

using namespace tamsel::mm;

extern "C" {

TAMSEL_MM_API void TAMSEL_CALL TamselMMFailRequest(int32_t n) { g_fail_countdown.store(n > 0 ? n : 0); }

TAMSEL_MM_API int64_t TAMSEL_CALL TamselMMLiveBlocks(void) {
    std::int64_t live = g_direct_gets.load() - g_direct_frees.load();
    std::lock_guard<std::mutex> g(g_caches_lock);
    for (const Cache* c = g_made; c != nullptr; c = c->next_made) live += c->gets.load() - c->frees.load();
    return live;
}

TAMSEL_MM_API int64_t TAMSEL_CALL TamselMMRequests(void) {
    // Gets that handed out a block, and every other request (counters.hpp).
    std::int64_t n = g_direct_gets.load() + g_direct_other_requests.load();
    std::lock_guard<std::mutex> g(g_caches_lock);
    for (const Cache* c = g_made; c != nullptr; c = c->next_made) n += c->gets.load() + c->other_requests.load();
    return n;
}

TAMSEL_MM_API int64_t TAMSEL_CALL TamselMMSetLimit(int64_t bytes) {
    // The calling thread's cached free slots go back to their pools, so that
    // from here on its gets count against the bound as they hand out.
    if (bytes > 0)
        if (Cache* c = current_cache()) give_back_bins(c);
    return g_limit.exchange(bytes > 0 ? bytes : 0);
}

TAMSEL_MM_API int64_t TAMSEL_CALL TamselMMHeldBytes(void) { return held(); }

TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMHandedOut(const void* block) { return handed_out(block) ? 1 : 0; }

TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMHandedOutAll(const void* const* blocks, int32_t count) {
    if (blocks == nullptr) return 0;
    // One pass without calls for small blocks: the loads of one block do not
    // wait for the tests of the one before, so that their cache misses
    // overlap.
    for (int32_t i = 0; i < count; ++i) {
        const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(blocks[i]);
        if (in_a_chunk(a)) {
            if (!live_in_chunk(a)) return i;
        } else if (a == 0 || !is_large(blocks[i])) {
            return i;
        }
    }
    return count < 0 ? 0 : count;
}

}  // extern "C"
