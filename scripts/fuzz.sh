#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, several at once.
#   scripts/fuzz.sh [TARGET...]     default: every fuzz/fuzz_*.cpp
# Environment:
#   FUZZ_SECONDS  run time of each target (default 60)
#   FUZZ_JOBS     targets run at the same time (default: the number of cores)
#   FUZZ_MAX_LEN  longest input tried (default 8192)
# A target's seeds are fuzz/corpus/<name>/ and its dictionary, if any,
# fuzz/<name>.dict (<name> without the fuzz_ prefix).
# Fails when any target reports a crash, a leak, a timeout (an input taking
# over 10 s, i.e. a hang) or a failed check; the input that did it is kept as
# build/fuzz/run/<target>/crash-* (or leak-*, timeout-*), and the end of the
# target's log is shown.  The corpus each target grows is kept in
# build/fuzz/run/<target>/corpus; the seeds stay in fuzz/corpus/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
max_len=${FUZZ_MAX_LEN:-8192}

scripts/deps.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

if (($#)); then
    targets=("$@")
else
    targets=()
    for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {  # run_one TARGET: fuzz it; its log goes to build/fuzz/run/TARGET/log
    local name=$1 bin=build/fuzz/fuzz/$1 dir=build/fuzz/run/$1
    local seeds=fuzz/corpus/${1#fuzz_} dict=()
    [[ -f fuzz/${1#fuzz_}.dict ]] && dict=(-dict="fuzz/${1#fuzz_}.dict")
    mkdir -p "$dir/corpus" "$seeds"
    rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*
    timeout $((seconds + 300)) "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
        -max_len="$max_len" "${dict[@]}" -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "$seeds" \
        >"$dir/log" 2>&1
}

echo "fuzzing ${#targets[@]} targets, $seconds s each, $jobs at a time"
declare -A pid_of=()
running=0
for t in "${targets[@]}"; do
    if ((running >= jobs)); then wait -n || true; running=$((running - 1)); fi
    run_one "$t" &
    pid_of[$t]=$!
    running=$((running + 1))
done

status=0
total=0
for t in "${targets[@]}"; do
    rc=0
    wait "${pid_of[$t]}" || rc=$?
    log=build/fuzz/run/$t/log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    runs=${runs:-0}
    total=$((total + runs))
    if ((rc != 0)); then
        status=1
        echo "FAIL $t (exit $rc) after $runs runs; kept: $(ls build/fuzz/run/"$t"/{crash,leak,timeout,oom}-* 2>/dev/null | tr '\n' ' ')"
        tail -n 40 "$log" | sed 's/^/    /'
    else
        printf 'ok   %-24s %12d runs\n' "$t" "$runs"
    fi
done
echo "fuzz: $total runs in total over ${#targets[@]} targets of $seconds s"
echo "$(date -u +%FT%TZ) targets=${#targets[@]} seconds=$seconds runs=$total status=$status" >>build/fuzz/history.log
exit $status
