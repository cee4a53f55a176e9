// tamsel check: the checker's findings, as text or JSON (and the pieces of
// check_report.hpp that tamsel_tool_check shares).
#include "commands.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include "check.hpp"
#include "check_report.hpp"
#include "failures.hpp"
#include "render.hpp"
#include "stream.hpp"
#include "walk.hpp"

namespace tamsel::tool {

// Writes the findings of a check as text, JSON or SARIF, and runs the check over the scripts
// named. A finding goes from check_stream through a callback straight to the writer, so nothing is
// gathered first. The writer needs begin, then the adds, then end: it remembers whether a finding
// has been written and tallies them, and end closes the document or writes the totals from that
// state. One writer serves the whole run, so several scripts share one document and one set of
// totals. The exit status is the worst outcome of the scripts.
void CheckWriter::begin(std::string& out) const {
    if (format_ == CheckFormat::Json) out += "{\"diagnostics\": [";
    if (format_ == CheckFormat::Sarif)
        out += "{\"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\", \"version\": \"2.1.0\", \"runs\": [{"
               "\"tool\": {\"driver\": {\"name\": \"tamsel\", \"version\": \"" TAMSEL_VERSION "\"}}, "
               "\"columnKind\": \"unicodeCodePoints\", \"results\": [";
}

void CheckWriter::add(std::string& out, const Diagnostic& d) {
    tally(d);
    if (format_ == CheckFormat::Json) {
        // The separator goes before a finding, since nobody knows yet whether another follows; the
        // first gets a line break alone, so the array has no stray comma.
        out += first_ ? "\n" : ",\n";
        append_json(out, d);
    } else if (format_ == CheckFormat::Sarif) {
        out += first_ ? "\n" : ",\n";
        append_sarif_result(out, d);
    } else {
        append_text(out, d, color_);
    }
    first_ = false;
}

// JSON and SARIF are built in scratch by the other add, which tallies too. Text goes straight to
// out and so has to tally and clear first_ here; a tally before the branch would count the
// structured findings twice.
void CheckWriter::add(Output& out, const Diagnostic& d, std::string& scratch) {
    if (format_ != CheckFormat::Text) {
        scratch.clear();
        add(scratch, d);
        out.put(scratch);
        return;
    }
    tally(d);
    put_text(out, d, color_);
    first_ = false;
}

void CheckWriter::end(std::string& out) const {
    if (format_ == CheckFormat::Json) out += first_ ? "]}\n" : "\n]}\n";
    if (format_ == CheckFormat::Sarif) out += first_ ? "]}]}\n" : "\n]}]}\n";
    // Text gets its totals only if something was found, so a run without findings ends silently.
    // One error and two warnings give "check: 1 error, 2 warnings"; notes are named only where
    // there are some.
    if (format_ != CheckFormat::Text || first_) return;
    const auto count = [&](std::size_t n, const char* one) {
        out += std::to_string(n);
        out += ' ';
        out += one;
        if (n != 1) out += 's';
    };
    out += "check: ";
    count(counts_[static_cast<int>(Severity::Error)], "error");
    out += ", ";
    count(counts_[static_cast<int>(Severity::Warning)], "warning");
    if (const std::size_t notes = counts_[static_cast<int>(Severity::Note)]; notes != 0) {
        out += ", ";
        count(notes, "note");
    }
    out += '\n';
}

namespace {

// A file name as a URI reference: a relative or absolute path, "/" between
// its parts, every byte but the unreserved ones and "/" percent-encoded.
void append_uri(std::string& out, std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : path) {
        // A plain char may be signed: the byte 0xE9 would then be negative and index outside kHex.
        // As unsigned it gives 14 and 9, so "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += ch;
        } else if (c == '\\') {
            // With this, "a\b c" becomes "a/b%20c".
            out += '/';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

void append_region(std::string& out, const Diagnostic& d) {
    out += "{\"startLine\": " + std::to_string(d.line);
    if (d.column != 0) out += ", \"startColumn\": " + std::to_string(d.column);
    if (d.column != 0 && d.end_column > d.column) out += ", \"endColumn\": " + std::to_string(d.end_column);
    out += '}';
}

}  // namespace

void append_sarif_result(std::string& out, const Diagnostic& d) {
    out += "{\"ruleId\": ";
    tool::append_json(out, d.code.empty() ? std::string("failure") : d.code);
    out += ", \"level\": \"";
    out += severity_name(d.severity);
    out += "\", \"message\": {\"text\": ";
    tool::append_json(out, d.message);
    out += "}";
    if (!d.file.empty()) {
        // append_uri leaves only letters, digits and a few signs that JSON need not escape, so its
        // result can stand between plain quotes; the code and the message go through append_json
        // instead.
        std::string location = "{\"artifactLocation\": {\"uri\": \"";
        append_uri(location, d.file);
        location += "\"}";
        out += ", \"locations\": [{\"physicalLocation\": " + location;
        if (d.line != 0) {
            out += ", \"region\": ";
            append_region(out, d);
        }
        out += "}}]";
        if (d.replacement && d.line != 0 && d.column != 0 && d.end_column >= d.column) {
            out += ", \"fixes\": [{\"artifactChanges\": [{\"artifactLocation\": {\"uri\": \"";
            append_uri(out, d.file);
            out += "\"}, \"replacements\": [{\"deletedRegion\": ";
            append_region(out, d);
            out += ", \"insertedContent\": {\"text\": ";
            tool::append_json(out, *d.replacement);
            out += "}}]}]}]";
        }
    }
    out += '}';
}

// A stopped check gives 2 whatever it found before. Notes do not count: a script with notes alone
// gives 0.
int check_outcome(const CheckCounts& counts) noexcept {
    if (counts.stopped) return 2;
    return counts.warnings + counts.errors == 0 ? 0 : 1;
}

// Returns null and fills failure if the script cannot be opened, so that the caller can go on with
// the next one. Exceptions other than OpenError pass through.
std::unique_ptr<ScriptStream> open_for_check(const std::string& path, bool lf, Diagnostic& failure) {
    try {
        return std::make_unique<ScriptStream>(path, lf ? LineEnds::Lf : LineEnds::CrLf);
    } catch (const OpenError& e) {
        failure = cannot_open(path, e);
        return nullptr;
    }
}

int check_stream(ScriptStream& stream, const CheckSettings& settings, const Report& report) {
    // New tables for each stream, so definitions made by one script are not seen by the next.
    Tables tables(settings.system);
    // A statement that ran out of memory is reported and the check goes on,
    // but the outcome is a failure (2), as for every other subcommand.
    bool out_of_memory = false;
    const CheckCounts counts = check_script(
        stream, tables,
        [&](const Diagnostic& d) {
            if (d.severity == Severity::Error && d.code == code_of(ErrorKind::OutOfMemory)) out_of_memory = true;
            report(d);
        },
        settings.filter);
    return out_of_memory ? 2 : check_outcome(counts);
}

int run_check(const Options& o, const char* argv0, Output& out) {
    (void)argv0;
    // With both --sarif and --json given, SARIF wins.
    CheckWriter writer(o.sarif ? CheckFormat::Sarif : o.json ? CheckFormat::Json : CheckFormat::Text,
                       use_color(o.color, out.stream()));
    CheckSettings settings{o.lf, o.system, CheckFilter{o.no_codes, o.werror}};
    std::string text;
    writer.begin(text);
    out.put(text);
    // Each script in turn, its findings in order; a script that cannot be
    // opened is reported (on standard error) and the others are checked.
    int outcome = 0;
    for (const std::string& path : o.args) {
        Diagnostic failure;
        const std::unique_ptr<ScriptStream> stream = open_for_check(path, o.lf, failure);
        if (!stream) {
            print_diagnostic(failure);
            outcome = 2;
            continue;
        }
        // The callback holds out by reference, which is sound because the stream ends with this
        // turn of the loop and out belongs to the caller.
        stream->on_wait([&out] { out.try_flush(); });
        const int one = check_stream(*stream, settings, [&](const Diagnostic& d) { writer.add(out, d, text); });
        outcome = std::max(outcome, one);
    }
    // text also served as scratch and may still hold the last finding, already put out; without
    // the clear it would be written twice.
    text.clear();
    writer.end(text);
    out.put(text);
    return outcome;
}

}  // namespace tamsel::tool
