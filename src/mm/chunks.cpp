// The map of chunk addresses (see chunks.hpp).
#include "chunks.hpp"

#include <mutex>

#include "pages.hpp"

namespace tamsel::mm {

// Records chunk addresses in two levels, the index's high bits picking a leaf and its low bits a
// byte there, which in_a_chunk reads without the lock.
std::atomic<std::atomic<std::uint8_t>*> g_map[std::size_t{1} << kRootBits];

namespace {
std::mutex g_map_lock;
}

bool enter_in_map(Chunk* c) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(c);
    // A higher address would index past the end of g_map.
    if ((static_cast<std::uint64_t>(a) >> kAddressBits) != 0) return false;
    const std::uintptr_t i = a >> kChunkShift;
    std::lock_guard<std::mutex> g(g_map_lock);
    // Read under the lock, so two threads cannot both make this leaf and lose one's entries.
    std::atomic<std::uint8_t>* leaf = g_map[i >> kLeafBits].load(std::memory_order_acquire);
    if (leaf == nullptr) {
        leaf = static_cast<std::atomic<std::uint8_t>*>(os_pages(kLeafSize));  // zero: no chunk
        if (leaf == nullptr) return false;
        g_map[i >> kLeafBits].store(leaf, std::memory_order_release);
    }
    // Release order: whoever reads this 1 also sees the finished header.
    leaf[i & (kLeafSize - 1)].store(1, std::memory_order_release);
    return true;
}

}  // namespace tamsel::mm
