// The library's own routines, one section per subsystem.
//
// The exported routines in uTamsel_Main.cpp adapt boundary parameters and call
// these.  Texts handed in by value arrive here as the routine's own reference
// (see TextRef::share), so the functions below may read them freely; only
// process_macros reads its input through the caller's (see ProcessMacros).  What each
// routine does, owns, refuses and raises is stated once, where it is
// declared: "see [n]" names the routine's number in tamsel/tamsel.h.  Only
// what differs from that contract is said here.
#ifndef TAMSEL_UTAMSEL_MAIN_HPP
#define TAMSEL_UTAMSEL_MAIN_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/counted.hpp"
#include "tamsel/tamsel.h"
#include "uTypes.hpp"

namespace tamsel {

// ---- Text helpers (text_helpers.cpp) ---------------------------------------

// See [9].
void delete_spacing(TamselText* text);
// Number of blanks and tabs that lead `s`.
std::size_t leading_spacing(std::string_view s) noexcept;
// See [2].
void symb(TamselText* output, char ch, std::uint16_t count);

// ---- Macro tables (macro_tables.cpp) ---------------------------------------

// [8] without its limit: searches every entry whatever the table's size and
// returns the index in full; -1 when absent.
std::ptrdiff_t find_macro(std::string_view name, const TamselMacro* table) noexcept;
namespace expansion {
class Session;
class TablesCall;
}
// See [3].  Every function that takes or changes tables takes the guard of
// its exported call (kept/session.hpp).
void sort_dynamic_macros(TamselTable* table, expansion::TablesCall& call);

// ---- Expansion (expansion.cpp, repetition.cpp) -----------------------------

// See [4]; the tables are passed as the table pointers (null for an empty
// table) rather than their variables' addresses.  With `session`, the kept
// view of these tables (kept/session.hpp) may serve.
void process_macros(TamselText* output, std::string_view input, const TamselMacro* special, const TamselMacro* system,
                    const TamselMacro* dynamic, expansion::TablesCall& call, expansion::Session* session = nullptr);

// ---- Script reading (line_reader.cpp, literals.cpp) -------------------------

// See [5].
void line_read(TamselText* line, TamselScriptFile* file);

// See [7].
void get_str_value(TamselText* value, TamselText* line, TamselScriptFile* file);

// ---- Run-time placeholders (placeholders.cpp) -----------------------------

// The placeholder of `kind`: "%nn%" (0), "%@b1,b2,b3,b4,b5,b6,b7,b8%" (1),
// "%@p1,p2,p3,p4,p5,p6,p7,p8%" (2); empty for every other kind.
std::string_view sys_macro_placeholder(std::uint8_t kind) noexcept;
// See [1]; `command` is the caller's held text and `value` the library's own
// copy of the variant (VariantHold), both only read.
void find_sys_macro(TamselText* output, std::uint8_t kind, std::string_view command, const TamselVariant& value);

// ---- Keyword tables (keywords.cpp) -----------------------------------------

// The directive words (0 filler, 1 "define", 2 "undefine") and the keywords
// (0 filler, 1 to 15, numbered as tamsel/keywords.h), constant texts of the
// library's image.  `Commands` and `Identifiers` are the names the design
// gives the two tables; everywhere else they are directives and keywords.
extern char* Commands[3];
extern char* Identifiers[16];
// True until the two tables are cleared at unload: till then every entry is
// the constant text it was loaded with (the words of tamsel/keywords.h).
bool word_tables_loaded() noexcept;

// ---- Directives (commands.cpp) ---------------------------------------------

// See [11] and [6].
std::uint8_t recognise_directive(TamselText* line);
std::uint8_t recognise_keyword(TamselText* line);

// ---- Definitions (definitions.cpp) -----------------------------------------

// See [12]; `line` is the routine's held text, only read (the function works
// on a reference of its own).
void add_dynamic_macros(TamselText line, TamselTable* dynamic, TamselTable* special, const TamselTable* system,
                        TamselScriptFile* file, expansion::TablesCall& call);
// See [10]; `line` is the routine's held text, only read.
void delete_dynamic_macros(TamselText line, TamselTable* dynamic, TamselScriptFile* file, expansion::TablesCall& call);

}  // namespace tamsel

#endif  // TAMSEL_UTAMSEL_MAIN_HPP
