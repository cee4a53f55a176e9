// tamsel check: the checker's findings, as text, JSON or SARIF.
#include <algorithm>
#include <memory>
#include <string_view>

#include "check/check.hpp"
#include "command_line.hpp"
#include "failures.hpp"
#include "subcommands.hpp"

namespace tamsel::tool {

namespace {

constexpr OptionSpec kOptions[] = {{"--json"},
                                   {"--format", OptionSpec::Value::Separate},
                                   {"-W", OptionSpec::Value::Joined, "no-CODE or error"},
                                   ScriptOptions::lf_option,
                                   ScriptOptions::system_option};

struct CheckCommand {
    ScriptOptions script;
    CheckFormat format = CheckFormat::Text;
    CheckFilter filter;
};

// The CODE of -W no-CODE: a warning's code of the catalogue.
std::string known_code(const std::string& code) {
    const auto c = find_code(code);
    if (!c) {
        std::string message = "-W no-" + code + ": no finding has the code " + code;
        if (const std::string_view close_one = nearest_code(code); !close_one.empty())
            message += "; did you mean no-" + std::string(close_one) + "?";
        throw UsageError(message);
    }
    if (info(*c).severity == Severity::Error)
        throw UsageError("-W no-" + code + ": " + code + " is an error, and errors are always reported");
    return code;
}

CheckCommand read_options(const CommandLine& line) {
    CheckCommand o;
    bool json = false, sarif = false;
    for (const auto& [name, value] : line.options) {
        if (name == "--json") {
            json = true;
        } else if (name == "--format") {
            if (value == "json") json = true;
            else if (value == "sarif") sarif = true;
            else if (value != "text") throw UsageError("--format takes text, json or sarif, not " + value);
        } else if (name == "-W") {
            if (value == "error") o.filter.warnings_as_errors = true;
            else if (value.size() > 3 && value.substr(0, 3) == "no-") o.filter.off.push_back(known_code(value.substr(3)));
            else throw UsageError("-W takes no-CODE or error, not " + value);
        } else {
            o.script.take(name, value);
        }
    }
    if (line.args.empty()) throw UsageError("check needs a script (SCRIPT, or - for standard input)");
    if (json && sarif) throw UsageError("--json and --format=sarif do not go together");
    o.format = sarif ? CheckFormat::Sarif : json ? CheckFormat::Json : CheckFormat::Text;
    return o;
}

int run(const CommandLine& line, Output& out) {
    const CheckCommand o = read_options(line);
    CheckWriter writer(o.format, use_color(line.color, out.stream()));
    CheckSettings settings{o.script.lf, o.script.system, o.filter};
    std::string text;
    writer.begin(text);
    out.put(text);
    // Each script in turn, its findings in order; a script that cannot be
    // opened is reported and the others are checked.
    int outcome = 0;
    for (const std::string& path : line.args) {
        Diagnostic failure;
        const std::unique_ptr<ScriptStream> stream = open_for_check(path, o.script.lf, failure);
        if (!stream) {
            // On standard error, and a finding of the document too.
            print_diagnostic(failure);
            if (o.format != CheckFormat::Text) writer.add(out, failure, text);
            outcome = 2;
            continue;
        }
        stream->on_wait([&out] { out.try_flush(); });
        const int one = check_stream(*stream, settings, [&](const Diagnostic& d) { writer.add(out, d, text); });
        outcome = std::max(outcome, one);
    }
    text.clear();
    writer.end(text);
    out.put(text);
    return outcome;
}

// The codes, from the catalogue.
std::string more_help() {
    std::string out(1, '\n');
    out += codes_paragraph("Codes:");
    return out;
}

}  // namespace

extern const SubcommandParts check_parts = {
    "tamsel check [--json] [--format=text|json|sarif] [-W WHAT]... [--system NAME]... [--lf] SCRIPT...",
    "Walks each script and reports every problem as a diagnostic on standard\n"
    "output: a failing statement (then it goes on with the next line, as a host\n"
    "that catches the failure would) and every line the library passes over in\n"
    "silence; exit status 1 if any.  The text form ends with a line that counts\n"
    "them.  A remark \"; tamsel: ignore CODE...\" leaves out the findings of those\n"
    "codes in the next statement.\n"
    "\n"
    "  --json            write the findings as JSON (as --format=json)\n"
    "  --format=FORM     text, json, or sarif for a SARIF 2.1.0 log\n"
    "  -W no-CODE        leave out the warnings of CODE\n"
    "  -W error          report warnings as errors\n" TAMSEL_HELP_SCRIPT_OPTIONS TAMSEL_HELP_DIAGNOSTICS
    "\n"
    "Each finding has a code that stays the same from one version to the next\n"
    "(docs/tamsel.md, Diagnostics, has a table of them).\n",
    kOptions, run, more_help};

}  // namespace tamsel::tool
