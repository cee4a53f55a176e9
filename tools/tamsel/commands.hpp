// The subcommands of tamsel, one source each: each takes the parsed options
// and the output, writes its result, and returns the exit status (or leaves
// as Failed, its diagnostic written).
#ifndef TAMSEL_TOOL_COMMANDS_HPP
#define TAMSEL_TOOL_COMMANDS_HPP

#include <string>
#include <string_view>

#include "options.hpp"
#include "output.hpp"
#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

int run_walk(const Options& o, const char* argv0, Output& out);    // cmd_list.cpp
int run_check(const Options& o, const char* argv0, Output& out);   // cmd_check.cpp
int run_macros(const Options& o, const char* argv0, Output& out);  // cmd_macros.cpp
int run_get(const Options& o, const char* argv0, Output& out);     // cmd_get.cpp
int run_expand(const Options& o, Output& out);                     // cmd_expand.cpp
int run_fill(const Options& o, Output& out);                       // cmd_fill.cpp
int run_lsp(const Options& o);                                     // cmd_lsp.cpp
// tamsel fmt, from its own command line (argv[1] is "fmt"): its usage
// errors reported, its options' memory bound and failure form set; cmd_fmt.cpp.
int run_fmt_command(int argc, const char* const* argv, Output& out);

// Shared by the subcommands that fill or expand (cmd_fill.cpp):

// Fills every --fill value of the options into `command`; a failure names the
// value in `message` and is thrown on.
void fill_all(const Options& o, Text& command, std::string& message);
// A text argument, read in the escaped form with --escaped (a UsageError
// when it is not in it).
std::string argument_text(const Options& o, const std::string& arg);
// A resulting text, raw or (with --escaped) escaped and followed by a newline.
void write_result(const Options& o, Output& out, std::string_view result);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_COMMANDS_HPP
