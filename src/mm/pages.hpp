// Pages from the operating system (posix/pages.cpp, win32/pages.cpp; the
// build picks one).
#ifndef TAMSEL_MM_PAGES_HPP
#define TAMSEL_MM_PAGES_HPP

#include <cstddef>

namespace tamsel::mm {

// `bytes` of fresh pages reading as zero, or null.
void* os_pages(std::size_t bytes);
// kChunkBytes of pages aligned to kChunkBytes, or null.
void* os_chunk();
void os_release_chunk(void* p);
// Gives the pages back while keeping the addresses; they read as zero once
// brought back.
void os_decommit(void* p, std::size_t bytes);
// Brings decommitted pages back; false when the system refuses.
bool os_recommit(void* p, std::size_t bytes);

}  // namespace tamsel::mm

#endif  // TAMSEL_MM_PAGES_HPP
