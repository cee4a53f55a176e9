// Counted texts and macro tables in the boundary layout, allocated through the
// shared memory manager, with the run-time's failures.
//
// A text is a `char*` to its first character (nullptr for the empty text), a
// table a `TamselMacro*` to its first record (nullptr for the empty table).
// Everything here raises OutOfMemoryError when the memory manager cannot
// supply or enlarge a block and InvalidPointerError when it refuses a free.
#ifndef TAMSEL_RUNTIME_COUNTED_HPP
#define TAMSEL_RUNTIME_COUNTED_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/short_copy.hpp"
#include "tamsel/detail/counted.hpp"
#include "tamsel/errors.hpp"
#include "tamsel/tamsel.h"

namespace tamsel {

using detail::table_count;
using detail::text_length;

[[noreturn]] void raise_out_of_memory();
[[noreturn]] void raise_invalid_pointer();
// Raises the failure an operation of tamsel/detail/counted.hpp reported;
// nothing for Outcome::Done.
void raise_failure(detail::Outcome outcome);

// ---- Raw blocks ----------------------------------------------------------------

void* block_get(std::size_t size);
// detail::resize_block, raising its failure.
void* block_resize(void* block, std::size_t old_size, std::size_t size);
void block_free(void* block);

// ---- Texts ---------------------------------------------------------------------

inline std::string_view text_view(const char* text) noexcept { return {text, text_length(text)}; }

// A new text of `length` characters with count 1, NUL behind, characters left
// unset; nullptr for length 0.
char* text_alloc(std::size_t length);
// A new text holding a copy of the bytes; nullptr for the empty text.
char* text_make(const char* data, std::size_t length);
inline char* text_make(std::string_view s) { return text_make(s.data(), s.size()); }

// A text the caller owns alone (count 1), moved into a block of its own size
// when the one it was built in is at least twice that (a builder's first
// block holds 55 characters): for texts that are kept long, such as a
// definition's value, so that many of them take little room and stay close
// together.  Left where it is when shared, small enough, or when the memory
// manager refuses the move; never throws.
char* text_fit(char* text) noexcept;

// The bytes of `text`'s block when the text may be written over in place
// with `length` characters (not 0), else 0: its block is a live one of the
// memory manager with room for them (TamselMMBlockRoom), the caller's
// variable holds the text's only reference, and the block would not stand
// more than half unused (a small one may).  Asks the manager nothing but the
// room; reads the text's count only once the block is known to be live.
std::size_t text_room_for(const char* text, std::size_t length) noexcept;

// Whether the text (not NULL) lies in a live block of the memory manager and
// the caller's variable holds its only reference, so that it may be written
// over with no more characters than it holds.  Asks the manager first and
// reads the text's count only once the block is known to be live.
bool text_live_alone(const char* text) noexcept;

// Gives up one reference; frees the text when none is left.
void text_release(char* text);
// As text_release, but for the library's own temporaries on unwinding paths,
// where a free can never be refused; never throws.
void text_release_quiet(char* text) noexcept;

// Stores `owned` (a reference the caller gives away) into the variable and
// gives up the reference the variable held.
void text_store(TamselText* var, char* owned);
// Stores a reference to `value` into the variable, sharing it (a constant is
// copied), and gives up what the variable held.
void text_assign(TamselText* var, char* value);
// Sets the variable to a copy of the bytes.
void text_set(TamselText* var, const char* data, std::size_t length);
inline void text_set(TamselText* var, std::string_view s) { text_set(var, s.data(), s.size()); }
inline void text_clear(TamselText* var) { text_store(var, nullptr); }

// Makes the variable's text its own (count 1, not a constant), copying it when
// it is shared, and returns its characters.  nullptr for the empty text.
char* text_unique(TamselText* var);
// Sets the length of the variable's text, keeping the first characters; new
// characters are left unset.  The text is made unique first.
void text_set_length(TamselText* var, std::size_t length);
// Removes the first `count` characters of the variable's text.
void text_drop_front_general(TamselText* var, std::size_t count);
inline void text_drop_front(TamselText* var, std::size_t count) {
    // The common case inline (recognition and the literal scan drop the
    // front of every line): a text the variable alone holds, shortened by at
    // most half, to at most 32 bytes, is moved in place without a call.
    char* const text = *var;
    const std::size_t n = text_length(text);
    const std::size_t left = n - count;
    if (count != 0 && count < n && left <= 32 && left >= n / 2 && detail::ref_count(text) == 1) {
        copy_short(text, text + count, left);
        detail::header_of(text)->length = static_cast<std::int32_t>(left);
        text[left] = '\0';
        return;
    }
    text_drop_front_general(var, count);
}

// One reference to a text that the library holds for a scope and gives up at
// its end.  The verbs are the host kit's (tamsel::Text): `share` takes a
// reference of its own to a text another holds, such as a text handed in by
// value, held for the call so that the caller may pass the same variable as
// output and input; `adopt` takes over a reference given to it.
class TextRef {
public:
    TextRef() noexcept = default;
    static TextRef share(char* text) noexcept {
        detail::add_ref(text);
        return TextRef(text);
    }
    static TextRef adopt(char* owned) noexcept { return TextRef(owned); }
    ~TextRef() { text_release_quiet(text_); }
    TextRef(const TextRef&) = delete;
    TextRef& operator=(const TextRef&) = delete;

    TamselText* var() noexcept { return &text_; }
    char* get() const noexcept { return text_; }
    std::string_view view() const noexcept { return text_view(text_); }
    // Gives the reference away.
    char* release() noexcept {
        char* t = text_;
        text_ = nullptr;
        return t;
    }

private:
    explicit TextRef(char* text) noexcept : text_(text) {}

    char* text_ = nullptr;
};

// Builds a text by appending in bulk into one growing block of the memory
// manager; finish() hands it over as a counted text.
class TextBuilder {
public:
    TextBuilder() noexcept = default;
    ~TextBuilder();
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    std::size_t size() const noexcept { return size_; }
    const char* data() const noexcept { return chars(); }
    void reserve(std::size_t length);
    void append(const char* data, std::size_t length) {
        if (length == 0) return;
        if (capacity_ - size_ < length) grow(length);
        std::memcpy(chars() + size_, data, length);
        size_ += length;
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    void push_back(char c) {
        if (capacity_ == size_) grow(1);
        chars()[size_++] = c;
    }
    void append_repeat(char c, std::size_t count);
    void clear() noexcept { size_ = 0; }
    // Drops the characters from `length` on.
    void truncate(std::size_t length) noexcept {
        if (length < size_) size_ = length;
    }
    // The text built so far as a new counted text (nullptr when empty); the
    // builder is empty afterwards.
    char* finish();
    // For a builder that has no block yet: takes the block of the text in
    // `*var` as its room, where the variable holds the text's only reference,
    // and leaves the variable empty (NULL); otherwise does nothing.  An output
    // built over the text it replaces then takes no new block when it fits
    // the old one.  The caller makes sure the text is nothing the build reads.
    void take_room_of(TamselText* var) noexcept;
    // Offers the block of the text in `*var` for the builder's first block,
    // taken (as take_room_of does) only by an append_final() that finds the
    // builder without a block and the bytes fitting the old text's room
    // (text_room_for): the variable then changes only when the whole text is
    // already built, so that a failure before leaves it as it was.
    void offer_room(TamselText* var) noexcept { offered_ = var; }
    // The last append of the text (see offer_room).
    void append_final(const char* data, std::size_t length) {
        if (block_ == nullptr && offered_ != nullptr) {
            if (const std::size_t room = text_room_for(*offered_, length)) adopt(offered_, room);
        }
        append(data, length);
    }

private:
    // Takes the block of `room` bytes of the text in `*var`, which the
    // variable alone holds, and leaves the variable empty.
    void adopt(TamselText* var, std::size_t room) noexcept;
    char* chars() const noexcept { return block_ ? static_cast<char*>(block_) + detail::kHeader : nullptr; }
    void grow(std::size_t more);

    void* block_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    TamselText* offered_ = nullptr;
};

// ---- Tables --------------------------------------------------------------------

// Gives up one reference to a table; when none is left, releases every entry's
// texts and frees the block.
void table_release(TamselTable table);
// detail::unique_table, raising its failure; returns the table.
TamselMacro* table_unique(TamselTable* var);
// detail::resize_table, raising its failure.
void table_set_count(TamselTable* var, std::size_t count);
// detail::truncate_table: cannot fail.
inline void table_truncate(TamselTable* var, std::size_t count) noexcept { detail::truncate_table(var, count); }

}  // namespace tamsel

#endif  // TAMSEL_RUNTIME_COUNTED_HPP
