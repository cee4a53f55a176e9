#!/usr/bin/env bash
# The main job: prints the device command set of the bundled example script
# (or of the script and options given, which are passed to tamsel).
# Installs missing Debian packages and builds the default configuration first
# (tamsel and what `cmake --install build/default` installs, target
# tamsel_installable); the build's messages go to standard error, the command
# set to standard output.  CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs
# (default: the number of processors).  Runs from any folder: paths given are taken from where the caller
# stands, as with tamsel itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

(
    cd "$root"
    scripts/deps.sh linux
    cmake --preset default
    cmake --build --preset default -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tamsel_installable
) >&2
exec "$root/build/default/bin/tamsel" "$@"
