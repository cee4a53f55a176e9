// A check taken up again from a kept state goes on exactly as the whole
// check: from boundaries spread over each script, every finding reported
// behind the boundary must equal the whole check's, every field of it (its
// file and source line too, which the language server's comparison never
// sees), held findings among them.
//   check_resume_test SOURCE_DIR
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../check/check.hpp"
#include "expect.hpp"

using namespace tamsel::tool;
using tamsel::tool::testing::expect;
using tamsel::tool::testing::read_file;
namespace fs = std::filesystem;

namespace {

struct Reported {
    Diagnostic d;
    std::uint64_t held;
};

bool same(const Reported& a, const Reported& b) {
    const Diagnostic &x = a.d, &y = b.d;
    return x.file == y.file && x.line == y.line && x.column == y.column && x.end_column == y.end_column &&
           x.severity == y.severity && x.code == y.code && x.message == y.message && x.replacement == y.replacement &&
           x.has_source == y.has_source && x.source == y.source && a.held == b.held;
}

std::string shown(const Diagnostic& d) {
    return d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + " " + d.code + " " + d.message +
           (d.has_source ? " | " + d.source : " | (no source)");
}

struct Kept {
    std::uint32_t line;
    std::uint64_t offset;
    std::shared_ptr<CheckState> state;
    std::size_t reported;  // how many findings the whole check had reported there
};

// The whole check of `bytes`, keeping a state at about `wanted` boundaries
// spread over it; then the check from each kept state held to the rest.
void check_resumed(const std::string& what, const std::string& bytes, std::size_t wanted) {
    const std::string name = "script.tsl";
    const CheckSettings settings;
    std::vector<Reported> whole;
    std::vector<std::uint64_t> offsets;
    check_from(bytes, name, settings, CheckStart{}, [&](const Diagnostic& d, std::uint64_t held) { whole.push_back({d, held}); },
               [&](const CheckBoundary& b) {
                   offsets.push_back(b.offset());
                   return true;
               });
    const std::size_t step = std::max<std::size_t>(1, offsets.size() / wanted);
    std::vector<Kept> kept;
    std::size_t at = 0;
    whole.clear();
    check_from(bytes, name, settings, CheckStart{}, [&](const Diagnostic& d, std::uint64_t held) { whole.push_back({d, held}); },
               [&](const CheckBoundary& b) {
                   if (at++ % step == 0) kept.push_back({b.line(), b.offset(), b.state(), whole.size()});
                   return true;
               });
    expect(!kept.empty(), what + ": boundaries to take the check up from");
    for (const Kept& k : kept) {
        std::vector<Reported> rest;
        check_from(bytes, name, settings, CheckStart{k.line, k.offset, k.state.get()},
                   [&](const Diagnostic& d, std::uint64_t held) { rest.push_back({d, held}); },
                   [](const CheckBoundary&) { return true; });
        const std::size_t expected = whole.size() - k.reported;
        bool equal = rest.size() == expected;
        std::size_t differs = 0;
        while (equal && differs < rest.size() && same(rest[differs], whole[k.reported + differs])) ++differs;
        equal = equal && differs == rest.size();
        std::string why = what + ": taken up at line " + std::to_string(k.line) + ", " + std::to_string(rest.size()) +
                          " findings, the whole check " + std::to_string(expected);
        if (!equal && differs < rest.size() && differs < expected)
            why += "; first differing: " + shown(rest[differs].d) + " <> " + shown(whole[k.reported + differs].d);
        expect(equal, why);
    }
}

// Uses of names before their definitions over many lines, so that states
// are kept while findings (and their source lines) are held back: some
// names defined further on, some never, probes before the first definition.
std::string held_script() {
    std::string s = "devok \"AT<P1>\"\n  devok \"AT<P2> and <P3>\"\n";
    for (int i = 0; i < 300; ++i) {
        s += "devok \"AT<H" + std::to_string(i % 40) + ">\"\n";
        if (i % 7 == 0) s += "devok \"ATZ\"   \n";  // a line of its own, with its findings
        if (i % 11 == 0) s += "define \"<H" + std::to_string(i % 40 + 5) + ">\" | \"h\"\n";
    }
    s += "define \"<H3>\" | \"x\"\n";
    for (int i = 0; i < 50; ++i) s += "devok \"AT<N" + std::to_string(i) + ">\"\n";
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const fs::path source = argv[1];
    check_resumed("held uses", held_script(), 60);
    std::vector<fs::path> files;
    for (const char* dir : {"tests/golden", "examples"}) {
        if (!fs::is_directory(source / dir)) continue;
        for (const auto& e : fs::directory_iterator(source / dir))
            if (e.is_regular_file() && e.path().extension() == ".tsl") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    expect(!files.empty(), "scripts found under " + source.string());
    for (const fs::path& f : files) check_resumed(f.filename().string(), read_file(f), 20);
    return tamsel::tool::testing::exit_status();
}
