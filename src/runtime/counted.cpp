#include "runtime/counted.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace tamsel {

using detail::header_of;
using detail::kHeader;

void raise_out_of_memory() { throw OutOfMemoryError(); }
void raise_invalid_pointer() { throw InvalidPointerError(); }

void raise_failure(detail::Outcome outcome) {
    if (outcome == detail::Outcome::InvalidPointer) raise_invalid_pointer();
    if (outcome == detail::Outcome::OutOfMemory) raise_out_of_memory();
}

// ---- Raw blocks ----------------------------------------------------------------

void* block_get(std::size_t size) {
    if (size > static_cast<std::size_t>(INTPTR_MAX)) raise_out_of_memory();
    void* block = TamselGetMem(static_cast<intptr_t>(size));
    if (block == nullptr) raise_out_of_memory();
    return block;
}

void* block_resize(void* block, std::size_t old_size, std::size_t size) {
    detail::Outcome outcome = detail::Outcome::Done;
    void* resized = detail::resize_block(block, old_size, size, outcome);
    if (resized == nullptr) raise_failure(outcome);
    return resized;
}

void block_free(void* block) {
    if (block != nullptr && TamselFreeMem(block) != 0) raise_invalid_pointer();
}

// ---- Texts ---------------------------------------------------------------------

char* text_alloc(std::size_t length) {
    if (length == 0) return nullptr;
    char* text = detail::alloc_text(length);
    if (text == nullptr) raise_out_of_memory();
    return text;
}

char* text_make(const char* data, std::size_t length) {
    char* text = text_alloc(length);
    if (length != 0) std::memcpy(text, data, length);
    return text;
}

char* text_fit(char* text) noexcept {
    if (text == nullptr || detail::ref_count(text) != 1) return text;
    void* moved = TamselReallocMem(detail::header_of(text), static_cast<intptr_t>(kHeader + text_length(text) + 1));
    return moved != nullptr ? static_cast<char*>(moved) + kHeader : text;
}

void text_release(char* text) {
    if (!detail::release_text(text)) raise_invalid_pointer();
}

void text_release_quiet(char* text) noexcept { (void)detail::release_text(text); }

void text_store(TamselText* var, char* owned) {
    char* old = *var;
    *var = owned;
    text_release(old);
}

void text_assign(TamselText* var, char* value) {
    if (value != nullptr && detail::ref_count(value) < 0) {
        value = text_make(value, text_length(value));
    } else {
        detail::add_ref(value);
    }
    text_store(var, value);
}

void text_set(TamselText* var, const char* data, std::size_t length) {
    text_store(var, text_make(data, length));
}

char* text_unique(TamselText* var) {
    char* text = *var;
    if (text == nullptr) return nullptr;
    if (detail::ref_count(text) != 1) text_store(var, text_make(text, text_length(text)));
    return *var;
}

void text_set_length(TamselText* var, std::size_t length) {
    const std::size_t old = text_length(*var);
    if (length == old) {
        text_unique(var);
        return;
    }
    if (length == 0) {
        text_clear(var);
        return;
    }
    if (length > detail::kMaxTextLength) raise_out_of_memory();
    if (*var == nullptr || detail::ref_count(*var) != 1) {
        char* fresh = text_alloc(length);
        std::memcpy(fresh, *var == nullptr ? fresh : *var, std::min(old, length));
        text_store(var, fresh);
        return;
    }
    if (length < old && length >= old / 2) {
        // Shortened by at most half: the block stays as it is (its size is the
        // memory manager's to know), so that removing the front of a line, as
        // keyword recognition does on every line, asks the manager for nothing.
        header_of(*var)->length = static_cast<std::int32_t>(length);
        (*var)[length] = '\0';
        return;
    }
    void* block = block_resize(header_of(*var), kHeader + old + 1, kHeader + length + 1);
    auto* h = static_cast<TamselBlockHeader*>(block);
    h->length = static_cast<std::int32_t>(length);
    char* text = static_cast<char*>(block) + kHeader;
    text[length] = '\0';
    *var = text;
}

void text_drop_front_general(TamselText* var, std::size_t count) {
    const std::size_t n = text_length(*var);
    if (count == 0) return;
    if (count >= n) {
        text_clear(var);
        return;
    }
    if (detail::ref_count(*var) != 1) {
        text_set(var, *var + count, n - count);
        return;
    }
    std::memmove(*var, *var + count, n - count);
    text_set_length(var, n - count);
}

// ---- Builder -------------------------------------------------------------------

// The first room of a builder: a block of 64 bytes, header and NUL included.
constexpr std::size_t kFirstCapacity = 64 - kHeader - 1;
// The largest block the memory manager cuts from its slabs.
constexpr std::size_t kRoundedUpTo = 8192;

namespace {

// The bytes of the live block `block` (0 when it is none).
std::size_t room_of(const void* block) noexcept {
    const intptr_t room = TamselMMBlockRoom(block);
    return room > 0 ? static_cast<std::size_t>(room) : 0;
}

}  // namespace

std::size_t text_room_for(const char* text, std::size_t length) noexcept {
    if (text == nullptr || length == 0 || length > detail::kMaxTextLength) return 0;
    const std::size_t room = room_of(header_of(text));
    const std::size_t need = kHeader + length + 1;
    // Not more than half of the block left unused, as the memory manager's
    // resize in place keeps it; a block of up to 64 bytes is always taken.
    return room >= need && (need > room / 2 || room <= 64) && detail::ref_count(text) == 1 ? room : 0;
}

bool text_live_alone(const char* text) noexcept {
    return TamselMMHandedOut(header_of(text)) != 0 && detail::ref_count(text) == 1;
}

void TextBuilder::take_room_of(TamselText* var) noexcept {
    char* const text = *var;
    if (block_ != nullptr || text == nullptr) return;
    const std::size_t room = room_of(header_of(text));
    if (room >= kHeader + 2 && detail::ref_count(text) == 1) adopt(var, room);
}

void TextBuilder::adopt(TamselText* var, std::size_t room) noexcept {
    block_ = header_of(*var);
    capacity_ = std::min(room - kHeader - 1, detail::kMaxTextLength);
    size_ = 0;
    *var = nullptr;
}

TextBuilder::~TextBuilder() {
    if (block_ != nullptr) TamselFreeMem(block_);
}

void TextBuilder::reserve(std::size_t length) {
    if (length > capacity_) grow(length - size_);
}

void TextBuilder::grow(std::size_t more) {
    if (more > detail::kMaxTextLength - size_) raise_out_of_memory();
    std::size_t want = size_ + more;
    std::size_t cap = std::max<std::size_t>({want, capacity_ + capacity_ / 2, kFirstCapacity});
    // A small block rounded up to the 16 bytes the memory manager's slab slots
    // come in, so that the room it gives anyway is used before the next resize.
    // Large blocks come from the C heap and are left at the size asked for: a
    // rounded size there made glibc map and unmap the block of a large output
    // on every call (a page fault per 4 KiB written).
    if (kHeader + cap + 1 <= kRoundedUpTo) cap = ((kHeader + cap + 1 + 15) & ~std::size_t{15}) - kHeader - 1;
    cap = std::min(cap, detail::kMaxTextLength);
    const std::size_t bytes = kHeader + cap + 1;
    block_ = block_ == nullptr ? block_get(bytes) : block_resize(block_, kHeader + capacity_ + 1, bytes);
    capacity_ = cap;
}

void TextBuilder::append_repeat(char c, std::size_t count) {
    if (count == 0) return;
    if (capacity_ - size_ < count) grow(count);
    std::memset(chars() + size_, static_cast<unsigned char>(c), count);
    size_ += count;
}

char* TextBuilder::finish() {
    if (size_ == 0) return nullptr;
    void* block = block_;
    // A block with much room left is shrunk to fit.  A large block (one that
    // comes from the C heap) keeps up to half of its room: the C heap learns
    // the size of a large block freed to decide what it maps afresh, and a
    // block shrunk below the size the next output grows to would make every
    // later output of that size be mapped and faulted in page by page.
    const std::size_t room = capacity_ - size_;
    const bool large = kHeader + capacity_ + 1 > kRoundedUpTo;
    if (room > 64 && (large ? capacity_ / 2 < room : capacity_ / 8 < room)) {
        if (void* shrunk = TamselReallocMem(block, static_cast<intptr_t>(kHeader + size_ + 1))) block = shrunk;
    }
    block_ = nullptr;
    capacity_ = 0;
    auto* h = static_cast<TamselBlockHeader*>(block);
    h->refcount = 1;
    h->length = static_cast<std::int32_t>(size_);
    char* text = static_cast<char*>(block) + kHeader;
    text[size_] = '\0';
    size_ = 0;
    return text;
}

// ---- Tables --------------------------------------------------------------------

void table_release(TamselTable table) {
    if (!detail::release_table(table)) raise_invalid_pointer();
}

TamselMacro* table_unique(TamselTable* var) {
    raise_failure(detail::unique_table(var));
    return *var;
}

void table_set_count(TamselTable* var, std::size_t count) { raise_failure(detail::resize_table(var, count)); }

}  // namespace tamsel
