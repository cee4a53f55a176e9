// tamsel check: walks a script as the host does and reports every line the
// library passes over in silence.
#ifndef TAMSEL_TOOL_CHECK_HPP
#define TAMSEL_TOOL_CHECK_HPP

#include <cstdio>
#include <string>

#include <vector>

#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

// Walks the whole script with `walker` and writes one line
// "NAME:LINE: warning: MESSAGE" to `out` for each of: a line that is neither
// a directive nor a device keyword; a definition refused (name already
// defined, no bar, too short, table full); an undefinition that removes
// nothing; a quoted text without its closing quote; a block still open at
// the end of the input; text behind the value of a keyword or definition,
// which is ignored (a remark aside).
// Warnings of one statement come in line order, and each is written as soon
// as its statement is done, so a later failure (thrown on) keeps them.
// Returns the number of warnings.
// `lines` are the script's lines as the library cuts them (for a look at
// quoted texts and blocks); `walker` reads the same script from its start.
std::size_t check_script(const std::vector<std::string>& lines, Tables& tables, Walker& walker,
                         const std::string& name, std::FILE* out);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_CHECK_HPP
