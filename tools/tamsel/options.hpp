// The command line of tamsel: the subcommand, its options and arguments, and
// the usage and help texts.
#ifndef TAMSEL_TOOL_OPTIONS_HPP
#define TAMSEL_TOOL_OPTIONS_HPP

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics.hpp"
#include "fill.hpp"

namespace tamsel::tool {

// A command line the command does not take; the message says why.  The
// command writes "tamsel: MESSAGE", then the usage text, and ends with 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Mode { Walk, Check, Macros, Get, Expand, Fill, Lsp };

struct Options {
    Mode mode = Mode::Walk;
    bool json = false, escaped = false, lf = false, trace = false;
    ColorChoice color = ColorChoice::Auto;
    std::vector<std::string> system;
    std::vector<FillValue> fills;
    std::optional<std::string> script;  // expand --script
    std::vector<std::string> args;      // positional arguments
    std::vector<std::string> fill_args;
    std::string keyword;                // get
    bool help = false, version = false;
    std::int64_t max_memory = -1;       // --max-memory; -1: the default
    std::int64_t max_message = std::int64_t{1} << 30;  // lsp --max-message
    // check: -W no-CODE (findings of CODE left out), -W error (warnings
    // reported as errors), --format=text|json|sarif (json: as --json).
    std::vector<std::string> no_codes;
    bool werror = false;
    bool sarif = false;
};

// The options of `argv[1]` to `argv[argc - 1]` (a subcommand word first, or
// none for the listing).  Throws UsageError.
Options parse_options(int argc, const char* const* argv);

// The usage lines, and the help that follows them for --help.
extern const char* const usage_text;
extern const char* const help_text;

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_OPTIONS_HPP
