// tamsel expand --trace: how an expansion came about.
#ifndef TAMSEL_TOOL_TRACE_HPP
#define TAMSEL_TOOL_TRACE_HPP

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

// One line per event of the expansion of `input` against the tables, in
// input order, following the scan that ProcessMacros documents (opener of a
// repetition block, system names from index 2, special, dynamic, in that
// order; the first match at a position wins):
//     at OFFSET: TABLE "NAME" -> "VALUE" (defined at line N)
//     at OFFSET: system "NAME" copied whole
//     at OFFSET: repetition block from A to B: COUNT copies, width W
// OFFSET counts bytes of the input from 0; a match inside a block's body is
// marked "(in the body)".  `defined_at` gives a name's defining line, 0 for
// none known.  Texts are in the escaped form, cut.
// With `place`, each step is headed by what it gives for the step's offset
// ("FILE:LINE:COLUMN", where the input stands in a script) in place of
// "at OFFSET", where it gives anything.
std::string trace_expansion(std::string_view input, const Tables& tables,
                            const std::function<std::uint32_t(std::string_view)>& defined_at,
                            const std::function<std::string(std::size_t)>& place = {});

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_TRACE_HPP
