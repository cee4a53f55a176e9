// tamsel [--json]: the device command set of a script, as a listing or JSON.
#include "commands.hpp"

#include "failures.hpp"
#include "listing.hpp"
#include "walk.hpp"

namespace tamsel::tool {

// Lists each keyword line of a script with its command, writing as the walk goes instead of
// collecting first. Because output has already begun when a later line fails, a JSON run closes
// its document with an "error" member before the failure is reported. Tracing and filling hook in
// between the step and the output of a line.
int run_walk(const Options& o, const char* argv0, Output& out) {
    StreamWalk walk(o, script_path(o, argv0), &out);
    Statement s;
    std::size_t count = 0;
    if (o.json) out.put("{\n  \"encoding\": \"iso-8859-1\",\n  \"commands\": [");
    else out.put(kListingHead);
    auto end_json = [&](const Diagnostic& d) {
        if (!o.json) return;
        // The array is still open here; with no command written yet it closes on the same line.
        out.put(count == 0 ? "],\n  \"error\": " : "\n  ],\n  \"error\": ");
        out.put(format_json(d));
        out.put("\n}\n");
        out.flush();
    };
    DefinitionLines defined;
    for (;;) {
        std::size_t dynamic = 0, special = 0;
        // The sizes are taken before the step so that defined.after can compare them with the
        // tables the statement leaves.
        if (o.trace) dynamic = walk.tables().dynamic.size(), special = walk.tables().special.size();
        if (!walk.step(s, end_json)) break;
        // Comes before the keyword test, since other kinds of line must reach the record of
        // definitions too.
        if (o.trace) defined.after(s, walk.tables(), dynamic, special, walk.stream());
        if (s.kind != LineKind::Keyword) continue;
        if (o.trace) trace_statement(s, walk.name(), walk.tables(), defined);
        if (!o.fills.empty()) {
            std::string what;
            try {
                fill_all(o, s.command, what);
            } catch (const std::exception& e) {
                Diagnostic d = fill_failure(e, what);
                d.file = walk.name();
                d.line = s.line;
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

}  // namespace tamsel::tool
