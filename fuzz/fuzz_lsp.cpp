// The language server whole: framing, JSON, the documents and every method,
// through the Server the serve loop drives (tools/tamsel/lsp/server.hpp).
// The first byte picks the form of the rest of the input:
//   even: bytes as a client sends them, fed to the frame reader in pieces of
//         (first byte / 2 + 1) bytes, each frame handed to the server;
//   odd:  a script; the target opens it, asks every method at places on its
//         first lines, changes it, asks again and shuts down.
// Checks: every message the server sends is JSON that reads back, in valid
// UTF-8; in the second form every request gets exactly one response, and
// none is an internal error, and a rename that is not refused keeps each
// keyword line's command (where no join, code or block builds a name);
// after either form, no block of the memory manager that the server took is
// still live.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz_common.hpp"
#include "lsp/document.hpp"
#include "lsp/analysis.hpp"
#include "lsp/json.hpp"
#include "lsp/rename.hpp"
#include "lsp/server.hpp"
#include "lsp/transport.hpp"

namespace {

using namespace tamsel::tool::lsp;
using tamsel::test::Input;

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        if (n == 0 || b > 0xF4 || s.size() - i < n) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

struct Replies {
    std::map<std::int64_t, int> by_id;
    int internal_errors = 0;

    void take(const std::string& body) {
        tamsel::test::check(valid_utf8(body), "a message that is not UTF-8", body.substr(0, 200));
        Json j;
        try {
            j = parse_json(body);
        } catch (const JsonError&) {
            tamsel::test::fail("a message that is not JSON", body.substr(0, 200));
        }
        if (const Json* id = j.find("id"); id && id->is_integer()) ++by_id[id->as_integer()];
        if (const Json* e = j.find("error"))
            if (const Json* code = e->find("code"); code && code->is_integer() && code->as_integer() == -32603)
                ++internal_errors;
    }
};

void raw(Input& in, std::size_t piece) {
    Replies replies;
    Server server(ServerOptions{{}, 1 << 20}, [&](std::string body) { replies.take(body); });
    FrameReader reader(1 << 20);
    std::vector<Frame> frames;
    const std::string_view all = in.rest();
    for (std::size_t at = 0; at < all.size(); at += piece) {
        reader.feed(all.substr(at, piece), frames);
        for (Frame& f : frames)
            if (!server.handle(f)) return;
        frames.clear();
        server.publish_stale();
    }
}

Json position(std::uint32_t line, std::uint32_t character) {
    return Json::object({{"line", line}, {"character", character}});
}

void session(std::string_view script) {
    Replies replies;
    Server server(ServerOptions{}, [&](std::string body) { replies.take(body); });
    std::int64_t next_id = 0;
    const auto send = [&](const char* method, Json params, bool request) {
        Json m = Json::object({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
        if (request) m["id"] = ++next_id;
        Frame f{Frame::Kind::Message, m.dump(), {}};
        server.handle(f);
    };
    const std::string uri = "file:///fuzz.tsl";
    const Json doc = Json::object({{"uri", uri}});
    send("initialize", Json::object({{"capabilities", Json::object()}}), true);
    const std::string text = bytes_to_text(script);
    send("textDocument/didOpen",
         Json::object({{"textDocument", Json::object({{"uri", uri}, {"languageId", "tamsel"}, {"version", 1}, {"text", text}})}}),
         false);
    server.publish_stale();
    const Document lines(text);
    const auto ask_all = [&] {
        for (const char* m : {"textDocument/documentSymbol", "textDocument/semanticTokens/full", "textDocument/foldingRange"})
            send(m, Json::object({{"textDocument", doc}}), true);
        for (std::uint32_t l = 0; l < lines.line_count() && l < 12; ++l) {
            const std::uint32_t width = lines.columns(l);
            for (const std::uint32_t c : {0u, width / 3, width / 2, width, width + 1}) {
                for (const char* m : {"textDocument/hover", "textDocument/definition", "textDocument/documentHighlight",
                                      "textDocument/completion", "textDocument/prepareRename"})
                    send(m, Json::object({{"textDocument", doc}, {"position", position(l, c)}}), true);
                send("textDocument/references",
                     Json::object({{"textDocument", doc}, {"position", position(l, c)},
                                   {"context", Json::object({{"includeDeclaration", true}})}}),
                     true);
                send("textDocument/rename",
                     Json::object({{"textDocument", doc}, {"position", position(l, c)}, {"newName", "<FZ>"}}), true);
            }
            Json range = Json::object({{"start", position(l, 0)}, {"end", position(l, width)}});
            send("textDocument/codeAction",
                 Json::object({{"textDocument", doc}, {"range", std::move(range)},
                               {"context", Json::object({{"diagnostics", Json::array()}})}}),
                 true);
        }
    };
    ask_all();
    // One change in the middle of the first line, then everything again.
    Json change = Json::object(
        {{"range", Json::object({{"start", position(0, lines.columns(0) / 2)}, {"end", position(1, 1)}})},
         {"text", "\"%$%1..2$<X>%0%\"\n{"}});
    Json changes = Json::array();
    changes.push(std::move(change));
    send("textDocument/didChange",
         Json::object({{"textDocument", Json::object({{"uri", uri}, {"version", 2}})}, {"contentChanges", std::move(changes)}}),
         false);
    server.publish_stale();
    ask_all();
    send("shutdown", Json(), true);
    for (std::int64_t id = 1; id <= next_id; ++id)
        tamsel::test::check(replies.by_id[id] == 1, "a request not answered exactly once", std::to_string(id));
    tamsel::test::check(replies.internal_errors == 0, "an internal error");
}

// What a script means to a host: each keyword line's number and command
// (or that it failed), in order.
std::string meaning(const Index& ix) {
    std::string out;
    for (const StatementInfo& st : ix.statements) {
        if (st.kind != StatementInfo::Keyword) continue;
        out += std::to_string(st.line) + ":" + std::to_string(st.number) + (st.failed ? "!" : "=") + st.command + "\n";
    }
    return out;
}

// A rename the server does not refuse keeps what the script means.  Only
// where every use is a plain occurrence of the name's bytes: no joins, no
// character codes, no blocks (a name they build is no occurrence, as the
// rename documents).
void renames_keep_meaning(std::string_view script) {
    for (const char c : script)
        if (c == '+' || c == '#' || c == '{' || c == '}' || c == '\r' || c == 26) return;
    const Index ix = walk(script, Settings{});
    const std::string before = meaning(ix);
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < script.size(); ++i)
        if (script[i] == '\n') starts.push_back(i + 1);
    for (std::size_t d = 0; d < ix.definitions.size() && d < 4; ++d) {
        const Definition& def = ix.definitions[d];
        for (const char* name : {"<Q>", "Q", "<", "%nn", "A"}) {
            const RenameResult r = rename(ix, Place{def.at.line, def.at.begin}, name);
            if (!r.refusal.empty() || r.edits.empty()) continue;
            std::string after(script);
            std::vector<Replacement> edits = r.edits;
            std::sort(edits.begin(), edits.end(), [](const Replacement& a, const Replacement& b) {
                return a.where.line != b.where.line ? a.where.line > b.where.line : a.where.begin > b.where.begin;
            });
            for (const Replacement& e : edits)
                after.replace(starts[e.where.line - 1] + e.where.begin, e.where.end - e.where.begin, e.text);
            tamsel::test::check(meaning(walk(after, Settings{})) == before, "a rename changed what the script means",
                                after.substr(0, 300));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamsel::test::NoLeak no_leak;  // the server gives back every block of the documents it held
    Input in(data, size);
    const std::uint8_t mode = in.byte();
    if (mode % 2 == 0) raw(in, mode / 2 + 1u);
    else {
        const std::string_view script = in.rest();
        session(script);
        renames_keep_meaning(script);
    }
    return 0;
}
