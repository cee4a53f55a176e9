// tamsel lsp: the language server (lsp/server.hpp) on the run's standard
// input and output.
#include "failures.hpp"
#include "lsp/server.hpp"
#include "memory_budget.hpp"
#include "run.hpp"
#include "subcommands.hpp"

namespace tamsel::tool {

namespace {

// --stdio: the server's only transport; clients pass it by habit.
// --max-message SIZE: the longest message the server takes.
constexpr OptionSpec kOptions[] = {{"--stdio"},
                                   {"--max-message", OptionSpec::Value::Separate, "SIZE"},
                                   ScriptOptions::lf_option,
                                   ScriptOptions::system_option};

int run(const CommandLine& line, Output&) {
    ScriptOptions o;
    std::int64_t max_message = std::int64_t{1} << 30;
    for (const auto& [name, value] : line.options) {
        if (name == "--max-message") {
            const auto bytes = parse_size(value);
            if (!bytes || *bytes <= 0)
                throw UsageError("--max-message takes a size (bytes, or with K, M or G), not " + value);
            max_message = *bytes;
        } else if (name != "--stdio") {
            o.take(name, value);
        }
    }
    if (!line.args.empty()) throw UsageError("lsp takes no arguments: the scripts come from the editor");
    const Streams& streams = current_run().streams;
    // The protocol is read and written as bytes on descriptors.
    if (streams.input_is_callback() || streams.output_is_callback())
        throw UsageError("lsp serves on descriptors of standard input and output, not on callbacks");
    lsp::ServerOptions options;
    options.settings.lf = o.lf;
    options.settings.system = o.system;
    options.max_message = static_cast<std::uint64_t>(max_message);
    return lsp::serve(streams.input_descriptor(), streams.output_descriptor(), options);
}

}  // namespace

extern const SubcommandParts lsp_parts = {
    "tamsel lsp [--system NAME]... [--lf] [--max-message SIZE] [--stdio]",
    "Serves an editor as its language server on standard input and output: the\n"
    "findings of check as the script is typed, with quick fixes, what any part\n"
    "of a statement stands for, definitions, references, highlights, rename,\n"
    "symbols, folding, completion and formatting as tamsel fmt writes it\n"
    "(--stdio, the only transport, changes nothing).\n"
    "\n"
    "  --max-message SIZE  the longest message taken (bytes, or with K, M or G;\n"
    "                    default 1G); a longer one is read past and answered\n"
    "                    with an error, without its bytes being kept\n"
    TAMSEL_HELP_SCRIPT_OPTIONS,
    kOptions, run};

}  // namespace tamsel::tool
