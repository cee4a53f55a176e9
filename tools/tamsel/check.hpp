// tamsel check: walks a script as the host does and reports every problem:
// each failing statement (an error; the walk goes on with the next line, as a
// host that catches the failure would) and every line the library passes over
// in silence or reads other than its writer meant (a warning with a stable
// code, listed in the command's help).
#ifndef TAMSEL_TOOL_CHECK_HPP
#define TAMSEL_TOOL_CHECK_HPP

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.hpp"
#include "stream.hpp"
#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

using Report = std::function<void(const Diagnostic&)>;

struct CheckCounts {
    std::size_t warnings = 0, errors = 0;
    bool stopped = false;  // an input/output failure ended the walk
};

// Walks the whole script of `stream` and hands every finding to `report`, in
// the order of the statements (within one, in line order).  Time and memory
// are linear in the script: each statement is looked at once, through the
// lines the library took for it.
CheckCounts check_script(ScriptStream& stream, Tables& tables, const Report& report);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_CHECK_HPP
