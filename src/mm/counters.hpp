// Counting the requests, the blocks handed out and the bytes held from the
// system; the rehearsed failure and the budget.
#ifndef TAMSEL_MM_COUNTERS_HPP
#define TAMSEL_MM_COUNTERS_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "slabs.hpp"
#include "thread_cache.hpp"

namespace tamsel::mm {

extern std::atomic<std::int32_t> g_fail_countdown;  // the request that must fail, counted down; 0 for none

// Whether a rehearsed failure is waiting: one relaxed load, so that a get
// with none waiting passes the countdown by.
inline bool failure_rehearsed() { return g_fail_countdown.load(std::memory_order_relaxed) > 0; }

// Counts a get or resize request down on the rehearsed failure; true when
// this one must be refused.
inline bool refuse_this_request() {
    std::int32_t n = g_fail_countdown.load(std::memory_order_relaxed);
    while (n > 0)
        if (g_fail_countdown.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return n == 1;
    return false;
}

// Every request (TamselMMRequests) is either a get that handed out a block,
// counted once among the gets, or one counted here: a resize, a refused or
// failed get.  The get that succeeds thus moves one counter, not two.
inline void count_other_request(Cache* c) {
    if (c != nullptr) add_one(c->other_requests);
    else g_direct_other_requests.fetch_add(1, std::memory_order_relaxed);
}

inline void count_get(Cache* c) {
    if (c != nullptr) add_one(c->gets);
    else g_direct_gets.fetch_add(1, std::memory_order_relaxed);
}

inline void count_free(Cache* c) {
    if (c != nullptr) add_one(c->frees);
    else g_direct_frees.fetch_add(1, std::memory_order_relaxed);
}

// The budget (TamselMMSetLimit): the bytes of what is handed out and held,
// not what the chunks take from the system: every slot from the moment it
// leaves its pool (to be handed out, or to wait in a thread's cache) until it
// is back (slabs.hpp), and every large block with its front.  A get from a
// thread's cache thus moves no shared counter.  reserve_bytes: false,
// counting nothing, when the bytes would pass the limit; within_budget:
// whether `n` more bytes would stay within it.
//
// The bytes are counted in shards, one per arena (the slots its pools hand
// out and take back) and one for the large blocks, each on a cache line of
// its own, so that threads trading slots with their arenas' pools do not
// meet on one counter; only a reservation under a limit adds them up.
inline constexpr std::size_t kLargeShard = kArenas;
bool reserve_bytes(std::size_t n, std::size_t shard = kLargeShard) noexcept;
void release_bytes(std::size_t n, std::size_t shard = kLargeShard) noexcept;
bool within_budget(std::size_t n) noexcept;
// Whether a budget is set at all.
bool budget_bounded() noexcept;

}  // namespace tamsel::mm

#endif  // TAMSEL_MM_COUNTERS_HPP
