// Cost of the shared memory manager alone, beside plain malloc/free and
// beside the manager it replaced (one C-heap block and one locked registry
// entry per get), in one run.
//
//   Pair:  one get and one free of a block of the size in the argument
//   Batch: 1,000 gets of mixed sizes up to the argument, then their 1,000 frees
//   Resize: a block grown byte by byte to the argument, as a text is built
// Each runs on 1 and on 4 threads at once.
//   GiveBack: 64 MiB of 100-byte blocks got and freed; the counters are the
//   resident memory of the process (Linux) with the blocks live and after
//   their frees, showing that emptied slabs give their pages back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "reference_mm.hpp"
#include "tamsel/tamsel_mm.h"

namespace {

struct Manager {
    static void* get(std::size_t n) { return TamselGetMem(static_cast<intptr_t>(n)); }
    static void put(void* p) { TamselFreeMem(p); }
    static void* grow(void* p, std::size_t n) { return TamselReallocMem(p, static_cast<intptr_t>(n)); }
};

struct Reference {
    static void* get(std::size_t n) { return reference_mm::get(static_cast<intptr_t>(n)); }
    static void put(void* p) { reference_mm::free_block(p); }
    static void* grow(void* p, std::size_t n) { return reference_mm::resize(p, static_cast<intptr_t>(n)); }
};

struct Malloc {
    static void* get(std::size_t n) { return std::malloc(n); }
    static void put(void* p) { std::free(p); }
    static void* grow(void* p, std::size_t n) { return std::realloc(p, n); }
};

template <class M>
void Pair(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* p = M::get(size);
        benchmark::DoNotOptimize(p);
        M::put(p);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class M>
void Batch(benchmark::State& state) {
    const auto top = static_cast<std::size_t>(state.range(0));
    std::vector<void*> blocks(1000);
    for (auto _ : state) {
        for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = M::get(8 + (i * 37) % top);
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks) M::put(p);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(blocks.size()));
}

template <class M>
void Resize(benchmark::State& state) {
    const auto top = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* p = M::get(9);
        for (std::size_t n = 10; n <= top; ++n) p = M::grow(p, n);
        benchmark::DoNotOptimize(p);
        M::put(p);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(top - 9));
}

#define TAMSEL_MEMORY_BENCH(fn, ...)                                                       \
    BENCHMARK_TEMPLATE(fn, Manager)->__VA_ARGS__->ThreadRange(1, 4)->UseRealTime();      \
    BENCHMARK_TEMPLATE(fn, Reference)->__VA_ARGS__->ThreadRange(1, 4)->UseRealTime();    \
    BENCHMARK_TEMPLATE(fn, Malloc)->__VA_ARGS__->ThreadRange(1, 4)->UseRealTime()

// Resident memory of the process in MiB, 0 where it cannot be read.
double resident_mib() {
    double mib = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        unsigned long pages = 0, resident = 0;
        if (std::fscanf(f, "%lu %lu", &pages, &resident) == 2) mib = static_cast<double>(resident) * 4096.0 / (1 << 20);
        std::fclose(f);
    }
    return mib;
}

template <class M>
void GiveBack(benchmark::State& state) {
    std::vector<void*> blocks((64u << 20) / 100);
    double live = 0, after = 0;
    for (auto _ : state) {
        for (void*& b : blocks) b = M::get(100);
        live = resident_mib();
        for (void* b : blocks) M::put(b);
        after = resident_mib();
    }
    state.counters["live_MiB"] = live;
    state.counters["after_MiB"] = after;
}

TAMSEL_MEMORY_BENCH(Pair, Arg(20)->Arg(300)->Arg(4000)->Arg(20000));
TAMSEL_MEMORY_BENCH(Batch, Arg(64)->Arg(1024));
TAMSEL_MEMORY_BENCH(Resize, Arg(200));
BENCHMARK_TEMPLATE(GiveBack, Manager)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(GiveBack, Reference)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(GiveBack, Malloc)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
