// Where the command-line host finds the example script it runs without
// arguments.
#ifndef TAMSEL_TOOL_LOCATE_HPP
#define TAMSEL_TOOL_LOCATE_HPP

#include <optional>
#include <string>

namespace tamsel::tool {

// The bundled example script, looked for in this order: the installed data
// directory beside the program (<prefix>/bin/../share/tamsel/examples), an
// examples/ directory next to the program (an unpacked Windows archive), and
// the source tree the program was built from.  nullopt when none holds it.
std::optional<std::string> bundled_example(const char* argv0);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_LOCATE_HPP
