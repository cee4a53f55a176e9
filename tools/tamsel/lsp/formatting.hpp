// The language server's formatting: the edits of `tamsel fmt` (fmt.hpp) for
// an open document, in the protocol's positions, for the whole document or
// for the lines of a range.
#ifndef TAMSEL_TOOL_LSP_FORMATTING_HPP
#define TAMSEL_TOOL_LSP_FORMATTING_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../fmt.hpp"
#include "document.hpp"

namespace tamsel::tool::lsp {

// An edit of the document: the text from `start` to `end` becomes
// `new_text` (the document's own text, UTF-8).
struct TextEdit {
    Position start, end;
    std::string new_text;
};

// The lines of a range (from 0, both included).
struct LineRange {
    std::uint32_t first = 0, last = 0;
};

struct FormattingResult {
    std::vector<TextEdit> edits;  // none when the document is in its canonical form
    // Set when the document could not be formatted safely (the walks
    // differed): no edits, and this says where and why.
    std::optional<std::string> refused;
};

// The edits that put `doc` into the canonical form, each as small as its
// change; with `range`, only those of the lines it touches, proven by the
// walk as a whole formatting is.
FormattingResult format_document(const Document& doc, const FormatOptions& options,
                                 std::optional<LineRange> range = std::nullopt);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_FORMATTING_HPP
