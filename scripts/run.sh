#!/usr/bin/env bash
# The main job: prints the device command set of the bundled example script
# (or of the script and options given, which are passed to tamsel).
# Installs missing Debian packages and builds the default configuration first;
# the build's messages go to standard error, the command set to standard
# output.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh linux >&2
cmake --preset default >&2
cmake --build --preset default -j "$(nproc)" --target tamsel >&2
exec build/default/bin/tamsel "$@"
