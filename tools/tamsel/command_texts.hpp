// The texts of the command line that get, expand, fill and the listing
// share: the KIND=VALUE values put into a command, a text argument read in
// the escaped form with --escaped, and a result written raw or escaped.
#ifndef TAMSEL_TOOL_COMMAND_TEXTS_HPP
#define TAMSEL_TOOL_COMMAND_TEXTS_HPP

#include <string>
#include <string_view>
#include <vector>

#include "fill.hpp"
#include "output.hpp"
#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

// The values of KIND=VALUE arguments, in order; a UsageError names the
// first that is none (or an integer beyond 32 bits).
std::vector<FillValue> fill_values(const std::vector<std::string>& args, bool escaped);

// Fills every value into `command`, in order; a failure names the value in
// `message` and is thrown on.
void fill_all(const std::vector<FillValue>& fills, Text& command, std::string& message);

// A text argument, read in the escaped form with `escaped` (a UsageError
// when it is not in it).
std::string argument_text(bool escaped, const std::string& arg);

// A resulting text, raw or (with `escaped`) escaped and followed by a newline.
void write_result(bool escaped, Output& out, std::string_view result);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_COMMAND_TEXTS_HPP
