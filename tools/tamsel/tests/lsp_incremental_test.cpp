// The language server's incremental check held to a whole check:
// thousands of random changes over the scripts of the tests and the fuzz
// seeds, each followed by the diagnostics of both compared byte for byte as
// the server publishes them (lsp_incremental_compare.hpp); and, on a long
// script of its own, that a change in its middle is walked again only from
// the kept state in front of it to the first kept state behind it where the
// walk's state is again the same, and that a change the rest of the script
// depends on is walked to the end.
//   lsp_incremental_test SOURCE_DIR [CHANGES]
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../lsp/analysis.hpp"
#include "../lsp/incremental.hpp"
#include "expect.hpp"
#include "lsp_incremental_compare.hpp"

using namespace tamsel::tool::lsp;
using tamsel::tool::testing::expect;
using tamsel::tool::testing::read_file;
namespace fs = std::filesystem;

namespace {

// The scripts of the tests and of the fuzz seeds that are scripts.
std::vector<std::string> scripts(const fs::path& source) {
    std::vector<fs::path> files;
    for (const char* dir : {"tests/golden", "examples", "fuzz/corpus/walk", "fuzz/corpus/fmt", "fuzz/corpus/check_scan",
                            "fuzz/corpus/kept_views", "fuzz/corpus/lsp"}) {
        if (!fs::is_directory(source / dir)) continue;
        for (const auto& e : fs::directory_iterator(source / dir)) {
            const std::string name = e.path().filename().string();
            const bool lsp = std::string(dir) == "fuzz/corpus/lsp";
            if (!e.is_regular_file() || (lsp && name.rfind("script_", 0) != 0)) continue;
            if (std::string(dir) == "tests/golden" && e.path().extension() != ".tsl") continue;
            files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const fs::path& f : files) {
        std::string s = read_file(f);
        if (f.parent_path().filename() == "lsp" && !s.empty()) s.erase(0, 1);  // the session's mode byte
        if (s.size() <= 64 * 1024) out.push_back(std::move(s));
    }
    return out;
}

// A long script: definitions, then keyword lines using them, with a use of
// a name never defined (held to the end) and a misspelt one.
std::string long_script(unsigned lines) {
    std::string s = "define \"<CR>\" | #0D\n";
    for (unsigned i = 0; i < 40; ++i) s += "define \"<N" + std::to_string(i) + ">\" | \"v" + std::to_string(i) + "\"\n";
    s += "devok \"<NEVER>\"\n";
    for (unsigned i = 0; s.size() < 40 * lines; ++i)
        s += i % 97 == 0 ? "initdev \"AT<N" + std::to_string(i % 40) + "X>\"\n"
                         : "setnr \"AT<N" + std::to_string(i % 40) + ">%nn%<CR>\"\n";
    return s;
}

std::uint32_t line_count(const std::string& s) { return static_cast<std::uint32_t>(std::count(s.begin(), s.end(), '\n')); }

// The byte offset where line `n` (from 1) begins.
std::size_t line_start(const std::string& s, std::uint32_t n) {
    std::size_t at = 0;
    for (std::uint32_t l = 1; l < n; ++l) at = s.find('\n', at) + 1;
    return at;
}

void same_findings(const std::vector<Finding>& got, const std::string& script, const std::string& what) {
    const std::vector<Finding> want = check(script, "long.tsl", Settings{});
    bool same = got.size() == want.size();
    for (std::size_t i = 0; same && i < got.size(); ++i) {
        const Finding &a = got[i], &b = want[i];
        same = a.severity == b.severity && a.where.line == b.where.line && a.where.begin == b.where.begin &&
               a.where.end == b.where.end && a.code == b.code && a.message == b.message && a.related.size() == b.related.size();
        for (std::size_t k = 0; same && k < a.related.size(); ++k)
            same = a.related[k].where.line == b.related[k].where.line && a.related[k].message == b.related[k].message;
    }
    expect(same, what + ": the findings of a whole check (" + std::to_string(got.size()) + " against " +
                     std::to_string(want.size()) + ")");
}

// Changes of a long script, and how much of it each walks again.
void walked_again() {
    std::string s = long_script(3000);
    const std::uint32_t every = 100, lines = line_count(s);
    IncrementalCheck c("long.tsl", Settings{}, every);
    same_findings(c.check(s), s, "the first check");
    expect(c.walked().whole && c.kept_states() >= lines / every - 2, "the first check walks the whole and keeps its states");

    // A keyword line behind the middle whose misspelt name is held back (as
    // every later finding is, behind the use of "<NEVER>").
    const std::size_t misspelt = s.find("initdev", line_start(s, lines / 2));
    const std::uint32_t held_line = 1 + static_cast<std::uint32_t>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(misspelt), '\n'));
    struct Case {
        const char* what;
        std::uint32_t line;      // where the change is made
        std::string_view from;   // replaced on that line (empty: insert at its start; "\n": the whole line)
        std::string to;
        bool to_end;             // the walk cannot meet the old one again
    };
    const Case cases[] = {
        {"a byte typed into a line in the middle", lines / 2, "AT", "ATZ", false},
        {"the byte taken out again", lines / 2, "ATZ", "AT", false},
        {"a line added near the start", 60, "", "devok \"OK\"\n", false},
        {"a line taken out near the end", lines - 250, "\n", "", false},
        {"a remark that ignores the next line's findings", lines / 3, "", "; tamsel: ignore\n", false},
        {"a held finding typed over (its place moves)", held_line, "initdev \"", "initdev  \"", false},
        {"the held finding typed back", held_line, "initdev  \"", "initdev \"", false},
        {"a definition of the name used too early (every later use changes)", lines / 2, "", "define \"<NEVER>\" | \"x\"\n",
         true},
        {"a definition taken out that every later line uses", 10, "define", "undefine", true},
    };
    for (const Case& k : cases) {
        std::size_t at = line_start(s, k.line);
        if (k.from == "\n") s.replace(at, s.find('\n', at) + 1 - at, k.to);
        else s.replace(k.from.empty() ? at : s.find(k.from, at), k.from.size(), k.to);
        const std::vector<Finding> found = c.check(s);
        same_findings(found, s, k.what);
        const IncrementalCheck::Walked w = c.walked();
        expect(!w.whole && w.first <= k.line && w.first + 2 * every > k.line,
               std::string(k.what) + ": walked again from the kept state in front of the change (from line " +
                   std::to_string(w.first) + ", the change on " + std::to_string(k.line) + ")");
        if (k.to_end)
            expect(w.last == 0, std::string(k.what) + ": walked to the end (met the old walk on line " + std::to_string(w.last) + ")");
        else
            expect(w.last > k.line && w.last <= k.line + 2 * every,
                   std::string(k.what) + ": the walk met the old one at the next kept state (on line " + std::to_string(w.last) +
                       ", the change on " + std::to_string(k.line) + ")");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lsp_incremental_test SOURCE_DIR [CHANGES]\n");
        return 2;
    }
    const unsigned changes = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 100;
    walked_again();
    const std::vector<std::string> all = scripts(argv[1]);
    expect(all.size() >= 10, "the scripts of the tests and seeds are found (" + std::to_string(all.size()) + ")");
    std::size_t made = 0;
    std::uint32_t seed = 1;
    for (const std::string& script : all) {
        for (const std::uint32_t every : {1u, 2u, 5u, 30u}) {
            // The script itself, and four times over (so that states are
            // kept behind definitions and uses far apart).
            for (const int times : {1, 4}) {
                std::string text;
                for (int i = 0; i < times; ++i) text += script;
                tamsel::tool::testing::IncrementalSession session(text, every, seed++);
                bool ok = true;
                for (unsigned i = 0; i < changes && ok; ++i, ++made) ok = session.step();
                expect(ok, "the incremental diagnostics are those of a whole check (seed " + std::to_string(seed - 1) +
                               ", states every " + std::to_string(every) + " lines)");
            }
        }
    }
    expect(made >= 1000 || changes < 10, "thousands of changes made (" + std::to_string(made) + ")");
    std::printf("%zu changes over %zu scripts\n", made, all.size());
    return tamsel::tool::testing::exit_status();
}
