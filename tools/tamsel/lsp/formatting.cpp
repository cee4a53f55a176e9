// The language server's formatting (see formatting.hpp).
#include "formatting.hpp"

#include <algorithm>

namespace tamsel::tool::lsp {

namespace {

bool ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The protocol position of byte `byte` of the script's line `line`; a line
// past the last stands for the document's end.
Position position_of(const Document& doc, std::uint32_t line, std::uint32_t byte) {
    if (line >= doc.line_count()) {
        const std::uint32_t last = doc.line_count() == 0 ? 0 : doc.line_count() - 1;
        return {last, doc.columns(last)};
    }
    return {line, doc.column_of_byte(line, byte)};
}

}  // namespace

FormattingResult format_document(const Document& doc, const FormatOptions& options, std::optional<LineRange> range) {
    FormattingResult out;
    std::string room;
    const std::string_view script = doc.script(room);
    const FormatResult r = format_script(script, options);
    if (!r.verified) {
        out.refused = "formatting would change what a host reads (line " + std::to_string(r.mismatch.line) +
                      "): " + r.mismatch.message;
        return out;
    }
    std::vector<FormatEdit> edits = format_edits(script, r.changes);
    if (range) {
        // The edits of the lines the range touches; a run of dropped lines
        // counts from its first line to its last.
        std::erase_if(edits, [&](const FormatEdit& e) {
            const std::uint32_t last = e.end_line > e.line && e.end_byte == 0 ? e.end_line - 1 : e.end_line;
            return last < range->first || e.line > range->last;
        });
        if (edits.empty()) return out;
        if (const auto m = compare_walks(script, apply_edits(script, edits), options.lf, options.system)) {
            out.refused = "formatting these lines alone would change what a host reads (line " +
                          std::to_string(m->line) + "): " + m->message;
            return out;
        }
    }
    // The texts go back as the document's characters: each byte the
    // character of its value, as the document maps them.  An edit puts in
    // blanks and words alone; another text could stand for characters the
    // document holds otherwise, so it is refused rather than guessed.
    const bool plain = room.empty();
    for (const FormatEdit& e : edits) {
        if (!plain && !ascii(e.text)) {
            out.edits.clear();
            out.refused = "an edit of line " + std::to_string(e.line + 1) +
                          " would put in characters the document holds in another form";
            return out;
        }
        out.edits.push_back({protocol::Range{position_of(doc, e.line, e.byte), position_of(doc, e.end_line, e.end_byte)},
                             bytes_to_text(e.text)});
    }
    return out;
}

}  // namespace tamsel::tool::lsp
