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
// With `session`, the kept view of these tables (expansion_kept.hpp) may serve.
namespace expansion {
class Session;
}
void process_macros(TamselText* output, std::string_view input, const TamselMacro* special, const TamselMacro* system,
                    const TamselMacro* dynamic, expansion::Session* session = nullptr);

// ---- Script reading (line_reader.cpp, literals.cpp) -------------------------

// Sets the line to the next significant line of the script file: empty lines
// and lines whose first character is ";" are passed over (and consumed).
// Starts from ";", which stays when the file is already at its end; when the
// input ends first, the line is the last line read (empty or a comment).
// In CR LF mode a character 26 ends the input, also inside a line: the line
// stops in front of it.  Raises InOutError (104 for a file not open for
// reading, else the refill's code); the line then holds the line being read.
void line_read(TamselText* line, TamselScriptFile* file);

// Empties the value, then reads one literal value from the front of the line
// into it and removes what it read (and the blanks and tabs in front of what
// is left).  Quoted texts, "#" character codes (HexToInt, low 8 bits), "+"
// joiners and "{" blocks, joined for as long as the rest of the line opens a
// literal.  Decisions:
//  - a quoted text without its closing double quote runs to the end of the
//    line, and the line ends up empty;
//  - quoted texts have no length limit;
//  - "#" takes the characters behind it, at most two, whatever they are;
//  - the end of the script file inside a block (also a character 26 in CR LF
//    mode) closes every open block with what they gathered; the line is then
//    empty;
//  - read in a loop with a counter of open blocks: no recursion, and the line
//    is not copied per literal.
// Raises InOutError when a block's line fails to read (value and line then
// hold partial results).
void get_str_value(TamselText* value, TamselText* line, TamselScriptFile* file);

// ---- Run-time placeholders (placeholders.cpp) -----------------------------

// The placeholder of `kind`: "%nn%" (0), "%@b1,b2,b3,b4,b5,b6,b7,b8%" (1),
// "%@p1,p2,p3,p4,p5,p6,p7,p8%" (2); empty for every other kind.
std::string_view sys_macro_placeholder(std::uint8_t kind) noexcept;
// Replaces the first occurrence of the placeholder of `kind` in `command` with
// `value` and stores the result in `output`, in one assignment at the end and
// only when the placeholder was found; any failure leaves `output` as it was.
// `value` is only read (the caller holds its own copy).
void find_sys_macro(TamselText* output, std::uint8_t kind, std::string_view command, const TamselVariant& value);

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

// ---- Definitions (definitions.cpp) -----------------------------------------

// Enters the macro of a definition line (the text behind "define") into the
// dynamic table, or into the special table for the names "%%" and "%0%", with
// its value read and expanded at once; the dynamic table is then reordered.
// `line` is only read: the function works on a reference of its own.  A name
// already in any table, a rest of the line that is not a bar and at least two
// more characters, or a target table that already holds kMaxTableEntries
// entries refuses the definition: nothing beyond the name is read and no
// table changes.  A failure while the value is read or expanded removes the
// entry appended for it (every table is then as it was) and goes on.
void add_dynamic_macros(TamselText line, TamselTable* dynamic, TamselTable* special, const TamselTable* system,
                        TamselScriptFile* file);
// Removes the macro named by an undefinition line (the text behind
// "undefine") from the dynamic table: the last entry is copied over it, the
// table shortened by one and reordered.  An empty table is left without the
// name being read; an absent name changes nothing.
void delete_dynamic_macros(TamselText line, TamselTable* dynamic, TamselScriptFile* file);

}  // namespace tamsel

#endif  // TAMSEL_UTAMSEL_MAIN_HPP
