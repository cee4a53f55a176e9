#!/usr/bin/env bash
# Makes the release artefacts in build/packages and checks each by using it
# (tests/release/check_packages.sh):
#   tamsel-VERSION-win32.zip, tamsel-VERSION-win64.zip
#           CPack from the windows and windows64 presets' builds
#   tamsel_VERSION_ARCH.deb
#           CPack from a release build for /usr (build/package-deb)
#   tamsel-VERSION-py3-none-any.whl, tamsel-VERSION-py3-none-manylinux_2_X_ARCH.whl
#           the Python package alone and with its libraries inside, built
#           offline by its own backend (scripts/package_wheel.sh)
#   tamsel-web-VERSION.zip
#           the playground's static files, from the wasm preset's build (the
#           one scripts/test.sh's web step made, else built here)
#   tamsel-VERSION.vsix
#           the editor extension, its client bundled into one script
#           (editors/vscode/build.sh)
# Usage: scripts/package.sh [--no-check]
# scripts/test.sh runs it after the presets' tests.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
# Debian's interpreter (python3-venv and pip for the check).
python=${TAMSEL_PYTHON:-/usr/bin/python3}
scripts/deps.sh linux windows windows64 package
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
out=$src/build/packages
rm -rf "$out"
mkdir -p "$out"
export WINEDEBUG=-all
unset DISPLAY

for preset in windows windows64; do
    echo "==== package: $preset ===="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    (cd "build/$preset" && cpack -C RelWithDebInfo -B "$out/cpack-$preset")
    mv "$out/cpack-$preset"/*.zip "$out/"
done

echo "==== package: deb ===="
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
cmake -S . -B build/package-deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" -DCMAKE_SKIP_INSTALL_RPATH=ON -DTAMSEL_COMPRESS_MAN=ON \
      -DTAMSEL_BUILD_TESTS=OFF -DTAMSEL_OPTIMIZE=ON >/dev/null
cmake --build build/package-deb -j "$jobs"
(cd build/package-deb && cpack -G DEB -D CPACK_STRIP_FILES=ON -B "$out/cpack-deb")
mv "$out/cpack-deb"/*.deb "$out/"

# The Python package's wheels: the package alone and the platform wheel that
# carries its libraries (scripts/package_wheel.sh).
package_python_wheels() {
    echo "==== package: wheels ===="
    TAMSEL_PYTHON=$python CMAKE_BUILD_PARALLEL_LEVEL=$jobs bash scripts/package_wheel.sh "$out"
}
package_python_wheels

# ---- The playground -----------------------------------------------------------
# The wasm preset's folder of static files, zipped under tamsel-web-VERSION/;
# checked by unpacking it and opening its page in Chromium from file://.
# Uncompressed it must stay under 3 MB.
package_web() {
    echo "==== package: web ===="
    scripts/deps.sh web
    local version site stage size
    version=$(sed -n 's/^project(Tamsel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    site=build/wasm/web/site
    cmake --preset wasm >/dev/null
    cmake --build --preset wasm -j "$jobs"
    stage=$(mktemp -d)
    cp -r "$site" "$stage/tamsel-web-$version"
    size=$(du -sb "$stage/tamsel-web-$version" | cut -f1)
    if ((size >= 3 * 1000 * 1000)); then
        echo "package.sh: the playground weighs $size bytes, more than 3 MB" >&2
        return 1
    fi
    (cd "$stage" && zip -q -r -X "$out/tamsel-web-$version.zip" "tamsel-web-$version")
    rm -rf "$stage"
    echo "tamsel-web-$version.zip: $size bytes unpacked, $(stat -c %s "$out/tamsel-web-$version.zip") zipped"
}
check_web() {
    local version unpacked
    version=$(sed -n 's/^project(Tamsel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    unpacked=$(mktemp -d)
    unzip -q "$out/tamsel-web-$version.zip" -d "$unpacked"
    node web/tests/package-check.mjs "$unpacked/tamsel-web-$version" "$(sed -n 's/.*TAMSEL_EXAMPLE_NAME "\([^"]*\)".*/\1/p' tools/tamsel/CMakeLists.txt)"
    rm -rf "$unpacked"
}
package_web

# ---- The editor extension ----------------------------------------------------
# editors/vscode/build.sh: npm ci from the lock file (the npm cache once
# filled, no network), the client bundled, packaged into build/packages.
package_vsix() {
    echo "==== package: vsix ===="
    scripts/deps.sh editors
    local version
    version=$(sed -n 's/^project(Tamsel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    bash editors/vscode/build.sh "$out/tamsel-$version.vsix"
}
package_vsix

rm -rf "$out"/cpack-*
ls -l "$out"
if [[ ${1:-} != --no-check ]]; then
    bash tests/release/check_packages.sh "$out" "$src"
    check_web
fi
