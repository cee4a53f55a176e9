// Block kinds (kinds.cpp): what the get, free and resize of a block tell them.
#ifndef TAMSEL_MM_KINDS_HPP
#define TAMSEL_MM_KINDS_HPP

#include "chunks.hpp"

namespace tamsel::mm {

// A slot about to be handed out is plain: its kind bit, most often clear
// already, is cleared only when set.  Only the slot's block (while handed out)
// sets that bit, and what happened to it before the slot came back reaches
// this thread through the pool's lock or the host's hand-over of the block,
// so a relaxed load sees it.
inline void clear_small_kind(SlotBits& bits, std::uint64_t bit) {
    if ((bits.kind.load(std::memory_order_relaxed) & bit) != 0) bits.kind.fetch_and(~bit, std::memory_order_acq_rel);
}
void forget_large_kind(void* p);
// Leaves the large block's kind; true when it was TABLE.
bool take_large_kind(void* p);
void mark_large_table(void* p);
void move_kind(void* from, void* to);

}  // namespace tamsel::mm

#endif  // TAMSEL_MM_KINDS_HPP
