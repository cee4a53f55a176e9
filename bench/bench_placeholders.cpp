// FindSysMacro side by side with a plain find-and-replace into a new
// std::string, the least any substitution must cost, for a short command and
// a long one.  The
// figures that matter are the ratios within one run:
//   Number/n     vs Baseline/n : the cost of the variant rules and counted texts
//   ListText/n   vs Number/n   : text addition against number writing
//   ListNumber/n vs ListText/n : the platform conversion of before and after
//   Absent/n     vs Baseline/n : a command without the placeholder
//   BlockPair                   : one get and one free of the shared memory
//                                 manager, what every replacement pays for
//                                 its new output text and the old one
#include <benchmark/benchmark.h>

#include <string>

#include "tamsel/tamsel.hpp"
#include "uTamsel_Main.hpp"

namespace {

// A command of `length` characters with the placeholder in the middle.
std::string command_of(std::size_t length, const std::string& placeholder) {
    const std::string filler(length > placeholder.size() ? length - placeholder.size() : 0, 'x');
    return filler.substr(0, filler.size() / 2) + placeholder + filler.substr(filler.size() / 2);
}

void run(benchmark::State& state, std::uint8_t kind, const std::string& command, const tamsel::Variant& value) {
    tamsel::Text out;
    for (auto _ : state) {
        tamsel::find_sys_macro(out.var(), kind, command, value.get());
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * command.size()));
}

void Baseline(benchmark::State& state) {
    const std::string command = command_of(static_cast<std::size_t>(state.range(0)), "%nn%");
    for (auto _ : state) {
        // A new string each time, as the library makes a new text.
        const std::size_t p = command.find("%nn%");
        std::string out;
        out.reserve(command.size() - 2);
        out.append(command, 0, p);
        out += "07";
        out.append(command, p + 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * command.size()));
}

void Number(benchmark::State& state) {
    run(state, 0, command_of(static_cast<std::size_t>(state.range(0)), "%nn%"), tamsel::Variant::i4(7));
}

void Absent(benchmark::State& state) {
    run(state, 0, command_of(static_cast<std::size_t>(state.range(0)), "%n_%"), tamsel::Variant::i4(7));
}

void ListText(benchmark::State& state) {
    run(state, 1, command_of(static_cast<std::size_t>(state.range(0)), "%@b1,b2,b3,b4,b5,b6,b7,b8%"),
        tamsel::Variant::text("01,02"));
}

void ListNumber(benchmark::State& state) {
    // Digits only around the placeholder, so that before and after read as numbers.
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::size_t digits = n < 40 ? n / 2 : 10;  // a 64-bit real holds about 15 digits
    const std::string command = std::string(digits, '1') + "%@b1,b2,b3,b4,b5,b6,b7,b8%" + std::string(digits, '2');
    run(state, 1, command, tamsel::Variant::i4(5));
}

void BlockPair(benchmark::State& state) {
    for (auto _ : state) {
        void* block = TamselGetMem(64);
        benchmark::DoNotOptimize(block);
        TamselFreeMem(block);
    }
}

}  // namespace

BENCHMARK(BlockPair);
BENCHMARK(Baseline)->Arg(40)->Arg(4096);
BENCHMARK(Number)->Arg(40)->Arg(4096);
BENCHMARK(Absent)->Arg(40)->Arg(4096);
BENCHMARK(ListText)->Arg(40)->Arg(4096);
BENCHMARK(ListNumber)->Arg(40);

BENCHMARK_MAIN();
