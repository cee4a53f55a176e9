// The command line of tamsel (see command_line.hpp).
#include "command_line.hpp"

#include <algorithm>

#include "memory_budget.hpp"
#include "subcommands.hpp"

namespace tamsel::tool {

// Sorts the arguments into options every subcommand takes, options of the chosen one, and
// positional arguments. read_command_line goes through them once, trying take_common first, then
// match against the subcommand's own table, and last the tables of all subcommands, just to word
// the error. names decides what counts as an option's spelling both for match and for that last
// search. The index i is passed by reference, so a value taken from the next argument is skipped
// by the caller's loop.
bool CommandLine::has(std::string_view name) const noexcept {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

std::vector<std::string> CommandLine::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& o : options)
        if (o.first == name) out.push_back(o.second);
    return out;
}

// A second --lf changes nothing, while each --system adds a name behind the earlier ones.
bool ScriptOptions::take(std::string_view name, const std::string& value) {
    if (name == lf_option.name) lf = true;
    else if (name == system_option.name) system.push_back(value);
    else return false;
    return true;
}

std::string command_name(const Subcommand& sub) {
    return sub.name.empty() ? std::string("tamsel") : "tamsel " + std::string(sub.name);
}

void at_most(const CommandLine& line, std::size_t most) {
    if (line.args.size() > most) throw UsageError("too many arguments");
}

namespace {

// Whether `arg` names the option `o`, alone or with its value joined.
bool names(const OptionSpec& o, std::string_view arg) {
    if (arg == o.name) return true;
    // The size test keeps the index below in range. "--json=1" is no spelling of an option without
    // a value, and "--filler" is not --fill, as the byte behind the name is not '='.
    if (o.value == OptionSpec::Value::None || arg.size() <= o.name.size() || arg.substr(0, o.name.size()) != o.name)
        return false;
    return o.value == OptionSpec::Value::Joined || arg[o.name.size()] == '=';
}

// The option of `options` that `arg` is (with its value from `arg` or the
// next argument); null when it is none of them.
const OptionSpec* match(std::span<const OptionSpec> options, std::string_view arg, int& i, int argc,
                        const char* const* argv, std::string& value) {
    for (const OptionSpec& o : options) {
        if (!names(o, arg)) continue;
        if (o.value == OptionSpec::Value::None) return &o;
        if (arg != o.name) {
            // For "--max-memory=64K" the name has 12 bytes and the '=' makes 13, leaving "64K";
            // for a joined "-Wx" the skip is 2, leaving "x".
            const std::size_t skip = o.name.size() + (arg[o.name.size()] == '=' && o.value == OptionSpec::Value::Separate);
            value = std::string(arg.substr(skip));
            return &o;
        }
        // The next argument is the value whatever it looks like: "--fill --json" takes "--json" as
        // the value.
        if (++i >= argc) {
            std::string message = "option " + std::string(o.name) + " needs a value";
            if (!o.hint.empty()) message += " (" + std::string(o.hint) + ")";
            throw UsageError(message);
        }
        value = argv[i];
        return &o;
    }
    return nullptr;
}

// Takes an option every subcommand takes; false for another.
bool take_common(CommandLine& line, std::string_view arg, int& i, int argc, const char* const* argv) {
    static constexpr OptionSpec kMaxMemory{"--max-memory", OptionSpec::Value::Separate};
    std::string value;
    if (arg == "--help" || arg == "-h") {
        line.help = true;
    } else if (arg == "--version" || arg == "-V") {
        line.version = true;
    } else if (arg == "--color") {
        // Alone it means always and takes no value from the next argument: in "--color never",
        // never is left as an argument of its own.
        line.color = ColorChoice::Always;
    } else if (arg.substr(0, 8) == "--color=") {
        const std::string_view when = arg.substr(8);
        if (when == "auto") line.color = ColorChoice::Auto;
        else if (when == "always") line.color = ColorChoice::Always;
        else if (when == "never") line.color = ColorChoice::Never;
        else throw UsageError("--color takes auto, always or never, not " + std::string(when));
    } else if (match(std::span(&kMaxMemory, 1), arg, i, argc, argv, value)) {
        const auto bytes = parse_size(value);
        if (!bytes) throw UsageError("--max-memory takes a size (bytes, or with K, M or G), not " + value);
        line.max_memory = *bytes;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int past_leading_common_options(int argc, const char* const* argv) {
    // Only the place reached counts here; the values read are dropped.
    CommandLine scratch;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "-V") break;
        try {
            // With "tamsel --max-memory 64M check", take_common moves i from 1 to 2 and the loop
            // moves it to 3, where check ends it.
            if (!take_common(scratch, arg, i, argc, argv)) break;
        } catch (const UsageError&) {
            break;  // left to the reading of the whole line to report
        }
    }
    return i;
}

CommandLine read_command_line(const Subcommand& sub, int first, int argc, const char* const* argv) {
    CommandLine line;
    line.sub = &sub;
    line.argv0 = argc > 0 ? argv[0] : nullptr;
    bool options_end = false;
    for (int i = first; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Only the first "--" ends the options; a second one is a positional argument.
        if (!options_end && arg == "--") {
            options_end = true;
            continue;
        }
        // The empty test must come before front(), which needs a byte to read.
        if (options_end || arg == "-" || arg.empty() || arg.front() != '-') {
            line.args.emplace_back(arg);
            continue;
        }
        if (take_common(line, arg, i, argc, argv)) continue;
        std::string value;
        if (const OptionSpec* o = match(sub.parts->options, arg, i, argc, argv, value)) {
            // The name kept is the OptionSpec's, not the argument's: "--fill=b=x" is stored as
            // "--fill" with "b=x", so the subcommand can compare names exactly.
            line.options.emplace_back(o->name, std::move(value));
            continue;
        }
        // Another subcommand's option is named as such.
        for (const Subcommand& other : subcommands()) {
            for (const OptionSpec& o : other.parts->options) {
                if (names(o, arg))
                    throw UsageError(std::string(o.name) + " does not apply to " + command_name(sub));
            }
        }
        throw UsageError("unknown option " + std::string(arg));
    }
    return line;
}

}  // namespace tamsel::tool
