// Per-thread caches (see thread_cache.hpp).
#include "thread_cache.hpp"

#include <cstdlib>
#include <new>

#include "counters.hpp"
#include "slabs.hpp"

namespace tamsel::mm {

std::mutex g_caches_lock;
Cache* g_made = nullptr;
namespace {
Cache* g_spare = nullptr;
}

// Counters of the requests served without a cache (none could be made).
std::atomic<std::int64_t> g_direct_gets{0};
std::atomic<std::int64_t> g_direct_frees{0};
std::atomic<std::int64_t> g_direct_other_requests{0};

void give_back_bins(Cache* c) {
    for (std::size_t k = 0; k < kClasses; ++k) {
        if (c->bins[k].head != nullptr) give(k, c->bins[k].head);
        c->bins[k] = Bin{};
    }
}

// Returns a thread's cached slots to the pools and keeps the cache for reuse.
void retire(Cache* c) {
    give_back_bins(c);
    std::lock_guard<std::mutex> g(g_caches_lock);
    c->next_spare = g_spare;
    g_spare = c;
}

Cache* take_cache() {
    std::lock_guard<std::mutex> g(g_caches_lock);
    if (Cache* c = g_spare) {
        g_spare = c->next_spare;
        return c;
    }
    void* mem = std::calloc(1, sizeof(Cache));
    if (mem == nullptr) return nullptr;
    Cache* c = new (mem) Cache{};
    static std::size_t made = 0;
    c->arena = made++ % kArenas;
    c->next_made = g_made;
    g_made = c;
    return c;
}


// Refills an empty bin from the pool, or takes one slot when there is no cache.
void* refill(Cache* c, std::size_t k) {
    if (c == nullptr) {
        void* s = nullptr;
        take(0, k, 1, s);
        return s;
    }
    Bin& b = c->bins[k];
    b.count = take(c->arena, k, kClass[k].limit / 2, b.head);
    if (b.head == nullptr && !within_budget(kClass[k].size)) {
        // The budget has no room for one more slot.  The free slots this
        // thread keeps at hand count against it too: they go back to their
        // pools first, so that on one thread what is handed out alone
        // decides whether a get fails, and a larger budget never fails
        // sooner.
        give_back_bins(c);
        b.count = take(c->arena, k, 1, b.head);
    }
    if (b.head == nullptr) return nullptr;
    void* s = b.head;
    b.head = load_link(s);
    --b.count;
    return s;
}


// Gives back half of a bin past its limit, or the one slot when there is no cache.
void spill(Cache* c, std::size_t k, void* s) {
    if (c == nullptr) {
        store_link(s, nullptr);
        give(k, s);
        return;
    }
    Bin& b = c->bins[k];
    const std::uint32_t keep = kClass[k].limit / 2;
    void* last = b.head;
    for (std::uint32_t i = 1; i < keep; ++i) last = load_link(last);
    void* rest = load_link(last);
    store_link(last, nullptr);
    b.count = keep;
    give(k, rest);
}


}  // namespace tamsel::mm
