// uDLLProcs: the routine imported by name from the companion module KervProc.
//
// HexToInt takes the address of a short text (one length byte, then the
// characters) and returns a 32-bit integer; see tamsel/kervproc.h for what it
// gives for characters that are not hexadecimal digits and for texts shorter
// than two characters.  The library links the module, so it cannot be loaded
// where KervProc is missing.
#ifndef TAMSEL_UDLLPROCS_HPP
#define TAMSEL_UDLLPROCS_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tamsel/detail/literal_scan.hpp"
#include "tamsel/kervproc.h"

namespace tamsel {

// Passes up to two characters to HexToInt as a short text and returns its
// result.  Only the first two of `count` characters are passed.
inline std::int32_t hex_to_int(const char* chars, std::size_t count) { return detail::char_code_value(chars, count); }

}  // namespace tamsel

#endif  // TAMSEL_UDLLPROCS_HPP
