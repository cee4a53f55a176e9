// Failures of the command (see failures.hpp).
#include "failures.hpp"

#include <algorithm>
#include <new>

#include "render.hpp"
#include "value_scan.hpp"

namespace tamsel::tool {

// Names, places and writes the command's failures, with the output form and the walk's place kept
// in the current run, so the form has to be set before the first failure is printed. An exception
// is turned into a code and a message, put into a Diagnostic and written to standard error; a
// failure that ends the command is then thrown as Failed. For a failing statement, the value is
// scanned again to find the source bytes behind a number that did not convert.
void set_failure_form(FailureForm form) noexcept { current_run().form = form; }

WalkPlace& walk_place() noexcept { return current_run().place; }

void print_diagnostic(const Diagnostic& d) {
    Run& run = current_run();
    // The JSON object comes without a line end, so one is added here to keep each on its own line.
    write_errors(run.form.json ? format_json(d) + "\n" : format_text(d, run.form.color));
}

void fail_plain(const std::string& file, const std::string& code, const std::string& message) {
    Diagnostic d;
    d.file = file;
    d.severity = Severity::Error;
    d.code = code;
    d.message = message;
    print_diagnostic(d);
    // Failed carries only the status, so the text must be written before the throw.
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

Diagnostic fill_failure(const std::exception& e, const std::string& what) {
    Diagnostic d;
    d.severity = Severity::Error;
    std::string message;
    // The code goes straight into the diagnostic; the message takes a detour so that `what` can
    // stand in front of it.
    describe_failure(e, d.code, message);
    d.message = what + ": " + message;
    return d;
}

std::uint32_t locate_failure(const Statement& s, const StatementLines& lines, const std::exception& e, std::uint32_t& line,
                             std::uint32_t& column) {
    line = s.line;
    // Without the statement's source line only `line` is set, and `column` keeps what the caller
    // passed.
    if (!lines.has(s.line)) return 0;
    const std::string_view first = lines.at(s.line);
    // `rest` is the tail of the line, so the length difference gives its start: 20 bytes with a
    // rest of 5 give column 16. A rest longer than the line gives column 1.
    if (column == 0) column = static_cast<std::uint32_t>(first.size() - std::min(first.size(), s.rest.size()) + 1);
    // A number that does not convert: the failure says where it stands in
    // the value that was expanded, the value's map where that is.
    const auto* convert = dynamic_cast<const ConvertError*>(&e);
    // From here on, each return of 0 before `line` is set again leaves the place at the value's
    // start.
    if (convert == nullptr || convert->offset() == ConvertError::npos) return 0;
    if (s.kind != LineKind::Keyword && s.kind != LineKind::Define) return 0;
    const std::string_view* text = lines.lines.data();
    std::size_t at = 0, pos = column - 1;
    if (s.kind == LineKind::Define) {
        // The name, then "|": the value is read from behind the bar.
        const ValueEnd name = scan_value(text, lines.count, at, pos, nullptr, nullptr);
        std::size_t bar = name.position;
        const std::string_view rest = name.rest;
        std::size_t k = 0;
        while (k < rest.size() && (rest[k] == ' ' || rest[k] == '\t')) ++k;
        if (k == rest.size() || rest[k] != '|') return 0;
        at = name.line;
        pos = bar + k + 1;
    }
    ValueMap map;
    // The same scan again, now only to fill the map from offsets in the expanded value to line and
    // byte.
    scan_value(text, lines.count, at, pos, nullptr, &map);
    std::uint32_t l = 0, byte = 0;
    if (!map.place(convert->offset(), l, byte)) return 0;
    line = lines.first + l;
    column = byte + 1;
    // The map counts bytes from 0 and columns count from 1, hence the added 1; an empty number has
    // no end to mark.
    return convert->length() == 0 ? 0 : map.end_on_line(convert->offset(), convert->length()) + 1;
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
        // The text that did not convert, as the library words the failure,
        // in the escaped form and cut.  The text is the message's from behind
        // its opening quote, as long as the failure says it is.
        constexpr std::size_t kLimit = 60;
        const std::string& m = error->message();
        const auto* convert = static_cast<const ConvertError*>(error);
        // The text needs its opening quote in front and at least one character behind it;
        // otherwise the whole message is shown.
        if (convert->offset() != ConvertError::npos && m.size() > convert->length() + 1) {
            const std::string_view inner = std::string_view(m).substr(1, convert->length());
            message.assign(1, '\'');
            // Cut before escaping, so no escape sequence is split; the count below is of unescaped
            // bytes. A text of 75 bytes shows its first 60, then "...' (75 bytes)".
            message += escape(inner.substr(0, kLimit));
            message += inner.size() > kLimit ? "...' (" + std::to_string(inner.size()) + " bytes)" : std::string("'");
            message += " is not a valid integer value";
        } else {
            message = escape(m);
        }
        return;
    }
    default: code = code_of(error->kind()); break;
    }
    message = escape(error->message());
}

const char* code_of(ErrorKind kind) noexcept {
    switch (kind) {
    case ErrorKind::Convert: return "invalid-number";
    case ErrorKind::InOut: return "io";
    case ErrorKind::OutOfMemory: return "out-of-memory";
    case ErrorKind::VariantTypeCast:
    case ErrorKind::VariantInvalidOp:
    case ErrorKind::VariantUnsupported: return "variant";
    default: return "failure";
    }
}

}  // namespace tamsel::tool
