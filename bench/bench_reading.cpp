// Script reading speed.
//
// LineRead/100MiB and Getline/100MiB read the same generated script of
// 100 MiB (comment lines, empty lines and 80-character lines, CR LF line
// ends) from the same file: LineRead through the host kit's script file, the
// other with a plain std::getline loop.  Compare their times as a ratio.
//
// GetStrValue/N reads one line of N joined quoted texts; the time for 200000
// should be at most twice the time for 100000 (within 30%).
//
// Run with repetitions and compare the "_min" rows, for instance
//   bench_reading --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tamsel/tamsel.hpp"

namespace {

// The fastest repetition: on a busy machine the least disturbed one.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

constexpr std::size_t kScriptBytes = std::size_t{100} << 20;

// The generated script, written once per run into the temporary directory.
class Script {
public:
    static const std::string& path() {
        static Script script;
        return script.path_;
    }
    ~Script() { std::remove(path_.c_str()); }

private:
    Script() : path_((std::filesystem::temp_directory_path() / "tamsel_bench_reading.tms").string()) {
        std::ofstream out(path_, std::ios::binary);
        std::string chunk;
        std::size_t n = 0;
        for (std::size_t i = 0; n < kScriptBytes; ++i) {
            std::string line;
            switch (i % 8) {
            case 0: line = "; remark about the next command, line " + std::to_string(i); break;
            case 3: line = ""; break;
            default:
                line = "Command \"" + std::to_string(i) + "\" + #0D#0A | ";
                line.resize(80, 'x');
                break;
            }
            line += "\r\n";
            n += line.size();
            chunk += line;
            if (chunk.size() > (1u << 20)) {
                out << chunk;
                chunk.clear();
            }
        }
        out << chunk;
    }
    std::string path_;
};

void LineRead100MiB(benchmark::State& state) {
    const std::string& path = Script::path();
    std::size_t lines = 0;
    for (auto _ : state) {
        tamsel::ScriptFile f = tamsel::ScriptFile::open(path);
        tamsel::Text line;
        for (;;) {
            LineRead(line.var(), f.get());
            if (line.empty() || line.data()[0] == ';') break;
            ++lines;
        }
        benchmark::DoNotOptimize(line.get());
    }
    state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScriptBytes));
}
BENCHMARK(LineRead100MiB)->Name("LineRead/100MiB")->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);

void Getline100MiB(benchmark::State& state) {
    const std::string& path = Script::path();
    std::size_t lines = 0;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] != ';') ++lines;
        }
        benchmark::DoNotOptimize(line.data());
    }
    state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScriptBytes));
}
BENCHMARK(Getline100MiB)->Name("Getline/100MiB")->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);

void GetStrValueJoined(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += (i % 2 == 0) ? "\"quoted\"\"text\" " : "+ \"more\" ";
    text += "| rest";
    const tamsel::Text master(text);
    tamsel::ScriptFile f = tamsel::ScriptFile::memory("");
    tamsel::Text value;
    for (auto _ : state) {
        tamsel::Text line = master;  // shared: GetStrValue leaves the master as it is
        GetStrValue(value.var(), line.var(), f.get());
        benchmark::DoNotOptimize(value.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(GetStrValueJoined)->Name("GetStrValue")->ComputeStatistics("min", fastest)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
