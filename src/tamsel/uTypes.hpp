// The macro record and the macro table.
//
// `Macros` is one macro: its Name, compared byte for byte, then its Value.
// `MacrosArray` is a table of them, indexed from 0, growable, allocated by the
// shared memory manager; new entries have both texts empty.  A table holds at
// most `kMaxTableEntries` entries.
#ifndef TAMSEL_UTYPES_HPP
#define TAMSEL_UTYPES_HPP

#include <cstddef>

#include "tamsel/tamsel.h"

namespace tamsel {

using Macros = TamselMacro;
using MacrosArray = TamselTable;

constexpr std::size_t kMaxTableEntries = TAMSEL_MAX_TABLE;

}  // namespace tamsel

#endif  // TAMSEL_UTYPES_HPP
