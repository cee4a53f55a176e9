// What `tamsel check` makes of the checker's findings: the records, kept or
// written as they come, in the text form or the JSON document of --json.
// The command and tamsel_tool_check (check_api.cpp) both go through here.
#ifndef TAMSEL_TOOL_CHECK_REPORT_HPP
#define TAMSEL_TOOL_CHECK_REPORT_HPP

#include <memory>
#include <string>
#include <vector>

#include "check.hpp"
#include "diagnostics.hpp"
#include "stream.hpp"

namespace tamsel::tool {

// The findings in the command's form, appended to a text as they come:
// begin, then each finding, then end.  The text form ends with a line that
// counts the findings by severity ("check: 1 error, 2 warnings, 1 note"; no
// line when there are none), JSON with the document's end; SARIF is one
// SARIF 2.1.0 log with one run, a result per finding.
enum class CheckFormat { Text, Json, Sarif };

class CheckWriter {
public:
    CheckWriter(bool json, bool color) noexcept : format_(json ? CheckFormat::Json : CheckFormat::Text), color_(color) {}
    CheckWriter(CheckFormat format, bool color) noexcept : format_(format), color_(color) {}
    void begin(std::string& out) const;
    void add(std::string& out, const Diagnostic& d);
    // The same, written to `out` (`scratch` is room for the JSON forms).
    void add(Output& out, const Diagnostic& d, std::string& scratch);
    void end(std::string& out) const;

private:
    // Counts the finding by its severity.
    void tally(const Diagnostic& d) noexcept { ++counts_[static_cast<int>(d.severity) < 3 ? static_cast<int>(d.severity) : 0]; }

    CheckFormat format_;
    bool color_;
    bool first_ = true;
    std::size_t counts_[3] = {0, 0, 0};  // by severity
};

// The SARIF result object of one finding, without a line end.
void append_sarif_result(std::string& out, const Diagnostic& d);

// The exit status of `tamsel check` for the counts: 0 nothing found, 1
// findings, 2 the walk stopped.
int check_outcome(const CheckCounts& counts) noexcept;

// How `tamsel check` reads a script: --lf and --system.
struct CheckSettings {
    bool lf = false;
    std::vector<std::string> system;
    CheckFilter filter;  // -W no-CODE, -W error
};

// The script at `path` opened for a check; null, with the "cannot-open"
// diagnostic in `failure`, when it cannot be.
std::unique_ptr<ScriptStream> open_for_check(const std::string& path, bool lf, Diagnostic& failure);

// Checks the script of `stream`, handing every finding to `report`;
// returns the outcome (2 also when a statement ran out of memory).
int check_stream(ScriptStream& stream, const CheckSettings& settings, const Report& report);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_CHECK_REPORT_HPP
