// tamsel check: the checker's findings, as text or JSON (and the pieces of
// check_report.hpp that tamsel_tool_check shares).
#include <algorithm>
#include <memory>
#include <string_view>

#include "check.hpp"
#include "command_line.hpp"
#include "check_report.hpp"
#include "failures.hpp"
#include "render.hpp"
#include "stream.hpp"
#include "subcommands.hpp"
#include "walk.hpp"

namespace tamsel::tool {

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
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += ch;
        } else if (c == '\\') {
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

int check_outcome(const CheckCounts& counts) noexcept {
    if (counts.stopped) return 2;
    return counts.warnings + counts.errors == 0 ? 0 : 1;
}

std::unique_ptr<ScriptStream> open_for_check(const std::string& path, bool lf, Diagnostic& failure) {
    try {
        return std::make_unique<ScriptStream>(path, lf ? LineEnds::Lf : LineEnds::CrLf);
    } catch (const OpenError& e) {
        failure = cannot_open(path, e);
        return nullptr;
    }
}

int check_stream(ScriptStream& stream, const CheckSettings& settings, const Report& report) {
    Tables tables(settings.system);
    return check_outcome(check_script(stream, tables, report, settings.filter));
}

namespace {

constexpr OptionSpec kOptions[] = {{"--json"},
                                   {"--format", OptionSpec::Value::Separate},
                                   {"-W", OptionSpec::Value::Joined, "no-CODE or error"},
                                   ScriptOptions::lf_option,
                                   ScriptOptions::system_option};

struct CheckCommand {
    ScriptOptions script;
    CheckFormat format = CheckFormat::Text;
    CheckFilter filter;
};

CheckCommand read_options(const CommandLine& line) {
    CheckCommand o;
    bool json = false, sarif = false;
    for (const auto& [name, value] : line.options) {
        if (name == "--json") {
            json = true;
        } else if (name == "--format") {
            if (value == "json") json = true;
            else if (value == "sarif") sarif = true;
            else if (value != "text") throw UsageError("--format takes text, json or sarif, not " + value);
        } else if (name == "-W") {
            if (value == "error") o.filter.warnings_as_errors = true;
            else if (value.size() > 3 && value.substr(0, 3) == "no-") o.filter.off.push_back(value.substr(3));
            else throw UsageError("-W takes no-CODE or error, not " + value);
        } else {
            o.script.take(name, value);
        }
    }
    if (line.args.empty()) throw UsageError("check needs a script (SCRIPT, or - for standard input)");
    if (json && sarif) throw UsageError("--json and --format=sarif do not go together");
    o.format = sarif ? CheckFormat::Sarif : json ? CheckFormat::Json : CheckFormat::Text;
    return o;
}

int run(const CommandLine& line, Output& out) {
    const CheckCommand o = read_options(line);
    CheckWriter writer(o.format, use_color(line.color, out.stream()));
    CheckSettings settings{o.script.lf, o.script.system, o.filter};
    std::string text;
    writer.begin(text);
    out.put(text);
    // Each script in turn, its findings in order; a script that cannot be
    // opened is reported (on standard error) and the others are checked.
    int outcome = 0;
    for (const std::string& path : line.args) {
        Diagnostic failure;
        const std::unique_ptr<ScriptStream> stream = open_for_check(path, o.script.lf, failure);
        if (!stream) {
            print_diagnostic(failure);
            outcome = 2;
            continue;
        }
        stream->on_wait([&out] { out.try_flush(); });
        const int one = check_stream(*stream, settings, [&](const Diagnostic& d) { writer.add(out, d, text); });
        outcome = std::max(outcome, one);
    }
    text.clear();
    writer.end(text);
    out.put(text);
    return outcome;
}

}  // namespace

extern const SubcommandParts check_parts = {
    "tamsel check [--json] [--format=text|json|sarif] [-W WHAT]... [--system NAME]... [--lf] SCRIPT...",
    "Walks each script and reports every problem as a diagnostic on standard\n"
    "output: a failing statement (then it goes on with the next line, as a host\n"
    "that catches the failure would) and every line the library passes over in\n"
    "silence; exit status 1 if any.  The text form ends with a line that counts\n"
    "them.  A remark \"; tamsel: ignore CODE...\" leaves out the findings of those\n"
    "codes in the next statement.\n"
    "\n"
    "  --json            write the findings as JSON (as --format=json)\n"
    "  --format=FORM     text, json, or sarif for a SARIF 2.1.0 log\n"
    "  -W no-CODE        leave out the warnings of CODE\n"
    "  -W error          report warnings as errors\n" TAMSEL_HELP_SCRIPT_OPTIONS TAMSEL_HELP_DIAGNOSTICS
    "\n"
    "Codes: warnings not-a-statement,\n"
    "indented-word, blank-line, near-miss, definition-refused, undefine-nothing,\n"
    "ignored-text, text-behind-brace, swallowed-line, unclosed-quote,\n"
    "unclosed-block, undefined-macro, used-before-defined, refused-name-used,\n"
    "unterminated-block, nested-block, placeholder-near-miss, keyword-no-value,\n"
    "bad-char-code, byte-order-mark, eof-char, repeat-bound; errors\n"
    "invalid-number, io, out-of-memory, variant, failure, cannot-open,\n"
    "cannot-write, no-such-keyword.\n",
    kOptions, run};

}  // namespace tamsel::tool
