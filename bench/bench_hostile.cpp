// Hostile names: names that share a long beginning with the input, against
// the trie index (the engine the expansion took for them before the linear
// matcher) and against the automatic choice, which now takes the linear
// matcher for them.  One iteration each: the trie takes seconds.
//
//   build/default/bin/bench_hostile
//
// Cases (name length L, input length M):
//   Ten:      ten names of L "a" and one other letter each; M "a"
//   Prefixes: L "a" and a "b" first, then names of "a" at every length up
//             to 2,048, shortest first; M "a" (each position matches one "a",
//             below which the first name could still be found)
//   Chain:    6,000 names of k "a" and a "b", for k from 1 to 6,000; M "a"
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "expansion_engine.hpp"
#include "tamsel/tamsel.hpp"

namespace {

namespace ex = tamsel::expansion;
using tamsel::Table;

struct Case {
    Table dynamic;
    std::string input;
};

Case ten(std::size_t name_length, std::size_t input_length) {
    Case c;
    for (char x = 'b'; x < 'b' + 10; ++x) c.dynamic.push(std::string(name_length, 'a') + x, "!");
    c.input.assign(input_length, 'a');
    return c;
}

Case prefixes(std::size_t name_length, std::size_t input_length) {
    Case c;
    c.dynamic.push(std::string(name_length, 'a') + "b", "!");
    for (std::size_t k = 1; k <= 2048; ++k) c.dynamic.push(std::string(k, 'a'), "!");
    c.input.assign(input_length, 'a');
    return c;
}

Case chain(std::size_t names, std::size_t input_length) {
    Case c;
    for (std::size_t k = 1; k <= names; ++k) c.dynamic.push(std::string(k, 'a') + "b", "!");
    c.input.assign(input_length, 'a');
    return c;
}

void run(benchmark::State& state, const Case& c, ex::Engine engine) {
    const ex::Tables t{nullptr, nullptr, c.dynamic.get()};
    std::size_t out_size = 0;
    for (auto _ : state) {
        tamsel::TextBuilder out;
        ex::expand(out, c.input, t, engine);
        out_size = out.size();
    }
    state.counters["input_bytes"] = static_cast<double>(c.input.size());
    state.counters["output_bytes"] = static_cast<double>(out_size);
    state.counters["s_per_byte"] = benchmark::Counter(static_cast<double>(c.input.size()),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void Ten(benchmark::State& state, ex::Engine engine) { run(state, ten(65535, 200000), engine); }
void Prefixes(benchmark::State& state, ex::Engine engine) { run(state, prefixes(65535, 200000), engine); }
void Chain(benchmark::State& state, ex::Engine engine) { run(state, chain(6000, 400000), engine); }

BENCHMARK_CAPTURE(Ten, trie, ex::Engine::index)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ten, automatic, ex::Engine::automatic)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Prefixes, trie, ex::Engine::index)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Prefixes, automatic, ex::Engine::automatic)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Chain, trie, ex::Engine::index)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Chain, automatic, ex::Engine::automatic)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
