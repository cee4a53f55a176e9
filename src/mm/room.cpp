// How many bytes a live block can hold (tamsel_mm.h, TamselMMBlockRoom): the
// whole slot of a small block, the size last asked for of a large one.
#include "chunks.hpp"
#include "large.hpp"
#include "poison.hpp"
#include "tamsel/tamsel_mm.h"

namespace tamsel::mm {
namespace {

// The bytes from the start of a block of `room` bytes that may be touched:
// all of them, but under AddressSanitizer only up to the first one it was
// told is out of bounds (a small block is poisoned behind the size asked).
std::size_t touchable(const void* block, std::size_t room) {
#if defined(TAMSEL_MM_ASAN)
    if (const void* bad = __asan_region_is_poisoned(const_cast<void*>(block), room))
        return static_cast<std::size_t>(static_cast<const char*>(bad) - static_cast<const char*>(block));
#else
    (void)block;
#endif
    return room;
}

}  // namespace
}  // namespace tamsel::mm

using namespace tamsel::mm;

extern "C" TAMSEL_MM_API intptr_t TAMSEL_CALL TamselMMBlockRoom(const void* block) {
    if (block == nullptr) return 0;
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block);
    std::size_t room = 0;
    if (in_a_chunk(a)) {
        // The geometry of a chunk in use never changes: its slot size is read
        // once the address is known to be a live slot.
        if (!live_in_chunk(a)) return 0;
        room = chunk_at(a)->size;
    } else {
        room = large_room(block);
        if (room == 0) return 0;
    }
    return static_cast<intptr_t>(touchable(block, room));
}
