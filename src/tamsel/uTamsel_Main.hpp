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

// ---- Expansion (expansion.cpp, repetition.cpp) -----------------------------

// Sets the output to the expansion of `input` against the three tables (each
// the table pointer, null for an empty table), which it only reads.  A
// repetition block whose number does not convert raises ConvertError "'%s' is
// not a valid integer value"; the output then holds the expansion of the input
// in front of that block, and nothing of the block.
void process_macros(TamselText* output, std::string_view input, const TamselMacro* special, const TamselMacro* system,
                    const TamselMacro* dynamic);

// ---- Keyword tables (keywords.cpp) -----------------------------------------

// The directive words (0 filler, 1 "define", 2 "undefine") and the device
// keywords (0 filler, 1 to 15), constant texts of the library's image.
extern char* Commands[3];
extern char* Identifiers[16];

}  // namespace tamsel

#endif  // TAMSEL_UTAMSEL_MAIN_HPP
