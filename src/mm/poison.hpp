// Links of free slots, and what AddressSanitizer is told of them.  The one
// test of a compiler feature in the manager: whether the sanitizer is on.
#ifndef TAMSEL_MM_POISON_HPP
#define TAMSEL_MM_POISON_HPP

#include <cstddef>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define TAMSEL_MM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMSEL_MM_ASAN 1
#endif
#endif
#if defined(TAMSEL_MM_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace tamsel::mm {

// ---- Links of free slots, and the address sanitizer -------------------------------
//
// A free slot holds the link to the next free slot in its first word.  Under
// AddressSanitizer a slot is poisoned while it is free and beyond the size
// asked for while it is handed out, so that the sanitizer still sees an access
// outside a block or into a freed one; the manager unpoisons a link only for
// the moment it reads or writes it.

#if defined(TAMSEL_MM_ASAN)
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

}  // namespace tamsel::mm

#endif  // TAMSEL_MM_POISON_HPP
