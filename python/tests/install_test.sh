#!/usr/bin/env bash
# Installs the library into a temporary prefix and the Python package with pip
# into a fresh virtual environment (offline: Debian's setuptools through
# --system-site-packages and --no-build-isolation), then checks from outside
# the source tree that the installed package finds the installed library
# through the system's loader, prints what the installed tamsel prints, and
# passes the walk, command-line and check tests.
#   install_test.sh PYTHON PACKAGE_DIR BUILD_DIR CMAKE
set -euo pipefail
python=$1 package=$2 build=$3 cmake=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log"
# A copy of the package, so that building it writes nothing into the source
# tree (links followed: the bundled example is a link to the tree's own).
cp -rL "$package" "$work/package"
rm -rf "$work/package/build" "$work/package/src/tamsel.egg-info"
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index --no-build-isolation --no-deps "$work/package" \
    >"$work/pip.log" 2>&1 || { cat "$work/pip.log"; exit 1; }

cd "$work"
unset TAMSEL_LIBRARY_PATH LD_LIBRARY_PATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH

# The README's line, as written, in a plain virtual environment (no system
# packages, no setuptools) and offline: the package builds with its own backend.
"$python" -m venv "$work/plain"
"$work/plain/bin/python" -m pip install --quiet --no-index --no-build-isolation "$work/package" \
    >"$work/pip-plain.log" 2>&1 || { cat "$work/pip-plain.log"; exit 1; }
"$work/plain/bin/python" -m pip install --quiet --no-index --force-reinstall "$work/package" \
    >>"$work/pip-plain.log" 2>&1 || { cat "$work/pip-plain.log"; exit 1; }

# Importing and its help need no library; the first call names what is missing.
"$work/plain/bin/python" -m pydoc tamsel >"$work/pydoc.txt"
grep -q "walk_text" "$work/pydoc.txt"
if "$work/plain/bin/python" -c 'import tamsel; tamsel.expand("x")' 2>"$work/missing.txt"; then
    echo "a call found a library where none was installed"; exit 1
fi
grep -q "LibraryNotFoundError: cannot load the Tamsel C surface" "$work/missing.txt"

# An installed prefix is found without any setting of the package's own: by
# the pkg-config file it installed, or by CMake's prefix path.
for how in "PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig" "CMAKE_PREFIX_PATH=$work/prefix"; do
    where=$(env "$how" "$work/plain/bin/python" -c 'import tamsel, sys; sys.stdout.write(tamsel.library_path)')
    [[ $where == "$work/prefix/lib/libTamselHost.so"* ]] || { echo "with $how loaded: $where"; exit 1; }
    got=$(env "$how" "$work/plain/bin/python" -c 'import tamsel; print(tamsel.expand("%$%1..3$x%0%"))')
    [[ $got == "b'xxx'" ]] || { echo "with $how: $got"; exit 1; }
done

export LD_LIBRARY_PATH=$work/prefix/lib
where=$("$work/venv/bin/python" -c 'import tamsel, sys; sys.stdout.write(tamsel.__file__ + " " + tamsel.library_path)')
soversion=$("$work/venv/bin/python" -c 'from tamsel._version import SOVERSION; print(SOVERSION)')
[[ $where == "$work/venv/"*" libTamselHost.so.$soversion" ]] || { echo "imported from: $where"; exit 1; }
[[ -f $("$work/venv/bin/python" -c 'import tamsel; print(tamsel.example_path())') ]] || { echo "no bundled example"; exit 1; }
[[ -f $("$work/venv/bin/python" -c 'import tamsel, os; print(os.path.join(os.path.dirname(tamsel.__file__), "py.typed"))') ]]

# Without a script both run the installed example, found beside the library.
for args in "" "--json"; do
    # shellcheck disable=SC2086
    "$work/prefix/bin/tamsel" $args >"$work/want"
    # shellcheck disable=SC2086
    "$work/venv/bin/python" -m tamsel $args >"$work/got"
    cmp "$work/want" "$work/got" || { echo "python3 -m tamsel $args differs from the installed tamsel"; exit 1; }
done

# The tests of the walk and the command line, over the installed package.
cp -r "$package/tests" "$work/tests"
TAMSEL_TEST_INSTALLED=1 TAMSEL_COMMAND=$work/prefix/bin/tamsel TAMSEL_SOURCE_DIR=$(cd "$package/.." && pwd) \
    "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$work/tests/test_walk.py" "$work/tests/test_cli.py" \
        "$work/tests/test_check.py" "$work/tests/test_python_use.py" "$work/tests/test_tables.py"
echo "installed package works"
