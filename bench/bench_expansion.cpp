// Expansion speed: the engine against the plain reference scan, against Perl's
// ordered alternation, against Hyperscan's literal match-only scan of the same
// names (where libhyperscan-dev is installed: scripts/deps.sh peer), and a
// large repetition block against memcpy.
//
//   build/default/bin/bench_expansion
//
// Compare the figures of one run: s_per_byte of Expand1MiB/10000 with
// PlainScan1MiB/10000 and Perl1MiB/10000; Expand1MiB/N and Expand1MiBFirst/N
// with HyperscanScan1MiB/N (which finds the names and writes nothing, its
// database compiled once, outside the time: compile_ms); Expand1MiB/100 with /10000 (and
// its index_bytes); the two DefinitionSized totals; Tiny with TinyPlain;
// Block65536 with Memcpy65536Copies.  Crossover/* measures the engines
// against one another, for the choice between them in expansion.cpp:
//   bench_expansion --benchmark_filter=-Crossover    (the comparisons)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "expansion_engine.hpp"
#include "internal/expansion_reference.hpp"
#include "tamsel/tamsel.hpp"
#include "kept/session.hpp"
#include "uTamsel_Main.hpp"

#if defined(TAMSEL_BENCH_HYPERSCAN)
#include <hs.h>
#endif

// process_macros under the guard its exported routine builds.
void process_macros_call(TamselText* out, std::string_view in, const TamselMacro* special, const TamselMacro* system,
                         const TamselMacro* dynamic) {
    tamsel::expansion::TablesCall call(special, system, dynamic);
    tamsel::process_macros(out, in, special, system, dynamic, call);
}

using tamsel::Table;
using tamsel::Text;

namespace {

constexpr std::size_t kMiB = 1 << 20;

std::string random_word(std::mt19937& rng, std::size_t min, std::size_t max, std::string_view alphabet) {
    std::uniform_int_distribution<std::size_t> len(min, max), ch(0, alphabet.size() - 1);
    std::string s;
    for (std::size_t n = len(rng); s.size() < n;) s += alphabet[ch(rng)];
    return s;
}

constexpr std::string_view kAlnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";

// Dynamic names of 4 to 24 bytes beginning with "%", 2 special and 5 system
// entries, and an input of text mixed with names and near misses.
struct Workload {
    Table special, system, dynamic;
    std::vector<std::string> names;
    std::string input;

    Workload(std::size_t name_count, std::size_t input_size, std::uint32_t seed = 1) {
        std::mt19937 rng(seed);
        special = Table{{"%%", "%"}, {"%0%", "#"}};
        system = Table{{"%sys0%", ""}, {"%sys1%", ""}, {"%nn%", ""}, {"%@b1,b2,b3,b4,b5,b6,b7,b8%", ""},
                       {"%@p1,p2,p3,p4,p5,p6,p7,p8%", ""}};
        for (std::size_t i = 0; i < name_count; ++i) {
            names.push_back("%" + random_word(rng, 3, 23, kAlnum));
            dynamic.push(names.back(), random_word(rng, 0, 12, kLower));
        }
        SortDynamicMacroses(dynamic.var());
        std::uniform_int_distribution<int> kind(0, 15);
        std::uniform_int_distribution<std::size_t> which(0, name_count - 1);
        while (input.size() < input_size) {
            const int k = kind(rng);
            if (k < 4) input += names[which(rng)];
            else if (k == 4) input += names[which(rng)].substr(0, 3) + "~";  // a near miss
            else if (k == 5) input += (rng() & 1) ? "%%" : "%nn%";
            else input += random_word(rng, 1, 10, kLower);
            input += ' ';
        }
        input.resize(input_size);
    }

    tamsel::expansion::Tables tables() const { return {special.get(), system.get(), dynamic.get()}; }
};

std::string expand_engine(const Workload& w, std::string_view input) {
    Text out;
    process_macros_call(out.var(), input, w.special.get(), w.system.get(), w.dynamic.get());
    return out.str();
}

// One expansion as a host makes it: a fresh output text, built and released.
// Nothing is copied out of it, so that the time is the expansion's alone.
std::size_t expand_once(const Workload& w) {
    Text out;
    process_macros_call(out.var(), w.input, w.special.get(), w.system.get(), w.dynamic.get());
    benchmark::DoNotOptimize(out.get());
    return out.size();
}

const Workload& workload(std::size_t names) {
    static std::vector<std::unique_ptr<Workload>> cache;
    for (auto& w : cache)
        if (w->names.size() == names) return *w;
    cache.push_back(std::make_unique<Workload>(names, kMiB));
    return *cache.back();
}

void per_byte(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    // Seconds per input byte (shown with an SI prefix, "n" for nanoseconds).
    state.counters["s_per_byte"] = benchmark::Counter(
        static_cast<double>(bytes) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// The first expansion of each size in the process, before any other of the
// benchmarks below has run (they are registered after it): one call, cold.
void Expand1MiBFirst(benchmark::State& state) {
    const Workload& w = workload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(expand_once(w));
    per_byte(state, w.input.size());
}
BENCHMARK(Expand1MiBFirst)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// 1 MiB against 100, 1000 or 10,000 names, the index build included.
void Expand1MiB(benchmark::State& state) {
    const Workload& w = workload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(expand_once(w));
    per_byte(state, w.input.size());
    state.counters["index_bytes"] = static_cast<double>(tamsel::expansion::index_bytes(w.tables()));
}
BENCHMARK(Expand1MiB)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

#if defined(TAMSEL_BENCH_HYPERSCAN)
// Hyperscan's literal match-only scan of the names Expand1MiB tries (system
// from index 2, special, dynamic) over the same input: every match reported
// to a callback that counts it, nothing written.  The database is compiled
// once, outside the time (compile_ms tells what that took).
class HyperscanNames {
public:
    explicit HyperscanNames(const Workload& w) {
        std::vector<const char*> names;
        std::vector<std::size_t> lengths;
        const auto add = [&](const TamselMacro* table, std::size_t from) {
            for (std::size_t i = from; i < tamsel::table_count(table); ++i)
                if (const std::size_t n = tamsel::text_length(table[i].Name); n != 0) {
                    names.push_back(table[i].Name);
                    lengths.push_back(n);
                }
        };
        add(w.system.get(), 2);
        add(w.special.get(), 0);
        add(w.dynamic.get(), 0);
        const std::vector<unsigned> flags(names.size(), 0);
        std::vector<unsigned> ids(names.size());
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<unsigned>(i);
        hs_compile_error_t* error = nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        if (hs_compile_lit_multi(names.data(), flags.data(), ids.data(), lengths.data(),
                                 static_cast<unsigned>(names.size()), HS_MODE_BLOCK, nullptr, &db_,
                                 &error) != HS_SUCCESS) {
            std::fprintf(stderr, "hyperscan: %s\n", error != nullptr ? error->message : "compile failed");
            hs_free_compile_error(error);
            std::abort();
        }
        compile_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (hs_alloc_scratch(db_, &scratch_) != HS_SUCCESS) std::abort();
    }
    ~HyperscanNames() {
        hs_free_scratch(scratch_);
        hs_free_database(db_);
    }
    HyperscanNames(const HyperscanNames&) = delete;
    HyperscanNames& operator=(const HyperscanNames&) = delete;

    std::size_t matches(std::string_view input) const {
        std::size_t count = 0;
        const auto counted = [](unsigned, unsigned long long, unsigned long long, unsigned, void* c) {
            ++*static_cast<std::size_t*>(c);
            return 0;
        };
        if (hs_scan(db_, input.data(), static_cast<unsigned>(input.size()), 0, scratch_, counted, &count) !=
            HS_SUCCESS)
            std::abort();
        return count;
    }
    double compile_ms() const { return compile_ms_; }

private:
    hs_database_t* db_ = nullptr;
    hs_scratch_t* scratch_ = nullptr;
    double compile_ms_ = 0;
};

void HyperscanScan1MiB(benchmark::State& state) {
    const Workload& w = workload(static_cast<std::size_t>(state.range(0)));
    const HyperscanNames names(w);
    for (auto _ : state) benchmark::DoNotOptimize(names.matches(w.input));
    per_byte(state, w.input.size());
    state.counters["compile_ms"] = names.compile_ms();
    state.counters["matches"] = static_cast<double>(names.matches(w.input));
}
BENCHMARK(HyperscanScan1MiB)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
#endif

// The index build alone, for the names of Expand1MiB (a part of its time).
void IndexBuild(benchmark::State& state) {
    const Workload& w = workload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(tamsel::expansion::index_bytes(w.tables()));
}
BENCHMARK(IndexBuild)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The plain scan is far too slow for the whole MiB: it runs on the first 32 KiB
// of the same input (it takes the same time for every byte).
void PlainScan1MiB(benchmark::State& state) {
    const Workload& w = workload(static_cast<std::size_t>(state.range(0)));
    const std::string_view part = std::string_view(w.input).substr(0, 32 << 10);
    for (auto _ : state) {
        std::string out;
        tamsel::reference::expand(out, part, w.special.get(), w.system.get(), w.dynamic.get());
        benchmark::DoNotOptimize(out);
    }
    per_byte(state, part.size());
}
BENCHMARK(PlainScan1MiB)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Perl's s///g with one ordered alternation of the same patterns, run by
// bench/expand_alternation.pl on the same workload; its output must equal ours.
void Perl1MiB(benchmark::State& state) {
    const Workload& w = workload(static_cast<std::size_t>(state.range(0)));
    const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    const std::string patterns = dir + "/tamsel_bench_patterns.txt", input = dir + "/tamsel_bench_input.txt",
                      output = dir + "/tamsel_bench_output.txt";
    {
        std::ofstream p(patterns, std::ios::binary);
        for (std::size_t i = 2; i < w.system.size(); ++i) p << w.system.name(i) << '\t' << w.system.name(i) << '\n';
        for (std::size_t i = 0; i < w.special.size(); ++i) p << w.special.name(i) << '\t' << w.special.value(i) << '\n';
        for (std::size_t i = 0; i < w.dynamic.size(); ++i) p << w.dynamic.name(i) << '\t' << w.dynamic.value(i) << '\n';
        std::ofstream(input, std::ios::binary) << w.input;
    }
    const std::string command =
        "perl " TAMSEL_SOURCE_DIR "/bench/expand_alternation.pl " + patterns + " " + input + " " + output;
    for (auto _ : state) {
        FILE* perl = popen(command.c_str(), "r");
        double seconds = -1;
        if (perl == nullptr || std::fscanf(perl, "%lf", &seconds) != 1) seconds = -1;
        if (perl != nullptr) pclose(perl);
        if (seconds < 0) {
            state.SkipWithError("perl did not run");
            return;
        }
        state.SetIterationTime(seconds);
    }
    std::ifstream o(output, std::ios::binary);
    const std::string perl_out((std::istreambuf_iterator<char>(o)), std::istreambuf_iterator<char>());
    if (perl_out != expand_engine(w, w.input)) state.SkipWithError("perl's output differs from the expansion");
    per_byte(state, w.input.size());
}
BENCHMARK(Perl1MiB)->Arg(10000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// 20,000 definitions: each expands a 30-byte value against the dynamic table
// as it stands, then enters its name.  Only the expansions are timed.
template <bool Plain>
void DefinitionSized(benchmark::State& state) {
    std::mt19937 rng(5);
    std::vector<std::string> names, values;
    for (int i = 0; i < 20000; ++i) names.push_back("%" + random_word(rng, 3, 15, kAlnum));
    std::uniform_int_distribution<std::size_t> coin(0, 2);
    for (int i = 0; i < 20000; ++i) {
        std::string v;
        while (v.size() < 30) v += (i > 0 && coin(rng) == 0) ? names[rng() % static_cast<unsigned>(i)] : random_word(rng, 2, 6, kLower) + " ";
        values.push_back(v.substr(0, 30));
    }
    for (auto _ : state) {
        Table special, system, dynamic;
        std::chrono::nanoseconds spent{0};
        std::size_t out_bytes = 0;
        for (int i = 0; i < 20000; ++i) {
            const auto begin = std::chrono::steady_clock::now();
            if constexpr (Plain) {
                std::string out;
                tamsel::reference::expand(out, values[i], special.get(), system.get(), dynamic.get());
                Text stored(out);
                out_bytes += stored.size();
            } else {
                Text out;
                process_macros_call(out.var(), values[i], special.get(), system.get(), dynamic.get());
                out_bytes += out.size();
            }
            spent += std::chrono::steady_clock::now() - begin;
            dynamic.push(names[i], values[i]);
            SortDynamicMacroses(dynamic.var());
        }
        benchmark::DoNotOptimize(out_bytes);
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
}
BENCHMARK_TEMPLATE(DefinitionSized, false)->Name("DefinitionSized/engine")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(DefinitionSized, true)->Name("DefinitionSized/plain")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A 40-byte input against tables of three entries each.
struct TinyWork {
    Table special{{"%%", "%"}, {"%0%", "#"}, {"%x%", "y"}};
    Table system{{"%s0%", ""}, {"%s1%", ""}, {"%nn%", ""}};
    Table dynamic{{"%long%", "L"}, {"%ab%", "AB"}, {"%c%", "C"}};
    std::string input = "set %ab% to %nn% and %c% then %long% ok.";
};

void Tiny(benchmark::State& state) {
    static_assert(sizeof("set %ab% to %nn% and %c% then %long% ok.") == 41);
    TinyWork t;
    Text out;
    for (auto _ : state) {
        process_macros_call(out.var(), t.input, t.special.get(), t.system.get(), t.dynamic.get());
        benchmark::DoNotOptimize(out.get());
    }
}
BENCHMARK(Tiny);

void TinyPlain(benchmark::State& state) {
    TinyWork t;
    Text out;
    for (auto _ : state) {
        std::string s;
        tamsel::reference::expand(s, t.input, t.special.get(), t.system.get(), t.dynamic.get());
        out = Text(s);
        benchmark::DoNotOptimize(out.get());
    }
}
BENCHMARK(TinyPlain);

// 65536 copies of a 16-byte body with one number mark, beside a memcpy of an
// output of the same length.
const std::string kBlock = "%$%0..65535$<item %$ is on.>%0%";

void Block65536(benchmark::State& state) {
    Text out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        process_macros_call(out.var(), kBlock, nullptr, nullptr, nullptr);
        bytes = out.size();
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(Block65536)->Unit(benchmark::kMicrosecond);

void Memcpy65536Copies(benchmark::State& state) {
    Text expanded;
    process_macros_call(expanded.var(), kBlock, nullptr, nullptr, nullptr);
    std::vector<char> target(expanded.size());
    for (auto _ : state) {
        std::memcpy(target.data(), expanded.data(), expanded.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * expanded.size()));
}
BENCHMARK(Memcpy65536Copies)->Unit(benchmark::kMicrosecond);

// Where the engines cross: each engine forced, on `entries` dynamic names
// and an input of `length` bytes (the automatic choice follows these).
void Crossover(benchmark::State& state, tamsel::expansion::Engine engine) {
    const Workload w(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)), 9);
    for (auto _ : state) {
        tamsel::TextBuilder out;
        tamsel::expansion::expand(out, w.input, w.tables(), engine);
        benchmark::DoNotOptimize(out.size());
    }
}
void crossover_args(benchmark::internal::Benchmark* b) {
    for (long entries : {4, 16, 64, 256, 1024})
        for (long length : {16, 64, 256, 1024, 4096, 16384}) b->Args({entries, length});
}
BENCHMARK_CAPTURE(Crossover, plain, tamsel::expansion::Engine::plain)->Apply(crossover_args);
BENCHMARK_CAPTURE(Crossover, filtered, tamsel::expansion::Engine::filtered_index)->Apply(crossover_args);
BENCHMARK_CAPTURE(Crossover, index, tamsel::expansion::Engine::index)->Apply(crossover_args);

}  // namespace

BENCHMARK_MAIN();
