// Where the command-line host finds the example script it runs without
// arguments.
#ifndef TAMSEL_TOOL_LOCATE_HPP
#define TAMSEL_TOOL_LOCATE_HPP

#include <optional>
#include <string>

namespace tamsel::tool {

// The bundled example script, looked for in this order: the installed data
// directory beside the tool library (<prefix>/lib/../share/tamsel/examples;
// on Windows the library lies in bin/), an examples/ directory next to the
// library (an unpacked Windows archive), the same two beside the program (a
// tamsel program copied away from its library; for another host, such as a
// Python interpreter, the data directory of its own prefix), and the source
// tree the library was built from.  nullopt when none holds it.
std::optional<std::string> bundled_example(const char* argv0);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_LOCATE_HPP
