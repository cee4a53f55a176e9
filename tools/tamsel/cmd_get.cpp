// tamsel get: the raw bytes of one keyword's command.
#include <algorithm>
#include <optional>

#include "command_texts.hpp"
#include "failures.hpp"
#include "subcommands.hpp"
#include "suggestions.hpp"
#include "walk.hpp"

namespace tamsel::tool {

namespace {

// Finds the last line of one keyword in a script and writes its command, byte for byte. The
// keyword is first turned into its number, from digits or from a word in any case of letters. The
// script is then walked to its end, each matching line replacing the command kept before it, and
// the placeholders are filled only in the one that remains. A script without such a line gives
// status 1, a failed fill 2.
unsigned keyword_of(const std::string& word) {
    // With at most two digits stoul cannot overflow. A 0 or a number past the last keyword falls
    // through and is looked up as a word.
    if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos && word.size() <= 2) {
        const unsigned n = static_cast<unsigned>(std::stoul(word));
        if (n >= 1 && n <= TAMSEL_KEYWORD_COUNT) return n;
    }
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (const unsigned n = keyword_number(lower)) return n;
    // A keyword within two edits (a third of the word's length, at least
    // one): named instead of the usage.
    std::string_view close_one;
    // One more than the edits allowed, because the test below is a strict "less than". A word of 6
    // letters allows 2, so best starts at 3; each closer name lowers the limit, and of equally
    // close ones the first stays.
    std::size_t best = std::max<std::size_t>(1, lower.size() / 3) + 1;
    for (std::size_t i = 1; i < keyword_names.size(); ++i) {
        const std::size_t d = distance(lower, keyword_names[i], best - 1);
        if (d < best) best = d, close_one = keyword_names[i];
    }
    if (!close_one.empty()) throw UsageError("not a keyword: " + word + "; did you mean " + std::string(close_one) + "?", false);
    throw UsageError("not a keyword: " + word + " (a keyword word, firstinit to setnr, or its number 1 to 15)");
}

constexpr OptionSpec kOptions[] = {
    {"--trace"}, {"--fill", OptionSpec::Value::Separate}, ScriptOptions::lf_option, ScriptOptions::system_option};

int run(const CommandLine& command_line, Output& out) {
    struct {
        ScriptOptions script;
        bool trace = false;
        std::vector<FillValue> fills;
    } o;
    std::vector<std::string> fills;
    for (const auto& [name, value] : command_line.options) {
        if (name == "--trace") o.trace = true;
        else if (name == "--fill") fills.push_back(value);
        else o.script.take(name, value);
    }
    if (command_line.args.empty()) throw UsageError("get needs a keyword");
    at_most(command_line, 2);
    o.fills = fill_values(fills, false);
    const std::vector<std::string> script(command_line.args.begin() + 1, command_line.args.end());
    // Resolved before the walk is set up, so a mistyped keyword is reported without the script
    // being walked.
    const unsigned number = keyword_of(command_line.args.front());
    StreamWalk walk(o.script, script_path(script, command_line.argv0), nullptr);
    Statement s;
    std::optional<Text> command;
    std::uint32_t line = 0;
    DefinitionLines defined;
    for (;;) {
        // The sizes must be taken before the step, which may add definitions; defined.after gets
        // them to compare with the tables as they are afterwards.
        const std::size_t dynamic = walk.tables().dynamic.size(), special = walk.tables().special.size();
        if (!walk.step(s, [](const Diagnostic&) {})) break;
        if (o.trace) defined.after(s, walk.tables(), dynamic, special, walk.stream());
        if (s.kind == LineKind::Keyword && s.number == number) {
            command = s.command;
            line = s.line;
            // Traced during the walk, while the tables are as this line finds them; if the keyword
            // occurs several times, each of its lines is traced.
            if (o.trace) trace_statement(s, walk.name(), walk.tables(), defined, walk.stream());
        }
    }
    // The optional tells a missing line from an empty command: a line with an empty command passes
    // here and gives 0.
    if (!command) {
        Diagnostic d;
        d.file = walk.name();
        d.severity = Severity::Error;
        d.code = code_name(Code::NoSuchKeyword);
        d.message = "no \"" + std::string(keyword_names[number]) + "\" line in the script";
        print_diagnostic(d);
        return 1;
    }
    std::string what;
    try {
        fill_all(o.fills, *command, what);
    } catch (const std::exception& e) {
        Diagnostic d = fill_failure(e, what);
        d.file = walk.name();
        d.line = line;  // the line whose command it is
        print_diagnostic(d);
        throw Failed{2};
    }
    // No line end is added, since the bytes may go straight to a device.
    out.put(command->view());
    return 0;
}

}  // namespace

extern const SubcommandParts get_parts = {
    "tamsel get KEYWORD [--trace] [--fill KIND=VALUE]... [--system NAME]... [--lf] [SCRIPT]",
    "Walks the script and writes the raw bytes of the command of KEYWORD (a\n"
    "keyword word or its number 1 to 15; the last such line counts), so that it\n"
    "can go straight to a device; exit status 1 if none.\n"
    "\n"
    "  --trace           tell on standard error, for the value of the KEYWORD line\n"
    "                    as the script has it, each replacement (where, which\n"
    "                    table and name, the line that defined it) and each\n"
    "                    repetition block's numbers\n" TAMSEL_HELP_FILL_OPTION TAMSEL_HELP_SCRIPT_OPTIONS TAMSEL_HELP_KIND,
    kOptions, run};

}  // namespace tamsel::tool
