// Failures of the command: how a failure of the library is named and placed,
// and how a failure that ends the command is reported.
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

#include "diagnostics.hpp"
#include "run.hpp"
#include "statements.hpp"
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

// The code and the message (texts quoted in the escaped form, cut to a
// readable length) of a failure of the library; any other exception is
// "failure" with its own words, std::bad_alloc "out-of-memory".
void describe_failure(const std::exception& e, std::string& code, std::string& message);

// The code of a failure of the library of this kind ("failure" for a kind
// it does not know): what describe_failure gives, and what the Windows
// filter gives a structured exception of that kind.
const char* code_of(ErrorKind kind) noexcept;

// Where a failure of a statement belongs: for a number that does not
// convert, where the failure says it stands in the statement's value (read
// with the library's scan), else the start of the statement's value (a
// column already set is kept).  Sets `line` and `column`; returns the end
// column (behind the number's text on its line), 0 when not known.
std::uint32_t locate_failure(const Statement& s, const StatementLines& lines, const std::exception& e, std::uint32_t& line,
                             std::uint32_t& column);

// A script that cannot be opened, as the diagnostic "cannot-open" under its
// name ("<stdin>" for "-").
Diagnostic cannot_open(const std::string& path, const std::exception& e);

// A failure of putting a value into a command, as a diagnostic: `what`
// names the value, the failure's message follows.
Diagnostic fill_failure(const std::exception& e, const std::string& what);

// Where the run's walk stands (run.hpp).
WalkPlace& walk_place() noexcept;

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_FAILURES_HPP
