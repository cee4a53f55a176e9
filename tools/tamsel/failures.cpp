// Failures of the command (see failures.hpp).
#include "failures.hpp"

#include "render.hpp"

namespace tamsel::tool {

void set_failure_form(FailureForm form) noexcept { current_run().form = form; }

WalkPlace& walk_place() noexcept { return current_run().place; }

void print_diagnostic(const Diagnostic& d) {
    Run& run = current_run();
    write_errors(run.form.json ? format_json(d) + "\n" : format_text(d, run.form.color));
}

void fail_plain(const std::string& file, const std::string& code, const std::string& message) {
    Diagnostic d;
    d.file = file;
    d.severity = Severity::Error;
    d.code = code;
    d.message = message;
    print_diagnostic(d);
    throw Failed{2};
}

void fail_plain(const std::string& file, Code code, const std::string& message) {
    fail_plain(file, std::string(code_name(code)), message);
}

}  // namespace tamsel::tool
