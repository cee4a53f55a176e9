// The automation services on Windows: the system's own.
//
// Conversions are VariantChangeTypeEx with the user's default locale (1024)
// and no flags; wide texts are the system's automation strings
// (SysAllocStringLen, SysFreeString, SysStringLen); the ANSI code page is the
// system's (MultiByteToWideChar and WideCharToMultiByte with CP_ACP).  Where
// the results differ from the stand-in of the other platforms, docs/windows.md
// tells how.
#include <windows.h>
#include <oleauto.h>

#include <climits>
#include <cstddef>
#include <cstring>

#include "os/automation.hpp"
#include "tamsel/detail/counted.hpp"
#include "tamsel/errors.hpp"

namespace tamsel::automation {

// The variant value is the system's automation variant on 32-bit Windows.  On
// 64-bit Windows the system's is 24 bytes, its last 8 used only by the record
// type (a second pointer), which the library never takes: the library's value
// is its first 16 bytes, tag, reserved words and payload at the same places.
static_assert(sizeof(VARIANT) == sizeof(TamselVariant) || (sizeof(void*) == 8 && sizeof(VARIANT) == 24),
              "the variant value has the system's layout");
static_assert(offsetof(VARIANT, vt) == offsetof(TamselVariant, tag) && offsetof(VARIANT, lVal) == offsetof(TamselVariant, payload));
static_assert(sizeof(TamselWideChar) == sizeof(OLECHAR));

namespace {

[[noreturn]] void out_of_memory() { throw OutOfMemoryError(); }

VARIANT to_system(const TamselVariant& v) noexcept {
    VARIANT s{};
    std::memcpy(&s, &v, sizeof v);
    return s;
}

TamselVariant from_system(const VARIANT& s) noexcept {
    TamselVariant v;
    std::memcpy(&v, &s, sizeof v);
    return v;
}

// A failed HRESULT of the system's variant functions: a lack of memory or a
// refused conversion.
[[noreturn]] void fail(HRESULT hr) {
    if (hr == E_OUTOFMEMORY) out_of_memory();
    throw VariantTypeCastError();
}

int int_count(std::size_t count) {
    if (count > static_cast<std::size_t>(INT_MAX)) out_of_memory();
    return static_cast<int>(count);
}

}  // namespace

// ---- Wide texts ------------------------------------------------------------------

TamselWideText wide_alloc(const TamselWideChar* chars, std::size_t count) {
    if (count == 0) return nullptr;
    if (count >= UINT_MAX / sizeof(OLECHAR)) out_of_memory();
    BSTR text = SysAllocStringLen(chars, static_cast<UINT>(count));
    if (text == nullptr) out_of_memory();
    return text;
}

void wide_free(TamselWideText text) noexcept { SysFreeString(text); }

std::size_t wide_length(const TamselWideChar* text) noexcept {
    return SysStringLen(const_cast<BSTR>(text));
}

// ---- The ANSI code page ------------------------------------------------------------

TamselWideText wide_from_ansi(std::string_view text) {
    if (text.empty()) return nullptr;
    const int bytes = int_count(text.size());
    const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, nullptr, 0);
    if (count <= 0) out_of_memory();
    TamselWideText wide = wide_alloc(nullptr, static_cast<std::size_t>(count));
    MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, wide, count);
    return wide;
}

// No best-fit mapping: a character the code page has no byte for becomes the
// code page's default character ("?"), never a look-alike.
char* ansi_from_wide(const TamselWideChar* chars, std::size_t count) {
    if (count == 0) return nullptr;
    const int n = int_count(count);
    const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, chars, n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) out_of_memory();
    char* text = detail::alloc_text(static_cast<std::size_t>(bytes));
    if (text == nullptr) out_of_memory();
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, chars, n, text, bytes, nullptr, nullptr);
    return text;
}

// ---- Variants ------------------------------------------------------------------------

TamselVariant variant_copy(const TamselVariant& source) {
    VARIANT from = to_system(source);
    VARIANT copy;
    VariantInit(&copy);
    const HRESULT hr = VariantCopy(&copy, &from);
    if (hr == DISP_E_BADVARTYPE) return source;  // a tag the system does not know: bit for bit
    if (FAILED(hr)) fail(hr);
    return from_system(copy);
}

void variant_clear(TamselVariant& value) noexcept {
    VARIANT v = to_system(value);
    (void)VariantClear(&v);
    value = TamselVariant{};
}

TamselVariant change_type(const TamselVariant& source, std::uint16_t target) {
    VARIANT from = to_system(source);
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = VariantChangeTypeEx(&result, &from, kUserDefaultLocale, 0, target);
    if (FAILED(hr)) fail(hr);
    return from_system(result);
}

}  // namespace tamsel::automation
