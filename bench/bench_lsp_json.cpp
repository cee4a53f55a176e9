// The language server's JSON reader on the messages a careless or hostile
// client sends: an object of 80,000 members (about 1 MB, the params of one
// request), the same with every name given twice, and an array of as many
// numbers for comparison.  Each should take time linear in its bytes: the
// object well under 100 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "../tools/tamsel/lsp/json.hpp"

namespace {

using tamsel::tool::lsp::parse_json;

std::string object_of(int members, bool twice) {
    std::string s = "{";
    for (int round = 0; round < (twice ? 2 : 1); ++round)
        for (int i = 0; i < members; ++i) {
            if (s.size() > 1) s += ',';
            s += "\"m" + std::to_string(i) + "\":" + std::to_string(i);
        }
    return s + "}";
}

void object_members(benchmark::State& state, bool twice) {
    const std::string text = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"x\",\"params\":" +
                             object_of(static_cast<int>(state.range(0)), twice) + "}";
    for (auto _ : state) {
        auto j = parse_json(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void array_items(benchmark::State& state) {
    std::string text = "[";
    for (int i = 0; i < state.range(0); ++i) text += (i ? "," : "") + std::to_string(i);
    text += "]";
    for (auto _ : state) {
        auto j = parse_json(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK_CAPTURE(object_members, distinct, false)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(object_members, each_twice, true)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(array_items)->Arg(80000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
