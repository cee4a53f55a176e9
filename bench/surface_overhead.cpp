// The C surface's cost per call beside a direct call of the routine, in one
// run:
//   Direct/Expand40   ProcessMacros on a 40-byte input against a small host's
//                     tables (two placeholders, six definitions)
//   Surface/Expand40  the same through tamsel_process_macros: its checks of
//                     the text and tables with the memory manager, the catch,
//                     the thread's status
//   Direct/Spacing, Surface/Spacing   DeleteSpacing on a text with nothing to
//                     strip: almost nothing but the call, so the fixed cost
//                     of the surface shows on its own
//   HandedOut         one question to the memory manager whether it handed a
//                     block out, which the surface asks per text and table
//   HandedOutAll/Expand40   the one question tamsel_process_macros asks
//                     about the four blocks of Surface/Expand40 (output,
//                     input, two tables), alone
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>

#include "tamsel/tamsel.hpp"
#include "tamsel/tamsel_host.h"

namespace {

struct Host {
    tamsel::Table special, system, dynamic;
    tamsel::Text input;
    Host() {
        system.push("", "");
        system.push("", "");
        system.push("%nn%", "");
        system.push("%@b1,b2,b3,b4,b5,b6,b7,b8%", "");
        dynamic = tamsel::Table{{"<TIMEOUT>", "30"}, {"<DEVICE>", "DL8"}, {"<PORT>", "COM1"},
                                {"<EOL>", "\r\n"},   {"<AT>", "AT#"},     {"<OK>", "OK"}};
        input = tamsel::Text("<AT>TO=%nn%,<DEVICE>,<PORT>,rate=19<EOL>");
        if (input.size() != 40) throw std::logic_error("the input is not 40 bytes");
    }
};

void Direct_Expand40(benchmark::State& state) {
    Host h;
    tamsel::Text out;
    for (auto _ : state) {
        ProcessMacros(out.var(), h.input.get(), h.special.var(), h.system.var(), h.dynamic.var());
        benchmark::DoNotOptimize(out.get());
    }
}

void Surface_Expand40(benchmark::State& state) {
    Host h;
    tamsel::Text out;
    for (auto _ : state) {
        if (tamsel_process_macros(out.var(), h.input.get(), h.special.var(), h.system.var(), h.dynamic.var()) !=
            TAMSEL_OK)
            state.SkipWithError(tamsel_last_message());
        benchmark::DoNotOptimize(out.get());
    }
    // Both sides must give the same text.
    tamsel::Text direct;
    ProcessMacros(direct.var(), h.input.get(), h.special.var(), h.system.var(), h.dynamic.var());
    if (!(direct == out)) state.SkipWithError("the surface expanded otherwise");
}

void Direct_Spacing(benchmark::State& state) {
    tamsel::Text t("abc");
    for (auto _ : state) {
        DeleteSpacing(t.var());
        benchmark::DoNotOptimize(t.get());
    }
}

void Surface_Spacing(benchmark::State& state) {
    tamsel::Text t("abc");
    for (auto _ : state) {
        if (tamsel_delete_spacing(t.var()) != TAMSEL_OK) state.SkipWithError(tamsel_last_message());
        benchmark::DoNotOptimize(t.get());
    }
}

// The memory manager's answer to "was this block handed out?", which the
// surface asks once for each text and table handed to it.
void HandedOut(benchmark::State& state) {
    tamsel::Text t("abc");
    for (auto _ : state) benchmark::DoNotOptimize(TamselMMHandedOut(t.get() - 8));
}

// The surface's question about the blocks of Surface/Expand40, without the
// expansion between two questions.
void HandedOutAll_Expand40(benchmark::State& state) {
    Host h;
    tamsel::Text out;
    ProcessMacros(out.var(), h.input.get(), h.special.var(), h.system.var(), h.dynamic.var());
    const void* blocks[] = {out.get() - 8, h.input.get() - 8, reinterpret_cast<const char*>(h.system.get()) - 8,
                            reinterpret_cast<const char*>(h.dynamic.get()) - 8};
    for (auto _ : state) {
        benchmark::DoNotOptimize(blocks);
        if (TamselMMHandedOutAll(blocks, 4) != 4) state.SkipWithError("a block was not handed out");
    }
}

}  // namespace

BENCHMARK(HandedOut);
BENCHMARK(HandedOutAll_Expand40);
BENCHMARK(Direct_Expand40);
BENCHMARK(Surface_Expand40);
BENCHMARK(Direct_Spacing);
BENCHMARK(Surface_Spacing);

BENCHMARK_MAIN();
