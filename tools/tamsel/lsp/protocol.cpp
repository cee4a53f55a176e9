// The protocol's records as JSON (see protocol.hpp).
#include "protocol.hpp"

#include <cstdint>

namespace tamsel::tool::lsp::protocol {

// Turns the server's records into JSON values and reads positions, ranges and document URIs back
// out of a request's params. The larger records are built from the forms of the smaller ones, down
// to the position. Lists handed to the vector template of the header come back as raw text, which
// find() and items() cannot look into afterwards. The readers all go through member(), which ends
// in invalid_params() on a bad value, so a caller gets either a checked result or a RequestError.
void invalid_params(const std::string& why) { throw RequestError{ErrorCode::InvalidParams, why}; }

Json to_json(Position p) { return Json::object({{"line", p.line}, {"character", p.character}}); }

Json to_json(const Range& r) { return Json::object({{"start", to_json(r.start)}, {"end", to_json(r.end)}}); }

Json to_json(const Location& l) { return Json::object({{"uri", l.uri}, {"range", to_json(l.range)}}); }

Json to_json(const TextEdit& e) { return Json::object({{"range", to_json(e.range)}, {"newText", e.new_text}}); }

Json to_json(const Diagnostic& d) {
    Json j = Json::object({{"range", to_json(d.range)},
                           {"severity", static_cast<int>(d.severity)},
                           {"code", d.code},
                           {"source", "tamsel"},
                           {"message", d.message}});
    // The member is left out altogether when there is nothing related. The list is built by hand
    // because DiagnosticRelated has no to_json of its own for the vector template to call.
    if (!d.related.empty()) {
        Json related = Json::array();
        for (const DiagnosticRelated& r : d.related)
            related.push(Json::object({{"location", to_json(r.location)}, {"message", r.message}}));
        j["relatedInformation"] = std::move(related);
    }
    return j;
}

Json to_json(const CompletionItem& c) {
    Json j = Json::object({{"label", c.label}, {"kind", static_cast<int>(c.kind)}});
    // An empty string counts as not given: its member is left out rather than sent as "".
    if (!c.detail.empty()) j["detail"] = c.detail;
    if (!c.documentation.empty()) j["documentation"] = c.documentation;
    if (!c.filter_text.empty()) j["filterText"] = c.filter_text;
    if (!c.sort_text.empty()) j["sortText"] = c.sort_text;
    if (c.text_edit) {
        j["textEdit"] = to_json(*c.text_edit);
        j["insertTextFormat"] = static_cast<int>(InsertTextFormat::PlainText);
    }
    return j;
}

Json to_json(const DocumentSymbol& s) {
    return Json::object({{"name", s.name},
                         {"detail", s.detail},
                         {"kind", static_cast<int>(s.kind)},
                         {"range", to_json(s.range)},
                         {"selectionRange", to_json(s.selection_range)}});
}

Json to_json(const DocumentHighlight& h) {
    return Json::object({{"range", to_json(h.range)}, {"kind", static_cast<int>(h.kind)}});
}

Json to_json(const FoldingRange& f) {
    // Folding kinds go out as words, not as numbers like the other kinds, so the enum's values do
    // not matter here.
    const char* kind = f.kind == FoldingRangeKind::Comment ? "comment"
                       : f.kind == FoldingRangeKind::Imports ? "imports"
                                                             : "region";
    return Json::object({{"startLine", f.start_line}, {"endLine", f.end_line}, {"kind", kind}});
}

Json workspace_edit(const std::string& uri, const std::vector<TextEdit>& edits) {
    Json changes = Json::object();
    // The URI is itself the member's name, and its value is the array of edits, "[]" when there
    // are none.
    changes[uri] = to_json(edits);
    return Json::object({{"changes", std::move(changes)}});
}

Json to_json(const CodeAction& a) {
    Json j = Json::object({{"title", a.title}, {"kind", "quickfix"}});
    if (!a.diagnostics.empty()) j["diagnostics"] = to_json(a.diagnostics);
    if (a.preferred) j["isPreferred"] = true;
    j["edit"] = workspace_edit(a.uri, a.edits);
    return j;
}

Json to_json(const Hover& h) {
    return Json::object(
        {{"contents", Json::object({{"kind", "plaintext"}, {"value", h.text}})}, {"range", to_json(h.range)}});
}

Json semantic_tokens_legend() {
    Json types = Json::array();
    // A type's place in this array is the number sent for it: Macro is 1 and "macro" stands at
    // index 1. Reordering either side alone would mislabel tokens.
    for (const char* t : {"keyword", "macro", "variable"}) types.push(t);  // by SemanticTokenType
    Json modifiers = Json::array();
    // Modifiers are sent as a bit set; the first one is bit 0, hence the 1 written for a
    // declaration.
    modifiers.push("declaration");
    return Json::object(
        {{"legend", Json::object({{"tokenTypes", std::move(types)}, {"tokenModifiers", std::move(modifiers)}})},
         {"full", true}});
}

Json semantic_tokens_json(const std::vector<SemanticToken>& tokens) {
    // Five numbers a token, a million tokens for a large script: written as text.
    std::string data = "[";
    const auto number = [&data](std::uint32_t n) {
        // A size above 1 means that a number already follows the bracket, so only the first goes
        // without a comma.
        if (data.size() > 1) data += ',';
        data += std::to_string(n);
    };
    std::uint32_t last_line = 0, last_start = 0;
    for (const SemanticToken& t : tokens) {
        number(t.line - last_line);
        // The start is relative only within a line; on a new line it counts from column 0.
        number(t.line == last_line ? t.start - last_start : t.start);
        number(t.length);
        number(static_cast<std::uint32_t>(t.type));
        number(t.declaration ? 1 : 0);
        last_line = t.line;
        last_start = t.start;
    }
    data += ']';
    return Json::object({{"data", Json::raw(std::move(data))}});
}

const Json& member(const Json& j, std::string_view name, Json::Type type) {
    const Json* m = j.find(name);
    // find() also gives nullptr when `j` is no object, so that case ends here too. The type must
    // match exactly: a member that is present but null is refused.
    if (m == nullptr || m->type() != type) invalid_params("\"" + std::string(name) + "\" missing or of the wrong type");
    return *m;
}

Json& member(Json& j, std::string_view name, Json::Type type) {
    // The cast is sound because `j` came in as non-const, and so is the member inside it.
    return const_cast<Json&>(member(static_cast<const Json&>(j), name, type));
}

Position position_of(const Json& j) {
    const Json& line = member(j, "line", Json::Type::Number);
    const Json& character = member(j, "character", Json::Type::Number);
    // Type::Number also admits fractions such as 1.5, so is_integer() is asked before the integer
    // is read. The bounds keep the casts below exact: 4294967295 passes, 4294967296 is refused.
    if (!line.is_integer() || !character.is_integer() || line.as_integer() < 0 || character.as_integer() < 0 ||
        line.as_integer() > UINT32_MAX || character.as_integer() > UINT32_MAX)
        invalid_params("a position needs a line and a character, each a whole number from 0");
    return Position{static_cast<std::uint32_t>(line.as_integer()), static_cast<std::uint32_t>(character.as_integer())};
}

Range range_of(const Json& j) {
    return Range{position_of(member(j, "start", Json::Type::Object)), position_of(member(j, "end", Json::Type::Object))};
}

// The result refers into `params`, so it must not be used after `params` is changed or gone.
const std::string& document_uri(const Json& params) {
    return member(member(params, "textDocument", Json::Type::Object), "uri", Json::Type::String).as_string();
}

}  // namespace tamsel::tool::lsp::protocol
