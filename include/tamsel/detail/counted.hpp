// Low-level primitives for counted texts and tables in the boundary layout.
//
// Shared by the library and the host kit so that both sides build and release
// blocks the same way.  Nothing here throws: allocation returns nullptr when
// the memory manager cannot supply a block, release reports a refused free.
#ifndef TAMSEL_DETAIL_COUNTED_HPP
#define TAMSEL_DETAIL_COUNTED_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tamsel/tamsel.h"

namespace tamsel::detail {

constexpr std::size_t kHeader = sizeof(TamselBlockHeader);  // 8 bytes: count, length
static_assert(kHeader == 8);
static_assert(sizeof(TamselVariant) == 16);

// The longest text the 32-bit length field can describe.
constexpr std::size_t kMaxTextLength = 0x7FFFFFF0u;

inline TamselBlockHeader* header_of(void* data) noexcept {
    return reinterpret_cast<TamselBlockHeader*>(static_cast<char*>(data) - kHeader);
}
inline const TamselBlockHeader* header_of(const void* data) noexcept {
    return reinterpret_cast<const TamselBlockHeader*>(static_cast<const char*>(data) - kHeader);
}

inline std::size_t text_length(const char* text) noexcept {
    if (text == nullptr) return 0;
    const std::int32_t n = header_of(text)->length;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

inline std::int32_t ref_count(const void* data) noexcept {
    return std::atomic_ref<std::int32_t>(const_cast<TamselBlockHeader*>(header_of(data))->refcount)
        .load(std::memory_order_relaxed);
}

// Raises the count of a shared block; constants (-1) are left alone.
inline void add_ref(void* data) noexcept {
    if (data == nullptr) return;
    std::atomic_ref<std::int32_t> count(header_of(data)->refcount);
    if (count.load(std::memory_order_relaxed) >= 0) count.fetch_add(1, std::memory_order_relaxed);
}

// Gives up one reference.  Returns true when the count fell to zero and the
// caller must free the block (done by the caller so that tables can release
// their entries first).
inline bool drop_ref(void* data) noexcept {
    std::atomic_ref<std::int32_t> count(header_of(data)->refcount);
    const std::int32_t now = count.load(std::memory_order_acquire);
    if (now < 0) return false;          // constant
    if (now == 1) return true;          // sole owner: no other thread can hold it
    return count.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// A new text block of `length` characters, count 1, NUL behind; the characters
// are left for the caller to fill.  nullptr when length is 0 or too large, or
// the memory manager refuses.
inline char* alloc_text(std::size_t length) noexcept {
    if (length == 0 || length > kMaxTextLength) return nullptr;
    void* block = TamselGetMem(static_cast<intptr_t>(kHeader + length + 1));
    if (block == nullptr) return nullptr;
    auto* h = static_cast<TamselBlockHeader*>(block);
    h->refcount = 1;
    h->length = static_cast<std::int32_t>(length);
    char* text = static_cast<char*>(block) + kHeader;
    text[length] = '\0';
    return text;
}

// Frees a text whose count fell to zero.  Returns false when the memory
// manager refused the block.
inline bool free_text(char* text) noexcept { return TamselFreeMem(header_of(text)) == 0; }

// Releases one reference to a text; false when a free was refused.
inline bool release_text(char* text) noexcept {
    if (text == nullptr) return true;
    if (!drop_ref(text)) return true;
    return free_text(text);
}

inline std::size_t table_count(const TamselMacro* table) noexcept {
    if (table == nullptr) return 0;
    const std::int32_t n = header_of(table)->length;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace tamsel::detail

#endif  // TAMSEL_DETAIL_COUNTED_HPP
