// Pages from a POSIX system (see pages.hpp).
#include <sys/mman.h>

#include <cstdint>

#include "classes.hpp"
#include "pages.hpp"

namespace tamsel::mm {

void* os_pages(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}
void* os_chunk() {
    // mmap promises only page alignment, so twice the size is mapped: an aligned chunk then lies
    // wholly inside, wherever the mapping falls.
    char* raw = static_cast<char*>(os_pages(2 * kChunkBytes));
    if (raw == nullptr) return nullptr;
    const std::uintptr_t r = reinterpret_cast<std::uintptr_t>(raw);
    // Rounds up to a chunk boundary: r = 0x50000 gives at = 0x80000, leaving 0x30000 bytes in
    // front and 0x10000 behind to unmap.
    const std::uintptr_t at = (r + kChunkBytes - 1) & ~(kChunkBytes - 1);
    if (at > r) munmap(raw, at - r);
    if (r + 2 * kChunkBytes > at + kChunkBytes)
        munmap(reinterpret_cast<void*>(at + kChunkBytes), r + 2 * kChunkBytes - at - kChunkBytes);
    return reinterpret_cast<void*>(at);
}
void os_release_chunk(void* p) { munmap(p, kChunkBytes); }
// The pages read as zero when next touched.
void os_decommit(void* p, std::size_t bytes) { madvise(p, bytes, MADV_DONTNEED); }
// MADV_DONTNEED leaves the range mapped and writable, so the next touch brings pages back by
// itself.
bool os_recommit(void*, std::size_t) { return true; }

}  // namespace tamsel::mm
