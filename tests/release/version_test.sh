#!/usr/bin/env bash
# The project's one version (CMake's project version) and what follows it:
# the Python package's version and the soname it looks for, `tamsel -V`, the
# sonames of the built libraries, the pkg-config files, and a CHANGELOG.md
# entry for the version.
#   version_test.sh VERSION SOVERSION TAMSEL LIB_DIR BUILD_DIR SOURCE_DIR PYTHON
set -uo pipefail
version=$1 soversion=$2 tamsel=$3 libdir=$4 build=$5 src=$6 python=$7
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

py=$(cd "$src/python/src" && "$python" -c 'from tamsel import _version as v; print(v.__version__, v.SOVERSION)')
[[ $py == "$version $soversion" ]] ||
    fail "python/src/tamsel/_version.py gives version and soname '$py', the project '$version $soversion'"
pyproject=$(sed -n 's/^version = "\(.*\)"$/\1/p' "$src/python/pyproject.toml")
[[ $pyproject == "$version" ]] || fail "python/pyproject.toml gives version '$pyproject', the project '$version'"

[[ $("$tamsel" -V) == "tamsel $version" ]] || fail "tamsel -V says '$("$tamsel" -V)', not 'tamsel $version'"

for lib in Tamsel TamselMM KervProc TamselHost TamselTool; do
    soname=$(objdump -p "$libdir/lib$lib.so" | awk '$1 == "SONAME" {print $2}')
    [[ $soname == "lib$lib.so.$soversion" ]] || fail "lib$lib.so has the soname '$soname', not lib$lib.so.$soversion"
    [[ -f $libdir/lib$lib.so.$version ]] || fail "no lib$lib.so.$version"
done

for pc in tamsel tamsel-host; do
    [[ $(sed -n 's/^Version: //p' "$build/cmake/$pc.pc") == "$version" ]] || fail "$pc.pc does not give version $version"
done

grep -q "^## \[$version\]" "$src/CHANGELOG.md" || fail "CHANGELOG.md has no entry '## [$version]'"
echo "version $version, soname $soversion: $failures failures"
exit $((failures > 0))
