// Low-level primitives for the wide text of the variant value where the
// system has no automation string of its own (every platform but Windows).
//
// The stand-in has the layout of the automation string: the 32-bit length in
// bytes lies in the four bytes before the first 16-bit character, and a 16-bit
// NUL follows the last one.  nullptr is the empty wide text.  The block comes
// from the shared memory manager, so host and library may free each other's
// wide texts.  Shared by the library and the host kit; nothing here throws.
#ifndef TAMSEL_DETAIL_WIDE_HPP
#define TAMSEL_DETAIL_WIDE_HPP

#include "tamsel/detail/cxx20.hpp"

#if !defined(_WIN32)

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tamsel/tamsel.h"

namespace tamsel::detail {

constexpr std::size_t kWideHeader = sizeof(std::uint32_t);
// The most characters whose byte count the 32-bit length field can hold.
constexpr std::size_t kMaxWideLength = 0x3FFFFFF0u;

inline std::size_t wide_length(const TamselWideChar* text) noexcept {
    if (text == nullptr) return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - kWideHeader, sizeof bytes);
    return bytes / sizeof(TamselWideChar);
}

// A new wide text holding a copy of `count` characters.  nullptr when count is
// 0 (the empty wide text) or when the memory manager refuses; `failed` tells
// the two apart.
inline TamselWideText alloc_wide(const TamselWideChar* chars, std::size_t count, bool& failed) noexcept {
    failed = false;
    if (count == 0) return nullptr;
    if (count > kMaxWideLength) {
        failed = true;
        return nullptr;
    }
    const std::size_t bytes = count * sizeof(TamselWideChar);
    char* block = static_cast<char*>(
        TamselGetMem(static_cast<intptr_t>(kWideHeader + bytes + sizeof(TamselWideChar))));
    if (block == nullptr) {
        failed = true;
        return nullptr;
    }
    const auto length = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &length, sizeof length);
    auto* text = reinterpret_cast<TamselWideText>(block + kWideHeader);
    if (chars != nullptr) std::memcpy(text, chars, bytes);
    text[count] = 0;
    return text;
}

// Frees a wide text; false when the memory manager refused the block.
inline bool free_wide(TamselWideText text) noexcept {
    if (text == nullptr) return true;
    return TamselFreeMem(reinterpret_cast<char*>(text) - kWideHeader) == 0;
}

}  // namespace tamsel::detail

#endif  // !_WIN32

#endif  // TAMSEL_DETAIL_WIDE_HPP
