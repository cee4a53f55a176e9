// tamsel check: the checker's findings, as text or JSON (and the pieces of
// check_report.hpp that tamsel_tool_check shares).
#include "commands.hpp"

#include <memory>

#include "check.hpp"
#include "check_report.hpp"
#include "failures.hpp"
#include "stream.hpp"
#include "walk.hpp"

namespace tamsel::tool {

void CheckWriter::begin(std::string& out) const {
    if (json_) out += "{\"diagnostics\": [";
}

void CheckWriter::add(std::string& out, const Diagnostic& d) {
    if (json_) {
        out += first_ ? "\n" : ",\n";
        append_json(out, d);
    } else {
        append_text(out, d, color_);
    }
    first_ = false;
}

void CheckWriter::end(std::string& out) const {
    if (json_) out += first_ ? "]}\n" : "\n]}\n";
}

int check_outcome(const CheckCounts& counts) noexcept {
    if (counts.stopped) return 2;
    return counts.warnings + counts.errors == 0 ? 0 : 1;
}

std::unique_ptr<ScriptStream> open_for_check(const std::string& path, bool lf, Diagnostic& failure) {
    try {
        return std::make_unique<ScriptStream>(path, lf ? LineEnds::Lf : LineEnds::CrLf);
    } catch (const OpenError& e) {
        failure = cannot_open(path, e);
        return nullptr;
    }
}

int check_stream(ScriptStream& stream, const CheckSettings& settings, const Report& report) {
    Tables tables(settings.system);
    return check_outcome(check_script(stream, tables, report));
}

int run_check(const Options& o, const char* argv0, Output& out) {
    const std::string path = script_path(o, argv0);
    Diagnostic failure;
    const std::unique_ptr<ScriptStream> stream = open_for_check(path, o.lf, failure);
    if (!stream) {
        print_diagnostic(failure);
        throw Failed{2};
    }
    stream->on_wait([&out] { out.try_flush(); });
    CheckWriter writer(o.json, use_color(o.color, out.stream()));
    std::string text;
    writer.begin(text);
    out.put(text);
    const int outcome = check_stream(*stream, CheckSettings{o.lf, o.system}, [&](const Diagnostic& d) {
        text.clear();
        writer.add(text, d);
        out.put(text);
    });
    text.clear();
    writer.end(text);
    out.put(text);
    return outcome;
}

}  // namespace tamsel::tool
