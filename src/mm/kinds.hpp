// Block kinds (kinds.cpp): what the get, free and resize of a block tell them.
#ifndef TAMSEL_MM_KINDS_HPP
#define TAMSEL_MM_KINDS_HPP

namespace tamsel::mm {

void clear_small_kind(void* p);
void forget_large_kind(void* p);
// Leaves the large block's kind; true when it was TABLE.
bool take_large_kind(void* p);
void mark_large_table(void* p);
void move_kind(void* from, void* to);

}  // namespace tamsel::mm

#endif  // TAMSEL_MM_KINDS_HPP
