// tamsel fill: placeholders of a command text filled.
#include "command_texts.hpp"
#include "failures.hpp"
#include "subcommands.hpp"

namespace tamsel::tool {

namespace {

// Fills the placeholders of one command text from the command line: run checks the arguments,
// parses the values, fills the text and writes it, and fill_parts offers it all as a subcommand.
constexpr OptionSpec kOptions[] = {{"--escaped"}};

int run(const CommandLine& line, Output& out) {
    const bool escaped = line.has("--escaped");
    if (line.args.empty()) throw UsageError("fill needs a command text");
    if (line.args.size() < 2) throw UsageError("fill needs at least one KIND=VALUE");
    // The first argument is the text itself, so the values begin at the second.
    const std::vector<FillValue> fills = fill_values({line.args.begin() + 1, line.args.end()}, escaped);
    Text command(argument_text(escaped, line.args.front()));
    std::string what;
    try {
        fill_all(fills, command, what);
    } catch (const std::exception& e) {
        print_diagnostic(fill_failure(e, what));
        // The diagnostic is already printed, so the exception carries just the status.
        throw Failed{2};
    }
    write_result(escaped, out, command.view());
    return 0;
}

}  // namespace

extern const SubcommandParts fill_parts = {
    "tamsel fill [--escaped] TEXT KIND=VALUE...",
    "Puts each VALUE into the placeholder of its KIND in TEXT and writes the raw\n"
    "bytes of the result.\n"
    "\n" TAMSEL_HELP_ESCAPED_OPTION TAMSEL_HELP_KIND TAMSEL_HELP_ESCAPES,
    kOptions, run};

}  // namespace tamsel::tool
