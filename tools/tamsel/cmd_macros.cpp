// tamsel macros: the special and dynamic tables after the walk.
#include "commands.hpp"

#include "walk.hpp"

namespace tamsel::tool {

// Prints the special and dynamic tables as they stand when the script ends. The walk has to finish
// before the first table is read, and it also records the line of each definition, which is looked
// up by name while printing. Both tables go through one loop, as JSON arrays or as padded columns.
int run_macros(const Options& o, const char* argv0, Output& out) {
    StreamWalk walk(o, script_path(o, argv0), &out);
    DefinitionLines defined;
    walk_definitions(walk, defined);
    const Table* tables[] = {&walk.tables().special, &walk.tables().dynamic};
    // Same order as `tables`: the index k pairs each table with its label.
    const char* names[] = {"special", "dynamic"};
    if (o.json) out.put("{\n  \"encoding\": \"iso-8859-1\"");
    else out.put("table    line name value\n");
    for (int k = 0; k < 2; ++k) {
        const Table& t = *tables[k];
        if (o.json) {
            out.put(",\n  \"");
            out.put(names[k]);
            out.put("\": [");
        }
        for (std::size_t i = 0; i < t.size(); ++i) {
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
                if (line == 0) out.put("     -");
                else out.put_number(line, 6);
                out.put(" \"");
                out.put_escaped(t.name(i));
                out.put("\" \"");
                out.put_escaped(t.value(i));
                out.put("\"\n");
            }
        }
        // An empty table closes right after its bracket, giving [].
        if (o.json) out.put(t.size() == 0 ? "]" : "\n  ]");
    }
    if (o.json) out.put("\n}\n");
    return 0;
}

}  // namespace tamsel::tool
