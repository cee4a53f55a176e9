// The records of the protocol the server speaks, with their kinds named,
// and their JSON forms.  Only server.cpp turns features' results into these
// and these into JSON; the features speak of the script's bytes
// (analysis.hpp), never of the protocol.
#ifndef TAMSEL_TOOL_LSP_PROTOCOL_HPP
#define TAMSEL_TOOL_LSP_PROTOCOL_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document.hpp"
#include "json.hpp"

namespace tamsel::tool::lsp::protocol {

// JSON-RPC's and the protocol's error codes.
enum class ErrorCode : int {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    InternalError = -32603,
    ServerNotInitialized = -32002,
    RequestFailed = -32803,
};

// A request that cannot be answered: becomes an error response.
struct RequestError {
    ErrorCode code;
    std::string message;
};
[[noreturn]] void invalid_params(const std::string& why);

enum class TextDocumentSyncKind : int { None = 0, Full = 1, Incremental = 2 };

struct Range {
    Position start, end;
};

struct Location {
    std::string uri;
    Range range;
};

struct TextEdit {
    Range range;
    std::string new_text;  // UTF-8
};

enum class DiagnosticSeverity : int { Error = 1, Warning = 2, Information = 3, Hint = 4 };

struct DiagnosticRelated {
    Location location;
    std::string message;
};

struct Diagnostic {
    Range range;
    DiagnosticSeverity severity = DiagnosticSeverity::Warning;
    std::string code;
    std::string message;
    std::vector<DiagnosticRelated> related;
};

enum class CompletionItemKind : int { Text = 1, Variable = 6, Keyword = 14, Constant = 21 };
enum class InsertTextFormat : int { PlainText = 1 };

struct CompletionItem {
    std::string label;
    CompletionItemKind kind = CompletionItemKind::Text;
    std::string detail;
    std::string documentation;
    std::string filter_text;
    std::string sort_text;
    std::optional<TextEdit> text_edit;
};

enum class SymbolKind : int { Function = 12, Constant = 14 };

struct DocumentSymbol {
    std::string name;
    std::string detail;
    SymbolKind kind = SymbolKind::Function;
    Range range, selection_range;
};

enum class DocumentHighlightKind : int { Text = 1, Read = 2, Write = 3 };

struct DocumentHighlight {
    Range range;
    DocumentHighlightKind kind = DocumentHighlightKind::Text;
};

enum class FoldingRangeKind { Comment, Imports, Region };

struct FoldingRange {
    std::uint32_t start_line = 0, end_line = 0;  // from 0
    FoldingRangeKind kind = FoldingRangeKind::Region;
};

struct CodeAction {
    std::string title;
    std::vector<Diagnostic> diagnostics;  // the finding it mends
    std::string uri;
    std::vector<TextEdit> edits;  // of the document `uri`
    bool preferred = false;
};

struct Hover {
    std::string text;  // plain text
    Range range;
};

// The semantic token types, in the order of the legend, and the one
// modifier.
enum class SemanticTokenType : std::uint32_t { Keyword = 0, Macro = 1, Variable = 2 };
struct SemanticToken {
    std::uint32_t line = 0, start = 0, length = 0;  // from 0, in columns
    SemanticTokenType type = SemanticTokenType::Keyword;
    bool declaration = false;
};

// ---- JSON forms -------------------------------------------------------------

Json to_json(Position p);
Json to_json(const Range& r);
Json to_json(const Location& l);
Json to_json(const TextEdit& e);
Json to_json(const Diagnostic& d);
Json to_json(const CompletionItem& c);
Json to_json(const DocumentSymbol& s);
Json to_json(const DocumentHighlight& h);
Json to_json(const FoldingRange& f);
Json to_json(const CodeAction& a);
Json to_json(const Hover& h);
// A list of records as a JSON array; written as text, since a large
// script's lists run into the hundreds of thousands.
template <typename T>
Json to_json(const std::vector<T>& list) {
    std::string text = "[";
    for (const T& item : list) {
        if (text.size() > 1) text += ',';
        to_json(item).dump(text);
    }
    text += ']';
    return Json::raw(std::move(text));
}
// The tokens in the protocol's relative form; they must be in order.
Json semantic_tokens_json(const std::vector<SemanticToken>& tokens);
// The legend of the token types and modifiers above.
Json semantic_tokens_legend();
// A workspace edit of the one document `uri`.
Json workspace_edit(const std::string& uri, const std::vector<TextEdit>& edits);

// ---- Reading params ---------------------------------------------------------
// Each throws RequestError InvalidParams for a member that is missing or of
// the wrong type.

const Json& member(const Json& j, std::string_view name, Json::Type type);
Json& member(Json& j, std::string_view name, Json::Type type);
Position position_of(const Json& j);
Range range_of(const Json& j);
// params.textDocument.uri
const std::string& document_uri(const Json& params);

}  // namespace tamsel::tool::lsp::protocol

#endif  // TAMSEL_TOOL_LSP_PROTOCOL_HPP
