// The incremental check held to a whole one: a server keeps a document open
// and is sent random changes (bytes typed, taken out or replaced, whole lines
// taken out, doubled or replaced, braces of blocks, definitions and
// undefinitions of the script's own names, remarks that ask to ignore
// findings, lines split and joined), and after each the diagnostics it
// publishes must be, byte for byte, those a second server publishes when it
// opens the same text afresh and checks it whole.  Shared by the test
// lsp_incremental_test and the fuzz target fuzz_lsp_incremental.
#ifndef TAMSEL_TOOL_TESTS_LSP_INCREMENTAL_COMPARE_HPP
#define TAMSEL_TOOL_TESTS_LSP_INCREMENTAL_COMPARE_HPP

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/document.hpp"
#include "lsp/json.hpp"
#include "lsp/server.hpp"

namespace tamsel::tool::testing {

class IncrementalSession {
public:
    // `every`: how many lines apart the incremental server keeps its states.
    IncrementalSession(std::string_view script, std::uint32_t every, std::uint32_t seed)
        : incremental_(options(every), [this](std::string body) { sent_ = std::move(body); }),
          whole_(options(4096), [this](std::string body) { sent_ = std::move(body); }),
          random_(seed) {
        mirror_.replace(lsp::bytes_to_text(script));
        for (lsp::Server* s : {&incremental_, &whole_}) {
            send(*s, "initialize", lsp::Json::object({{"capabilities", lsp::Json::object()}}), true);
            send(*s, "initialized", lsp::Json::object(), false);
        }
        open(incremental_, kUri);
    }

    // Makes one random change (sometimes two in one message); false, with
    // what differed on standard error, when the diagnostics differ.
    bool step() {
        const std::string before = mirror_.text();
        lsp::Json changes = lsp::Json::array();
        const int count = pick(8) == 0 ? 2 : 1;
        std::string told;
        for (int i = 0; i < count; ++i) {
            const Change c = change();
            mirror_.edit(c.from, c.to, c.text);
            changes.push(lsp::Json::object({{"range", range(c)}, {"text", c.text}}));
            told += describe(c);
        }
        ++version_;
        send(incremental_, "textDocument/didChange",
             lsp::Json::object({{"textDocument", lsp::Json::object({{"uri", kUri}, {"version", version_}})},
                                {"contentChanges", std::move(changes)}}),
             false);
        const std::string got = published(incremental_, kUri);
        // The reference: the same text opened afresh, checked whole.
        open(whole_, kFresh);
        const std::string want = published(whole_, kFresh);
        send(whole_, "textDocument/didClose", lsp::Json::object({{"textDocument", lsp::Json::object({{"uri", kFresh}})}}),
             false);
        if (got == want) return true;
        std::fprintf(stderr, "after the change %s\nof the text:\n%s\n--- incremental:\n%s\n--- whole:\n%s\n", told.c_str(),
                     before.c_str(), got.c_str(), want.c_str());
        return false;
    }

    const std::string& text() const noexcept { return mirror_.text(); }

private:
    static constexpr const char* kUri = "file:///incremental.tsl";
    static constexpr const char* kFresh = kUri;  // in the other server: the same name, as related places name it

    struct Change {
        lsp::Position from, to;
        std::string text;
    };

    static lsp::ServerOptions options(std::uint32_t every) {
        lsp::ServerOptions o;
        o.check_every = every;
        return o;
    }

    void send(lsp::Server& s, const char* method, lsp::Json params, bool request) {
        lsp::Json m = lsp::Json::object({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
        if (request) m["id"] = ++id_;
        lsp::Frame f{lsp::Frame::Kind::Message, m.dump(), {}};
        s.handle(f);
    }

    void open(lsp::Server& s, const char* uri) {
        send(s, "textDocument/didOpen",
             lsp::Json::object({{"textDocument", lsp::Json::object({{"uri", uri}, {"languageId", "tamsel"}, {"version", version_},
                                                                    {"text", mirror_.text()}})}}),
             false);
    }

    // The diagnostics the server publishes for `uri` now, as it sends them.
    std::string published(lsp::Server& s, const char* uri) {
        sent_.clear();
        s.publish_stale();
        if (sent_.empty()) return "nothing published";
        const lsp::Json message = lsp::parse_json(sent_);
        const lsp::Json* params = message.find("params");
        const lsp::Json* u = params ? params->find("uri") : nullptr;
        const lsp::Json* list = params ? params->find("diagnostics") : nullptr;
        if (u == nullptr || !u->is_string() || u->as_string() != uri || list == nullptr) return "no diagnostics published";
        return list->dump();
    }

    static lsp::Json range(const Change& c) {
        const auto pos = [](lsp::Position p) { return lsp::Json::object({{"line", p.line}, {"character", p.character}}); };
        return lsp::Json::object({{"start", pos(c.from)}, {"end", pos(c.to)}});
    }

    static std::string describe(const Change& c) {
        return "[" + std::to_string(c.from.line) + ":" + std::to_string(c.from.character) + "-" + std::to_string(c.to.line) +
               ":" + std::to_string(c.to.character) + " -> \"" + c.text + "\"] ";
    }

    std::uint32_t pick(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(random_() % n); }

    std::string random_bytes(std::uint32_t most) {
        static constexpr std::string_view kAlphabet = "\"\"\"{}%%$<>\n\n ;#0123456789ABN.a?|\r\tdefinu";
        std::string out;
        for (std::uint32_t n = 1 + pick(most); n > 0; --n) out += kAlphabet[pick(static_cast<std::uint32_t>(kAlphabet.size()))];
        return out;
    }

    // A name of the script's shape standing in its text ("<...>"), or one of its own.
    std::string some_name() {
        const std::string& t = mirror_.text();
        for (int tries = 0; tries < 8 && !t.empty(); ++tries) {
            const std::size_t at = t.find('<', pick(static_cast<std::uint32_t>(t.size())));
            if (at == std::string::npos) continue;
            const std::size_t end = t.find('>', at);
            if (end == std::string::npos || end - at > 12 || t.find_first_of("\n\" ", at) < end) continue;
            return t.substr(at, end - at + 1);
        }
        static constexpr const char* kOwn[] = {"<CR>", "<AT>", "<N1>", "<X>", "%0%", "%%", "OK"};
        return kOwn[pick(7)];
    }

    std::string some_line() {
        const std::string name = some_name();
        switch (pick(16)) {
        case 0: return "define \"" + name + "\" | \"v" + std::to_string(pick(10)) + "\"";
        case 1: return "undefine \"" + name + "\"";
        case 2: return "{";
        case 3: return "}";
        case 4: return "devok {";
        case 5: return "; tamsel: ignore";
        case 6: return "; tamsel: ignore undefined-macro";
        case 7: return "; tamsel: ignore nosuch-code";
        case 8: return "devok \"" + name + "\"";
        case 9: return "define \"WORD\" | \"w\"";
        case 10: return "define \"%0%\" | \"x\"";
        case 11: return "define \"" + name + "\" | {";
        case 12: return "initdev \"%$%1..3$A%$%0%\"";
        case 13: return "";
        case 14: return "setnr \"AT" + name + "%nn%\"";
        default: return "; a remark";
        }
    }

    Change change() {
        const std::uint32_t lines = mirror_.line_count();
        const std::uint32_t l = pick(lines + 1);  // one past the last: the end
        const std::uint32_t width = static_cast<std::uint32_t>(mirror_.line(l).size());
        const std::uint32_t c = pick(width + 2);
        Change ch{{l, c}, {l, c}, {}};
        switch (pick(11)) {
        case 0: ch.text = random_bytes(3); break;
        case 1: ch.to.character = c + 1 + pick(4); break;
        case 2:
            ch.to.character = c + 1 + pick(4);
            ch.text = random_bytes(4);
            break;
        case 3:
            ch.from.character = 0;
            ch.to = {l + 1, 0};
            break;
        case 4:
            ch.from.character = ch.to.character = 0;
            ch.text = some_line() + "\n";
            break;
        case 5:
            ch.from.character = ch.to.character = 0;
            ch.text = std::string(mirror_.line(l)) + "\n";
            break;
        case 6:
            ch.from.character = ch.to.character = 0;
            if (!mirror_.line(l).empty() && mirror_.line(l)[0] == ';') ch.to.character = 1;
            else ch.text = "; ";
            break;
        case 7:
            ch.from.character = 0;
            ch.to.character = width;
            ch.text = some_line();
            break;
        case 8: ch.text = "\n"; break;
        case 9:
            ch.from.character = width;
            ch.to = {l + 1, 0};
            break;
        default: {
            // A change over a few lines.
            ch.to = {l + 1 + pick(3), pick(8)};
            ch.text = pick(2) == 0 ? std::string() : some_line() + "\n" + some_line();
            break;
        }
        }
        return ch;
    }

    lsp::Server incremental_, whole_;
    lsp::Document mirror_;
    std::mt19937 random_;
    std::string sent_;
    std::int64_t id_ = 0, version_ = 1;
};

}  // namespace tamsel::tool::testing

#endif  // TAMSEL_TOOL_TESTS_LSP_INCREMENTAL_COMPARE_HPP
