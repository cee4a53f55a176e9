// Pages in WebAssembly (see pages.hpp).  The module's linear memory has no
// pages to map or give back: a chunk is an aligned block of the C heap, and
// pages given back are cleared so that they read as zero when brought back.
#include <cstdlib>
#include <cstring>

#include "classes.hpp"
#include "pages.hpp"

namespace tamsel::mm {

void* os_pages(std::size_t bytes) { return std::calloc(1, bytes); }
void* os_chunk() {
    void* p = std::aligned_alloc(kChunkBytes, kChunkBytes);
    if (p != nullptr) std::memset(p, 0, kChunkBytes);
    return p;
}
void os_release_chunk(void* p) { std::free(p); }
void os_decommit(void* p, std::size_t bytes) { std::memset(p, 0, bytes); }
bool os_recommit(void*, std::size_t) { return true; }

}  // namespace tamsel::mm
