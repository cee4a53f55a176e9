// tamsel expand [--trace]: the expansion of a text, and how it came about.
#include <optional>

#include "command_texts.hpp"
#include "failures.hpp"
#include "run.hpp"
#include "subcommands.hpp"
#include "trace.hpp"
#include "walk.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace tamsel::tool {

namespace {

// Standard input, read whole: the text to expand is one value.
std::string read_stdin() {
    const Streams& streams = current_run().streams;
#if defined(_WIN32)
    if (!streams.input_is_callback()) _setmode(streams.input_descriptor(), _O_BINARY);
#endif
    std::string text;
    std::string chunk(65536, '\0');
    for (;;) {
        int error = 0;
        const std::ptrdiff_t n = streams.read(chunk.data(), chunk.size(), error);
        if (n < 0) fail_plain("<stdin>", Code::Io, "cannot read standard input");
        if (n == 0) break;
        text.append(chunk.data(), static_cast<std::size_t>(n));
    }
    return text;
}

constexpr OptionSpec kOptions[] = {{"--script", OptionSpec::Value::Separate},
                                   {"--escaped"},
                                   {"--trace"},
                                   ScriptOptions::lf_option,
                                   ScriptOptions::system_option};

int run(const CommandLine& line, Output& out) {
    struct {
        ScriptOptions script;
        std::optional<std::string> path;
        bool escaped = false, trace = false;
    } o;
    for (const auto& [name, value] : line.options) {
        if (name == "--script") o.path = value;
        else if (name == "--escaped") o.escaped = true;
        else if (name == "--trace") o.trace = true;
        else o.script.take(name, value);
    }
    at_most(line, 1);
    std::optional<StreamWalk> walk;
    DefinitionLines defined;
    Tables plain(o.script.system);
    if (o.path) {
        walk.emplace(o.script, *o.path, nullptr);
        walk_definitions(*walk, defined);
    }
    Tables& tables = walk ? walk->tables() : plain;
    std::string text;
    std::string where;
    if (line.args.empty() || line.args.front() == "-") {
        where = "<stdin>";
        text = argument_text(o.escaped, read_stdin());
    } else {
        text = argument_text(o.escaped, line.args.front());
    }
    Text input(text), output;
    try {
        ProcessMacros(output.var(), input.get(), tables.special.var(), tables.system.var(), tables.dynamic.var());
    } catch (const std::exception& e) {
        std::string code, message;
        describe_failure(e, code, message);
        fail_plain(where, code, message);
    }
    if (o.trace) {
        const std::string trace = trace_expansion(text, tables, [&](std::string_view name) { return defined.of(name); });
        write_errors(trace);
    }
    write_result(o.escaped, out, output.view());
    return 0;
}

}  // namespace

extern const SubcommandParts expand_parts = {
    "tamsel expand [--script SCRIPT] [--system NAME]... [--lf] [--escaped] [--trace] [TEXT]",
    "Walks SCRIPT (given with --script) for its definitions, or none, then\n"
    "expands TEXT (or standard input when TEXT is absent or -) and writes the\n"
    "raw bytes of the expansion.\n"
    "\n"
    "  --script SCRIPT   the script whose definitions the expansion uses\n"
    "  --trace           tell on standard error, for each replacement, where in\n"
    "                    TEXT it happened, which table and name matched and the\n"
    "                    line that defined it, and each repetition block's\n"
    "                    numbers\n" TAMSEL_HELP_ESCAPED_OPTION TAMSEL_HELP_SCRIPT_OPTIONS TAMSEL_HELP_ESCAPES,
    kOptions, run};

}  // namespace tamsel::tool
