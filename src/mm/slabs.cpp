// Slabs (see slabs.hpp).
#include "slabs.hpp"

#include <mutex>
#include <new>

#include "chunks.hpp"
#include "counters.hpp"
#include "pages.hpp"
#include "poison.hpp"

namespace tamsel::mm {

// The chunks of each class are split among a few arenas, each thread's cache
// drawing on one of them, so that threads at work on their own blocks seldom
// share a chunk, its lock or the cache lines of its live bits.
namespace {

struct Pool {
    std::mutex lock;
    Chunk* partial = nullptr;  // committed chunks with a free slot
    Chunk* cold = nullptr;     // chunks whose pages went back to the system
};
Pool g_pools[kArenas][kClasses];

void link_partial(Pool& z, Chunk* c) {
    c->prev = nullptr;
    c->next = z.partial;
    if (z.partial != nullptr) z.partial->prev = c;
    z.partial = c;
    c->in_partial = true;
}

void unlink_partial(Pool& z, Chunk* c) {
    if (c->prev != nullptr) c->prev->next = c->next;
    else z.partial = c->next;
    if (c->next != nullptr) c->next->prev = c->prev;
    c->prev = c->next = nullptr;
    c->in_partial = false;
}

// A chunk with every slot free for class k: a cold one brought back, or a new one.
Chunk* fresh_chunk(Pool& z, std::size_t arena, std::size_t k) {
    if (Chunk* c = z.cold) {
        if (!c->committed) {
            if (!os_recommit(slot_area(c), kSlotArea)) return nullptr;
            c->committed = true;
        }
        z.cold = c->next;
        c->next = nullptr;
        return c;
    }
    void* mem = os_chunk();
    if (mem == nullptr) return nullptr;
    Chunk* c = new (mem) Chunk{};
    c->cls = static_cast<std::uint32_t>(k);
    c->slots = kClass[k].slots;
    c->size = kClass[k].size;
    c->magic = kClass[k].magic;
    c->arena = static_cast<std::uint32_t>(arena);
    c->free_count = c->slots;
    c->committed = true;
    poison(slot_area(c), kSlotArea);
    if (!enter_in_map(c)) {
        os_release_chunk(mem);
        return nullptr;
    }
    return c;
}

}  // namespace

// Takes up to `want` free slots of class k, linked through their first word.
// The budget counts every slot from here until give() has it back: a batch
// when the budget has room for it, else the one slot it has room for.
std::uint32_t take(std::size_t arena, std::size_t k, std::uint32_t want, void*& list) {
    const std::size_t size = kClass[k].size;
    list = nullptr;
    if (!reserve_bytes(want * size, arena)) {
        if (want == 1 || !reserve_bytes(size, arena)) return 0;
        want = 1;
    }
    Pool& z = g_pools[arena][k];
    std::lock_guard<std::mutex> g(z.lock);
    std::uint32_t got = 0;
    void* out = nullptr;
    while (got < want) {
        Chunk* c = z.partial;
        if (c == nullptr) {
            c = fresh_chunk(z, arena, k);
            if (c == nullptr) break;
            link_partial(z, c);
        }
        while (got < want && c->free_count != 0) {
            void* s = c->free_list;
            if (s != nullptr) {
                c->free_list = load_link(s);
            } else {
                s = slot_area(c) + static_cast<std::size_t>(c->carved++) * c->size;
            }
            --c->free_count;
            store_link(s, out);
            out = s;
            ++got;
        }
        if (c->free_count == 0) unlink_partial(z, c);
    }
    if (got < want) release_bytes((want - got) * size, arena);
    list = out;
    return got;
}

// Gives a list of free slots of class k back to their chunks, each under the
// lock of its chunk's pool.
void give(std::size_t k, void* list) {
    std::unique_lock<std::mutex> g;
    Pool* held = nullptr;
    // The slots given back to the arena of the pool held, released from the
    // budget's shard of that arena when the pool changes and at the end.
    std::size_t slots = 0, arena = 0;
    while (list != nullptr) {
        void* s = list;
        list = load_link(s);
        Chunk* c = chunk_at(reinterpret_cast<std::uintptr_t>(s));
        Pool& z = g_pools[c->arena][k];
        if (&z != held) {
            if (slots != 0) release_bytes(slots * kClass[k].size, arena);
            slots = 0;
            arena = c->arena;
            // One pool lock at a time: the old one goes before the next is
            // taken (a move-assignment would take the next first, and two
            // threads giving back lists in other orders could then deadlock).
            if (g.owns_lock()) g.unlock();
            g = std::unique_lock<std::mutex>(z.lock);
            held = &z;
        }
        ++slots;
        store_link(s, c->free_list);
        c->free_list = s;
        if (c->free_count++ == 0) link_partial(z, c);
        if (c->free_count != c->slots) continue;
        // Every slot is free: cut them afresh when next needed, and give the
        // pages back unless this is the only chunk of the class with room.
        c->free_list = nullptr;
        c->carved = 0;
        if (z.partial != c || c->next != nullptr) {
            unlink_partial(z, c);
            os_decommit(slot_area(c), kSlotArea);
            c->committed = false;
            c->next = z.cold;
            z.cold = c;
        }
    }
    if (slots != 0) release_bytes(slots * kClass[k].size, arena);
}

}  // namespace tamsel::mm
