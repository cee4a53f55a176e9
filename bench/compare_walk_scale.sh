#!/bin/sh
# Runs bench_walk_scale of an older build and of this one, one after the
# other in one run, for figures side by side:
#   bench/compare_walk_scale.sh OLD_BUILD_DIR [NEW_BUILD_DIR]
# (OLD_BUILD_DIR: a build of an older commit with bench/bench_walk_scale.cpp
# copied in, e.g. git archive <commit> | tar -x -C /tmp/old, then its default
# preset.)
set -eu
old=$1
new=${2:-$(dirname "$0")/../build/default}
for build in "$old" "$new"; do
    echo "== $build"
    "$build/bin/bench_walk_scale" --benchmark_counters_tabular=true 2>&1 | grep -E "^BM_|^Benchmark|_median"
done
