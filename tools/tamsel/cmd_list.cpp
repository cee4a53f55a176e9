// tamsel [--json]: the device command set of a script, as a listing or JSON.
#include "commands.hpp"

#include "failures.hpp"
#include "walk.hpp"

namespace tamsel::tool {

int run_walk(const Options& o, const char* argv0, Output& out) {
    StreamWalk walk(o, script_path(o, argv0), &out);
    Statement s;
    std::size_t count = 0;
    if (o.json) out.put("{\n  \"encoding\": \"iso-8859-1\",\n  \"commands\": [");
    else out.put(" line  no keyword       command\n");
    auto end_json = [&](const Diagnostic& d) {
        if (!o.json) return;
        out.put(count == 0 ? "],\n  \"error\": " : "\n  ],\n  \"error\": ");
        out.put(format_json(d));
        out.put("\n}\n");
        out.flush();
    };
    while (walk.step(s, end_json)) {
        if (s.kind != LineKind::Keyword) continue;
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
        if (o.json) {
            out.put(count == 0 ? "\n    {\"line\": " : ",\n    {\"line\": ");
            out.put_number(s.line);
            out.put(", \"number\": ");
            out.put_number(s.number);
            out.put(", \"keyword\": \"");
            out.put(keyword_names[s.number]);
            out.put("\", \"command\": ");
            out.put_json(s.command.view());
            out.put('}');
        } else {
            out.put_number(s.line, 5);
            out.put(' ');
            out.put_number(s.number, 3);
            out.put(' ');
            out.put_padded(keyword_names[s.number], 13);
            out.put(" \"");
            out.put_escaped(s.command.view());
            out.put("\"\n");
        }
        ++count;
    }
    if (o.json) out.put(count == 0 ? "]\n}\n" : "\n  ]\n}\n");
    return 0;
}

}  // namespace tamsel::tool
