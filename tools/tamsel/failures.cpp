// Failures of the command (see failures.hpp).
#include "failures.hpp"

#include <algorithm>
#include <new>

#include "render.hpp"

namespace tamsel::tool {

void set_failure_form(FailureForm form) noexcept { current_run().form = form; }

WalkPlace& walk_place() noexcept { return current_run().place; }

void print_diagnostic(const Diagnostic& d) {
    Run& run = current_run();
    // format_text ends its form with a line end and format_json does not, so one is added for JSON
    // only.
    run.streams.write(2, run.form.json ? format_json(d) + "\n" : format_text(d, run.form.color));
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

Diagnostic cannot_open(const std::string& path, const std::exception& e) {
    Diagnostic d;
    d.file = path == "-" ? "<stdin>" : path;
    d.severity = Severity::Error;
    d.code = "cannot-open";
    d.message = std::string("cannot open the script: ") + e.what();
    return d;
}

// describe_failure fills the code in place but hands the message to a separate string, so that
// `what` can be put in front: "WHAT: MESSAGE".
Diagnostic fill_failure(const std::exception& e, const std::string& what) {
    Diagnostic d;
    d.severity = Severity::Error;
    std::string message;
    describe_failure(e, d.code, message);
    d.message = what + ": " + message;
    return d;
}

// `message` must be the library's own wording: one that describe_failure has cut ends in ") is not
// a valid integer value", which no longer matches the tail looked for here. `line` is overwritten
// in any case, while a `column` other than 0 on entry is kept unless the quoted text is found.
void locate_failure(const Statement& s, const StatementLines& lines, std::string_view message, std::uint32_t& line,
                    std::uint32_t& column) {
    line = s.line;
    if (lines.has(s.line) && column == 0) {
        const std::string_view first = lines.at(s.line);
        // The column is reckoned from the line's end: 20 bytes with a rest of 8 give column 13. A
        // rest longer than this line gives column 1 instead of wrapping below zero.
        column = static_cast<std::uint32_t>(first.size() - std::min(first.size(), s.rest.size()) + 1);
    }
    // "'TEXT' is not a valid integer value": TEXT is a repetition number,
    // found behind "%$%" or "..".
    constexpr std::string_view kTail = "' is not a valid integer value";
    // The tail is 30 bytes and the opening quote one more; a shorter message would make the
    // lengths below wrap. For "'12x' is not a valid integer value", 34 bytes, the text taken is
    // the 3 bytes 12x.
    if (message.size() < kTail.size() + 1 || message.front() != '\'' ||
        message.substr(message.size() - kTail.size()) != kTail)
        return;
    const std::string_view bad = message.substr(1, message.size() - kTail.size() - 1);
    // The first line with a match wins, and within a line "%$%" is tried before "..". With no
    // match, the place set above stands.
    for (std::uint32_t l = lines.first; lines.has(l); ++l) {
        const std::string_view text = lines.at(l);
        for (const std::string_view lead : {"%$%", ".."}) {
            const std::string needle = std::string(lead) + std::string(bad);
            const std::size_t at = text.find(needle);
            if (at != std::string::npos) {
                line = l;
                // Points at the text itself, behind its lead: "%$%" found at offset 4 gives column
                // 8.
                column = static_cast<std::uint32_t>(at + lead.size() + 1);
                return;
            }
        }
    }
}

void describe_failure(const std::exception& e, std::string& code, std::string& message) {
    const auto* error = dynamic_cast<const Error*>(&e);
    if (error == nullptr) {
        code = dynamic_cast<const std::bad_alloc*>(&e) ? "out-of-memory" : "failure";
        message = dynamic_cast<const std::bad_alloc*>(&e) ? "Out of memory" : e.what();
        return;
    }
    switch (error->kind()) {
    case ErrorKind::Convert: {
        code = "invalid-number";
        // The text between single quotes, as the library words it, in the
        // escaped form and cut.
        constexpr std::string_view kTail = "' is not a valid integer value";
        constexpr std::size_t kLimit = 60;
        const std::string& m = error->message();
        // The size must exceed the tail's, or the tail's own quote could pass for the opening one.
        if (m.size() > kTail.size() && m.front() == '\'' && m.compare(m.size() - kTail.size(), kTail.size(), kTail) == 0) {
            const std::string_view inner = std::string_view(m).substr(1, m.size() - kTail.size() - 1);
            message.assign(1, '\'');
            // Cut before escaping, so that no escape is split; the limit counts raw bytes, and the
            // shown form may be longer. A text of 75 bytes shows its first 60, then "...' (75
            // bytes)".
            message += escape(inner.substr(0, kLimit));
            message += inner.size() > kLimit ? "...' (" + std::to_string(inner.size()) + " bytes)" : std::string("'");
            message += " is not a valid integer value";
        } else {
            message = escape(m);
        }
        return;
    }
    case ErrorKind::InOut: code = "io"; break;
    case ErrorKind::OutOfMemory: code = "out-of-memory"; break;
    case ErrorKind::VariantTypeCast:
    case ErrorKind::VariantInvalidOp:
    case ErrorKind::VariantUnsupported: code = "variant"; break;
    default: code = "failure"; break;
    }
    message = escape(error->message());
}

}  // namespace tamsel::tool
