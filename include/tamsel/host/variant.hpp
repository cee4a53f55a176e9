// Host kit: owning wrappers for the variant value and its wide text.
//
// tamsel::WideText holds a wide text of the automation string layout (on
// Windows the system's own, made with SysAllocStringLen; elsewhere the
// stand-in of tamsel/detail/wide.hpp, allocated through the shared memory
// manager).  tamsel::Variant holds a TamselVariant together with what it
// refers to: a reference to an 8-bit text, or its own wide text.  Pass
// `v.get()` where a routine takes a variant by value; the routine takes its own
// copy, and the Variant stays the host's to release (its destructor does).
//
//     tamsel::Variant n = tamsel::Variant::i4(7);
//     tamsel::Variant s = tamsel::Variant::text("abc");
//     tamsel::Variant w = tamsel::Variant::wide(u"\u00e9t\u00e9");
//     FindSysMacro(out.var(), 0, command.get(), n.get());
#ifndef TAMSEL_HOST_VARIANT_HPP
#define TAMSEL_HOST_VARIANT_HPP

#include "tamsel/detail/cxx20.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "tamsel/detail/wide.hpp"
#include "tamsel/errors.hpp"
#include "tamsel/host/text.hpp"
#include "tamsel/tamsel.h"

#if defined(_WIN32)
#include <windows.h>
#include <oleauto.h>  // link with oleaut32
#endif

namespace tamsel {

class WideText {
public:
    WideText() noexcept = default;
    // A new wide text holding a copy of the characters.  Throws OutOfMemoryError.
    explicit WideText(std::u16string_view s) : text_(make(s)) {}

    // Takes over a wide text the caller owns.
    static WideText adopt(TamselWideText owned) noexcept {
        WideText w;
        w.text_ = owned;
        return w;
    }
    WideText(const WideText& other) : text_(make(other.view())) {}
    WideText(WideText&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    WideText& operator=(WideText other) noexcept {
        std::swap(text_, other.text_);
        return *this;
    }
    ~WideText() { free(text_); }

    TamselWideText get() const noexcept { return text_; }
    TamselWideText release() noexcept { return std::exchange(text_, nullptr); }
    std::size_t size() const noexcept { return length(text_); }
    std::u16string_view view() const noexcept {
        return text_ ? std::u16string_view(reinterpret_cast<const char16_t*>(text_), size()) : std::u16string_view();
    }

    // Characters of a wide text; 0 for nullptr.
    static std::size_t length(const TamselWideChar* text) noexcept {
#if defined(_WIN32)
        return text ? SysStringLen(const_cast<BSTR>(text)) : 0;
#else
        return detail::wide_length(text);
#endif
    }
    // Frees a wide text; nullptr is ignored.
    static void free(TamselWideText text) noexcept {
#if defined(_WIN32)
        SysFreeString(text);
#else
        (void)detail::free_wide(text);
#endif
    }

private:
    static TamselWideText make(std::u16string_view s) {
        if (s.empty()) return nullptr;
#if defined(_WIN32)
        if (s.size() > 0x3FFFFFF0u) throw OutOfMemoryError();
        TamselWideText t = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()), static_cast<UINT>(s.size()));
        if (t == nullptr) throw OutOfMemoryError();
#else
        bool failed = false;
        TamselWideText t = detail::alloc_wide(reinterpret_cast<const TamselWideChar*>(s.data()), s.size(), failed);
        if (failed) throw OutOfMemoryError();
#endif
        return t;
    }

    TamselWideText text_ = nullptr;
};

class Variant {
public:
    Variant() noexcept = default;  // Empty
    Variant(const Variant& other) : value_(other.value_), raw_(other.raw_) {
        if (raw_) return;
        if (value_.tag == TAMSEL_VT_TEXT) detail::add_ref(value_.payload.text);
        else if (value_.tag == TAMSEL_VT_WIDE_TEXT) value_.payload.wide = WideText(other.wide_view()).release();
    }
    Variant(Variant&& other) noexcept
        : value_(std::exchange(other.value_, TamselVariant{})), raw_(std::exchange(other.raw_, false)) {}
    Variant& operator=(Variant other) noexcept {
        std::swap(value_, other.value_);
        std::swap(raw_, other.raw_);
        return *this;
    }
    ~Variant() { clear(); }

    static Variant null() noexcept { return of(TAMSEL_VT_NULL); }
    static Variant i1(std::int8_t v) noexcept { return with(TAMSEL_VT_I1, [&](auto& p) { p.i1 = v; }); }
    static Variant ui1(std::uint8_t v) noexcept { return with(TAMSEL_VT_UI1, [&](auto& p) { p.ui1 = v; }); }
    static Variant i2(std::int16_t v) noexcept { return with(TAMSEL_VT_I2, [&](auto& p) { p.i2 = v; }); }
    static Variant ui2(std::uint16_t v) noexcept { return with(TAMSEL_VT_UI2, [&](auto& p) { p.ui2 = v; }); }
    static Variant i4(std::int32_t v) noexcept { return with(TAMSEL_VT_I4, [&](auto& p) { p.i4 = v; }); }
    static Variant ui4(std::uint32_t v) noexcept { return with(TAMSEL_VT_UI4, [&](auto& p) { p.ui4 = v; }); }
    static Variant i8(std::int64_t v) noexcept { return with(TAMSEL_VT_I8, [&](auto& p) { p.i8 = v; }); }
    static Variant r4(float v) noexcept { return with(TAMSEL_VT_R4, [&](auto& p) { p.r4 = v; }); }
    static Variant r8(double v) noexcept { return with(TAMSEL_VT_R8, [&](auto& p) { p.r8 = v; }); }
    // Currency as a count of ten-thousandths: currency(25000) is 2.5.
    static Variant currency(std::int64_t ten_thousandths) noexcept {
        return with(TAMSEL_VT_CURRENCY, [&](auto& p) { p.currency = ten_thousandths; });
    }
    // A date: days since 1899-12-30, the fraction the time of day.
    static Variant date(double days) noexcept { return with(TAMSEL_VT_DATE, [&](auto& p) { p.date = days; }); }
    static Variant boolean(bool v) noexcept {
        return with(TAMSEL_VT_BOOL, [&](auto& p) { p.boolean = static_cast<std::int16_t>(v ? -1 : 0); });
    }
    // An 8-bit text value holding a new copy of the bytes.
    static Variant text(std::string_view s) { return text(Text(s)); }
    // An 8-bit text value sharing the text.
    static Variant text(const Text& t) noexcept {
        Variant v = of(TAMSEL_VT_TEXT);
        v.value_.payload.text = Text(t).release();
        return v;
    }
    // A wide text value holding a new copy of the characters.
    static Variant wide(std::u16string_view s) {
        Variant v = of(TAMSEL_VT_WIDE_TEXT);
        v.value_.payload.wide = WideText(s).release();
        return v;
    }
    // Any tag with the given payload bytes, owning nothing: for values the
    // kit has no maker for (objects, decimals, tags the library does not
    // support).  The reserved words are set to `reserved`.
    static Variant raw(std::uint16_t tag, std::uint64_t payload, std::uint16_t reserved = 0) noexcept {
        Variant v;
        v.value_.tag = tag;
        v.value_.reserved1 = v.value_.reserved2 = v.value_.reserved3 = reserved;
        std::memcpy(v.value_.payload.bytes, &payload, sizeof payload);
        v.raw_ = true;
        return v;
    }

    // The value itself (variant by value).
    const TamselVariant& get() const noexcept { return value_; }
    std::uint16_t tag() const noexcept { return value_.tag; }
    std::u16string_view wide_view() const noexcept {
        if (value_.tag != TAMSEL_VT_WIDE_TEXT || value_.payload.wide == nullptr) return {};
        return {reinterpret_cast<const char16_t*>(value_.payload.wide), WideText::length(value_.payload.wide)};
    }

    // Gives up what the value refers to and leaves it Empty.
    void clear() noexcept {
        if (!raw_ && value_.tag == TAMSEL_VT_TEXT) (void)detail::release_text(value_.payload.text);
        if (!raw_ && value_.tag == TAMSEL_VT_WIDE_TEXT) WideText::free(value_.payload.wide);
        value_ = TamselVariant{};
        raw_ = false;
    }

private:
    static Variant of(std::uint16_t tag) noexcept {
        Variant v;
        v.value_.tag = tag;
        return v;
    }
    template <class F>
    static Variant with(std::uint16_t tag, F&& set) noexcept {
        Variant v = of(tag);
        set(v.value_.payload);
        return v;
    }

    TamselVariant value_{};
    bool raw_ = false;
};

}  // namespace tamsel

#endif  // TAMSEL_HOST_VARIANT_HPP
