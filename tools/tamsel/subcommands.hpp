// The subcommands of tamsel, one table of them (subcommands.def).  Each
// subcommand's file (cmd_*.cpp) owns its usage, its help, its options and
// its run, and defines them as NAME_parts; adding a subcommand is its file
// and one line of the table.
#ifndef TAMSEL_TOOL_SUBCOMMANDS_HPP
#define TAMSEL_TOOL_SUBCOMMANDS_HPP

#include <span>
#include <string>
#include <string_view>

#include "command_line.hpp"
#include "output.hpp"

namespace tamsel::tool {

// What a subcommand's file defines.  `run` takes the command line read
// against `options`, writes its result and returns the exit status (or
// leaves as Failed, its diagnostic written; a UsageError for a value it does
// not take).
struct SubcommandParts {
    const char* usage;  // its usage lines, each from "tamsel", "\n" between
    const char* help;   // what --help prints after the usage
    std::span<const OptionSpec> options;
    int (*run)(const CommandLine& line, Output& out);
    // What --help prints behind `help`, made when asked for; or null.
    std::string (*more_help)() = nullptr;
};

struct Subcommand {
    std::string_view name;  // empty for the listing, which has no word
    const SubcommandParts* parts;
    std::string_view summary;  // one line, for the overview of --help
};

#define TAMSEL_SUBCOMMAND(id, word, summary) extern const SubcommandParts id##_parts;
#include "subcommands.def"
#undef TAMSEL_SUBCOMMAND

// Every subcommand, the listing first.
std::span<const Subcommand> subcommands() noexcept;

// The subcommand named `word`; null when none is.
const Subcommand* find_subcommand(std::string_view word) noexcept;

// The subcommand within two edits of `word` (the closest); empty when none is.
std::string_view nearest_subcommand(std::string_view word);

// The usage of `sub` after "usage: " (every subcommand's for the listing,
// which is what a bare `tamsel` names), and what --help prints.
std::string usage_of(const Subcommand& sub);
std::string help_of(const Subcommand& sub);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_SUBCOMMANDS_HPP

// Paragraphs of help that more than one subcommand prints, for their help
// texts to take in.
#define TAMSEL_HELP_SCRIPT_OPTIONS                                                                  \
    "  --system NAME     add NAME to the system table behind the three placeholders,\n"            \
    "                    so that it too is copied whole into the command texts\n"                   \
    "  --lf              read the script in LF mode, where a character 26 is an\n"                  \
    "                    ordinary character; by default it ends the input, as in\n"                 \
    "                    the text files of the library's home platform\n"
#define TAMSEL_HELP_FILL_OPTION                                                                     \
    "  --fill KIND=VALUE put a run-time value into every command text, as a host\n"                 \
    "                    does with FindSysMacro (repeatable, applied in order)\n"
#define TAMSEL_HELP_ESCAPED_OPTION                                                                  \
    "  --escaped         TEXT and text values are read in the escaped form below,\n"                \
    "                    and the result is written in it, followed by a newline\n"
#define TAMSEL_HELP_KIND                                                                            \
    "\n"                                                                                            \
    "KIND is nn (\"%nn%\"), b (\"%@b1,b2,b3,b4,b5,b6,b7,b8%\"), p\n"                                   \
    "(\"%@p1,p2,p3,p4,p5,p6,p7,p8%\") or a kind number 0 to 255.  VALUE is int:N,\n"                  \
    "real:X or text:S; without a prefix an integer if it is one, else a real if\n"                  \
    "it is one, else a text.  An integer outside the 32-bit range is refused.\n"
#define TAMSEL_HELP_ESCAPES                                                                         \
    "\n"                                                                                            \
    "Command texts are printed in double quotes, with \\\\, \\\", \\t, \\n, \\r and\n"                    \
    "\\xHH for a backslash, a double quote and every byte a terminal would not\n"                   \
    "show (below 32, 127, and 128 on).  In JSON each character U+0000 to U+00FF\n"                  \
    "of a command stands for the byte of that value (ISO 8859-1), written as\n"                     \
    "\\u00XX where it is not printable ASCII, so every byte is kept.\n"
#define TAMSEL_HELP_DIAGNOSTICS                                                                     \
    "\n"                                                                                            \
    "Diagnostics take the form FILE:LINE:COLUMN: SEVERITY: MESSAGE [CODE], then\n"                  \
    "the source line and a caret under the column (bytes counted from 1).  A\n"                     \
    "failure belongs to the directive or keyword line being handled (the first\n"                   \
    "line of a statement that spans a block) or to the text it names.\n"
