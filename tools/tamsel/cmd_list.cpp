// tamsel [--json]: the device command set of a script, as a listing or JSON.
#include "command_texts.hpp"
#include "failures.hpp"
#include "listing.hpp"
#include "subcommands.hpp"
#include "suggestions.hpp"
#include "walk.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tamsel::tool {

namespace {

// Walks a script statement by statement and writes the command of each keyword line as soon as it
// is made, as a listing or as JSON. read_options settles the settings first, so a usage error
// leaves before any output. run then loops: step the walk, trace if asked, put the --fill values
// into the command, write it. The count of commands written so far is shared with end_json, which
// uses it to close the JSON document properly when a failure ends the walk early.
struct ListOptions {
    ScriptOptions script;
    bool json = false, trace = false;
    std::vector<FillValue> fills;
};

constexpr OptionSpec kOptions[] = {
    {"--json"}, {"--trace"}, {"--fill", OptionSpec::Value::Separate}, ScriptOptions::lf_option, ScriptOptions::system_option};

// A word of letters alone, as a subcommand is.
bool is_word(const std::string& s) {
    // all_of is true of an empty range, so the empty argument needs its own test. A dot, digit,
    // slash or dash makes a name no word: "x.tsl" goes on as a script path.
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

ListOptions read_options(const CommandLine& line) {
    ListOptions o;
    // Parsed only after the positional arguments are checked, so a misspelt subcommand is reported
    // before a bad KIND=VALUE.
    std::vector<std::string> fills;
    for (const auto& [name, value] : line.options) {
        if (name == "--json") o.json = true;
        else if (name == "--trace") o.trace = true;
        else if (name == "--fill") fills.push_back(value);
        else o.script.take(name, value);
    }
    if (!line.args.empty() && is_word(line.args.front())) {
        // "tamsel chek x.tsl": a word where a subcommand goes.  Alone
        // ("tamsel chek"), the word is taken for a misspelt subcommand only
        // when it is close to one and names no file: a script may be called
        // so.
        const std::string& first = line.args.front();
        const std::string_view closest = nearest_subcommand(first);
        // With an error code, exists returns false instead of throwing, so a path that cannot be
        // looked up counts as no file.
        std::error_code ignored;
        if (find_subcommand(first) != nullptr && line.args.size() > 1)
            throw UsageError("the subcommand " + first + " comes before the options: tamsel " + first + " [OPTION]...");
        if (line.args.size() > 1 || (!closest.empty() && !std::filesystem::exists(first, ignored))) {
            std::string message = "unknown subcommand " + first;
            if (!closest.empty()) message += "; did you mean " + std::string(closest) + "?";
            throw UsageError(message);
        }
    }
    at_most(line, 1);
    o.fills = fill_values(fills, false);
    return o;
}

int run(const CommandLine& line, Output& out) {
    const ListOptions o = read_options(line);
    set_failure_form({o.json, use_color(line.color, 2)});
    StreamWalk walk(o.script, script_path(line.args, line.argv0), &out);
    Statement s;
    std::size_t count = 0;
    // No newline behind the bracket: an empty list then closes as "[]".
    if (o.json) out.put("{\n  \"encoding\": \"iso-8859-1\",\n  \"commands\": [");
    else out.put(kListingHead);
    auto end_json = [&](const Diagnostic& d) {
        if (!o.json) return;
        out.put(count == 0 ? "],\n  \"error\": " : "\n  ],\n  \"error\": ");
        out.put(format_json(d));
        out.put("\n}\n");
        out.flush();
    };
    DefinitionLines defined;
    for (;;) {
        std::size_t dynamic = 0, special = 0;
        // Taken before the step, so that the entries it adds can be told from the older ones.
        if (o.trace) dynamic = walk.tables().dynamic.size(), special = walk.tables().special.size();
        if (!walk.step(s, end_json)) break;
        // Done before the keyword test below, so that lines of other kinds are recorded too.
        if (o.trace) defined.after(s, walk.tables(), dynamic, special, walk.stream());
        if (s.kind != LineKind::Keyword) continue;
        if (o.trace) trace_statement(s, walk.name(), walk.tables(), defined, walk.stream());
        if (!o.fills.empty()) {
            std::string what;
            try {
                // fill_all sets what before it tries each value, so the handler can name the one
                // that failed.
                fill_all(o.fills, s.command, what);
            } catch (const std::exception& e) {
                Diagnostic d = fill_failure(e, what);
                d.file = walk.name();
                d.line = s.line;
                // With --json, the document is closed and flushed before the diagnostic is
                // printed; the failing command is not in it, though those before it are.
                end_json(d);
                print_diagnostic(d);
                throw Failed{2};
            }
        }
        if (o.json) put_json_command(out, count == 0, s.line, s.number, s.command.view());
        else put_listing_line(out, s.line, s.number, s.command.view());
        ++count;
    }
    if (o.json) out.put(count == 0 ? "]\n}\n" : "\n  ]\n}\n");
    return 0;
}

}  // namespace

// A const at namespace scope is local to its source by default; extern lets other sources name it.
extern const SubcommandParts list_parts = {
    "tamsel [--json] [--trace] [--fill KIND=VALUE]... [--system NAME]... [--lf] [SCRIPT]",
    "Walks a device script as a host of the Tamsel library does and prints its\n"
    "device command set: for each keyword line, in script order, the line number,\n"
    "the keyword's number and word, and the command text.  Without SCRIPT it runs\n"
    "the bundled example script; SCRIPT - reads standard input.  Every script is\n"
    "read once, as it streams (a pipe or a FIFO like a file), and each command is\n"
    "written as soon as it is made.\n"
    "\n"
    "  --json            print the command set as JSON; a failure is written as\n"
    "                    JSON too, to standard error and as \"error\" at the end\n"
    "                    of the document\n"
    "  --trace           tell on standard error, for the value of each keyword\n"
    "                    line as the script has it, each replacement (where, which\n"
    "                    table and name, the line that defined it) and each\n"
    "                    repetition block's numbers\n" TAMSEL_HELP_FILL_OPTION TAMSEL_HELP_SCRIPT_OPTIONS TAMSEL_HELP_KIND
        TAMSEL_HELP_ESCAPES TAMSEL_HELP_DIAGNOSTICS,
    kOptions, run};

}  // namespace tamsel::tool
