// tamsel macros: the special and dynamic tables after the walk.
#include "subcommands.hpp"
#include "walk.hpp"

namespace tamsel::tool {

namespace {

// Runs the whole script first and only then prints its special and dynamic tables, as columns or
// as JSON. walk_definitions drives the walk and fills DefinitionLines, from which each entry's
// defining line is looked up by name. One loop serves both tables, so the arrays tables and names
// must keep the same order.
constexpr OptionSpec kOptions[] = {{"--json"}, ScriptOptions::lf_option, ScriptOptions::system_option};

int run(const CommandLine& command_line, Output& out) {
    struct {
        ScriptOptions script;
        bool json = false;
    } o;
    // The result of take can be ignored: read_command_line lets through only names in kOptions,
    // and besides --json those are the two that take knows.
    for (const auto& [name, value] : command_line.options) {
        if (name == "--json") o.json = true;
        else o.script.take(name, value);
    }
    at_most(command_line, 1);
    StreamWalk walk(o.script, script_path(command_line.args, command_line.argv0), &out);
    DefinitionLines defined;
    walk_definitions(walk, defined);
    const Table* tables[] = {&walk.tables().special, &walk.tables().dynamic};
    const char* names[] = {"special", "dynamic"};
    if (o.json) out.put("{\n  \"encoding\": \"iso-8859-1\"");
    else out.put("table    line name value\n");
    for (int k = 0; k < 2; ++k) {
        const Table& t = *tables[k];
        if (o.json) {
            // The comma comes first because the encoding member, or the table before this one, is
            // already written.
            out.put(",\n  \"");
            out.put(names[k]);
            out.put("\": [");
        }
        for (std::size_t i = 0; i < t.size(); ++i) {
            // 0 stands for no known line; it is written as null in JSON and as a dash in the
            // listing.
            const std::uint32_t line = defined.of(t.name(i));
            if (o.json) {
                out.put(i == 0 ? "\n    {\"name\": " : ",\n    {\"name\": ");
                out.put_json(t.name(i));
                out.put(", \"value\": ");
                out.put_json(t.value(i));
                out.put(", \"line\": ");
                if (line == 0) out.put("null");
                else out.put_number(line);
                out.put('}');
            } else {
                out.put_padded(names[k], 8);
                // Five spaces and the dash fill six columns, the width given for a number.
                if (line == 0) out.put("     -");
                else out.put_number(line, 6);
                out.put(" \"");
                out.put_escaped(t.name(i));
                out.put("\" \"");
                out.put_escaped(t.value(i));
                out.put("\"\n");
            }
        }
        if (o.json) out.put(t.size() == 0 ? "]" : "\n  ]");
    }
    if (o.json) out.put("\n}\n");
    return 0;
}

}  // namespace

extern const SubcommandParts macros_parts = {
    "tamsel macros [--json] [--system NAME]... [--lf] [SCRIPT]",
    "Walks the script and prints the special and the dynamic table as they\n"
    "stand at the end, each entry with the line that defined it.\n"
    "\n"
    "  --json            print the tables as JSON\n" TAMSEL_HELP_SCRIPT_OPTIONS TAMSEL_HELP_ESCAPES,
    kOptions, run};

}  // namespace tamsel::tool
