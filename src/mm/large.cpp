// Large blocks (see large.hpp).
#include "large.hpp"

#include <cstdlib>
#include <cstring>

#include "counters.hpp"

namespace tamsel::mm {

namespace {

constexpr std::size_t kShards = 64;

// Built when the module is loaded, each shard with its first room already
// taken from the heap (see AddressSet).
Shard g_shards[kShards];

// In front of each large block: its size.  Sixteen bytes keep the block
// aligned for any object.
constexpr std::size_t kFront = 16;

bool remember_large(void* p) {
    Shard& s = shard_of(g_shards, kShards, p);
    std::lock_guard<std::mutex> g(s.lock);
    return s.blocks.insert(reinterpret_cast<std::uintptr_t>(p));
}

bool forget_large(void* p) {
    Shard& s = shard_of(g_shards, kShards, p);
    std::lock_guard<std::mutex> g(s.lock);
    return s.blocks.erase(reinterpret_cast<std::uintptr_t>(p));
}

char* front_of(void* block) { return static_cast<char*>(block) - kFront; }
std::size_t size_of(void* block) {
    std::size_t n = 0;
    std::memcpy(&n, front_of(block), sizeof n);
    return n;
}

}  // namespace

bool is_large(const void* p) {
    Shard& s = shard_of(g_shards, kShards, p);
    std::lock_guard<std::mutex> g(s.lock);
    return s.blocks.contains(reinterpret_cast<std::uintptr_t>(p));
}

std::size_t large_room(const void* p) {
    Shard& s = shard_of(g_shards, kShards, p);
    // Under the lock, so that the block cannot be freed while its front is read.
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.blocks.contains(reinterpret_cast<std::uintptr_t>(p))) return 0;
    return size_of(const_cast<void*>(p));
}

void* new_large_block(std::size_t size) {
    if (size > SIZE_MAX - kFront || !reserve_bytes(size + kFront)) return nullptr;
    char* raw = static_cast<char*>(std::malloc(size + kFront));
    if (raw == nullptr) {
        release_bytes(size + kFront);
        return nullptr;
    }
    std::memcpy(raw, &size, sizeof size);
    if (!remember_large(raw + kFront)) {
        std::free(raw);
        release_bytes(size + kFront);
        return nullptr;
    }
    return raw + kFront;
}

bool free_large_block(void* block) {
    if (!forget_large(block)) return false;
    release_bytes(size_of(block) + kFront);
    std::free(front_of(block));
    return true;
}

void* resize_large_block(void* block, std::size_t want, bool& known) {
    known = forget_large(block);
    if (!known) return nullptr;
    const std::size_t have = size_of(block);
    if (want > SIZE_MAX - kFront || (want > have && !reserve_bytes(want - have))) {
        remember_large(block);  // the slot it had is still free in its shard
        return nullptr;
    }
    char* moved = static_cast<char*>(std::realloc(front_of(block), want + kFront));
    if (moved == nullptr) {
        if (want > have) release_bytes(want - have);
        remember_large(block);
        return nullptr;
    }
    if (want < have) release_bytes(have - want);
    std::memcpy(moved, &want, sizeof want);
    // Should the registry be unable to take the new address (it could not grow
    // and is full), the block is still handed back: its later free is then
    // refused, which the caller can see, instead of losing the caller's data.
    remember_large(moved + kFront);
    return moved + kFront;
}

}  // namespace tamsel::mm
