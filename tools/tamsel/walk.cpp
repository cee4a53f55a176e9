// The subcommands' walk of a script (see walk.hpp).
#include "walk.hpp"

#include <algorithm>

#include "locate.hpp"
#include "render.hpp"
#include "run.hpp"
#include "trace.hpp"

namespace tamsel::tool {

std::string script_path(const std::vector<std::string>& args, const char* argv0) {
    if (!args.empty()) return args.front();
    if (auto example = bundled_example(argv0)) return *example;
    fail_plain("", Code::CannotOpen, "cannot find the bundled example script " TAMSEL_EXAMPLE_NAME);
}

// Runs in the constructor's initializer list, before walk_place() is set, so a failure here is
// described from `path` alone.
std::unique_ptr<ScriptStream> StreamWalk::open(const std::string& path, bool lf) {
    try {
        return std::make_unique<ScriptStream>(path, lf ? LineEnds::Lf : LineEnds::CrLf);
    } catch (const OpenError& e) {
        print_diagnostic(cannot_open(path, e));
        throw Failed{2};
    }
}

Diagnostic StreamWalk::diagnose(const Statement& s, const std::exception& e, bool reading) {
    Diagnostic d;
    d.file = stream_->name();
    d.severity = Severity::Error;
    describe_failure(e, d.code, d.message);
    d.line = walker_.failure_line();
    if (!reading) {
        const StatementLines lines = statement_lines(*stream_, s.line, std::max(s.line, walker_.file().lines_read));
        locate_failure(s, lines, e, d.line, d.column);
        if (lines.has(d.line)) {
            d.source = lines.at(d.line);
            d.has_source = true;
        }
    }
    return d;
}

void DefinitionLines::after(const Statement& s, const Tables& t, std::size_t dynamic, std::size_t special,
                            ScriptStream& stream) {
    if (s.kind != LineKind::Define && s.kind != LineKind::Undefine) return;
    // Sizes show whether the statement took effect: dynamic going from 3 to 4 records the name, 4
    // to 3 erases it, and unchanged sizes leave the map alone.
    const bool grew = t.dynamic.size() > dynamic || t.special.size() > special;
    const bool shrank = t.dynamic.size() < dynamic;
    if (!grew && !shrank) return;
    const StatementLines lines = statement_lines(stream, s.line, s.last_line);
    Text after;
    const Text name = statement_name(s, lines, after);
    if (grew) lines_[name.str()] = s.line;
    else lines_.erase(name.str());
}

void trace_statement(const Statement& s, const std::string& file, const Tables& tables, const DefinitionLines& defined,
                     ScriptStream& stream) {
    std::string out = shown(file) + ":" + std::to_string(s.line) + ": " + std::string(keyword_names[s.number]) + " " +
                      quote(s.value.view()) + "\n";
    // Each step at the place in the script of the value's byte it begins at.
    const StatementLines lines = statement_lines(stream, s.line, std::max(s.line, s.last_line));
    const ValuePlaces places(s, lines);
    const auto place = [&](std::size_t offset) {
        std::uint32_t line = 0, column = 0;
        if (!places.place(offset, line, column)) return std::string();
        return shown(file) + ":" + std::to_string(line) + ":" + std::to_string(column);
    };
    out += trace_expansion(s.value.view(), tables, [&](std::string_view name) { return defined.of(name); }, place);
    write_errors(out);
}

void walk_definitions(StreamWalk& walk, DefinitionLines& defined) {
    Statement s;
    auto none = [](const Diagnostic&) {};
    for (;;) {
        // Taken before step, which performs the statement and so changes the tables.
        const std::size_t dynamic = walk.tables().dynamic.size(), special = walk.tables().special.size();
        if (!walk.step(s, none)) break;
        defined.after(s, walk.tables(), dynamic, special, walk.stream());
    }
}

}  // namespace tamsel::tool
