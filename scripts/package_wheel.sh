#!/usr/bin/env bash
# The Python package's wheels, into OUT (scripts/package.sh calls it):
#   tamsel-VERSION-py3-none-any.whl
#           the package alone, for those who bring their own library
#   tamsel-VERSION-py3-none-manylinux_2_X_ARCH.whl
#           the package with its libraries inside (libTamselHost, libTamsel,
#           libTamselMM, libKervProc, libTamselTool), built for the wheel:
#           Release, the C++ run-time linked in statically (and kept to each
#           library), run paths $ORIGIN so that each finds the others beside
#           it; the tag is worked out by the package's build backend from the
#           libraries' own symbol versions.  libgcc stays the system's shared
#           libgcc_s.so.1 (which every system the manylinux tags describe
#           has): it holds the unwinder, which must be one for the five
#           libraries, since a failure raised in one is caught in another; a
#           static libgcc gives each library an unwinder of its own, and the
#           catching library's then aborts the process (seen: tamsel check
#           of a script with a failing statement)
# Both are built offline by the package's own backend (python/build_backend).
# Usage: scripts/package_wheel.sh OUT
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=$(mkdir -p "$1" && cd "$1" && pwd)
python=${TAMSEL_PYTHON:-/usr/bin/python3}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-8}
soversion=$("$python" -c 'import sys; sys.path.insert(0, "python/src"); from tamsel._version import SOVERSION; print(SOVERSION)')
[[ -n $soversion ]] || { echo "no SOVERSION in python/src/tamsel/_version.py"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of the package with the licence in it, so that nothing is written
# into the source tree (links followed: the bundled example is a file of the
# source tree).
package_copy() {  # DIR
    cp -rL python/. "$1/"
    rm -rf "$1/build" "$1"/src/*.egg-info
    find "$1" -name __pycache__ -prune -exec rm -rf {} +
    cp LICENSE "$1/"
}

echo "==== wheel: the package alone ===="
mkdir "$work/pure"
package_copy "$work/pure"
"$python" -m pip wheel --quiet --no-deps --no-build-isolation --no-index -w "$out" "$work/pure"

echo "==== wheel: the package with its libraries ===="
build=${TAMSEL_WHEEL_BUILD:-build/package-wheel}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAMSEL_BUILD_TESTS=OFF -DTAMSEL_OPTIMIZE=ON \
      -DCMAKE_INSTALL_PREFIX="$work/stage" -DCMAKE_INSTALL_LIBDIR=lib \
      "-DCMAKE_SHARED_LINKER_FLAGS=-static-libstdc++ -Wl,--exclude-libs,libstdc++.a" \
      "-DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++" >/dev/null
cmake --build "$build" -j "$jobs"
cmake --install "$build" --prefix "$work/stage" --strip >/dev/null
mkdir "$work/platform"
package_copy "$work/platform"
for m in TamselHost Tamsel TamselMM KervProc TamselTool; do
    # The file under its soname, the name the others need it by (a wheel
    # holds no links).
    cp -L "$work/stage/lib/lib$m.so.$soversion" "$work/platform/src/tamsel/"
done
"$python" -m pip wheel --quiet --no-deps --no-build-isolation --no-index -w "$out" "$work/platform"
ls -l "$out"/*.whl
