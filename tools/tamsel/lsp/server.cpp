// The language server (see server.hpp): the documents it holds, and each
// method bound to its feature, whose plain result it turns into the
// protocol's records.  What a feature tells is the feature's own
// (hover.hpp, definition.hpp, ...); here are only positions, documents and
// JSON-RPC.
#include "server.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>

#include "code_actions.hpp"
#include "completion.hpp"
#include "definition.hpp"
#include "diagnostics.hpp"
#include "document.hpp"
#include "folding.hpp"
#include "formatting.hpp"
#include "highlight.hpp"
#include "hover.hpp"
#include "json.hpp"
#include "protocol.hpp"
#include "rename.hpp"
#include "semantic_tokens.hpp"
#include "symbols.hpp"

namespace tamsel::tool::lsp {

namespace {

using namespace protocol;

// The text in `doc` is the source and the rest follows from it at different times: an edit drops
// `index` at once, while `findings` and `checking` stay as the last check left them until
// `publish` runs again. Code that changes `doc` must therefore reset `index` and set `stale`.
struct OpenDocument {
    Document doc;
    // As the client last sent it, and sent back with the diagnostics so that the client can tell
    // which text they belong to. Stays 0 when the client gives no whole number.
    std::int64_t version = 0;
    std::string name;
    bool stale = true;              // to be checked and published
    std::optional<Index> index;     // the walk of the current text, made when first asked for
    // Kept after publishing because `on_code_actions` looks its fixes up here by index.
    std::vector<Finding> findings;  // of the last check
    std::unique_ptr<IncrementalCheck> checking;  // the states of the last check, to check again from
};

std::string file_name(const std::string& uri) {
    const std::size_t slash = uri.find_last_of('/');
    return slash == std::string::npos ? uri : uri.substr(slash + 1);
}

// Positions between the protocol's and the script's.
Range range_of_span(const Document& doc, const Span& s) {
    const std::uint32_t line = s.line == 0 ? 0 : std::min(s.line - 1, doc.line_count() - 1);
    return Range{{line, doc.column_of_byte(line, s.begin)}, {line, doc.column_of_byte(line, s.end)}};
}

Range range_of_lines(const Document& doc, Lines lines) {
    const std::uint32_t last = std::min(lines.last, doc.line_count());
    return Range{{lines.first - 1, 0}, {last - 1, doc.columns(last - 1)}};
}

// The replacement holds script bytes, which have to become text again before they can stand in
// JSON.
TextEdit edit_of(const Document& doc, const Replacement& r) {
    return TextEdit{range_of_span(doc, r.where), bytes_to_text(r.text)};
}

// Related places get the same `uri` as the finding, since a check covers one document.
Diagnostic diagnostic_of(const std::string& uri, const Document& doc, const Finding& f) {
    Diagnostic d;
    d.range = range_of_span(doc, f.where);
    d.severity = f.severity == Finding::Error     ? DiagnosticSeverity::Error
                 : f.severity == Finding::Warning ? DiagnosticSeverity::Warning
                                                  : DiagnosticSeverity::Information;
    d.code = f.code;
    d.message = f.message;
    for (const Related& r : f.related) d.related.push_back({Location{uri, range_of_span(doc, r.where)}, r.message});
    return d;
}

// Directives and keywords share one icon in the editor. The return after the switch gives a value
// outside the named cases a plain kind.
CompletionItemKind kind_of(Completion::Kind k) {
    switch (k) {
    case Completion::Keyword:
    case Completion::Directive: return CompletionItemKind::Keyword;
    case Completion::Macro: return CompletionItemKind::Constant;
    case Completion::Placeholder: return CompletionItemKind::Variable;
    }
    return CompletionItemKind::Text;
}

}  // namespace

// Holds the protocol's state and sorts each message into a request (`answer`, exactly one reply)
// or a notification (`notice`, no reply of its own). Changes only mark a document stale; the check
// runs when the caller calls `publish_stale`, or earlier when code actions or a shutdown need it.
// There is no lock: `serve` calls it from its loop's thread alone, while the reader thread only
// fills the inbox.
class Server::Impl {
public:
    Impl(const ServerOptions& options, Send send) : send_(std::move(send)), options_(options) {}

    // Handles one message; false once the client said exit.
    bool handle(Frame& in) {
        // A frame that could not be read has no id to answer to, so the error carries a null id.
        // The server goes on with the next frame.
        if (in.kind != Frame::Kind::Message) {
            send_error(Json(), ErrorCode::InvalidRequest, in.error);
            return true;
        }
        Json message;
        try {
            message = parse_json(in.body);
            // Swapping with a temporary gives the memory back, which clear() need not do. The
            // caller's frame has an empty body from here on.
            std::string().swap(in.body);  // a document's text is kept once, by its document
        } catch (const JsonError& e) {
            send_error(Json(), ErrorCode::ParseError, std::string("not JSON: ") + e.what());
            return true;
        } catch (const std::bad_alloc&) {
            // Parsing did not finish, so the id is unknown and the reply carries null.
            send_error(Json(), ErrorCode::InternalError, "out of memory reading a message");
            return true;
        }
        const Json* id = message.find("id");
        const Json* method = message.find("method");
        // An id of another type, null included, does not make a request; it is refused further
        // down without running the method.
        const bool request = id != nullptr && (id->is_integer() || id->is_string());
        if (!message.is_object() || method == nullptr || !method->is_string()) {
            // Responses to requests of ours are none: the server sends no request.
            if (message.is_object() && method == nullptr && id != nullptr &&
                (message.find("result") || message.find("error")))
                return true;
            // The id is sent back when it is usable, so that the client can match the error to its
            // request.
            send_error(request ? *id : Json(), ErrorCode::InvalidRequest, "not a request or notification");
            return true;
        }
        // Stands in for params the client left out, so that the handlers can look into an object
        // without testing for null. It is declared out here because `params` may point to it until
        // the method returns.
        Json empty = Json::object();
        Json* params = message.find("params");
        if (params == nullptr) params = &empty;
        const std::string& name = method->as_string();
        try {
            if (request) {
                // The result is finished before the response is built, so a method that throws
                // leads to an error reply and not to a response cut short.
                Json result = answer(name, *params);
                Json response = Json::object({{"jsonrpc", "2.0"}, {"id", *id}});
                response["result"] = std::move(result);
                send(response);
            } else if (id != nullptr) {
                send_error(Json(), ErrorCode::InvalidRequest, "a request id must be a number or a string");
            } else {
                // False comes only from "exit"; it travels through `handle` to the caller and ends
                // its loop.
                return notice(name, *params);
            }
        } catch (const RequestError& e) {
            // JSON-RPC allows no reply to a notification, so its failures go to the log instead.
            // The handler for std::bad_alloc has to stand before the one for std::exception, its
            // base, or it would not be reached.
            if (request) send_error(*id, e.code, e.message);
            else log("ignored " + name + ": " + e.message);
        } catch (const std::bad_alloc&) {
            if (request) send_error(*id, ErrorCode::InternalError, "out of memory");
            else log("out of memory in " + name);
        } catch (const std::exception& e) {
            if (request) send_error(*id, ErrorCode::InternalError, e.what());
            else log(name + ": " + e.what());
        }
        return true;
    }

    // Goes over the open documents and checks those changed, opened or saved since their last
    // check. A document that cannot be checked is logged and the others still get their turn.
    void publish_stale() {
        for (auto& [uri, d] : docs_) {
            if (!d.stale) continue;
            // Cleared before the check, so that a document whose check throws is not tried again
            // on every call; the next change or save marks it anew.
            d.stale = false;
            try {
                publish(uri, d);
            } catch (const std::exception& e) {
                log("cannot check " + uri + ": " + e.what());
            }
        }
    }

    // Tells whether a "shutdown" request was answered; `serve` turns it into the exit code, 0 if
    // so and 1 if the client left without one.
    bool shut_down() const noexcept { return shutdown_; }
    std::size_t open_documents() const noexcept { return docs_.size(); }

private:
    // ---- Messages out -----------------------------------------------------

    void send(const Json& message) { send_(message.dump()); }

    // `id` is the request's own id, or a null Json where none could be read.
    void send_error(const Json& id, ErrorCode code, const std::string& text) {
        Json e = Json::object({{"code", static_cast<int>(code)}, {"message", text}});
        send(Json::object({{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(e)}}));
    }

    void notify(const char* method, Json params) {
        send(Json::object({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
    }

    // Goes to stderr, because the descriptor that carries the frames must hold nothing but frames.
    // The line is put together first and written in one call.
    void log(const std::string& text) {
        std::string line = "tamsel lsp: " + text + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }

    // ---- Documents and positions ----------------------------------------------

    OpenDocument& document(const Json& params) {
        // An unknown URI has to leave through `invalid_params`, as the iterator below must not be
        // followed at the map's end. The reference returned stays good while other documents open
        // and close, since std::map does not move its elements.
        const std::string& uri = document_uri(params);
        const auto it = docs_.find(uri);
        if (it == docs_.end()) invalid_params("the document is not open: " + uri);
        return it->second;
    }

    // The position of a request as a place of the script, checked against
    // the document's lines (a column past a line's end stands for its end).
    static Place place(const OpenDocument& d, const Json& params) {
        const Position p = position_of(member(params, "position", Json::Type::Object));
        if (p.line >= d.doc.line_count())
            invalid_params("position outside the document: line " + std::to_string(p.line) + " of " +
                           std::to_string(d.doc.line_count()));
        return Place{p.line + 1, d.doc.byte_of_column(p.line, p.character)};
    }

    // Walks the text once and keeps the result for the requests that follow, so a hover and a
    // completion on an unchanged text share one walk. The reference must not be held past the next
    // change, save with a text, or close.
    const Index& index(OpenDocument& d) {
        if (!d.index) {
            std::string room;
            d.index = walk(d.doc.script(room), options_.settings);
        }
        return *d.index;
    }

    // ---- Notifications ----------------------------------------------------

    bool notice(const std::string& name, Json& params) {
        // Stands before the test below, so that a client can end a server it never initialized.
        if (name == "exit") return false;
        if (!initialized_) return true;  // dropped, as the protocol asks
        if (name == "textDocument/didOpen") {
            Json& item = member(params, "textDocument", Json::Type::Object);
            const std::string& uri = member(item, "uri", Json::Type::String).as_string();
            OpenDocument d;
            // The text is moved out of the message, which is why the params come in as non-const;
            // a large script is then not copied.
            d.doc.replace(std::move(member(item, "text", Json::Type::String).as_string()));
            if (const Json* v = item.find("version"); v && v->is_integer()) d.version = v->as_integer();
            d.name = file_name(uri);
            // Opening a URI that is already open replaces everything held for it, the states of
            // earlier checks included. The new record starts stale, so it is checked at the next
            // `publish_stale`.
            docs_[uri] = std::move(d);
        } else if (name == "textDocument/didChange") {
            OpenDocument& d = document(params);
            if (const Json* v = member(params, "textDocument", Json::Type::Object).find("version"); v && v->is_integer())
                d.version = v->as_integer();
            // The order matters: each range refers to the text as the changes before it left it.
            // On "abc", inserting "x" at column 0 and then deleting columns 0 to 1 gives "abc"
            // again. A change without a range replaces the whole text.
            for (Json& change : member(params, "contentChanges", Json::Type::Array).items()) {
                std::string& text = member(change, "text", Json::Type::String).as_string();
                if (const Json* r = change.find("range"); r && r->is_object()) {
                    const Range range = range_of(*r);
                    if (!d.doc.edit(range.start, range.end, text)) log("a change whose range ends before it starts, ignored");
                } else {
                    d.doc.replace(std::move(text));
                }
            }
            // The walk describes the old text and has to go, or later requests would answer with
            // places that have moved. `checking` is kept on purpose: the next check starts from
            // its states.
            d.index.reset();
            d.stale = true;
        } else if (name == "textDocument/didSave") {
            OpenDocument& d = document(params);
            // `initialize` asks for saves without the text, but a client that sends it anyway has
            // it taken as the current one.
            if (const Json* t = params.find("text"); t && t->is_string()) {
                d.doc.replace(t->as_string());
                d.index.reset();
            }
            // A save asks for a new check even when the text did not change.
            d.stale = true;
        } else if (name == "textDocument/didClose") {
            const std::string& uri = document_uri(params);
            // Editors keep the diagnostics they were last given, so an empty list is sent to clear
            // them. Closing a document that is not open sends nothing.
            if (docs_.erase(uri) != 0)
                notify("textDocument/publishDiagnostics", Json::object({{"uri", uri}, {"diagnostics", Json::array()}}));
        }
        return true;
    }

    // Checks the text, keeps the findings for code actions and sends them all. An empty list is
    // sent too, since it replaces the list the client shows.
    void publish(const std::string& uri, OpenDocument& d) {
        std::string room;
        // Made at the first check and then used for as long as the document stays open, so that
        // later checks can build on earlier ones.
        if (!d.checking) d.checking = std::make_unique<IncrementalCheck>(d.name, options_.settings, options_.check_every);
        d.findings = diagnostics(*d.checking, d.doc.script(room));
        std::vector<Diagnostic> list;
        list.reserve(d.findings.size());
        for (const Finding& f : d.findings) list.push_back(diagnostic_of(uri, d.doc, f));
        notify("textDocument/publishDiagnostics",
               Json::object({{"uri", uri}, {"version", d.version}, {"diagnostics", to_json(list)}}));
    }

    // ---- Requests ---------------------------------------------------------

    Json answer(const std::string& name, const Json& params) {
        // Has to come before the test below, which would otherwise refuse the one request that can
        // set `initialized_`.
        if (name == "initialize") return initialize();
        if (!initialized_) throw RequestError{ErrorCode::ServerNotInitialized, "the server is not initialized"};
        if (shutdown_) throw RequestError{ErrorCode::InvalidRequest, "the server is shut down"};
        if (name == "shutdown") {
            publish_stale();  // what the client is owed before it goes
            // Set after the publishing, so the diagnostics reach the client ahead of the reply to
            // "shutdown". Later requests are refused, while notifications still pass, "exit" among
            // them.
            shutdown_ = true;
            return Json();
        }
        using Method = Json (Impl::*)(const Json&);
        // Built once, at the first request that gets this far. The keys are views of string
        // literals, which live as long as the program. A method added here is usually announced in
        // `initialize` as well, since clients go by the capabilities.
        static const std::map<std::string_view, Method> methods = {
            {"textDocument/hover", &Impl::on_hover},
            {"textDocument/definition", &Impl::on_definition},
            {"textDocument/references", &Impl::on_references},
            {"textDocument/documentHighlight", &Impl::on_highlight},
            {"textDocument/prepareRename", &Impl::on_prepare_rename},
            {"textDocument/rename", &Impl::on_rename},
            {"textDocument/documentSymbol", &Impl::on_symbols},
            {"textDocument/completion", &Impl::on_completion},
            {"textDocument/codeAction", &Impl::on_code_actions},
            {"textDocument/semanticTokens/full", &Impl::on_semantic_tokens},
            {"textDocument/foldingRange", &Impl::on_folding},
            {"textDocument/formatting", &Impl::on_formatting},
            {"textDocument/rangeFormatting", &Impl::on_range_formatting},
        };
        const auto it = methods.find(name);
        if (it == methods.end()) throw RequestError{ErrorCode::MethodNotFound, "no such method: " + name};
        return (this->*(it->second))(params);
    }

    Json initialize() {
        if (initialized_) throw RequestError{ErrorCode::InvalidRequest, "initialize was already called"};
        // Opens the way for the other requests and for notifications; until now these were refused
        // or dropped.
        initialized_ = true;
        // Asking for incremental changes is what makes clients send ranges in "didChange"; whole
        // texts are accepted there too.
        Json sync = Json::object({{"openClose", true}, {"change", static_cast<int>(TextDocumentSyncKind::Incremental)}, {"save", Json::object({{"includeText", false}})}});
        Json triggers = Json::array();
        for (const char* t : {"\"", "<", "%"}) triggers.push(t);
        Json action_kinds = Json::array();
        action_kinds.push("quickfix");
        // The capabilities have to agree with the table in `answer` and with the conversions
        // above: columns are exchanged in UTF-16 units, while the script counts bytes.
        Json caps = Json::object({{"positionEncoding", "utf-16"},
                                  {"textDocumentSync", std::move(sync)},
                                  {"hoverProvider", true},
                                  {"definitionProvider", true},
                                  {"referencesProvider", true},
                                  {"documentHighlightProvider", true},
                                  {"renameProvider", Json::object({{"prepareProvider", true}})},
                                  {"documentSymbolProvider", true},
                                  {"completionProvider", Json::object({{"resolveProvider", false},
                                                                       {"triggerCharacters", std::move(triggers)}})},
                                  {"codeActionProvider", Json::object({{"codeActionKinds", std::move(action_kinds)}})},
                                  {"semanticTokensProvider", semantic_tokens_legend()},
                                  {"foldingRangeProvider", true},
                                  {"documentFormattingProvider", true},
                                  {"documentRangeFormattingProvider", true}});
        return Json::object({{"capabilities", std::move(caps)},
                             {"serverInfo", Json::object({{"name", "tamsel"}, {"version", TAMSEL_VERSION}})}});
    }

    Json on_hover(const Json& params) {
        OpenDocument& d = document(params);
        // The position is checked before `index` is called, so a request with a bad one costs no
        // walk. The other handlers that take a position keep this order.
        const Place p = place(d, params);
        const std::optional<HoverResult> h = hover(index(d), p);
        if (!h) return Json();
        return to_json(Hover{h->text, range_of_span(d.doc, h->span)});
    }

    Json on_definition(const Json& params) {
        OpenDocument& d = document(params);
        const Place p = place(d, params);
        const std::optional<Span> s = definition(index(d), p);
        if (!s) return Json();
        return to_json(Location{document_uri(params), range_of_span(d.doc, *s)});
    }

    Json on_references(const Json& params) {
        OpenDocument& d = document(params);
        const Place p = place(d, params);
        // The definition is listed too unless the client says otherwise; a missing context or a
        // value that is not a boolean leaves it at true.
        bool with = true;
        if (const Json* c = params.find("context"))
            if (const Json* i = c->find("includeDeclaration"); i && i->is_bool()) with = i->as_bool();
        const std::vector<Span> spans = references(index(d), p, with);
        // No occurrence is answered with null, not with an empty list.
        if (spans.empty()) return Json();
        std::vector<Location> list;
        for (const Span& s : spans) list.push_back(Location{document_uri(params), range_of_span(d.doc, s)});
        return to_json(list);
    }

    Json on_highlight(const Json& params) {
        OpenDocument& d = document(params);
        const Place p = place(d, params);
        std::vector<DocumentHighlight> list;
        for (const Highlight& h : highlights(index(d), p))
            list.push_back({range_of_span(d.doc, h.span),
                            h.kind == Highlight::Write ? DocumentHighlightKind::Write : DocumentHighlightKind::Read});
        return to_json(list);
    }

    // Has three outcomes: null where no macro name stands, an error with the reason where one
    // stands but cannot be renamed, and otherwise the name's range with the name itself for the
    // editor to fill in.
    Json on_prepare_rename(const Json& params) {
        OpenDocument& d = document(params);
        const Place p = place(d, params);
        const Index& ix = index(d);
        const RenameTarget t = prepare_rename(ix, p);
        if (t.definition == SIZE_MAX) return Json();
        if (!t.refusal.empty()) throw RequestError{ErrorCode::RequestFailed, t.refusal};
        return Json::object({{"range", to_json(range_of_span(d.doc, t.span))},
                             {"placeholder", bytes_to_text(ix.definitions[t.definition].name)}});
    }

    Json on_rename(const Json& params) {
        OpenDocument& d = document(params);
        const Place p = place(d, params);
        // The new name as the script's bytes, read as the document's text is.
        const Document name(member(params, "newName", Json::Type::String).as_string());
        std::string room;
        // Copied into a string of its own, so that the name compared with the script does not
        // depend on `room`.
        const std::string bytes(name.script(room));
        const RenameResult r = rename(index(d), p, bytes);
        // Tells a name that is wrong in itself (invalid params) from one that is well formed but
        // refused in this script (request failed). Either way no edit is sent.
        if (!r.refusal.empty()) throw RequestError{r.bad_name ? ErrorCode::InvalidParams : ErrorCode::RequestFailed, r.refusal};
        std::vector<TextEdit> edits;
        // The edits all refer to the text as it stands before the rename, so none needs shifting
        // for the ones ahead of it.
        for (const Replacement& e : r.edits) edits.push_back(edit_of(d.doc, e));
        return workspace_edit(document_uri(params), edits);
    }

    Json on_symbols(const Json& params) {
        OpenDocument& d = document(params);
        std::vector<DocumentSymbol> list;
        // Each symbol gets two ranges: its whole lines, and the narrower part the editor selects
        // when the user goes to it.
        for (const Symbol& s : symbols(index(d)))
            list.push_back({s.name, s.detail, s.kind == Symbol::Keyword ? SymbolKind::Function : SymbolKind::Constant,
                            range_of_lines(d.doc, s.lines), range_of_span(d.doc, s.selection)});
        return to_json(list);
    }

    Json on_completion(const Json& params) {
        OpenDocument& d = document(params);
        const Place p = place(d, params);
        std::vector<CompletionItem> items;
        for (const Completion& c : complete(index(d), p)) {
            CompletionItem item;
            item.label = bytes_to_text(c.label);
            item.kind = kind_of(c.kind);
            item.detail = c.detail;
            item.documentation = c.documentation;
            // Uses `item.label`, so it must come after the label is set; what the user sees in the
            // list is exactly what is inserted over the replaced span. Only then is the item moved
            // into the list.
            item.text_edit = TextEdit{range_of_span(d.doc, c.replaces), item.label};
            items.push_back(std::move(item));
        }
        // "isIncomplete" being false lets the client narrow this list by itself as the user types
        // on.
        return Json::object({{"isIncomplete", false}, {"items", to_json(items)}});
    }

    Json on_code_actions(const Json& params) {
        OpenDocument& d = document(params);
        // The fixes of the text as it stands: a change that came with the
        // request, not checked yet, is checked (and its findings published)
        // first, so that no fix is given for a text that is no more.
        if (d.stale) {
            d.stale = false;
            // Unlike in `publish_stale`, a failure here is not caught on the spot: it ends the
            // request with an error.
            publish(document_uri(params), d);
        }
        const Range r = range_of(member(params, "range", Json::Type::Object));
        if (r.end.line < r.start.line) invalid_params("a range that ends before it starts");
        const std::string& uri = document_uri(params);
        std::vector<CodeAction> list;
        const Lines lines{r.start.line + 1, r.end.line == UINT32_MAX ? UINT32_MAX : r.end.line + 1};
        for (const Action& a : code_actions(d.findings, lines)) {
            CodeAction c;
            c.title = a.title;
            c.uri = uri;
            // `a.finding` is an index into the very list passed to `code_actions`, so `d.findings`
            // must not change inside this loop.
            c.diagnostics.push_back(diagnostic_of(uri, d.doc, d.findings[a.finding]));
            for (const Replacement& e : a.edits) c.edits.push_back(edit_of(d.doc, e));
            c.preferred = true;
            list.push_back(std::move(c));
        }
        return to_json(list);
    }

    Json on_semantic_tokens(const Json& params) {
        OpenDocument& d = document(params);
        const std::vector<Token> tokens = semantic_tokens(index(d));
        std::vector<SemanticToken> out;
        out.reserve(tokens.size());
        std::vector<std::size_t> offsets;
        // `i` stands at the first token of a line and `j` runs to the first token of another one.
        // This relies on the tokens of a line standing next to each other, as script order has
        // them.
        for (std::size_t i = 0; i < tokens.size();) {
            // The tokens of one line, their columns found in one pass.
            std::size_t j = i;
            // Holds two entries for each token, begin and then end, and is emptied for each line
            // while its memory is used again.
            offsets.clear();
            for (; j < tokens.size() && tokens[j].line == tokens[i].line; ++j) {
                offsets.push_back(tokens[j].begin);
                offsets.push_back(tokens[j].end);
            }
            const std::uint32_t line = tokens[i].line - 1;
            const std::vector<std::uint32_t> columns = d.doc.columns_of_bytes(line, offsets);
            for (std::size_t k = i; k < j; ++k) {
                // The columns come back in the order of the offsets, so token `k` has its pair at
                // twice its distance from `i`: with `i` at 4, token 5 reads entries 2 and 3.
                const std::uint32_t start = columns[2 * (k - i)], end = columns[2 * (k - i) + 1];
                // A token without width in columns is dropped; the unsigned subtraction below also
                // needs `end` to be the larger.
                if (end <= start) continue;
                // The cast takes the number over unchanged, so the token types of the analysis and
                // those of the protocol must keep the same order.
                out.push_back({line, start, end - start, static_cast<SemanticTokenType>(tokens[k].type),
                               tokens[k].declaration});
            }
            i = j;
        }
        return semantic_tokens_json(out);
    }

    Json on_folding(const Json& params) {
        OpenDocument& d = document(params);
        std::vector<FoldingRange> list;
        // Fold lines count from 1 and include the last, hence the 1 taken from both ends.
        for (const Fold& f : folding_ranges(index(d)))
            list.push_back({f.lines.first - 1, f.lines.last - 1,
                            f.kind == Fold::Comment ? FoldingRangeKind::Comment : FoldingRangeKind::Region});
        return to_json(list);
    }

    Json on_formatting(const Json& params) { return formatting(params, false); }
    Json on_range_formatting(const Json& params) { return formatting(params, true); }

    // The edits of tamsel fmt (formatting.hpp); a range takes the lines from
    // its start to its end (not the end's line when the range ends at its
    // first column).
    Json formatting(const Json& params, bool in_range) {
        OpenDocument& d = document(params);
        std::optional<LineRange> lines;
        if (in_range) {
            const Range r = range_of(member(params, "range", Json::Type::Object));
            if (r.end.line < r.start.line) invalid_params("a range that ends before it starts");
            lines = LineRange{r.start.line, r.end.line > r.start.line && r.end.character == 0 ? r.end.line - 1 : r.end.line};
        }
        // The line ending and the system come from the server's settings; the formatting options
        // in the request are not read.
        FormatOptions o;
        o.lf = options_.settings.lf;
        o.system = options_.settings.system;
        const FormattingResult f = format_document(d.doc, o, lines);
        if (f.refused) throw RequestError{ErrorCode::RequestFailed, *f.refused};
        return to_json(f.edits);
    }

    Send send_;
    ServerOptions options_;
    // By URI, exactly as the client writes it: two spellings of one file are two documents.
    std::map<std::string, OpenDocument> docs_;
    // This flag and the next only ever go from false to true, so a server goes through its life
    // once.
    bool initialized_ = false;
    bool shutdown_ = false;
};

Server::Server(const ServerOptions& options, Send send) : impl_(std::make_unique<Impl>(options, std::move(send))) {}
// Defined here, where `Impl` is complete, because the unique_ptr that holds it needs the whole
// type to destroy it.
Server::~Server() = default;
bool Server::handle(Frame& frame) { return impl_->handle(frame); }
void Server::publish_stale() { impl_->publish_stale(); }
bool Server::shut_down() const noexcept { return impl_->shut_down(); }
std::size_t Server::open_documents() const noexcept { return impl_->open_documents(); }

}  // namespace tamsel::tool::lsp
