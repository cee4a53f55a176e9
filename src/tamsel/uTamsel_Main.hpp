// The library's own routines, one section per subsystem.
//
// The exported routines in uTamsel_Main.cpp adapt boundary parameters and call
// these.  Texts handed in by value arrive here as the routine's own reference
// (see TextHold), so the functions below may read them freely.
#ifndef TAMSEL_UTAMSEL_MAIN_HPP
#define TAMSEL_UTAMSEL_MAIN_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/counted.hpp"
#include "tamsel/tamsel.h"
#include "uTypes.hpp"

namespace tamsel {

// ---- Text helpers (text_helpers.cpp) ---------------------------------------

// Removes the blanks and tabs that lead the text, in place.
void delete_spacing(TamselText* text);
// Number of blanks and tabs that lead `s`.
std::size_t leading_spacing(std::string_view s) noexcept;
// Sets the output to `count` copies of `ch`.
void symb(TamselText* output, char ch, std::uint16_t count);

// ---- Macro tables (macro_tables.cpp) ---------------------------------------

// Index of the first entry whose Name equals `name`, searching every entry
// whatever the table's size; -1 when absent.
std::ptrdiff_t find_macro(std::string_view name, const TamselMacro* table) noexcept;
// Stable reorder by descending name length; copies a shared table first.
void sort_dynamic_macroses(TamselTable* table);

// ---- Keyword tables (keywords.cpp) -----------------------------------------

// The directive words (0 filler, 1 "define", 2 "undefine") and the device
// keywords (0 filler, 1 to 15), constant texts of the library's image.
extern char* Commands[3];
extern char* Identifiers[16];

// ---- Directives (commands.cpp) ---------------------------------------------

// The number of the directive word (1 "define", 2 "undefine") or of the device
// keyword (1 to 15) that begins the line, the line's letters A to Z taken as a
// to z; the word and the blanks and tabs behind it are removed from the line.
// 0, with the line unchanged, when no word begins it.
std::uint8_t appl_command(TamselText* line);
std::uint8_t identifer(TamselText* line);

}  // namespace tamsel

#endif  // TAMSEL_UTAMSEL_MAIN_HPP
