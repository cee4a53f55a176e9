// The command line of tamsel: the subcommand a word names, the options it
// takes and those every subcommand takes, and the positional arguments.
// Each subcommand owns its options (cmd_*.cpp); this reads the command line
// against them, and the subcommand reads the values into its own settings.
#ifndef TAMSEL_TOOL_COMMAND_LINE_HPP
#define TAMSEL_TOOL_COMMAND_LINE_HPP

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics.hpp"

namespace tamsel::tool {

// A command line the command does not take; the message says why.  The
// command writes "tamsel: MESSAGE", then the usage of the subcommand (unless
// the message suggests what was meant), and ends with 2.
struct UsageError : std::runtime_error {
    explicit UsageError(const std::string& message, bool with_usage = true)
        : std::runtime_error(message), usage(with_usage) {}
    // False where the message says what was meant ("did you mean"): the
    // usage then follows no more.
    bool usage;
};

// An option a subcommand takes: its name, and whether it takes a value
// (NAME VALUE or NAME=VALUE; a Joined one also NAMEVALUE, as -W does).
// `hint` says what the value is, in the message of a missing one.
struct OptionSpec {
    enum class Value { None, Separate, Joined };
    std::string_view name;
    Value value = Value::None;
    std::string_view hint = {};
};

struct Subcommand;

// A command line read against its subcommand's options.
struct CommandLine {
    const Subcommand* sub = nullptr;
    const char* argv0 = nullptr;
    // The subcommand's options, in the order given: the name as the
    // subcommand spells it, and the value (empty for one that takes none).
    std::vector<std::pair<std::string_view, std::string>> options;
    std::vector<std::string> args;  // positional arguments
    // What every subcommand takes.
    ColorChoice color = ColorChoice::Auto;
    std::int64_t max_memory = -1;  // --max-memory; -1: the default
    bool help = false, version = false;

    bool has(std::string_view name) const noexcept;
    // The values of an option given again and again, in order.
    std::vector<std::string> values(std::string_view name) const;
};

// The options the script readers take, --lf and --system, and their settings.
struct ScriptOptions {
    bool lf = false;
    std::vector<std::string> system;
    static constexpr OptionSpec lf_option{"--lf"};
    static constexpr OptionSpec system_option{"--system", OptionSpec::Value::Separate};
    // Takes --lf or --system from the option `name`; false for another.
    bool take(std::string_view name, const std::string& value);
};

// Reads `argv[first]` on against the options of `sub` and those of every
// subcommand.  Throws UsageError (an option of another subcommand "does not
// apply" to this one).
CommandLine read_command_line(const Subcommand& sub, int first, int argc, const char* const* argv);

// The place of the first argument behind the options with an effect that
// every subcommand takes (--max-memory, --color) at the front of `argv`:
// where a subcommand's word may stand behind them.  1 when none leads;
// --help and --version end the options looked at, as they print the whole
// command's text there.
int past_leading_common_options(int argc, const char* const* argv);

// "tamsel" or "tamsel SUB", as messages name the subcommand.
std::string command_name(const Subcommand& sub);

// Throws UsageError when the command line has more than `most` arguments.
void at_most(const CommandLine& line, std::size_t most);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_COMMAND_LINE_HPP
