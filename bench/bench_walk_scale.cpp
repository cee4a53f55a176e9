// The walk of a script against a table that grows: N definitions of the form
//   define "<CHi>" | "AT#CHnn=" + #0D
// then 20,000 keyword lines each using two of them, walked through the
// exported routines as a host does.  Counters: per_definition (the walk of the
// definitions alone, divided by N) and per_keyword_line (the walk of the
// keyword lines behind them, divided by 20,000), in seconds.  Both should stay
// flat as N grows from 100 to 32,768.  BM_WalkScaleWord is the same walk by a
// host that gives its word for its tables before each call that takes them
// (TamselMMVouch; it changes them through the routines alone), so the calls
// need not compare what they keep of the tables with them.
//
// Built from the same source against an older library, it gives the before
// figures of a comparison run side by side (bench/compare_walk_scale.sh).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "tamsel/tamsel.hpp"

namespace {

using tamsel::ScriptFile;
using tamsel::Table;
using tamsel::Text;

constexpr int kKeywordLines = 20000;

std::string definitions(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        const int nn = i % 100;
        s += "define \"<CH" + std::to_string(i) + ">\" | \"AT#CH" + (nn < 10 ? "0" : "") + std::to_string(nn) +
             "=\" + #0D\n";
    }
    return s;
}

std::string keyword_lines(int n) {
    std::string s;
    for (int j = 0; j < kKeywordLines; ++j)
        s += "devok \"<CH" + std::to_string((j * 7) % n) + ">\" + \"<CH" + std::to_string((j * 13) % n) + ">\"\n";
    return s;
}

// Walks the script: each line read, recognised, defined or read and
// expanded; returns the number of commands.  With `word` the host gives its
// word for the tables before each call that takes them but the first.
std::size_t walk(ScriptFile& file, Table& dynamic, Table& special, Table& system, bool word) {
    std::size_t commands = 0;
    bool seen = false;
    for (;;) {
        Text line;
        LineRead(line.var(), file.get());
        const std::string_view v = line.view();
        if (v.empty() || v[0] == ';') return commands;
        const std::uint8_t directive = ApplCommand(line.var());
        if (directive != 0) {
            if (word && seen) tamsel::vouch_for(special, system, dynamic);
            seen = true;
        }
        if (directive == 1) {  // define
            AddDynamicMacros(line.get(), dynamic.var(), special.var(), system.var(), file.get());
            continue;
        }
        if (directive == 2) {  // undefine
            DeleteDynamicMacros(line.get(), dynamic.var(), file.get());
            continue;
        }
        if (Identifer(line.var()) == 0) continue;
        Text value, command;
        GetStrValue(value.var(), line.var(), file.get());
        if (word && seen) tamsel::vouch_for(special, system, dynamic);
        seen = true;
        ProcessMacros(command.var(), value.get(), special.var(), system.var(), dynamic.var());
        commands += !command.empty();
    }
}

void walk_scale(benchmark::State& state, bool word) {
    const int n = static_cast<int>(state.range(0));
    const std::string defs = definitions(n);
    double definitions_seconds = 0, keyword_seconds = 0;
    for (auto _ : state) {
        using clock = std::chrono::steady_clock;
        Table dynamic, special, system{{"", ""}, {"", ""}, {"%nn%", ""}};
        ScriptFile defs_only = ScriptFile::memory(defs);
        const auto t0 = clock::now();
        walk(defs_only, dynamic, special, system, word);
        const auto t1 = clock::now();
        ScriptFile keywords = ScriptFile::memory(keyword_lines(n));
        const auto t2 = clock::now();
        benchmark::DoNotOptimize(walk(keywords, dynamic, special, system, word));
        const auto t3 = clock::now();
        definitions_seconds += std::chrono::duration<double>(t1 - t0).count();
        keyword_seconds += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["definitions_s"] = definitions_seconds / runs;
    state.counters["per_definition"] = definitions_seconds / runs / n;
    state.counters["per_keyword_line"] = keyword_seconds / runs / kKeywordLines;
}
void BM_WalkScale(benchmark::State& state) { walk_scale(state, false); }
void BM_WalkScaleWord(benchmark::State& state) { walk_scale(state, true); }

BENCHMARK(BM_WalkScale)->Arg(100)->Arg(1000)->Arg(10000)->Arg(32768)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_WalkScaleWord)->Arg(100)->Arg(1000)->Arg(10000)->Arg(32768)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
