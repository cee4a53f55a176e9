#!/usr/bin/env bash
# Builds every configuration and runs all of its tests:
#   default  release build with debug info: unit tests, host tests, golden tests
#   asan     the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
# Installs missing Debian packages first.  Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh linux
jobs=$(nproc)

for preset in default asan; do
    echo "==== $preset ===="
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
echo "all tests passed"
