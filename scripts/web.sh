#!/usr/bin/env bash
# Builds the playground (the wasm preset: the tool library in WebAssembly
# and the page, build/wasm/web/site) and serves it on 127.0.0.1 for a local
# try.  Usage: scripts/web.sh [PORT]   (default 8037; 0 for a free one)
# Installs missing Debian and npm packages first.  Opening
# build/wasm/web/site/index.html as a file works as well.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh web >&2
cmake --preset wasm >&2
cmake --build --preset wasm -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2
exec node web/serve.mjs build/wasm/web/site "${1:-8037}"
