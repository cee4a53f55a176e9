// A walk of a script as the subcommands make it: the script read as it
// streams, each statement performed, a failure reported as a diagnostic at
// its line and column; and the lines that defined the tables' names.
#ifndef TAMSEL_TOOL_WALK_HPP
#define TAMSEL_TOOL_WALK_HPP

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnostics.hpp"
#include "failures.hpp"
#include "command_line.hpp"
#include "output.hpp"
#include "statements.hpp"
#include "stream.hpp"
#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

// The script a subcommand reads: its argument, else the bundled example
// (found beside the program); a failure when there is none.
std::string script_path(const std::vector<std::string>& args, const char* argv0);

// A walk of a script as it streams, reporting a failure of a statement as a
// diagnostic at its line and column.  While it lasts, walk_place() names it.
class StreamWalk {
public:
    StreamWalk(const ScriptOptions& o, const std::string& path, Output* out)
        : stream_(open(path, o.lf)), tables_(o.system), walker_(stream_->record(), tables_) {
        walk_place().file = stream_->name();
        walk_place().walker = &walker_;
        walker_.keep_tables(true);  // the tables change through the walk alone
        if (out != nullptr) stream_->on_wait([out] { out->try_flush(); });
    }
    ~StreamWalk() { walk_place().walker = nullptr; }

    // The next statement performed; false at the end.  A failure is
    // reported (diagnostic) and leaves as Failed, after `on_failure` ran
    // with the diagnostic.
    template <class OnFailure>
    bool step(Statement& s, OnFailure&& on_failure) {
        stream_->keep_from(UINT32_MAX);
        bool reading = true;
        try {
            if (!walker_.read(s)) return false;
            reading = false;
            stream_->keep_from(s.line);
            walker_.perform(s);
            return true;
        } catch (const WriteError&) {
            throw;
        } catch (const std::exception& e) {
            Diagnostic d = diagnose(s, e, reading);
            on_failure(d);
            print_diagnostic(d);
            throw Failed{2};
        }
    }

    Tables& tables() noexcept { return tables_; }
    ScriptStream& stream() noexcept { return *stream_; }
    const std::string& name() const { return stream_->name(); }

private:
    static std::unique_ptr<ScriptStream> open(const std::string& path, bool lf);
    Diagnostic diagnose(const Statement& s, const std::exception& e, bool reading);

    std::unique_ptr<ScriptStream> stream_;
    Tables tables_;
    Walker walker_;
};

// The line that defined each name of the tables, kept up to date through a
// walk: a definition that grew a table, an undefinition that shrank one.
class DefinitionLines {
public:
    void after(const Statement& s, const Tables& t, std::size_t dynamic, std::size_t special, ScriptStream& stream);
    // The defining line of `name`, 0 when none is known.
    std::uint32_t of(std::string_view name) const {
        const auto i = lines_.find(std::string(name));
        return i == lines_.end() ? 0 : i->second;
    }

private:
    std::unordered_map<std::string, std::uint32_t> lines_;
};

// With --trace: the trace of the expansion of a keyword's value as it
// stands in the script (the replacements, each with the line of its
// definition, and each block's numbers), headed by the statement's place,
// written to standard error.
void trace_statement(const Statement& s, const std::string& file, const Tables& tables, const DefinitionLines& defined,
                     ScriptStream& stream);

// Walks the script to its end, keeping the defining lines.
void walk_definitions(StreamWalk& walk, DefinitionLines& defined);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_WALK_HPP
