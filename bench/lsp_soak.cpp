// A soak of the language server (tools/tamsel/lsp/server.hpp), driven in
// process as the serve loop drives it:
//   1. a script of SIZE bytes opened, then EDITS incremental edits, each
//      checked and published, with a hover, a completion and a rename asked
//      between them; the process's resident memory read after each edit;
//   2. DOCUMENTS small documents opened, checked and closed, one by one.
// It fails (exit status 1) when the resident memory after any edit is over
// 1.5 times that after the first (not under AddressSanitizer, whose
// quarantine holds freed memory, nor where /proc cannot tell it), when a document stays open, or when a
// block of the memory manager that the server took stays live.  The longest
// time one message took (the longest any other can wait behind it) is
// written out, and checked against 500 ms only with --timed, since a loaded
// machine makes any timing flaky.
//   lsp_soak [--size BYTES] [--edits N] [--documents N] [--timed]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "lsp/json.hpp"
#include "lsp/server.hpp"
#include "tamsel/tamsel_mm.h"

namespace {

using namespace tamsel::tool::lsp;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The resident memory of the process in KiB (Linux); 0 where it cannot be read.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// A script of about `size` bytes: definitions, keyword lines that use them,
// blocks and repetition blocks, every few hundred lines a new name.
std::string script_of(std::size_t size) {
    std::string s = "define \"<CR>\" | #0D\ndefine \"<AT>\" | \"AT\"\n";
    for (unsigned i = 0; s.size() < size; ++i) {
        if (i % 200 == 0) s += "define \"<N" + std::to_string(i) + ">\" | \"" + std::to_string(i) + "\"\n";
        switch (i % 5) {
        case 0: s += "devok \"OK<CR>\"\n"; break;
        case 1: s += "initdev \"<AT>Z<CR>\" ; reset\n"; break;
        case 2: s += "setnr \"<AT>%nn%<N" + std::to_string(i / 200 * 200) + "><CR>\"\n"; break;
        case 3: s += "profinfo {\n  \"<AT>I\"\n  \"%$%1..3$S%$?<CR>%0%\"\n}\n"; break;
        default: s += "; a remark line\n"; break;
        }
    }
    return s;
}

struct Client {
    Server server;
    std::int64_t id = 0;
    std::size_t replies = 0;
    double longest_ms = 0;
    std::string longest_what;

    explicit Client(const ServerOptions& o) : server(o, [this](std::string) { ++replies; }) {}

    void send(const char* method, Json params, bool request) {
        Json m = Json::object({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
        if (request) m["id"] = ++id;
        Frame f{Frame::Kind::Message, m.dump(), {}};
        const auto t0 = Clock::now();
        server.handle(f);
        timed(t0, method);
    }
    void publish() {
        const auto t0 = Clock::now();
        server.publish_stale();
        timed(t0, "the check after an edit");
    }
    void timed(Clock::time_point t0, const char* what) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (ms > longest_ms) {
            longest_ms = ms;
            longest_what = what;
        }
    }
};

Json position(std::uint32_t line, std::uint32_t character) {
    return Json::object({{"line", line}, {"character", character}});
}

Json at(const std::string& uri, std::uint32_t line, std::uint32_t character) {
    return Json::object({{"textDocument", Json::object({{"uri", uri}})}, {"position", position(line, character)}});
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t size = std::size_t{10} << 20, edits = 1000, documents = 10000;
    bool timed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--timed") timed = true;
        else if (i + 1 < argc && a == "--size") size = std::strtoull(argv[++i], nullptr, 10);
        else if (i + 1 < argc && a == "--edits") edits = std::strtoull(argv[++i], nullptr, 10);
        else if (i + 1 < argc && a == "--documents") documents = std::strtoull(argv[++i], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: lsp_soak [--size BYTES] [--edits N] [--documents N] [--timed]\n");
            return 2;
        }
    }
    int status = 0;
    const std::int64_t live_before = TamselMMLiveBlocks();
    {
        Client c(ServerOptions{});
        c.send("initialize", Json::object({{"capabilities", Json::object()}}), true);
        const std::string uri = "file:///soak.tsl";
        const std::string text = script_of(size);
        const std::uint32_t lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
        c.send("textDocument/didOpen",
               Json::object({{"textDocument",
                              Json::object({{"uri", uri}, {"languageId", "tamsel"}, {"version", 1}, {"text", text}})}}),
               false);
        c.publish();
        long first = 0, peak = 0;
        const auto t0 = Clock::now();
        for (std::size_t e = 0; e < edits; ++e) {
            // An edit somewhere in the script: a keyword line typed in, or
            // taken out again.
            const std::uint32_t line = static_cast<std::uint32_t>((e * 7919) % (lines - 4)) + 2;
            Json range = Json::object({{"start", position(line, 0)}, {"end", position(line, 0)}});
            std::string insert = "devok \"E" + std::to_string(e) + "<CR>\"\n";
            if (e % 2 == 1) {
                range = Json::object({{"start", position(line, 0)}, {"end", position(line + 1, 0)}});
                insert.clear();
            }
            Json change = Json::object({{"range", std::move(range)}, {"text", insert}});
            Json changes = Json::array();
            changes.push(std::move(change));
            c.send("textDocument/didChange",
                   Json::object({{"textDocument", Json::object({{"uri", uri}, {"version", static_cast<std::int64_t>(e + 2)}})},
                                 {"contentChanges", std::move(changes)}}),
                   false);
            c.publish();
            c.send("textDocument/hover", at(uri, 2, 10), true);
            c.send("textDocument/completion", at(uri, 3, 10), true);
            if (e % 10 == 0) {
                Json r = at(uri, 1, 9);
                r["newName"] = "<AT" + std::to_string(e) + ">";
                c.send("textDocument/rename", std::move(r), true);
            }
            const long now = resident_kib();
            if (e == 0) first = now;
            peak = std::max(peak, now);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("script: %zu bytes, %u lines; %zu edits in %.1f s (%.1f ms each, with its check, hover, completion)\n",
                    text.size(), lines, edits, seconds, edits ? seconds * 1000 / static_cast<double>(edits) : 0.0);
        std::printf("resident memory: %ld KiB after the first edit, %ld KiB at most (%.2fx)\n", first, peak,
                    first ? static_cast<double>(peak) / static_cast<double>(first) : 0.0);
        if (first == 0) {
            std::printf("(not bounded: the resident memory cannot be read here)\n");
        } else if (kSanitized) {
            std::printf("(not bounded: AddressSanitizer holds freed memory in its quarantine)\n");
        } else if (static_cast<double>(peak) > 1.5 * static_cast<double>(first)) {
            std::printf("FAIL: memory grew over 1.5 times that of the first edit\n");
            status = 1;
        }
        std::printf("longest message: %.1f ms (%s)\n", c.longest_ms, c.longest_what.c_str());
        if (timed && c.longest_ms > 500) {
            std::printf("FAIL: a message took over 500 ms, so one behind it waited that long\n");
            status = 1;
        }
        c.send("textDocument/didClose", Json::object({{"textDocument", Json::object({{"uri", uri}})}}), false);

        // Many small documents, opened and closed.
        const std::int64_t live = TamselMMLiveBlocks();
        for (std::size_t d = 0; d < documents; ++d) {
            const std::string u = "file:///d" + std::to_string(d) + ".tsl";
            c.send("textDocument/didOpen",
                   Json::object({{"textDocument", Json::object({{"uri", u}, {"languageId", "tamsel"}, {"version", 1},
                                                                {"text", "define \"<A>\" | \"x\"\ndevok \"<A><B>\"\n"}})}}),
                   false);
            c.publish();
            c.send("textDocument/hover", at(u, 1, 8), true);
            c.send("textDocument/didClose", Json::object({{"textDocument", Json::object({{"uri", u}})}}), false);
        }
        std::printf("%zu documents opened and closed: %zu open after, %lld blocks live more than before\n", documents,
                    c.server.open_documents(), static_cast<long long>(TamselMMLiveBlocks() - live));
        if (c.server.open_documents() != 0 || TamselMMLiveBlocks() != live) status = 1;
        c.send("shutdown", Json(), true);
    }
    if (TamselMMLiveBlocks() != live_before) {
        std::printf("FAIL: %lld blocks live after the server is gone\n",
                    static_cast<long long>(TamselMMLiveBlocks() - live_before));
        status = 1;
    }
    std::printf(status == 0 ? "soak: held\n" : "soak: FAILED\n");
    return status;
}
