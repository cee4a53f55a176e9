#!/usr/bin/env bash
# Builds every configuration and runs all of its tests:
#   default  release build with debug info: unit tests, host tests, golden tests
#   asan     the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan     the concurrency tests under ThreadSanitizer
#   fuzz     a bounded run of every libFuzzer target (scripts/fuzz.sh;
#            FUZZ_SECONDS sets the time of each, 60 s by default)
# Installs missing Debian packages first.  Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh linux fuzz
jobs=$(nproc)

for preset in default asan tsan; do
    echo "==== $preset ===="
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
echo "==== fuzz ===="
scripts/fuzz.sh
echo "all tests passed"
