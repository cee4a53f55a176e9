// Host kit: an owning wrapper for a counted text.
//
// tamsel::Text holds one reference to a text of the boundary layout,
// allocated through the shared memory manager.  Copying shares the text (the
// reference count rises atomically); the destructor gives the reference up.
// Pass `t.var()` where a routine takes a text by reference and `t.get()` where
// it takes one by value.
#ifndef TAMSEL_HOST_TEXT_HPP
#define TAMSEL_HOST_TEXT_HPP

#include "tamsel/detail/cxx20.hpp"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "tamsel/detail/counted.hpp"
#include "tamsel/errors.hpp"
#include "tamsel/tamsel.h"

namespace tamsel {

class Text {
public:
    Text() noexcept = default;
    // A new text holding a copy of the bytes.  Throws OutOfMemoryError.
    Text(const char* data, std::size_t length) : text_(make(data, length)) {}
    explicit Text(std::string_view s) : Text(s.data(), s.size()) {}
    explicit Text(const char* s) : Text(std::string_view(s)) {}
    explicit Text(const std::string& s) : Text(std::string_view(s)) {}

    // Takes over a reference the caller owns (for instance one a routine stored).
    static Text adopt(TamselText owned) noexcept {
        Text t;
        t.text_ = owned;
        return t;
    }
    // Takes a reference of its own to an existing text.
    static Text share(TamselText text) noexcept {
        detail::add_ref(text);
        return adopt(text);
    }

    Text(const Text& other) noexcept : text_(other.text_) { detail::add_ref(text_); }
    Text(Text&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    Text& operator=(const Text& other) {
        if (this != &other) reset(share(other.text_).release());
        return *this;
    }
    Text& operator=(Text&& other) {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Text() { (void)detail::release_text(text_); }

    // The variable a routine writes into (text by reference).
    TamselText* var() noexcept { return &text_; }
    // The reference itself (text by value).
    TamselText get() const noexcept { return text_; }

    std::size_t size() const noexcept { return detail::text_length(text_); }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept { return text_ ? text_ : ""; }
    std::string_view view() const noexcept { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    std::int32_t ref_count() const noexcept { return text_ ? detail::ref_count(text_) : 0; }

    // Gives the reference away.
    TamselText release() noexcept { return std::exchange(text_, nullptr); }
    // Replaces the held text with `owned`; throws InvalidPointerError when the
    // memory manager refuses to free the old one.
    void reset(TamselText owned = nullptr) {
        TamselText old = std::exchange(text_, owned);
        if (!detail::release_text(old)) throw InvalidPointerError();
    }

    friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }

private:
    static TamselText make(const char* data, std::size_t length) {
        if (length == 0) return nullptr;
        char* t = detail::alloc_text(length);
        if (t == nullptr) throw OutOfMemoryError();
        std::memcpy(t, data, length);
        return t;
    }

    TamselText text_ = nullptr;
};

}  // namespace tamsel

#endif  // TAMSEL_HOST_TEXT_HPP
