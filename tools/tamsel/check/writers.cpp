// The findings written as the command writes them: text, JSON, a SARIF
// 2.1.0 log (see check.hpp).
#include <algorithm>
#include <memory>
#include <string_view>

#include "check.hpp"
#include "render.hpp"

namespace tamsel::tool {

namespace {

// The SARIF level of a severity.
const char* sarif_level(Severity s) { return severity_name(s); }

// The rules of the SARIF log: one per code of the catalogue, in its order
// (a result's ruleIndex is its code's place there).  With a base address
// of the docs configured (TAMSEL_DOCS_URL), each rule names its section.
void append_rules(std::string& out) {
    out += "\"rules\": [";
    bool first = true;
    for (const CodeInfo& c : catalogue()) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "{\"id\": ";
        append_json(out, c.name);
        out += ", \"shortDescription\": {\"text\": ";
        append_json(out, c.summary);
        out += "}, \"help\": {\"text\": ";
        append_json(out, "See docs/" + std::string(c.section));
        out += "}";
        if (std::string_view base = TAMSEL_DOCS_URL; !base.empty()) {
            out += ", \"helpUri\": ";
            append_json(out, std::string(base) + std::string(c.section));
        }
        out += ", \"defaultConfiguration\": {\"level\": \"";
        out += sarif_level(c.severity);
        out += "\"}}";
    }
    out += "]";
}

}  // namespace

void CheckWriter::begin(std::string& out) const {
    if (format_ == CheckFormat::Json) out += "{\"diagnostics\": [";
    if (format_ == CheckFormat::Sarif) {
        // Columns count the bytes of a line, and every byte is the
        // character of that number (ISO 8859-1): so they count code points.
        out += "{\"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\", \"version\": \"2.1.0\", \"runs\": [{"
               "\"tool\": {\"driver\": {\"name\": \"tamsel\", \"version\": \"" TAMSEL_VERSION "\", ";
        append_rules(out);
        out += "}}, \"defaultEncoding\": \"iso-8859-1\", \"columnKind\": \"unicodeCodePoints\", \"results\": [";
    }
}

void CheckWriter::add(std::string& out, const Diagnostic& d) {
    tally(d);
    if (format_ == CheckFormat::Json) {
        out += first_ ? "\n" : ",\n";
        append_json(out, d);
    } else if (format_ == CheckFormat::Sarif) {
        // A note of the finding before becomes one of its related
        // locations; the finding is written once its notes are known.
        if (d.severity == Severity::Note && held_ && held_->code == d.code) {
            related_.push_back(d);
            return;
        }
        write_held(out);
        held_ = d;
        return;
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

void CheckWriter::write_held(std::string& out) {
    if (!held_) return;
    out += first_ ? "\n" : ",\n";
    first_ = false;
    append_sarif_result(out, *held_, related_);
    held_.reset();
    related_.clear();
}

void CheckWriter::end(std::string& out) {
    if (format_ == CheckFormat::Sarif) write_held(out);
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

namespace {

// The physical location of a diagnostic (its file, and its region where it
// has a line).
void append_physical(std::string& out, const Diagnostic& d) {
    out += "{\"artifactLocation\": {\"uri\": \"";
    append_uri(out, d.file);
    out += "\"}";
    if (d.line != 0) {
        out += ", \"region\": ";
        append_region(out, d);
    }
    out += '}';
}

}  // namespace

void append_sarif_result(std::string& out, const Diagnostic& d, std::span<const Diagnostic> notes) {
    const std::string code = d.code.empty() ? std::string(code_name(Code::Failure)) : d.code;
    out += "{\"ruleId\": ";
    tool::append_json(out, code);
    if (const auto c = find_code(code)) {
        out += ", \"ruleIndex\": ";
        out += std::to_string(static_cast<std::size_t>(*c));
    }
    out += ", \"level\": \"";
    out += severity_name(d.severity);
    out += "\", \"message\": {\"text\": ";
    tool::append_json(out, d.message);
    out += "}";
    if (!d.file.empty()) {
        out += ", \"locations\": [{\"physicalLocation\": ";
        append_physical(out, d);
        out += "}]";
    }
    // The notes of the finding: the other places it involves.
    bool first = true;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].file.empty()) continue;
        out += first ? ", \"relatedLocations\": [" : ", ";
        first = false;
        out += "{\"id\": " + std::to_string(i + 1) + ", \"physicalLocation\": ";
        append_physical(out, notes[i]);
        out += ", \"message\": {\"text\": ";
        tool::append_json(out, notes[i].message);
        out += "}}";
    }
    if (!first) out += ']';
    if (!d.file.empty() && d.replacement && d.line != 0 && d.column != 0 && d.end_column >= d.column) {
        out += ", \"fixes\": [{\"description\": {\"text\": ";
        tool::append_json(out, "Replace with " + quote(*d.replacement));
        out += "}, \"artifactChanges\": [{\"artifactLocation\": {\"uri\": \"";
        append_uri(out, d.file);
        out += "\"}, \"replacements\": [{\"deletedRegion\": ";
        append_region(out, d);
        out += ", \"insertedContent\": {\"text\": ";
        tool::append_json(out, *d.replacement);
        out += "}}]}]}]";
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
    // A statement that ran out of memory is reported and the check goes on,
    // but the outcome is a failure (2), as for every other subcommand.
    bool out_of_memory = false;
    const std::string_view out_of_memory_code = code_name(Code::OutOfMemory);
    const CheckCounts counts = check_script(
        stream, tables,
        [&](const Diagnostic& d) {
            if (d.severity == Severity::Error && d.code == out_of_memory_code) out_of_memory = true;
            report(d);
        },
        settings.filter);
    return out_of_memory ? 2 : check_outcome(counts);
}

}  // namespace tamsel::tool
