// tamsel lsp: the language server (lsp/server.hpp) on the run's standard
// input and output.
#include "failures.hpp"
#include "lsp/server.hpp"
#include "run.hpp"
#include "subcommands.hpp"

namespace tamsel::tool {

namespace {

// --stdio: the server's only transport; clients pass it by habit.
constexpr OptionSpec kOptions[] = {{"--stdio"}, ScriptOptions::lf_option, ScriptOptions::system_option};

int run(const CommandLine& line, Output&) {
    ScriptOptions o;
    for (const auto& [name, value] : line.options) o.take(name, value);
    if (!line.args.empty()) throw UsageError("lsp takes no arguments: the scripts come from the editor");
    const Streams& streams = current_run().streams;
    // The protocol is read and written as bytes on descriptors.
    if (streams.input_is_callback() || streams.output_is_callback())
        throw UsageError("lsp serves on descriptors of standard input and output, not on callbacks");
    lsp::ServerOptions options;
    options.settings.lf = o.lf;
    options.settings.system = o.system;
    return lsp::serve(streams.input_descriptor(), streams.output_descriptor(), options);
}

}  // namespace

extern const SubcommandParts lsp_parts = {
    "tamsel lsp [--system NAME]... [--lf] [--stdio]",
    "Serves an editor as its language server on standard input and output: the\n"
    "findings of check as the script is typed, what a macro name or a keyword\n"
    "stands for, definitions, references, symbols and completion (--stdio, the\n"
    "only transport, changes nothing).\n"
    "\n" TAMSEL_HELP_SCRIPT_OPTIONS,
    kOptions, run};

}  // namespace tamsel::tool
