#!/usr/bin/env bash
# Builds the platform wheel as the release does (scripts/package_wheel.sh,
# its own build folder under BUILD_DIR) and checks it with wheel_test.sh
# beside the build's tamsel.
#   platform_wheel_test.sh PYTHON SOURCE_DIR BUILD_DIR
set -euo pipefail
python=$1 src=$2 build=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
TAMSEL_PYTHON=$python TAMSEL_WHEEL_BUILD=$build/package-wheel bash "$src/scripts/package_wheel.sh" "$out" >"$out/build.log" 2>&1 ||
    { tail -30 "$out/build.log"; exit 1; }
wheels=("$out"/tamsel-*-py3-none-manylinux_*.whl)
[[ -f ${wheels[0]} ]] || { echo "no platform wheel:"; ls "$out"; exit 1; }
echo "built $(basename "${wheels[0]}")"
bash "$src/python/tests/wheel_test.sh" "$python" "${wheels[0]}" "$src" "$build/bin/tamsel"
