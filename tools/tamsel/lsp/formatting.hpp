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
#include "protocol.hpp"

namespace tamsel::tool::lsp {

// The lines of a range (from 0, both included).
struct LineRange {
    std::uint32_t first = 0, last = 0;
};

struct FormattingResult {
    // protocol.hpp's edits (each range becomes its UTF-8 text); none when the
    // document is in its canonical form
    std::vector<protocol::TextEdit> edits;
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
