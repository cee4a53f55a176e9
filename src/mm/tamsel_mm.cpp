// The shared memory manager: get, free and resize of a block for host and
// library alike.
//
// Small blocks (up to kMaxSmall bytes) come from slabs: chunks of kChunkBytes
// taken from the system, aligned to their size, each cut into slots of one
// size class.  A chunk's first page is its header: its geometry, which never
// changes once the chunk is in use, and one bit per slot that is set while
// the slot is handed out.  A map of the chunks' addresses, read without a
// lock, says whether an address lies in one of them, so that a free or resize
// proves an address is a live block without ever reading memory the manager
// does not own:
//   - an address outside every chunk is looked up among the large blocks;
//   - inside a chunk it must be the exact start of a slot whose bit is set,
//     and clearing that bit (one atomic operation) is what claims the block,
//     so that of two frees of one block exactly one succeeds.
// Each thread keeps a small cache of free slots per size class and trades
// them in batches with the class's pool, so that a get or free normally takes
// no lock.  A chunk whose every slot has come back to its pool gives its pages
// back to the system (its header page stays, so that the map never names
// memory that is gone) unless it is the only chunk of its class with room.
//
// Larger blocks (and any block when no slab can be had) come from the C heap
// and are entered in a registry, a set of addresses split into shards each
// guarded by its own lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sys/mman.h>
#endif

#include "tamsel/tamsel_mm.h"

namespace {

// ---- Geometry ------------------------------------------------------------------

constexpr unsigned kChunkShift = 18;
constexpr std::size_t kChunkBytes = std::size_t{1} << kChunkShift;
constexpr std::size_t kHeaderBytes = 4096;  // also the page size decommitted around
constexpr std::size_t kSlotArea = kChunkBytes - kHeaderBytes;
constexpr std::size_t kMinSlot = 16;        // keeps every block aligned for any object
constexpr std::size_t kMaxSmall = 8192;
constexpr std::size_t kMaxSlots = kSlotArea / kMinSlot;

// Size classes: 16 to 128 in steps of 16, then four classes per doubling up
// to kMaxSmall, so that a block wastes at most a quarter of its slot.
constexpr std::size_t kClasses = 32;

struct ClassInfo {
    std::uint32_t size;     // bytes per slot
    std::uint32_t slots;    // slots per chunk
    std::uint32_t magic;    // ceil(2^32 / size): offset * magic >> 32 == offset / size
    std::uint32_t limit;    // free slots a thread's cache may hold
};

constexpr std::array<ClassInfo, kClasses> make_classes() {
    std::array<ClassInfo, kClasses> c{};
    for (std::size_t k = 0; k < kClasses; ++k) {
        std::size_t size = 0;
        if (k < 8) {
            size = kMinSlot * (k + 1);
        } else {
            const std::size_t base = std::size_t{128} << ((k - 8) / 4);
            size = base + base / 4 * ((k - 8) % 4 + 1);
        }
        std::size_t limit = 65536 / size;
        if (limit > 128) limit = 128;
        if (limit < 4) limit = 4;
        c[k] = {static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(kSlotArea / size),
                static_cast<std::uint32_t>(((std::uint64_t{1} << 32) + size - 1) / size),
                static_cast<std::uint32_t>(limit)};
    }
    return c;
}
constexpr std::array<ClassInfo, kClasses> kClass = make_classes();
static_assert(kClass[kClasses - 1].size == kMaxSmall);

// Class of every size up to kMaxSmall, indexed by (size + 15) / 16.
constexpr std::array<std::uint8_t, kMaxSmall / kMinSlot + 1> make_lookup() {
    std::array<std::uint8_t, kMaxSmall / kMinSlot + 1> t{};
    std::size_t k = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        while (kClass[k].size < i * kMinSlot) ++k;
        t[i] = static_cast<std::uint8_t>(k);
    }
    return t;
}
constexpr std::array<std::uint8_t, kMaxSmall / kMinSlot + 1> kClassOf = make_lookup();

inline std::size_t class_of(std::size_t size) { return kClassOf[(size + kMinSlot - 1) / kMinSlot]; }

// ---- Pages from the system ----------------------------------------------------------

#if defined(_WIN32)
void* os_chunk() {
    // Reserve twice the size to find an aligned address, give it back and take
    // the aligned part; another thread may take it in between, so try again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        void* raw = VirtualAlloc(nullptr, 2 * kChunkBytes, MEM_RESERVE, PAGE_NOACCESS);
        if (raw == nullptr) return nullptr;
        const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(raw) + kChunkBytes - 1) & ~(kChunkBytes - 1);
        VirtualFree(raw, 0, MEM_RELEASE);
        if (void* p = VirtualAlloc(reinterpret_cast<void*>(at), kChunkBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))
            return p;
    }
    return nullptr;
}
void os_release_chunk(void* p) { VirtualFree(p, 0, MEM_RELEASE); }
void* os_pages(std::size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }
void os_decommit(void* p, std::size_t bytes) { VirtualFree(p, bytes, MEM_DECOMMIT); }
bool os_recommit(void* p, std::size_t bytes) { return VirtualAlloc(p, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr; }
#else
void* os_pages(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}
void* os_chunk() {
    char* raw = static_cast<char*>(os_pages(2 * kChunkBytes));
    if (raw == nullptr) return nullptr;
    const std::uintptr_t r = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t at = (r + kChunkBytes - 1) & ~(kChunkBytes - 1);
    if (at > r) munmap(raw, at - r);
    if (r + 2 * kChunkBytes > at + kChunkBytes)
        munmap(reinterpret_cast<void*>(at + kChunkBytes), r + 2 * kChunkBytes - at - kChunkBytes);
    return reinterpret_cast<void*>(at);
}
void os_release_chunk(void* p) { munmap(p, kChunkBytes); }
// The pages read as zero when next touched.
void os_decommit(void* p, std::size_t bytes) { madvise(p, bytes, MADV_DONTNEED); }
bool os_recommit(void*, std::size_t) { return true; }
#endif

// ---- Links of free slots, and the address sanitizer -------------------------------
//
// A free slot holds the link to the next free slot in its first word.  Under
// AddressSanitizer a slot is poisoned while it is free and beyond the size
// asked for while it is handed out, so that the sanitizer still sees an access
// outside a block or into a freed one; the manager unpoisons a link only for
// the moment it reads or writes it.

#if defined(__SANITIZE_ADDRESS__)
#define TAMSEL_MM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMSEL_MM_ASAN 1
#endif
#endif

#if defined(TAMSEL_MM_ASAN)
}  // namespace
#include <sanitizer/asan_interface.h>
namespace {
inline void poison(const void* p, std::size_t n) { __asan_poison_memory_region(p, n); }
inline void unpoison(const void* p, std::size_t n) { __asan_unpoison_memory_region(p, n); }
#else
inline void poison(const void*, std::size_t) {}
inline void unpoison(const void*, std::size_t) {}
#endif

inline void* load_link(void* slot) {
    void* next = nullptr;
    unpoison(slot, sizeof(void*));
    std::memcpy(&next, slot, sizeof(void*));
    poison(slot, sizeof(void*));
    return next;
}

inline void store_link(void* slot, void* next) {
    unpoison(slot, sizeof(void*));
    std::memcpy(slot, &next, sizeof(void*));
    poison(slot, sizeof(void*));
}

// ---- Chunks -----------------------------------------------------------------------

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
    void* free_list;          // slots given back to the pool, linked through their first word
    std::uint32_t free_count; // slots in free_list plus slots never yet cut
    std::uint32_t carved;     // slots cut so far, from the start of the slot area
    bool in_partial;
    bool committed;
    // Bit i is set while slot i is handed out.
    std::atomic<std::uint64_t> live[(kMaxSlots + 63) / 64];
    // Bit i is set while slot i holds a block of kind TAMSEL_MM_KIND_TABLE
    // (see "Block kinds" below).
    std::atomic<std::uint64_t> kind[(kMaxSlots + 63) / 64];
};
static_assert(sizeof(Chunk) <= kHeaderBytes);

inline Chunk* chunk_at(std::uintptr_t a) { return reinterpret_cast<Chunk*>(a & ~(kChunkBytes - 1)); }
inline char* slot_area(Chunk* c) { return reinterpret_cast<char*>(c) + kHeaderBytes; }

// The map of chunk addresses: one byte per kChunkBytes of address space, in
// leaves made when first needed and kept for the life of the process, so that
// a lookup is two loads and never meets a leaf that is gone.
#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr unsigned kAddressBits = 48;
#else
constexpr unsigned kAddressBits = 32;
#endif
constexpr unsigned kIndexBits = kAddressBits - kChunkShift;
constexpr unsigned kLeafBits = kIndexBits / 2;
constexpr unsigned kRootBits = kIndexBits - kLeafBits;
constexpr std::size_t kLeafSize = std::size_t{1} << kLeafBits;

std::atomic<std::atomic<std::uint8_t>*> g_map[std::size_t{1} << kRootBits];
std::mutex g_map_lock;

// True when the address lies in a chunk.
inline bool in_a_chunk(std::uintptr_t a) {
    if ((static_cast<std::uint64_t>(a) >> kAddressBits) != 0) return false;
    const std::uintptr_t i = a >> kChunkShift;
    std::atomic<std::uint8_t>* leaf = g_map[i >> kLeafBits].load(std::memory_order_acquire);
    return leaf != nullptr && leaf[i & (kLeafSize - 1)].load(std::memory_order_acquire) != 0;
}

// Enters a chunk whose header is complete; false when no leaf can be made.
bool enter_in_map(Chunk* c) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(c);
    if ((static_cast<std::uint64_t>(a) >> kAddressBits) != 0) return false;
    const std::uintptr_t i = a >> kChunkShift;
    std::lock_guard<std::mutex> g(g_map_lock);
    std::atomic<std::uint8_t>* leaf = g_map[i >> kLeafBits].load(std::memory_order_acquire);
    if (leaf == nullptr) {
        leaf = static_cast<std::atomic<std::uint8_t>*>(os_pages(kLeafSize));  // zero: no chunk
        if (leaf == nullptr) return false;
        g_map[i >> kLeafBits].store(leaf, std::memory_order_release);
    }
    leaf[i & (kLeafSize - 1)].store(1, std::memory_order_release);
    return true;
}

// Slot index of an address in its chunk, or false when the address is not
// the start of a slot.
inline bool slot_index(const Chunk* c, std::uintptr_t a, std::uint32_t& index) {
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(c) + kHeaderBytes;
    if (a < base) return false;
    const std::uint64_t offset = a - base;
    index = static_cast<std::uint32_t>((offset * c->magic) >> 32);
    return static_cast<std::uint64_t>(index) * c->size == offset && index < c->slots;
}

inline void mark_live(void* p) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    Chunk* c = chunk_at(a);
    std::uint32_t i = 0;
    slot_index(c, a, i);
    c->live[i >> 6].fetch_or(std::uint64_t{1} << (i & 63), std::memory_order_acq_rel);
}

// Claims a live small block for freeing or resizing: false, touching nothing
// but the chunk's header, when the address is not a live slot.
inline bool claim(Chunk* c, std::uintptr_t a) {
    std::uint32_t i = 0;
    if (!slot_index(c, a, i)) return false;
    const std::uint64_t bit = std::uint64_t{1} << (i & 63);
    return (c->live[i >> 6].fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0;
}

// ---- Pools: the free slots of each class, under the class's lock ---------------------

// The chunks of each class are split among a few arenas, each thread's cache
// drawing on one of them, so that threads at work on their own blocks seldom
// share a chunk, its lock or the cache lines of its live bits.
constexpr std::size_t kArenas = 8;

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

// Takes up to `want` free slots of class k, linked through their first word.
std::uint32_t take(std::size_t arena, std::size_t k, std::uint32_t want, void*& list) {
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
    list = out;
    return got;
}

// Gives a list of free slots of class k back to their chunks, each under the
// lock of its chunk's pool.
void give(std::size_t k, void* list) {
    std::unique_lock<std::mutex> g;
    Pool* held = nullptr;
    while (list != nullptr) {
        void* s = list;
        list = load_link(s);
        Chunk* c = chunk_at(reinterpret_cast<std::uintptr_t>(s));
        Pool& z = g_pools[c->arena][k];
        if (&z != held) {
            // One pool lock at a time: the old one goes before the next is
            // taken (a move-assignment would take the next first, and two
            // threads giving back lists in other orders could then deadlock).
            if (g.owns_lock()) g.unlock();
            g = std::unique_lock<std::mutex>(z.lock);
            held = &z;
        }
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
}

// ---- Per-thread caches ---------------------------------------------------------------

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
    std::atomic<std::int64_t> requests{0};
    std::size_t arena = 0;
    Cache* next_made = nullptr;   // every cache ever made
    Cache* next_spare = nullptr;  // caches whose thread has ended
};

inline void add_one(std::atomic<std::int64_t>& n) { n.store(n.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

std::mutex g_caches_lock;
Cache* g_made = nullptr;
Cache* g_spare = nullptr;

// Counters of the requests served without a cache (none could be made).
std::atomic<std::int64_t> g_direct_gets{0};
std::atomic<std::int64_t> g_direct_frees{0};
std::atomic<std::int64_t> g_direct_requests{0};

// Returns a thread's cached slots to the pools and keeps the cache for reuse.
void retire(Cache* c) {
    for (std::size_t k = 0; k < kClasses; ++k) {
        if (c->bins[k].head != nullptr) give(k, c->bins[k].head);
        c->bins[k] = Bin{};
    }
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

#if defined(_WIN32)
// The thread's cache is returned at DLL_THREAD_DETACH (DllMain below).
const DWORD g_tls = TlsAlloc();
inline Cache* current_cache() { return static_cast<Cache*>(TlsGetValue(g_tls)); }
Cache* attach_cache() {
    if (g_tls == TLS_OUT_OF_INDEXES) return nullptr;
    Cache* c = take_cache();
    if (c != nullptr && !TlsSetValue(g_tls, c)) {
        retire(c);
        return nullptr;
    }
    return c;
}
#else
// Initial-exec where the C library reserves room for it (glibc does, also for
// a module loaded later), so that reading it is one load instead of a call.
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__))
#define TAMSEL_MM_TLS_MODEL __attribute__((tls_model("initial-exec")))
#else
#define TAMSEL_MM_TLS_MODEL
#endif
TAMSEL_MM_TLS_MODEL thread_local Cache* t_cache = nullptr;

void on_thread_exit(void* c) {
    t_cache = nullptr;
    retire(static_cast<Cache*>(c));
}

// The key only serves to return a thread's cache when the thread ends; it is
// deleted when the module is unloaded so that no ending thread calls into it.
struct ExitKey {
    pthread_key_t key{};
    bool made = pthread_key_create(&key, on_thread_exit) == 0;
    ~ExitKey() {
        if (made) pthread_key_delete(key);
    }
} g_exit_key;

inline Cache* current_cache() { return t_cache; }
Cache* attach_cache() {
    if (!g_exit_key.made) return nullptr;
    Cache* c = take_cache();
    if (c == nullptr) return nullptr;
    if (pthread_setspecific(g_exit_key.key, c) != 0) {
        retire(c);
        return nullptr;
    }
    t_cache = c;
    return c;
}
#endif

inline Cache* my_cache() {
    Cache* c = current_cache();
    return c != nullptr ? c : attach_cache();
}

// Refills an empty bin from the pool, or takes one slot when there is no cache.
[[gnu::noinline]] void* refill(Cache* c, std::size_t k) {
    if (c == nullptr) {
        void* s = nullptr;
        take(0, k, 1, s);
        return s;
    }
    Bin& b = c->bins[k];
    b.count = take(c->arena, k, kClass[k].limit / 2, b.head);
    if (b.head == nullptr) return nullptr;
    void* s = b.head;
    b.head = load_link(s);
    --b.count;
    return s;
}

// A free slot of class k, from the thread's cache, refilled in a batch.
inline void* pop_slot(Cache* c, std::size_t k) {
    if (c == nullptr || c->bins[k].head == nullptr) return refill(c, k);
    Bin& b = c->bins[k];
    void* s = b.head;
    b.head = load_link(s);
    --b.count;
    return s;
}

// Gives back half of a bin past its limit, or the one slot when there is no cache.
[[gnu::noinline]] void spill(Cache* c, std::size_t k, void* s) {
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

// Puts a freed slot of class k in the thread's cache; past the cache's limit
// half of it goes back to the pool.
inline void push_slot(Cache* c, std::size_t k, void* s) {
    if (c == nullptr) return spill(c, k, s);
    Bin& b = c->bins[k];
    store_link(s, b.head);
    b.head = s;
    if (++b.count > kClass[k].limit) spill(c, k, s);
}

// ---- Large blocks ------------------------------------------------------------------------

// Open-addressing set of block addresses.  0 marks a free slot, 1 a slot whose
// address was removed (addresses from malloc are never 0 or 1).
class AddressSet {
public:
    // Every shard starts with room for addresses, so that taking the first
    // address of a shard never needs the C++ heap: a heap that is out of
    // memory then only stops the set from growing, and a block that
    // TamselReallocMem has already moved always finds its place.
    AddressSet() : slots_(kInitialSlots, kEmpty) {}

    // Fails only when the set is full and cannot grow.  Used slots (live and
    // removed) are kept to at most half the table, so that a probe meets an
    // empty slot within a few steps; when the rebuild cannot be had, the
    // address still goes in while two slots are free, one to take it and one
    // that stays empty to end every probe.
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

    bool contains(std::uintptr_t key) const {
        if (slots_.empty()) return false;
        for (std::size_t i = probe_start(key);; i = (i + 1) & mask()) {
            const std::uintptr_t s = slots_[i];
            if (s == kEmpty) return false;
            if (s == key) return true;
        }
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
    // than a quarter full of live addresses: after a rebuild at most a quarter
    // is used, so the next rebuild is at least as many inserts away as there are
    // addresses, and a set that only churns (as many removed as inserted)
    // is cleaned at the size it has instead of growing.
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

constexpr std::size_t kShards = 64;

// Built when the module is loaded, each shard with its first room already
// taken from the heap (see AddressSet).
Shard g_shards[kShards];


Shard& shard_for(const void* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return g_shards[((a >> 4) ^ (a >> 10) ^ (a >> 16)) & (kShards - 1)];
}


bool remember_large(void* p) {
    Shard& s = shard_for(p);
    std::lock_guard<std::mutex> g(s.lock);
    return s.blocks.insert(reinterpret_cast<std::uintptr_t>(p));
}

bool forget_large(void* p) {
    Shard& s = shard_for(p);
    std::lock_guard<std::mutex> g(s.lock);
    return s.blocks.erase(reinterpret_cast<std::uintptr_t>(p));
}

bool is_large(const void* p) {
    Shard& s = shard_for(p);
    std::lock_guard<std::mutex> g(s.lock);
    return s.blocks.contains(reinterpret_cast<std::uintptr_t>(p));
}

// ---- Counting and the rehearsed failure ------------------------------------------------

std::atomic<std::int32_t> g_fail_countdown{0};  // the request that must fail, counted down; 0 for none

// Counts a get or resize request; true when this one must be refused.
inline bool refuse_this_request(Cache* c) {
    if (c != nullptr) add_one(c->requests);
    else g_direct_requests.fetch_add(1, std::memory_order_relaxed);
    std::int32_t n = g_fail_countdown.load(std::memory_order_relaxed);
    while (n > 0)
        if (g_fail_countdown.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return n == 1;
    return false;
}

inline void count_get(Cache* c) {
    if (c != nullptr) add_one(c->gets);
    else g_direct_gets.fetch_add(1, std::memory_order_relaxed);
}

inline void count_free(Cache* c) {
    if (c != nullptr) add_one(c->frees);
    else g_direct_frees.fetch_add(1, std::memory_order_relaxed);
}

[[gnu::noinline]] void* new_large_block(std::size_t size) {
    void* p = std::malloc(size);
    if (p == nullptr) return nullptr;
    if (!remember_large(p)) {
        std::free(p);
        return nullptr;
    }
    return p;
}

void clear_small_kind(void* p);
void forget_large_kind(void* p);
bool take_large_kind(void* p);
void mark_large_table(void* p);
void move_kind(void* from, void* to);

// A new block of `size` bytes, not counted.
inline void* new_block(Cache* c, std::size_t size) {
    if (size > kMaxSmall) return new_large_block(size);
    void* s = pop_slot(c, class_of(size));
    // No slab could be had (the system refused the pages, or gave an address
    // beyond the map): the C heap may still serve the block.
    if (s == nullptr) return new_large_block(size == 0 ? 1 : size);
    mark_live(s);
    clear_small_kind(s);
    unpoison(s, size == 0 ? 1 : size);
    return s;
}

}  // namespace

extern "C" {

TAMSEL_MM_API void* TAMSEL_CALL TamselGetMem(intptr_t size) {
    Cache* c = my_cache();
    if (refuse_this_request(c) || size < 0) return nullptr;
    void* p = new_block(c, static_cast<std::size_t>(size));
    if (p != nullptr) count_get(c);
    return p;
}

TAMSEL_MM_API int32_t TAMSEL_CALL TamselFreeMem(void* block) {
    if (block == nullptr) return 1;
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block);
    Cache* c = my_cache();
    if (in_a_chunk(a)) {
        Chunk* chunk = chunk_at(a);
        if (!claim(chunk, a)) return 1;
        poison(block, chunk->size);
        push_slot(c, chunk->cls, block);
    } else {
        if (!forget_large(block)) return 1;
        forget_large_kind(block);
        std::free(block);
    }
    count_free(c);
    return 0;
}

TAMSEL_MM_API void* TAMSEL_CALL TamselReallocMem(void* block, intptr_t size) {
    Cache* c = my_cache();
    if (refuse_this_request(c) || size <= 0 || block == nullptr) return nullptr;
    const std::size_t want = static_cast<std::size_t>(size);
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block);
    if (in_a_chunk(a)) {
        Chunk* chunk = chunk_at(a);
        if (!claim(chunk, a)) return nullptr;
        const std::size_t have = chunk->size;
        // Kept where it is while it fits and does not waste more than half.
        if (want <= have && (want > have / 2 || have <= 2 * kMinSlot)) {
            mark_live(block);
            unpoison(block, want);
            poison(static_cast<char*>(block) + want, have - want);
            return block;
        }
        void* moved = new_block(c, want);
        if (moved == nullptr) {
            mark_live(block);
            return nullptr;
        }
        unpoison(block, have);  // bytes behind the size once asked for are copied too
        std::memcpy(moved, block, want < have ? want : have);
        poison(block, have);
        move_kind(block, moved);
        push_slot(c, chunk->cls, block);
        return moved;
    }
    if (!forget_large(block)) return nullptr;
    const bool table = take_large_kind(block);
    void* moved = std::realloc(block, want);
    if (moved == nullptr) {
        remember_large(block);  // the slot it had is still free in its shard
        if (table) mark_large_table(block);
        return nullptr;
    }
    // Should the registry be unable to take the new address (it could not grow
    // and is full), the block is still handed back: its later free is then
    // refused, which the caller can see, instead of losing the caller's data.
    remember_large(moved);
    if (table) mark_large_table(moved);
    return moved;
}

}  // extern "C"

namespace {

// The handed-out query reads, for a small block, the map (two loads), the
// chunk's geometry and the one word of live bits of its slot; the geometry's
// loads depend on the address only, so that the processor starts them while
// the map is still being read (the code reads the header only once the map
// has named the chunk).  The
// live word is read afresh at every question (never remembered), so that a
// block freed on another thread is seen as freed as soon as its bit is
// cleared.

// Where the live bit of a small block of a chunk is: false when the address
// is not the start of a slot of its chunk.
inline bool live_bit_of(std::uintptr_t a, const std::atomic<std::uint64_t>*& word, std::uint64_t& bit) {
    const Chunk* k = chunk_at(a);
    const std::uintptr_t base = (a & ~(kChunkBytes - 1)) + kHeaderBytes;
    if (a < base) return false;
    const std::uint64_t offset = a - base;
    const auto index = static_cast<std::uint32_t>((offset * k->magic) >> 32);
    if (static_cast<std::uint64_t>(index) * k->size != offset || index >= k->slots) return false;
    word = &chunk_at(a)->live[index >> 6];
    bit = std::uint64_t{1} << (index & 63);
    return true;
}

inline bool handed_out(const void* block) {
    if (block == nullptr) return false;
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block);
    if (in_a_chunk(a)) {
        const std::atomic<std::uint64_t>* word = nullptr;
        std::uint64_t bit = 0;
        return live_bit_of(a, word, bit) && (word->load(std::memory_order_acquire) & bit) != 0;
    }
    return is_large(block);
}

}  // namespace

extern "C" {

TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMHandedOut(const void* block) { return handed_out(block) ? 1 : 0; }

TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMHandedOutAll(const void* const* blocks, int32_t count) {
    if (blocks == nullptr) return 0;
    // One pass without calls for small blocks: the loads of one block do not
    // wait for the tests of the one before, so that their cache misses
    // overlap.
    for (int32_t i = 0; i < count; ++i) {
        const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(blocks[i]);
        if (in_a_chunk(a)) {
            const std::atomic<std::uint64_t>* word = nullptr;
            std::uint64_t bit = 0;
            if (!live_bit_of(a, word, bit) || (word->load(std::memory_order_acquire) & bit) == 0) return i;
        } else if (a == 0 || !is_large(blocks[i])) {
            return i;
        }
    }
    return count < 0 ? 0 : count;
}

namespace {

// The host's word for its tables, kept for its thread until the library
// takes it.  (Where the thread caches' model is not chosen above, the
// compiler's default serves.)
#ifndef TAMSEL_MM_TLS_MODEL
#define TAMSEL_MM_TLS_MODEL
#endif
constexpr int32_t kVouchedMost = 4;
struct Vouch {
    const void* addresses[kVouchedMost];
    int32_t count;  // 0: no word given
};
TAMSEL_MM_TLS_MODEL thread_local Vouch t_vouch{};

}  // namespace

TAMSEL_MM_API void TAMSEL_CALL TamselMMVouch(const void* const* addresses, int32_t count) {
    Vouch& v = t_vouch;
    v.count = 0;
    if (addresses == nullptr || count <= 0 || count > kVouchedMost) return;
    for (int32_t i = 0; i < count; ++i) v.addresses[i] = addresses[i];
    v.count = count;
}

TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMTakeVouch(const void* const* addresses, int32_t count) {
    Vouch& v = t_vouch;
    const int32_t given = v.count;
    v.count = 0;
    if (given == 0 || addresses == nullptr || count != given) return 0;
    for (int32_t i = 0; i < count; ++i)
        if (v.addresses[i] != addresses[i]) return 0;
    return 1;
}

TAMSEL_MM_API void TAMSEL_CALL TamselMMFailRequest(int32_t n) { g_fail_countdown.store(n > 0 ? n : 0); }

TAMSEL_MM_API int64_t TAMSEL_CALL TamselMMLiveBlocks(void) {
    std::int64_t live = g_direct_gets.load() - g_direct_frees.load();
    std::lock_guard<std::mutex> g(g_caches_lock);
    for (const Cache* c = g_made; c != nullptr; c = c->next_made) live += c->gets.load() - c->frees.load();
    return live;
}

TAMSEL_MM_API int64_t TAMSEL_CALL TamselMMRequests(void) {
    std::int64_t n = g_direct_requests.load();
    std::lock_guard<std::mutex> g(g_caches_lock);
    for (const Cache* c = g_made; c != nullptr; c = c->next_made) n += c->requests.load();
    return n;
}

}  // extern "C"

// ---- Block kinds -------------------------------------------------------------------
//
// A small block's kind is one bit of its chunk's header beside its live bit,
// cleared when the slot is handed out; a large block of kind TABLE is entered
// in a set of its own, left at its free.  Either moves with the block when a
// resize moves it.

namespace {

Shard g_kind_shards[8];

Shard& kind_shard_for(const void* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return g_kind_shards[((a >> 4) ^ (a >> 10) ^ (a >> 16)) & 7];
}

// Where the kind bit of a small block is: false when the address is no slot.
inline bool kind_bit_of(std::uintptr_t a, std::atomic<std::uint64_t>*& word, std::uint64_t& bit) {
    Chunk* c = chunk_at(a);
    std::uint32_t i = 0;
    if (!slot_index(c, a, i)) return false;
    word = &c->kind[i >> 6];
    bit = std::uint64_t{1} << (i & 63);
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

void clear_small_kind(void* p) {
    std::atomic<std::uint64_t>* word = nullptr;
    std::uint64_t bit = 0;
    if (kind_bit_of(reinterpret_cast<std::uintptr_t>(p), word, bit) && (word->load(std::memory_order_relaxed) & bit) != 0)
        word->fetch_and(~bit, std::memory_order_acq_rel);
}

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

}  // namespace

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

#if defined(_WIN32)
// Returns an ending thread's cache to the pools.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_THREAD_DETACH && g_tls != TLS_OUT_OF_INDEXES) {
        if (Cache* c = current_cache()) {
            TlsSetValue(g_tls, nullptr);
            retire(c);
        }
    }
    return TRUE;
}
#endif
