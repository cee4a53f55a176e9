// tamsel check: the checker's findings, as text or JSON.
#include "commands.hpp"

#include <memory>

#include "check.hpp"
#include "failures.hpp"
#include "stream.hpp"
#include "walk.hpp"

namespace tamsel::tool {

int run_check(const Options& o, const char* argv0, Output& out) {
    const std::string path = script_path(o, argv0);
    std::unique_ptr<ScriptStream> stream;
    try {
        stream = std::make_unique<ScriptStream>(path, o.lf ? LineEnds::Lf : LineEnds::CrLf);
    } catch (const OpenError& e) {
        fail_plain(path == "-" ? "<stdin>" : path, "cannot-open", std::string("cannot open the script: ") + e.what());
    }
    stream->on_wait([&out] { out.try_flush(); });
    Tables tables(o.system);
    const bool color = use_color(o.color, out.fd());
    bool first = true;
    if (o.json) out.put("{\"diagnostics\": [");
    std::string text;
    const CheckCounts counts = check_script(*stream, tables, [&](const Diagnostic& d) {
        text.clear();
        if (o.json) {
            text += first ? "\n" : ",\n";
            append_json(text, d);
        } else {
            append_text(text, d, color);
        }
        out.put(text);
        first = false;
    });
    if (o.json) out.put(first ? "]}\n" : "\n]}\n");
    if (counts.stopped) return 2;
    return counts.warnings + counts.errors == 0 ? 0 : 1;
}

}  // namespace tamsel::tool
