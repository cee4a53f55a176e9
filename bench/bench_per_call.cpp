// Fixed cost of each routine per call, beside the same work done with the
// C++ standard library, in one run:
//   LineRead      a 20-byte line read from a script (CR LF line ends), as
//                 against std::getline from a string stream;
//   Identifer     a keyword recognised and removed from a 20-byte line (a
//                 copy of a shared line first), as against a std::string copy
//                 matched against the fifteen keywords;
//   GetStrValue   a 20-byte quoted value read from the front of a line, as
//                 against a std::string parse of the quoted text;
//   ProcessMacros that value expanded against a table of 10 names, as against
//                 a std::string scan trying the 10 names at each position.
// Each pair is named Tamsel/... and Std/...; compare them as ratios, on a busy
// machine the "_min" rows of a run with repetitions:
//   bench_per_call --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tamsel/tamsel.hpp"

namespace {

using tamsel::ScriptFile;
using tamsel::Table;
using tamsel::Text;

// The fastest repetition: on a busy machine the least disturbed one.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

constexpr std::size_t kLines = 200000;
constexpr std::string_view kLine20 = "initdev \"X CH1 CH2\"+";  // 20 bytes
static_assert(kLine20.size() == 20);
constexpr std::string_view kValueLine = "\"X CH1 CH2 Y 0123456\" | rest";  // a 20-byte quoted text
constexpr std::string_view kInput20 = "X CH1 CH2 Y CH7 CH99";            // the value to expand

std::string script_of_lines() {
    std::string s;
    s.reserve(kLines * (kLine20.size() + 2));
    for (std::size_t i = 0; i < kLines; ++i) {
        s += kLine20;
        s += "\r\n";
    }
    return s;
}

const std::string& script_bytes() {
    static const std::string s = script_of_lines();
    return s;
}

void TamselLineRead(benchmark::State& state) {
    ScriptFile f = ScriptFile::memory(script_bytes());
    Text line;
    std::size_t left = kLines;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            f = ScriptFile::memory(script_bytes());
            left = kLines;
            state.ResumeTiming();
        }
        LineRead(line.var(), f.get());
        --left;
        benchmark::DoNotOptimize(line.get());
    }
}
BENCHMARK(TamselLineRead)->Name("Tamsel/LineRead20")->ComputeStatistics("min", fastest);

void StdLineRead(benchmark::State& state) {
    std::istringstream in(script_bytes());
    std::string line;
    std::size_t left = kLines;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            in = std::istringstream(script_bytes());
            left = kLines;
            state.ResumeTiming();
        }
        // The same work as LineRead: pass over empty and comment lines, drop
        // the CR of the line end.
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] != ';') break;
        }
        --left;
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(StdLineRead)->Name("Std/LineRead20")->ComputeStatistics("min", fastest);

void TamselIdentifer(benchmark::State& state) {
    const Text master(kLine20);
    for (auto _ : state) {
        Text line = master;  // shared: Identifer takes its own copy
        benchmark::DoNotOptimize(Identifer(line.var()));
        benchmark::DoNotOptimize(line.get());
    }
}
BENCHMARK(TamselIdentifer)->Name("Tamsel/Identifer")->ComputeStatistics("min", fastest);

// The fifteen keywords, the longer of two with a common start first.
constexpr std::array<std::pair<std::string_view, int>, 15> kWords{{{"firstinit", 1},
                                                                   {"devok", 2},
                                                                   {"deverror", 3},
                                                                   {"initdev", 4},
                                                                   {"initansw", 5},
                                                                   {"profinfoansw", 7},
                                                                   {"profinfo", 6},
                                                                   {"profw", 8},
                                                                   {"profr", 9},
                                                                   {"settimeout", 10},
                                                                   {"setinchan", 11},
                                                                   {"setinprior", 12},
                                                                   {"messigon", 13},
                                                                   {"messigoff", 14},
                                                                   {"setnr", 15}}};

int std_identify(std::string& line) {
    for (const auto& [word, number] : kWords) {
        if (line.size() < word.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(line[i])) == word[i];
        if (!same) continue;
        std::size_t end = word.size();
        while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
        line.erase(0, end);
        return number;
    }
    return 0;
}

void StdIdentifer(benchmark::State& state) {
    const std::string master(kLine20);
    for (auto _ : state) {
        std::string line = master;
        benchmark::DoNotOptimize(std_identify(line));
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(StdIdentifer)->Name("Std/Identifer")->ComputeStatistics("min", fastest);

void TamselGetStrValue(benchmark::State& state) {
    const Text master(kValueLine);
    ScriptFile f = ScriptFile::memory("");
    Text value;
    for (auto _ : state) {
        Text line = master;
        GetStrValue(value.var(), line.var(), f.get());
        benchmark::DoNotOptimize(value.get());
        benchmark::DoNotOptimize(line.get());
    }
}
BENCHMARK(TamselGetStrValue)->Name("Tamsel/GetStrValue20")->ComputeStatistics("min", fastest);

// A quoted text from the front of the line into value, the line left with
// what follows it, its leading blanks and tabs removed.
void std_value(std::string& value, std::string& line) {
    value.clear();
    std::size_t i = 0;
    if (i < line.size() && line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        const std::size_t end = close == std::string::npos ? line.size() : close;
        value.assign(line, i + 1, end - i - 1);
        i = close == std::string::npos ? line.size() : close + 1;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    line.erase(0, i);
}

void StdGetStrValue(benchmark::State& state) {
    const std::string master(kValueLine);
    std::string value;
    for (auto _ : state) {
        std::string line = master;
        std_value(value, line);
        benchmark::DoNotOptimize(value.data());
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(StdGetStrValue)->Name("Std/GetStrValue20")->ComputeStatistics("min", fastest);

std::vector<std::pair<std::string, std::string>> ten_names() {
    std::vector<std::pair<std::string, std::string>> v;
    for (int i = 0; i < 10; ++i) v.emplace_back("CH" + std::to_string(i * 11), "AT#CH" + std::to_string(i) + "=ON\r");
    return v;
}

void TamselProcessMacros(benchmark::State& state) {
    Table special, system, dynamic;
    for (const auto& [name, value] : ten_names()) dynamic.push(name, value);
    const Text input(kInput20);
    Text output;
    for (auto _ : state) {
        ProcessMacros(output.var(), input.get(), special.var(), system.var(), dynamic.var());
        benchmark::DoNotOptimize(output.get());
    }
}
BENCHMARK(TamselProcessMacros)->Name("Tamsel/ProcessMacros20x10")->ComputeStatistics("min", fastest);

void StdProcessMacros(benchmark::State& state) {
    const auto names = ten_names();
    const std::string input(kInput20);
    std::string output;
    for (auto _ : state) {
        output.clear();
        for (std::size_t i = 0; i < input.size();) {
            bool found = false;
            for (const auto& [name, value] : names) {
                if (std::string_view(input).substr(i).starts_with(name)) {
                    output += value;
                    i += name.size();
                    found = true;
                    break;
                }
            }
            if (!found) output += input[i++];
        }
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(StdProcessMacros)->Name("Std/ProcessMacros20x10")->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
