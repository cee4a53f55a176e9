// Failures that end the command, and how they are reported.  How a failure
// of the library is named and placed is the checker's (check/check.hpp).
//
// A failure that ends the command is written as a diagnostic to standard
// error (in JSON for `tamsel --json`) and leaves the subcommand as Failed,
// whose status the command ends with.
#ifndef TAMSEL_TOOL_FAILURES_HPP
#define TAMSEL_TOOL_FAILURES_HPP

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "check/check.hpp"
#include "diagnostics.hpp"
#include "run.hpp"
#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

// Ends a subcommand with `status`, its diagnostic already written.
struct Failed {
    int status;
};

// Sets how the run's failures are written (run.hpp).
void set_failure_form(FailureForm form) noexcept;

// Writes `d` to the run's standard error in the run's form.
void print_diagnostic(const Diagnostic& d);

// A failure of no statement, FILE: error: MESSAGE [CODE] (or tamsel: error:
// ... without a file), written; leaves as Failed{2}.
[[noreturn]] void fail_plain(const std::string& file, const std::string& code, const std::string& message);
[[noreturn]] void fail_plain(const std::string& file, Code code, const std::string& message);

// Where the run's walk stands (run.hpp).
WalkPlace& walk_place() noexcept;

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_FAILURES_HPP
