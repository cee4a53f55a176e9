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
// begin, then each finding, then end.
class CheckWriter {
public:
    CheckWriter(bool json, bool color) noexcept : json_(json), color_(color) {}
    void begin(std::string& out) const;
    void add(std::string& out, const Diagnostic& d);
    void end(std::string& out) const;

private:
    bool json_, color_;
    bool first_ = true;
};

// The exit status of `tamsel check` for the counts: 0 nothing found, 1
// findings, 2 the walk stopped.
int check_outcome(const CheckCounts& counts) noexcept;

// How `tamsel check` reads a script: --lf and --system.
struct CheckSettings {
    bool lf = false;
    std::vector<std::string> system;
};

// The script at `path` opened for a check; null, with the "cannot-open"
// diagnostic in `failure`, when it cannot be.
std::unique_ptr<ScriptStream> open_for_check(const std::string& path, bool lf, Diagnostic& failure);

// Checks the script of `stream`, handing every finding to `report`;
// returns the outcome.
int check_stream(ScriptStream& stream, const CheckSettings& settings, const Report& report);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_CHECK_REPORT_HPP
