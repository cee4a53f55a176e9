#!/usr/bin/env bash
# Builds every configuration and runs all of its tests:
#   default  release build with debug info: unit tests, host tests, golden tests
#   asan     the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan     the concurrency tests under ThreadSanitizer
#   windows  the 32-bit Windows build (mingw-w64), its tests run under Wine
#   windows64  the 64-bit Windows build (mingw-w64), its tests run under 64-bit Wine
#   web      the WebAssembly build (wasm preset) and the playground's tests:
#            the tool library against the native command, the worker's
#            language server, the page in headless Chromium (web/tests)
#   package  the release artefacts made and each checked by using it
#            (scripts/package.sh: the Windows zips, the .deb, both wheels,
#            the .vsix, the playground's zip)
#   fuzz     a bounded run of every libFuzzer target (scripts/fuzz.sh;
#            FUZZ_SECONDS sets the time of each, 60 s by default)
# Installs missing Debian packages first.  Stops at the first failure.
# CMAKE_BUILD_PARALLEL_LEVEL sets the jobs of the builds and of the test runs
# (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh linux windows windows64 package fuzz editors lsp sarif web
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# Wine's own messages are silenced; console programs need no display.
export WINEDEBUG=-all
unset DISPLAY

for preset in default asan tsan windows windows64; do
    echo "==== $preset ===="
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
echo "==== web ===="
# One WebAssembly build, which the package step reuses.  The highlighting's
# test compares with the editor extension's tokenizer (its npm packages).
bash editors/vscode/build.sh --deps-only
cmake --preset wasm
cmake --build --preset wasm -j "$jobs"
TAMSEL_NATIVE=$PWD/build/default/bin/tamsel TAMSEL_WEB_BUILD=$PWD/build/wasm \
    node --test --test-concurrency=1 web/tests/differential.test.mjs web/tests/lsp-session.test.mjs web/tests/textmate.test.mjs \
        web/tests/bytes.test.mjs \
        web/tests/browser.test.mjs
echo "==== package ===="
scripts/package.sh
echo "==== fuzz ===="
scripts/fuzz.sh
echo "all tests passed"
