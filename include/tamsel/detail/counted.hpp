// Low-level primitives for counted texts and tables in the boundary layout.
//
// Shared by the library and the host kit so that both sides build, change and
// release blocks the same way.  Nothing here throws: allocation returns nullptr
// when the memory manager cannot supply a block, release reports a refused
// free, and the operations that may fail say how in an Outcome.
#ifndef TAMSEL_DETAIL_COUNTED_HPP
#define TAMSEL_DETAIL_COUNTED_HPP

#include "tamsel/detail/cxx20.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tamsel/tamsel.h"
#include "tamsel/tamsel_mm.h"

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
// are left for the caller to write.  nullptr when length is 0 or too large, or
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

// How an operation that may fail ended.
enum class Outcome { Done, OutOfMemory, InvalidPointer };

// Resizes a block of the memory manager to `size` bytes, keeping the first
// min(old_size, size).  Where the manager will not resize it in place, a new
// block is taken and the old one freed, so that a block it never handed out
// is reported as an invalid pointer, not as a lack of memory.  On failure
// returns nullptr with the reason in `outcome`, and the block is as it was.
inline void* resize_block(void* block, std::size_t old_size, std::size_t size, Outcome& outcome) noexcept {
    if (size > static_cast<std::size_t>(INTPTR_MAX)) {
        outcome = Outcome::OutOfMemory;
        return nullptr;
    }
    if (void* moved = TamselReallocMem(block, static_cast<intptr_t>(size))) return moved;
    void* fresh = TamselGetMem(static_cast<intptr_t>(size));
    if (fresh == nullptr) {
        outcome = Outcome::OutOfMemory;
        return nullptr;
    }
    std::memcpy(fresh, block, old_size < size ? old_size : size);
    if (TamselFreeMem(block) != 0) {
        (void)TamselFreeMem(fresh);
        outcome = Outcome::InvalidPointer;
        return nullptr;
    }
    return fresh;
}

// ---- Tables --------------------------------------------------------------------
//
// A table may be shared: more than one holder has a reference to its block.
// Every change goes through resize_table (or truncate_table on a table of the
// caller's own), which copies a shared table first, so that the other
// holders keep the table they had.
//
// Every table block made here is marked TAMSEL_MM_KIND_TABLE with the memory
// manager (the kind follows the block when a resize moves it), so that the C
// surface can tell a table from a text before it reads either.

inline std::size_t table_count(const TamselMacro* table) noexcept {
    if (table == nullptr) return 0;
    const std::int32_t n = header_of(table)->length;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The most entries a table may have: the 32-bit count field and the block
// size the memory manager takes both limit it.
constexpr std::size_t kMaxTableCount =
    (static_cast<std::size_t>(INTPTR_MAX) - kHeader) / sizeof(TamselMacro) < static_cast<std::size_t>(INT32_MAX)
        ? (static_cast<std::size_t>(INTPTR_MAX) - kHeader) / sizeof(TamselMacro)
        : static_cast<std::size_t>(INT32_MAX);

inline std::size_t table_bytes(std::size_t count) noexcept { return kHeader + count * sizeof(TamselMacro); }

// Releases the texts of `count` entries and empties them.  A refused free of
// a text is not reported: the entries are the table's, which counted them.
inline void release_entries(TamselMacro* first, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        (void)release_text(first[i].Name);
        (void)release_text(first[i].Value);
        first[i] = TamselMacro{nullptr, nullptr};
    }
}

// Releases one reference to a table; when none is left, releases every
// entry's texts and frees the block.  False when the free was refused.
inline bool release_table(TamselMacro* table) noexcept {
    if (table == nullptr || !drop_ref(table)) return true;
    release_entries(table, table_count(table));
    return TamselFreeMem(header_of(table)) == 0;
}

// A reference to `text` for an entry of a copied table: the text itself with
// its count raised, or a copy of a constant (count -1), which may live in a
// module that goes away.  False when the copy cannot be had.
inline bool share_entry_text(char* text, char*& out) noexcept {
    if (text == nullptr || ref_count(text) >= 0) {
        add_ref(text);
        out = text;
        return true;
    }
    const std::size_t n = text_length(text);
    out = alloc_text(n);
    if (out == nullptr && n != 0) return false;
    if (n != 0) std::memcpy(out, text, n);
    return true;
}

// A new table of the caller's own (count 1) of `count` entries: the first
// `keep` are those of `table`, sharing their texts, the rest are empty.
// nullptr when memory cannot be had.
inline TamselMacro* copy_table(const TamselMacro* table, std::size_t keep, std::size_t count) noexcept {
    auto* h = static_cast<TamselBlockHeader*>(TamselGetMem(static_cast<intptr_t>(table_bytes(count))));
    if (h == nullptr) return nullptr;
    (void)TamselMMSetKind(h, TAMSEL_MM_KIND_TABLE);
    h->refcount = 1;
    h->length = static_cast<std::int32_t>(count);
    auto* copy = reinterpret_cast<TamselMacro*>(reinterpret_cast<char*>(h) + kHeader);
    std::memset(static_cast<void*>(copy), 0, count * sizeof(TamselMacro));
    for (std::size_t i = 0; i < keep; ++i) {
        if (!share_entry_text(table[i].Name, copy[i].Name) || !share_entry_text(table[i].Value, copy[i].Value)) {
            release_entries(copy, keep);
            (void)TamselFreeMem(h);
            return nullptr;
        }
    }
    return copy;
}

// Puts a copy in the variable in place of its shared table, giving up the
// variable's reference to the shared one.
inline Outcome replace_shared_table(TamselTable* var, TamselMacro* copy) noexcept {
    TamselMacro* shared = *var;
    *var = copy;
    return release_table(shared) ? Outcome::Done : Outcome::InvalidPointer;
}

// Makes the variable's table its own (count 1): a shared table is copied, the
// copy sharing the entries' texts.  On a lack of memory the variable is as it
// was.
inline Outcome unique_table(TamselTable* var) noexcept {
    TamselMacro* table = *var;
    if (table == nullptr || ref_count(table) == 1) return Outcome::Done;
    const std::size_t n = table_count(table);
    TamselMacro* copy = copy_table(table, n, n);
    if (copy == nullptr) return Outcome::OutOfMemory;
    return replace_shared_table(var, copy);
}

// Takes the caller's own table (count 1, as resize_table leaves it) back to
// its first `count` entries, asking the memory manager for nothing but the
// free of the block at count 0, so it cannot fail: the dropped entries'
// texts are released and the block keeps its size (the next growth resizes
// it).  At count 0 the variable's reference is given up, on a shared table
// as well, and a refused free is not reported.
inline void truncate_table(TamselTable* var, std::size_t count) noexcept {
    TamselMacro* table = *var;
    const std::size_t old = table_count(table);
    if (count >= old) return;
    if (count == 0) {
        *var = nullptr;
        (void)release_table(table);
        return;
    }
    release_entries(table + count, old - count);
    header_of(table)->length = static_cast<std::int32_t>(count);
}

// Sets the number of entries of the variable's table, which is its own
// afterwards (a shared one is copied first, the copy sharing the kept
// entries' texts): new entries have both texts empty, dropped ones have their
// texts released, count 0 gives up the table.  Shrinking a table of one's own
// keeps its block, so it cannot run out of memory.  On a lack of memory the
// variable and its table are as they were.
inline Outcome resize_table(TamselTable* var, std::size_t count) noexcept {
    if (count > kMaxTableCount) return Outcome::OutOfMemory;
    TamselMacro* table = *var;
    const std::size_t old = table_count(table);
    if (count == 0) {
        *var = nullptr;
        return release_table(table) ? Outcome::Done : Outcome::InvalidPointer;
    }
    if (table != nullptr && ref_count(table) != 1) {
        TamselMacro* copy = copy_table(table, old < count ? old : count, count);
        if (copy == nullptr) return Outcome::OutOfMemory;
        return replace_shared_table(var, copy);
    }
    if (count <= old) {
        truncate_table(var, count);
        return Outcome::Done;
    }
    // A table of one's own that grows within its block (one cut short
    // before, or grown with room to spare) stays where it is.
    if (table != nullptr) {
        const intptr_t room = TamselMMBlockRoom(header_of(table));
        if (room > 0 && static_cast<std::size_t>(room) >= table_bytes(count)) {
            header_of(table)->length = static_cast<std::int32_t>(count);
            std::memset(static_cast<void*>(table + old), 0, (count - old) * sizeof(TamselMacro));
            return Outcome::Done;
        }
    }
    // A table that grows a few entries at a time (a definition at a time)
    // is given an eighth more room when its block must grow, so that it
    // moves a few dozen times on its way to thousands of entries, not once
    // per entry.  The count is always the one asked for.
    const std::size_t ask = table == nullptr || count - old > old / 8 || count >= kMaxTableCount - count / 8
                                ? count
                                : count + count / 8;
    Outcome outcome = Outcome::Done;
    void* block = table == nullptr ? TamselGetMem(static_cast<intptr_t>(table_bytes(count)))
                                   : resize_block(header_of(table), table_bytes(old), table_bytes(ask), outcome);
    if (block == nullptr && table != nullptr && ask != count && outcome == Outcome::OutOfMemory) {
        outcome = Outcome::Done;  // the room to spare could not be had: the size asked for may still be
        block = resize_block(header_of(table), table_bytes(old), table_bytes(count), outcome);
    }
    if (block == nullptr) return table == nullptr ? Outcome::OutOfMemory : outcome;
    // A new block, or one resize_block took afresh, is marked; one the
    // memory manager moved already carries its kind.
    if (table == nullptr || block != header_of(table)) (void)TamselMMSetKind(block, TAMSEL_MM_KIND_TABLE);
    auto* h = static_cast<TamselBlockHeader*>(block);
    if (table == nullptr) h->refcount = 1;
    h->length = static_cast<std::int32_t>(count);
    table = reinterpret_cast<TamselMacro*>(static_cast<char*>(block) + kHeader);
    std::memset(static_cast<void*>(table + old), 0, (count - old) * sizeof(TamselMacro));
    *var = table;
    return Outcome::Done;
}

}  // namespace tamsel::detail

#endif  // TAMSEL_DETAIL_COUNTED_HPP
