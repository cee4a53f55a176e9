// The language server (see server.hpp).
#include "server.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "document.hpp"
#include "formatting.hpp"
#include "json.hpp"
#include "rpc.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

namespace tamsel::tool::lsp {

namespace {

// JSON-RPC and protocol error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;

// A request that cannot be answered; becomes an error response.
struct RequestError {
    int code;
    std::string message;
};

[[noreturn]] void bad_params(const std::string& why) { throw RequestError{kInvalidParams, why}; }

const Json& member(const Json& j, std::string_view name, Json::Type type) {
    const Json* m = j.find(name);
    if (m == nullptr || m->type() != type) bad_params("\"" + std::string(name) + "\" missing or of the wrong type");
    return *m;
}

Json& member(Json& j, std::string_view name, Json::Type type) {
    return const_cast<Json&>(member(static_cast<const Json&>(j), name, type));
}

// What the reader thread hands over.
struct Incoming {
    FrameReader::Result result;
    std::string body, error;
};

class Inbox {
public:
    void put(Incoming m) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(m));
        }
        ready_.notify_one();
    }
    Incoming take() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        Incoming m = std::move(queue_.front());
        queue_.pop_front();
        return m;
    }
    bool empty() {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.empty();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Incoming> queue_;
};

struct OpenDocument {
    Document doc;
    std::int64_t version = 0;
    std::string name;
    bool stale = true;            // to be checked and published
    std::optional<Index> index;   // the walk of the current text, made when first asked for
    std::vector<Finding> findings;  // of the last check
};

std::string file_name(const std::string& uri) {
    const std::size_t slash = uri.find_last_of('/');
    return slash == std::string::npos ? uri : uri.substr(slash + 1);
}

class Server {
public:
    Server(FrameWriter& out, const ServerOptions& options) : out_(out), options_(options) {}

    // Handles one message; false once the client said exit.
    bool handle(Incoming& in) {
        switch (in.result) {
        case FrameReader::Result::Message: break;
        case FrameReader::Result::BadFrame:
        case FrameReader::Result::TooLarge:
            send_error(Json(), kInvalidRequest, in.error);
            return true;
        case FrameReader::Result::End:
        case FrameReader::Result::Failed: return false;
        }
        Json message;
        try {
            message = parse_json(in.body);
            std::string().swap(in.body);  // a document's text is kept once, by its document
        } catch (const JsonError& e) {
            send_error(Json(), kParseError, std::string("not JSON: ") + e.what());
            return true;
        }
        const Json* id = message.find("id");
        const Json* method = message.find("method");
        const bool request = id != nullptr && (id->is_integer() || id->is_string());
        if (!message.is_object() || method == nullptr || !method->is_string()) {
            // Responses to requests of ours are none: the server sends no request.
            if (message.is_object() && method == nullptr && id != nullptr &&
                (message.find("result") || message.find("error")))
                return true;
            send_error(request ? *id : Json(), kInvalidRequest, "not a request or notification");
            return true;
        }
        Json empty = Json::object();
        Json* params = message.find("params");
        if (params == nullptr) params = &empty;
        const std::string& name = method->as_string();
        try {
            if (request) {
                Json result = answer(name, *params);
                Json response = Json::object({{"jsonrpc", "2.0"}, {"id", *id}});
                response["result"] = std::move(result);
                send(response);
            } else if (id != nullptr) {
                send_error(Json(), kInvalidRequest, "a request id must be a number or a string");
            } else {
                return notice(name, *params);
            }
        } catch (const RequestError& e) {
            if (request) send_error(*id, e.code, e.message);
            else log("ignored " + name + ": " + e.message);
        } catch (const std::bad_alloc&) {
            if (request) send_error(*id, kInternalError, "out of memory");
            else log("out of memory in " + name);
        } catch (const std::exception& e) {
            if (request) send_error(*id, kInternalError, e.what());
            else log(name + ": " + e.what());
        }
        return true;
    }

    // Checks and publishes every document changed since its last check.
    void publish_stale() {
        for (auto& [uri, d] : docs_) {
            if (!d.stale) continue;
            d.stale = false;
            try {
                publish(uri, d);
            } catch (const std::exception& e) {
                log("cannot check " + uri + ": " + e.what());
            }
        }
    }

    bool shut_down() const noexcept { return shutdown_; }

private:
    // ---- Messages out -----------------------------------------------------

    void send(const Json& message) { out_.write(message.dump()); }

    void send_error(const Json& id, int code, const std::string& text) {
        Json e = Json::object({{"code", code}, {"message", text}});
        send(Json::object({{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(e)}}));
    }

    void notify(const char* method, Json params) {
        send(Json::object({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
    }

    void log(const std::string& text) {
        std::string line = "tamsel lsp: " + text + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }

    // ---- Positions --------------------------------------------------------

    static Json position(std::uint32_t line, std::uint32_t character) {
        return Json::object({{"line", line}, {"character", character}});
    }

    // A span of the script as a protocol range.
    static Json range(const Document& doc, const Span& s) {
        const std::uint32_t line = s.line == 0 ? 0 : std::min(s.line - 1, doc.line_count() - 1);
        return Json::object({{"start", position(line, doc.column_of_byte(line, s.begin))},
                             {"end", position(line, doc.column_of_byte(line, s.end))}});
    }

    OpenDocument& document(const Json& params) {
        const std::string& uri = member(member(params, "textDocument", Json::Type::Object), "uri", Json::Type::String)
                                     .as_string();
        const auto it = docs_.find(uri);
        if (it == docs_.end()) bad_params("the document is not open: " + uri);
        return it->second;
    }

    static Position position_of(const Json& j) {
        const Json& line = member(j, "line", Json::Type::Number);
        const Json& character = member(j, "character", Json::Type::Number);
        if (!line.is_integer() || !character.is_integer() || line.as_integer() < 0 || character.as_integer() < 0 ||
            line.as_integer() > UINT32_MAX || character.as_integer() > UINT32_MAX)
            bad_params("a position needs a line and a character, each a whole number from 0");
        return Position{static_cast<std::uint32_t>(line.as_integer()), static_cast<std::uint32_t>(character.as_integer())};
    }

    // The position of a request as the script's line (from 1) and byte.
    struct Place {
        std::uint32_t line;
        std::size_t offset;
    };
    static Place place(const OpenDocument& d, const Json& params) {
        const Position p = position_of(member(params, "position", Json::Type::Object));
        if (p.line >= d.doc.line_count())
            bad_params("position outside the document: line " + std::to_string(p.line) + " of " +
                       std::to_string(d.doc.line_count()));
        return Place{p.line + 1, d.doc.byte_of_column(p.line, p.character)};
    }

    const Index& index(OpenDocument& d) {
        if (!d.index) {
            std::string room;
            d.index = walk(d.doc.script(room), options_.settings);
        }
        return *d.index;
    }

    // ---- Notifications ----------------------------------------------------

    bool notice(const std::string& name, Json& params) {
        if (name == "exit") return false;
        if (!initialized_) return true;  // dropped, as the protocol asks
        if (name == "textDocument/didOpen") {
            Json& item = member(params, "textDocument", Json::Type::Object);
            const std::string& uri = member(item, "uri", Json::Type::String).as_string();
            OpenDocument d;
            d.doc.replace(std::move(member(item, "text", Json::Type::String).as_string()));
            if (const Json* v = item.find("version"); v && v->is_integer()) d.version = v->as_integer();
            d.name = file_name(uri);
            docs_[uri] = std::move(d);
        } else if (name == "textDocument/didChange") {
            OpenDocument& d = document(params);
            if (const Json* v = member(params, "textDocument", Json::Type::Object).find("version"); v && v->is_integer())
                d.version = v->as_integer();
            for (Json& change : member(params, "contentChanges", Json::Type::Array).items()) {
                std::string& text = member(change, "text", Json::Type::String).as_string();
                if (const Json* r = change.find("range"); r && r->is_object()) {
                    const Position from = position_of(member(*r, "start", Json::Type::Object));
                    const Position to = position_of(member(*r, "end", Json::Type::Object));
                    if (!d.doc.edit(from, to, text)) log("a change whose range ends before it starts, ignored");
                } else {
                    d.doc.replace(std::move(text));
                }
            }
            d.index.reset();
            d.stale = true;
        } else if (name == "textDocument/didSave") {
            OpenDocument& d = document(params);
            if (const Json* t = params.find("text"); t && t->is_string()) {
                d.doc.replace(t->as_string());
                d.index.reset();
            }
            d.stale = true;
        } else if (name == "textDocument/didClose") {
            const std::string& uri = member(member(params, "textDocument", Json::Type::Object), "uri",
                                            Json::Type::String).as_string();
            if (docs_.erase(uri) != 0)
                notify("textDocument/publishDiagnostics",
                       Json::object({{"uri", uri}, {"diagnostics", Json::array()}}));
        }
        return true;
    }

    void publish(const std::string& uri, OpenDocument& d) {
        std::string room;
        d.findings = check(d.doc.script(room), d.name, options_.settings);
        Json list = Json::array();
        for (const Finding& f : d.findings) {
            Json diagnostic = Json::object({{"range", range(d.doc, f.where)},
                                            {"severity", static_cast<int>(f.severity)},
                                            {"code", f.code},
                                            {"source", "tamsel"},
                                            {"message", f.message}});
            if (!f.related.empty()) {
                Json related = Json::array();
                for (const Related& r : f.related)
                    related.push(Json::object({{"location", location(uri, d.doc, r.where)}, {"message", r.message}}));
                diagnostic["relatedInformation"] = std::move(related);
            }
            list.push(std::move(diagnostic));
        }
        notify("textDocument/publishDiagnostics",
               Json::object({{"uri", uri}, {"version", d.version}, {"diagnostics", std::move(list)}}));
    }

    // ---- Requests ---------------------------------------------------------

    Json answer(const std::string& name, const Json& params) {
        if (name == "initialize") return initialize();
        if (!initialized_) throw RequestError{kServerNotInitialized, "the server is not initialized"};
        if (shutdown_) throw RequestError{kInvalidRequest, "the server is shut down"};
        if (name == "shutdown") {
            publish_stale();  // what the client is owed before it goes
            shutdown_ = true;
            return Json();
        }
        if (name == "textDocument/hover") return hover(params);
        if (name == "textDocument/definition") return definition(params);
        if (name == "textDocument/references") return references(params);
        if (name == "textDocument/documentSymbol") return symbols(params);
        if (name == "textDocument/completion") return completion(params);
        if (name == "textDocument/codeAction") return code_actions(params);
        if (name == "textDocument/semanticTokens/full") return semantic_tokens(params);
        if (name == "textDocument/formatting") return formatting(params, false);
        if (name == "textDocument/rangeFormatting") return formatting(params, true);
        throw RequestError{kMethodNotFound, "no such method: " + name};
    }

    Json initialize() {
        if (initialized_) throw RequestError{kInvalidRequest, "initialize was already called"};
        initialized_ = true;
        Json sync = Json::object({{"openClose", true}, {"change", 2}, {"save", Json::object({{"includeText", false}})}});
        Json caps = Json::object({{"positionEncoding", "utf-16"},
                                  {"textDocumentSync", std::move(sync)},
                                  {"hoverProvider", true},
                                  {"definitionProvider", true},
                                  {"referencesProvider", true},
                                  {"documentSymbolProvider", true},
                                  {"completionProvider", Json::object({{"resolveProvider", false}})},
                                  {"codeActionProvider", true},
                                  {"semanticTokensProvider", semantic_legend()},
                                  {"documentFormattingProvider", true},
                                  {"documentRangeFormattingProvider", true}});
        return Json::object({{"capabilities", std::move(caps)},
                             {"serverInfo", Json::object({{"name", "tamsel"}, {"version", TAMSEL_VERSION}})}});
    }

    static Json text_hover(const Document& doc, const Span& s, const std::string& text) {
        return Json::object(
            {{"contents", Json::object({{"kind", "plaintext"}, {"value", text}})}, {"range", range(doc, s)}});
    }

    Json hover(const Json& params) {
        OpenDocument& d = document(params);
        const Place p = place(d, params);
        const Index& ix = index(d);
        const StatementInfo* st = ix.statement_at(p.line);
        if (st == nullptr || st->kind == StatementInfo::Other) return Json();
        const std::string_view line = ix.line(p.line);
        // The word of the statement.
        std::size_t word = st->word_end;
        while (word > 0 && (line[word - 1] == ' ' || line[word - 1] == '\t')) --word;
        if (p.line == st->line && p.offset < word) {
            const Span s{p.line, 0, word};
            if (st->kind == StatementInfo::Keyword) {
                std::string text = std::string(keyword_word(st->number)) + ": keyword " + std::to_string(st->number);
                if (st->failed) text += "\nthe library refused this line (see its diagnostic)";
                else text += "\ncommand " + printed(st->command);
                if (st->last_line > st->line) text += "\n(lines " + std::to_string(st->line) + " to " +
                                                       std::to_string(st->last_line) + ")";
                return text_hover(d.doc, s, text);
            }
            const bool define = st->kind == StatementInfo::Define;
            std::string text = define ? "define: directive 1, defines a macro name" : "undefine: directive 2, removes a macro name";
            return text_hover(d.doc, s, text);
        }
        Span s;
        const std::size_t def = ix.definition_at(p.line, p.offset, &s);
        if (def != SIZE_MAX) {
            const Definition& m = ix.definitions[def];
            std::string text = printed(m.name) + " = " + printed(m.value) + "\nheld in the " +
                               (m.special ? "special" : "dynamic") + " table, defined at line " +
                               std::to_string(m.at.line);
            if (m.until != 0) text += ", removed at line " + std::to_string(m.until);
            return text_hover(d.doc, s, text);
        }
        // A name the system table copies whole: the placeholders and the host's own.
        const std::size_t from = p.line == st->line ? st->word_end : 0;
        for (std::size_t k = 0; k < ix.placeholders.size(); ++k) {
            const std::string& name = ix.placeholders[k];
            const std::size_t lo = p.offset + 1 >= name.size() ? p.offset + 1 - name.size() : 0;
            for (std::size_t at = line.find(name, std::max(lo, from)); at != std::string_view::npos && at <= p.offset;
                 at = line.find(name, at + 1)) {
                std::string text = printed(name) + ": ";
                if (k == 0)
                    text += "the number placeholder (kind 0), copied whole into the command; at run time the host's "
                            "FindSysMacro puts the number of the moment in its place, in decimal, with a 0 in front "
                            "of a number up to 9 (tamsel --fill nn=VALUE)";
                else if (k < 3)
                    text += "a list placeholder (kind " + std::to_string(k) +
                            "), copied whole into the command; at run time the host's FindSysMacro puts the value of "
                            "the moment in its place, joined to the text around it (tamsel --fill " +
                            (k == 1 ? "b" : "p") + "=VALUE)";
                else
                    text += "a system name of the host (--system), copied whole into the command";
                return text_hover(d.doc, Span{p.line, at, at + name.size()}, text);
            }
        }
        return Json();
    }

    Json location(const std::string& uri, const Document& doc, const Span& s) {
        return Json::object({{"uri", uri}, {"range", range(doc, s)}});
    }

    const std::string& uri_of(const Json& params) {
        return member(member(params, "textDocument", Json::Type::Object), "uri", Json::Type::String).as_string();
    }

    Json definition(const Json& params) {
        OpenDocument& d = document(params);
        const Place p = place(d, params);
        const Index& ix = index(d);
        const std::size_t def = ix.definition_at(p.line, p.offset);
        if (def == SIZE_MAX) return Json();
        return location(uri_of(params), d.doc, ix.definitions[def].at);
    }

    Json references(const Json& params) {
        OpenDocument& d = document(params);
        const Place p = place(d, params);
        const Index& ix = index(d);
        const std::size_t def = ix.definition_at(p.line, p.offset);
        if (def == SIZE_MAX) return Json();
        bool with = true;
        if (const Json* c = params.find("context"))
            if (const Json* i = c->find("includeDeclaration"); i && i->is_bool()) with = i->as_bool();
        Json list = Json::array();
        for (const Span& s : ix.references(def, with)) list.push(location(uri_of(params), d.doc, s));
        return list;
    }

    Json symbols(const Json& params) {
        OpenDocument& d = document(params);
        const Index& ix = index(d);
        // One symbol a statement: each written out as made.
        std::string list = "[";
        const auto add = [&list](const Json& symbol) {
            if (list.size() > 1) list += ',';
            symbol.dump(list);
        };
        for (const StatementInfo& st : ix.statements) {
            const std::uint32_t last = std::min(st.last_line, d.doc.line_count());
            const Json whole = Json::object({{"start", position(st.line - 1, 0)},
                                             {"end", position(last - 1, d.doc.columns(last - 1))}});
            if (st.kind == StatementInfo::Keyword) {
                const Span word{st.line, 0, st.word_end};
                Json s = Json::object({{"name", std::string(keyword_word(st.number))},
                                       {"detail", st.failed ? std::string("refused") : printed(st.command)},
                                       {"kind", 12},
                                       {"range", whole},
                                       {"selectionRange", range(d.doc, word)}});
                add(s);
            } else if (st.kind == StatementInfo::Define && st.definition != SIZE_MAX) {
                const Definition& m = ix.definitions[st.definition];
                Json s = Json::object({{"name", printed(m.name)},
                                       {"detail", printed(m.value)},
                                       {"kind", 14},
                                       {"range", whole},
                                       {"selectionRange", range(d.doc, m.at)}});
                add(s);
            }
        }
        list += ']';
        return Json::raw(std::move(list));
    }

    Json completion(const Json& params) {
        OpenDocument& d = document(params);
        const Place p = place(d, params);
        const Index& ix = index(d);
        Json items = Json::array();
        for (unsigned n = 1; n <= keyword_count(); ++n)
            items.push(Json::object({{"label", std::string(keyword_word(n))},
                                     {"kind", 14},
                                     {"detail", "keyword " + std::to_string(n)}}));
        for (unsigned n = 1; n <= directive_count(); ++n)
            items.push(Json::object({{"label", std::string(directive_word(n))}, {"kind", 14}, {"detail", "directive"}}));
        // The names standing at the cursor: defined on a line above it and
        // not removed before it.
        for (std::size_t i = 0; i < ix.definitions.size(); ++i) {
            const Definition& m = ix.definitions[i];
            if (m.name.empty() || m.last_line >= p.line || (m.until != 0 && m.until < p.line)) continue;
            items.push(Json::object({{"label", bytes_to_text(m.name)},
                                     {"kind", 21},
                                     {"detail", printed(m.value)},
                                     {"documentation", std::string(m.special ? "special" : "dynamic") +
                                                           " table, defined at line " + std::to_string(m.at.line)}}));
        }
        for (std::size_t k = 0; k < ix.placeholders.size() && k < 3; ++k)
            items.push(Json::object({{"label", ix.placeholders[k]},
                                     {"kind", 6},
                                     {"detail", k == 0 ? "number placeholder" : "list placeholder"}}));
        return Json::object({{"isIncomplete", false}, {"items", std::move(items)}});
    }

    // The token types by Token::Type, and the one modifier.
    static Json semantic_legend() {
        Json types = Json::array();
        for (const char* t : {"keyword", "macro", "variable"}) types.push(t);
        Json modifiers = Json::array();
        modifiers.push("declaration");
        return Json::object({{"legend", Json::object({{"tokenTypes", std::move(types)}, {"tokenModifiers", std::move(modifiers)}})},
                             {"full", true}});
    }

    Json semantic_tokens(const Json& params) {
        OpenDocument& d = document(params);
        const std::vector<Token> tokens = index(d).tokens();
        // Five numbers a token, a million tokens for a large script: written
        // as text.
        std::string data = "[";
        const auto number = [&data](std::uint32_t n) {
            if (data.size() > 1) data += ',';
            data += std::to_string(n);
        };
        std::uint32_t last_line = 0, last_start = 0;
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < tokens.size();) {
            // The tokens of one line, their columns found in one pass.
            std::size_t j = i;
            offsets.clear();
            for (; j < tokens.size() && tokens[j].line == tokens[i].line; ++j) {
                offsets.push_back(tokens[j].begin);
                offsets.push_back(tokens[j].end);
            }
            const std::uint32_t line = tokens[i].line - 1;
            const std::vector<std::uint32_t> columns = d.doc.columns_of_bytes(line, offsets);
            for (std::size_t k = i; k < j; ++k) {
                const std::uint32_t start = columns[2 * (k - i)], end = columns[2 * (k - i) + 1];
                if (end <= start) continue;
                number(line - last_line);
                number(line == last_line ? start - last_start : start);
                number(end - start);
                number(static_cast<std::uint32_t>(tokens[k].type));
                number(tokens[k].declaration ? 1 : 0);
                last_line = line;
                last_start = start;
            }
            i = j;
        }
        data += ']';
        return Json::object({{"data", Json::raw(std::move(data))}});
    }

    Json code_actions(const Json& params) {
        OpenDocument& d = document(params);
        // The fixes of the text as it stands: a change that came with the
        // request, not checked yet, is checked (and its findings published)
        // first, so that no fix is given for a text that is no more.
        if (d.stale) {
            d.stale = false;
            publish(uri_of(params), d);
        }
        const Json& r = member(params, "range", Json::Type::Object);
        const Position from = position_of(member(r, "start", Json::Type::Object));
        const Position to = position_of(member(r, "end", Json::Type::Object));
        Json list = Json::array();
        const std::string& uri = uri_of(params);
        for (const Finding& f : d.findings) {
            if (f.replacements.empty() || f.where.line == 0) continue;
            const std::uint32_t line = f.where.line - 1;
            if (line < from.line || line > to.line) continue;
            Json edits = Json::array();
            for (const Replacement& rep : f.replacements)
                edits.push(Json::object({{"range", range(d.doc, rep.where)}, {"newText", bytes_to_text(rep.text)}}));
            Json changes = Json::object();
            changes[uri] = std::move(edits);
            list.push(Json::object({{"title", "apply the suggested change: " + f.message},
                                    {"kind", "quickfix"},
                                    {"edit", Json::object({{"changes", std::move(changes)}})}}));
        }
        return list;
    }

    // The edits of tamsel fmt (formatting.hpp); a range takes the lines from
    // its start to its end (not the end's line when the range ends at its
    // first column).
    Json formatting(const Json& params, bool in_range) {
        OpenDocument& d = document(params);
        std::optional<LineRange> lines;
        if (in_range) {
            const Json& r = member(params, "range", Json::Type::Object);
            const Position from = position_of(member(r, "start", Json::Type::Object));
            const Position to = position_of(member(r, "end", Json::Type::Object));
            if (to.line < from.line) bad_params("the range ends before it starts");
            lines = LineRange{from.line, to.line > from.line && to.character == 0 ? to.line - 1 : to.line};
        }
        FormatOptions o;
        o.lf = options_.settings.lf;
        o.system = options_.settings.system;
        const FormattingResult f = format_document(d.doc, o, lines);
        constexpr int kRequestFailed = -32803;
        if (f.refused) throw RequestError{kRequestFailed, *f.refused};
        Json list = Json::array();
        for (const TextEdit& e : f.edits)
            list.push(Json::object({{"range", Json::object({{"start", position(e.start.line, e.start.character)},
                                                            {"end", position(e.end.line, e.end.character)}})},
                                    {"newText", e.new_text}}));
        return list;
    }

    FrameWriter& out_;
    const ServerOptions& options_;
    std::map<std::string, OpenDocument> docs_;
    bool initialized_ = false;
    bool shutdown_ = false;
};

}  // namespace

int serve(int in, int out, const ServerOptions& options) {
#if defined(_WIN32)
    _setmode(in, _O_BINARY);
    _setmode(out, _O_BINARY);
#else
    std::signal(SIGPIPE, SIG_IGN);  // a client that went away is a failed write, not the end of the process
#endif
    FrameWriter writer(out);
    auto inbox = std::make_shared<Inbox>();
    // The reader blocks in its read while the client is quiet; it is left
    // behind when the server ends (the process ends with it).
    std::thread reader([inbox, in, max = options.max_message] {
        FrameReader frames(in, max);
        for (;;) {
            Incoming m;
            m.result = frames.next(m.body, m.error);
            const bool last = m.result == FrameReader::Result::End || m.result == FrameReader::Result::Failed;
            inbox->put(std::move(m));
            if (last) return;
        }
    });
    reader.detach();
    Server server(writer, options);
    for (;;) {
        Incoming m = inbox->take();
        if (!server.handle(m)) break;
        if (writer.failed()) break;
        // Checked once nothing waits: a burst of changes costs one check.
        if (inbox->empty()) server.publish_stale();
    }
    return server.shut_down() ? 0 : 1;
}

}  // namespace tamsel::tool::lsp
