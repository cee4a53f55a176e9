// Tamsel: the findings of `tamsel check` for C++ hosts (module TamselTool).
//
//     const tamsel::tool::CheckResult r = tamsel::tool::check("job.tsl");
//     for (const tamsel::tool::Diagnostic& d : r.diagnostics) ...
//
// A thin layer over the C interface of tamsel/tool/tamsel_tool.h: the same
// checker, the same records the command writes its text and JSON forms
// from.  Link Tamsel::TamselTool.
#ifndef TAMSEL_TOOL_DIAGNOSTICS_HPP_PUBLIC
#define TAMSEL_TOOL_DIAGNOSTICS_HPP_PUBLIC

#include "tamsel/detail/cxx20.hpp"

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tamsel/tool/tamsel_tool.h"

namespace tamsel::tool {

enum class Severity { Error = TAMSEL_SEVERITY_ERROR, Warning = TAMSEL_SEVERITY_WARNING, Note = TAMSEL_SEVERITY_NOTE };

// One finding (see TamselDiagnostic for the fields' meaning).
struct Diagnostic {
    std::string file;             // empty: a failure of no file
    std::uint32_t line = 0;       // 0: no line
    std::uint32_t column = 0;     // 0: no column
    std::uint32_t end_column = 0; // 0: not known
    Severity severity = Severity::Warning;
    std::string code;
    std::string message;          // plain ASCII: quoted texts in the escaped form
    std::optional<std::string> replacement;  // suggested in place of column to end_column
    std::string source;           // the line's text (as the library cuts it), if known
    bool has_source = false;
};

// How a script is checked: --lf and --system of `tamsel check`.
struct CheckOptions {
    bool lf = false;
    std::vector<std::string> system;
};

// The findings of a check, and its outcome: TAMSEL_CHECK_CLEAN,
// TAMSEL_CHECK_FINDINGS or TAMSEL_CHECK_STOPPED (the exit status `tamsel
// check` gives; a script that cannot be opened is one "cannot-open"
// diagnostic and TAMSEL_CHECK_STOPPED).
struct CheckResult {
    std::vector<Diagnostic> diagnostics;
    int outcome = TAMSEL_CHECK_CLEAN;
};

namespace detail {

inline std::string tool_text(const char* data, std::size_t size) { return data ? std::string(data, size) : std::string(); }

// Takes the findings over from the C interface; throws std::bad_alloc or
// std::invalid_argument for a status.
inline CheckResult take_findings(std::int32_t status, TamselDiagnostics* found) {
    if (status == TAMSEL_TOOL_E_OUT_OF_MEMORY) throw std::bad_alloc();
    if (status != TAMSEL_TOOL_OK || found == nullptr) throw std::invalid_argument("tamsel_tool_check: bad argument");
    struct Release {
        TamselDiagnostics* d;
        ~Release() { tamsel_tool_diagnostics_free(d); }
    } release{found};
    CheckResult r;
    r.outcome = tamsel_tool_diagnostics_outcome(found);
    const std::size_t n = tamsel_tool_diagnostics_count(found);
    r.diagnostics.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        TamselDiagnostic c{};
        tamsel_tool_diagnostic(found, i, &c);
        Diagnostic d;
        d.file = tool_text(c.file, c.file_length);
        d.line = c.line;
        d.column = c.column;
        d.end_column = c.end_column;
        d.severity = static_cast<Severity>(c.severity);
        d.code = tool_text(c.code, c.code_length);
        d.message = tool_text(c.message, c.message_length);
        if (c.has_replacement) d.replacement = tool_text(c.replacement, c.replacement_length);
        d.source = tool_text(c.source, c.source_length);
        d.has_source = c.has_source != 0;
        r.diagnostics.push_back(std::move(d));
    }
    return r;
}

struct CheckOptionsC {
    std::vector<const char*> names;
    TamselToolCheckOptions c{};
    explicit CheckOptionsC(const CheckOptions& o) {
        for (const std::string& s : o.system) names.push_back(s.c_str());
        c.lf = o.lf ? 1 : 0;
        c.system = names.empty() ? nullptr : names.data();
        c.system_count = names.size();
    }
};

}  // namespace detail

// Checks the script at `path` ("-": standard input).
inline CheckResult check(const std::string& path, const CheckOptions& options = {}) {
    const detail::CheckOptionsC c(options);
    TamselDiagnostics* found = nullptr;
    const std::int32_t status = tamsel_tool_check(path.c_str(), &c.c, &found);
    return detail::take_findings(status, found);
}

// Checks a script held in memory, reported under `name`.
inline CheckResult check_memory(std::string_view script, const std::string& name = "<memory>",
                                const CheckOptions& options = {}) {
    const detail::CheckOptionsC c(options);
    TamselDiagnostics* found = nullptr;
    const std::int32_t status = tamsel_tool_check_memory(script.data(), script.size(), name.c_str(), &c.c, &found);
    return detail::take_findings(status, found);
}

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_DIAGNOSTICS_HPP_PUBLIC
