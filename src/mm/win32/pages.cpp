// Pages from Windows (see pages.hpp).
#include <windows.h>

#include <cstdint>

#include "classes.hpp"
#include "pages.hpp"

namespace tamsel::mm {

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

}  // namespace tamsel::mm
