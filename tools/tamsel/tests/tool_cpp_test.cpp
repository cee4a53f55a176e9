// The findings of the checker through tamsel/tool/diagnostics.hpp, as a C++
// host reads them: the same records as the C interface and `tamsel check
// --json` (whose golden file the JSON form of the records must equal).
//
//   tool_cpp_test SOURCE_DIR
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tamsel/tool/diagnostics.hpp"
#include "expect.hpp"

using tamsel::tool::testing::expect;
using tamsel::tool::testing::read_file;

namespace {


// The record of a finding, written as the command writes its JSON (the
// fields it has).
std::string json_of(const tamsel::tool::Diagnostic& d) {
    auto quoted = [](const std::string& s) {
        std::string out = "\"";
        for (const char c : s) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    };
    static const char* const severities[] = {"error", "warning", "note"};
    std::ostringstream o;
    o << "{\"file\": " << quoted(d.file) << ", \"line\": " << d.line << ", \"column\": " << d.column;
    if (d.end_column != 0) o << ", \"end_column\": " << d.end_column;
    o << ", \"severity\": \"" << severities[static_cast<int>(d.severity)] << "\", \"code\": " << quoted(d.code)
      << ", \"message\": " << quoted(d.message);
    if (d.replacement) o << ", \"replacement\": " << quoted(*d.replacement);
    o << "}";
    return o.str();
}

// What a run writes, by stream.
struct Sink {
    std::string out, err;
};

int TAMSEL_CALL sink_write(void* context, int stream, const char* data, std::size_t size) {
    auto* sink = static_cast<Sink*>(context);
    (stream == 1 ? sink->out : sink->err).append(data, size);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string golden = std::string(argv[1]) + "/tests/golden/";
    const tamsel::tool::CheckResult r = tamsel::tool::check(golden + "mistakes.tsl");
    expect(r.outcome == TAMSEL_CHECK_FINDINGS, "outcome of mistakes.tsl");

    // The records, written the command's way with the file named as the
    // golden run named it, are the golden JSON line for line.
    std::string want = read_file(golden + "mistakes.check.json"), got = "{\"diagnostics\": [";
    for (std::size_t i = 0; i < r.diagnostics.size(); ++i) {
        tamsel::tool::Diagnostic d = r.diagnostics[i];
        expect(d.file == golden + "mistakes.tsl", "file of finding " + std::to_string(i));
        d.file = "mistakes.tsl";
        got += (i == 0 ? "\n" : ",\n") + json_of(d);
    }
    got += "\n]}\n";
    expect(got == want, "the records differ from mistakes.check.json:\n" + got);

    // The same script in memory, on several threads at once: the same
    // findings everywhere.
    const std::string script = read_file(golden + "mistakes.tsl");
    std::vector<tamsel::tool::CheckResult> results(4);
    std::vector<std::thread> threads;
    for (auto& slot : results)
        threads.emplace_back([&script, &slot] { slot = tamsel::tool::check_memory(script, "job"); });
    for (auto& t : threads) t.join();
    for (const auto& each : results) {
        expect(each.diagnostics.size() == r.diagnostics.size(), "findings in memory");
        for (std::size_t i = 0; i < each.diagnostics.size() && i < r.diagnostics.size(); ++i)
            expect(each.diagnostics[i].file == "job" && each.diagnostics[i].message == r.diagnostics[i].message &&
                       each.diagnostics[i].column == r.diagnostics[i].column &&
                       each.diagnostics[i].source == r.diagnostics[i].source,
                   "finding " + std::to_string(i) + " in memory");
    }

    // Options: --lf reads a character 26 as an ordinary one.
    const std::string eof = "devok \"a\"\n\x1a" "devok \"b\n";
    expect(tamsel::tool::check_memory(eof).diagnostics.size() == 1, "CR LF mode: the character 26 is reported");
    tamsel::tool::CheckOptions lf;
    lf.lf = true;
    const auto in_lf = tamsel::tool::check_memory(eof, "<memory>", lf);
    expect(!in_lf.diagnostics.empty() && in_lf.diagnostics[0].code != "eof-char", "LF mode: no eof-char");

    // Runs of the command on several threads at once, each with streams of
    // its own: each writes the listing of the golden file and nothing else.
    {
        const std::string listing = read_file(golden + "dl8_modem.txt"), script_path = std::string(argv[1]) + "/examples/dl8_modem.tsl";
        std::vector<Sink> sinks(4);
        std::vector<int> statuses(4, -1);
        std::vector<std::thread> runs;
        for (std::size_t i = 0; i < sinks.size(); ++i)
            runs.emplace_back([&, i] {
                TamselToolStreams s{-1, -1, -1, &sinks[i], nullptr, nullptr, 0, 0};
                s.write = sink_write;
                const char* args[] = {"tamsel", script_path.c_str()};
                statuses[i] = tamsel_tool_run(2, args, &s);
            });
        for (auto& t : runs) t.join();
        for (std::size_t i = 0; i < sinks.size(); ++i)
            expect(statuses[i] == 0 && sinks[i].out == listing && sinks[i].err.empty(),
                   "run " + std::to_string(i) + " on its own thread: " + sinks[i].err);
    }

    const auto missing = tamsel::tool::check(golden + "nosuch.tsl");
    expect(missing.outcome == TAMSEL_CHECK_STOPPED && missing.diagnostics.size() == 1 &&
               missing.diagnostics[0].code == "cannot-open",
           "a script that cannot be opened");
    return tamsel::tool::testing::exit_status();
}
