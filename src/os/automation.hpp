// The operating system's automation services that the variant operations
// stand on: conversion of a variant to another type, the automation wide
// string, and the ANSI code page.
//
// On Windows these are the system's own (VariantChangeTypeEx with the user's
// default locale and no flags, VariantCopy/VariantClear, SysAllocStringLen and
// friends, MultiByteToWideChar/WideCharToMultiByte with CP_ACP).  Elsewhere
// the library carries a stand-in of its own (os/posix/automation.cpp) that reads
// and writes plain decimal numbers, keeps wide texts in the same layout as the
// system's automation string and takes Windows-1252 as the ANSI code page.
//
// A wide text (TamselWideText) points at its first 16-bit character; the
// 32-bit byte length lies in the four bytes before it and a 16-bit NUL follows
// the last character.  nullptr is the empty wide text.
//
// Every function raises OutOfMemoryError when memory cannot be had; the
// conversions raise VariantTypeCastError ("Invalid variant type conversion")
// whenever the platform refuses.  The 8-bit text tag (TAMSEL_VT_TEXT) is the
// library's own and is never handed to these functions: the variant layer
// turns such a text into a wide text first.
#ifndef TAMSEL_OS_AUTOMATION_HPP
#define TAMSEL_OS_AUTOMATION_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tamsel/tamsel.h"

namespace tamsel::automation {

// Locale identifier of the user's default locale, the locale of every
// conversion between texts and numbers.
constexpr std::uint32_t kUserDefaultLocale = 1024;

// ---- Wide texts ------------------------------------------------------------------

// A new wide text holding a copy of `count` characters (nullptr for count 0).
TamselWideText wide_alloc(const TamselWideChar* chars, std::size_t count);
// Frees a wide text made by the platform; nullptr is ignored.
void wide_free(TamselWideText text) noexcept;
// Number of 16-bit characters of a wide text; 0 for nullptr.
std::size_t wide_length(const TamselWideChar* text) noexcept;

// ---- The ANSI code page ------------------------------------------------------------

// The 8-bit text as a new wide text, each byte turned into its character of
// the ANSI code page (nullptr for the empty text).
TamselWideText wide_from_ansi(std::string_view text);
// `count` wide characters as a new counted 8-bit text of the shared memory
// manager (nullptr when empty); a character the code page cannot show becomes
// "?".
char* ansi_from_wide(const TamselWideChar* chars, std::size_t count);

// ---- Variants ------------------------------------------------------------------------

// A copy of `source` that owns what it refers to (a wide text is copied, an
// object gains a reference), as VariantCopy.  Tags the platform does not
// know are copied bit for bit.
TamselVariant variant_copy(const TamselVariant& source);
// Gives up what a variant made by variant_copy or change_type refers to and
// leaves it Empty, as VariantClear.
void variant_clear(TamselVariant& value) noexcept;

// `source` converted to the tag `target`, as VariantChangeTypeEx with locale
// kUserDefaultLocale and no flags.  `source` is left as it was; the result
// owns what it refers to (release it with variant_clear).  The library asks
// for TAMSEL_VT_I4, TAMSEL_VT_R8, TAMSEL_VT_CURRENCY and TAMSEL_VT_WIDE_TEXT.
// Raises VariantTypeCastError when the conversion is refused (a text that
// does not read as a number, a value out of the target's range, a value that
// cannot be written as text).
TamselVariant change_type(const TamselVariant& source, std::uint16_t target);

}  // namespace tamsel::automation

#endif  // TAMSEL_OS_AUTOMATION_HPP
