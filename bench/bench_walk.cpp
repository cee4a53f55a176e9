// The whole walk of a script with the host kit's walker, as the tamsel
// command-line host does it, over generated scripts of 1, 4 and 16 MiB that
// each begin with the same 1,000 definitions.  The time per line (counter per_line, in seconds) should stay
// flat as the script grows: reading, recognition and expansion are each linear
// in the line, whatever came before it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "tamsel/tamsel.hpp"

namespace {

using tamsel::ScriptFile;
using tamsel::keyword_names;
using tamsel::Statement;
using tamsel::Tables;
using tamsel::Walker;

constexpr int kDefinitions = 1000;

std::string macro_name(int i) { return "<M" + std::to_string(i) + ">"; }

// A script of at least `bytes` bytes: 1,000 definitions (character codes,
// joiners, a few blocks), then keyword lines that use them, with comments,
// blocks over several lines and repetition blocks among them.
std::string generate(std::size_t bytes, std::uint32_t& lines) {
    std::string s;
    s.reserve(bytes + 4096);
    lines = 0;
    auto line = [&](const std::string& text) {
        s += text;
        s += '\n';
        ++lines;
    };
    line("; generated for the walk benchmark");
    for (int i = 0; i < kDefinitions; ++i) {
        const std::string name = "\"" + macro_name(i) + "\"";
        if (i % 100 == 99) {
            line("define " + name + " | {");
            line("    \"AT#B" + std::to_string(i) + "\" #0D");
            line("}");
        } else if (i % 3 == 0) {
            line("define " + name + " | \"V" + std::to_string(i) + "\" + #0D");
        } else {
            line("define " + name + " | \"X" + std::to_string(i) + "=\" \"" + macro_name(i / 2) + "\"");
        }
    }
    for (std::uint32_t n = 0; s.size() < bytes; ++n) {
        const std::string keyword(keyword_names[1 + n % 15]);
        const int m = static_cast<int>((n * 7919u) % kDefinitions);
        switch (n % 8) {
        case 0: line("; section " + std::to_string(n)); break;
        case 1:
            line(keyword + " {");
            line("    \"AT\" \"" + macro_name(m) + "\"   ; part one");
            line("    \"%nn%\" #0D#0A");
            line("}");
            break;
        case 2: line(keyword + " \"%$%1..4$" + macro_name(m) + "%$,%0%\""); break;
        default:
            line(keyword + " \"AT+" + macro_name(m) + "=%@b1,b2,b3,b4,b5,b6,b7,b8%\" + \"" + macro_name((m + 1) % kDefinitions) +
                 "\" #0D");
        }
    }
    return s;
}

std::size_t walk(ScriptFile& file, Tables& tables) {
    Walker walker(*file.get(), tables);
    Statement s;
    std::size_t commands = 0;
    while (walker.step(s)) commands += s.kind == tamsel::LineKind::Keyword;
    return commands;
}

// The first walk of a process pays for growing the heap (about twice the time
// of later ones), which would make the first size look slow per line.
void warm_up() {
    static const bool done = [] {
        std::uint32_t lines = 0;
        ScriptFile file = ScriptFile::memory(generate(std::size_t{1} << 20, lines));
        Tables tables;
        benchmark::DoNotOptimize(walk(file, tables));
        return true;
    }();
    (void)done;
}

// Arg: the script's size in MiB; 0 gives the 1,000 definitions alone, the
// fixed part of every walk.
void BM_Walk(benchmark::State& state) {
    warm_up();
    std::uint32_t lines = 0;
    const std::string script = generate(static_cast<std::size_t>(state.range(0)) << 20, lines);
    std::size_t commands = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScriptFile file = ScriptFile::memory(script);
        Tables tables;
        state.ResumeTiming();
        commands = walk(file, tables);
        benchmark::DoNotOptimize(commands);
    }
    state.counters["lines"] = lines;
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["per_line"] =
        benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(script.size()));
}
BENCHMARK(BM_Walk)->Arg(0)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// `bench_walk --write-script=FILE:MIB` writes the generated script of MIB
// MiB to FILE instead of running the benchmarks, so that the command-line
// host can be timed on the very script (bench/cli_figures.sh).
int main(int argc, char** argv) {
    constexpr std::string_view kWrite = "--write-script=";
    if (argc == 2 && std::string_view(argv[1]).substr(0, kWrite.size()) == kWrite) {
        const std::string arg(argv[1] + kWrite.size());
        const std::size_t colon = arg.rfind(':');
        if (colon == std::string::npos) return 2;
        std::uint32_t lines = 0;
        const std::string script = generate(std::stoul(arg.substr(colon + 1)) << 20, lines);
        std::FILE* f = std::fopen(arg.substr(0, colon).c_str(), "wb");
        if (f == nullptr) return 2;
        const bool ok = std::fwrite(script.data(), 1, script.size(), f) == script.size();
        return std::fclose(f) == 0 && ok ? 0 : 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
