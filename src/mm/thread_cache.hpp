// Per-thread caches: each thread keeps a small cache of free slots per size
// class and trades them in batches with the class's pool, so that a get or
// free normally takes no lock.  Where a thread finds its cache is the
// operating system's part (posix/threads.cpp, win32/threads.cpp).
#ifndef TAMSEL_MM_THREAD_CACHE_HPP
#define TAMSEL_MM_THREAD_CACHE_HPP

#include <atomic>
#include <cstdint>
#include <mutex>

#include "classes.hpp"
#include "poison.hpp"

namespace tamsel::mm {

struct Bin {
    void* head = nullptr;
    std::uint32_t count = 0;
};

// A thread's cache.  Its counters are written only by the thread that holds
// it and read by anyone; a cache outlives its thread and passes to a later one.
struct Cache {
    Bin bins[kClasses];
    std::atomic<std::int64_t> gets{0};
    std::atomic<std::int64_t> frees{0};
    std::atomic<std::int64_t> other_requests{0};  // requests that handed out no new block (counters.hpp)
    std::size_t arena = 0;
    Cache* next_made = nullptr;   // every cache ever made
    Cache* next_spare = nullptr;  // caches whose thread has ended
};

inline void add_one(std::atomic<std::int64_t>& n) { n.store(n.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

extern std::mutex g_caches_lock;
extern Cache* g_made;

// Counters of the requests served without a cache (none could be made).
extern std::atomic<std::int64_t> g_direct_gets;
extern std::atomic<std::int64_t> g_direct_frees;
extern std::atomic<std::int64_t> g_direct_other_requests;

// Returns a thread's cached slots to their pools.
void give_back_bins(Cache* c);
// Returns a thread's cached slots to the pools and keeps the cache for reuse.
void retire(Cache* c);
// A cache for a thread: a spare one, or a new one; null when none can be made.
Cache* take_cache();

// The operating system's part: the calling thread's cache, or null; and a
// cache attached to the calling thread (returned when the thread ends).
Cache* current_cache() noexcept;
Cache* attach_cache();

inline Cache* my_cache() {
    Cache* c = current_cache();
    return c != nullptr ? c : attach_cache();
}

// Refills an empty bin from the pool, or takes one slot when there is no cache.
void* refill(Cache* c, std::size_t k);
// Gives back half of a bin past its limit, or the one slot when there is no cache.
void spill(Cache* c, std::size_t k, void* s);

// A free slot of class k, from the thread's cache, refilled in a batch.
inline void* pop_slot(Cache* c, std::size_t k) {
    if (c == nullptr || c->bins[k].head == nullptr) return refill(c, k);
    Bin& b = c->bins[k];
    void* s = b.head;
    b.head = load_link(s);
    --b.count;
    return s;
}

// Puts a freed slot of class k in the thread's cache; past the cache's limit
// half of it goes back to the pool.
inline void push_slot(Cache* c, std::size_t k, void* s) {
    if (c == nullptr) return spill(c, k, s);
    Bin& b = c->bins[k];
    store_link(s, b.head);
    b.head = s;
    if (++b.count > kClass[k].limit) spill(c, k, s);
}

}  // namespace tamsel::mm

#endif  // TAMSEL_MM_THREAD_CACHE_HPP
