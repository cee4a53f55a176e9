#!/usr/bin/env bash
# The top README's line that installs the Python package, word for word, run
# offline (pip may reach no package index) in a fresh plain virtual
# environment and in one with --system-site-packages; each then imports the
# installed package, walks the bundled example over this build's library and
# prints what tamsel prints.
#   readme_install_test.sh PYTHON SOURCE_DIR TAMSEL_HOST_LIBRARY TAMSEL
set -euo pipefail
python=$1 source=$2 library=$3 tamsel=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

line=$(sed -n '/^## Python/,/^## /p' "$source/README.md" | grep -m1 -E '^python3 -m pip install ' | sed 's/ *#.*//')
[[ -n $line ]] || { echo "no pip install line in the README's Python section"; exit 1; }
# A copy of the sources, so that the build writes nothing into the tree.
mkdir "$work/src"
cp -r "$source/python" "$work/src/python"
cp "$source/README.md" "$work/src/"
mkdir -p "$work/src/examples" && cp "$source/examples/dl8_modem.tsl" "$work/src/examples/"

"$tamsel" --json "$source/examples/dl8_modem.tsl" >"$work/want"
for kind in plain system-site-packages; do
    venv=$work/venv-$kind
    if [[ $kind == plain ]]; then "$python" -m venv "$venv"; else "$python" -m venv --system-site-packages "$venv"; fi
    # The line as written, with the environment's python3 first on the path
    # and pip kept off the network.
    (cd "$work/src" && PATH=$venv/bin:$PATH PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
        bash -c "$line" >"$work/pip.log" 2>&1) || { echo "in a $kind environment, '$line' failed:"; cat "$work/pip.log"; exit 1; }
    (cd "$work" && TAMSEL_LIBRARY_PATH=$library "$venv/bin/python" -m tamsel --json "$work/src/examples/dl8_modem.tsl") \
        >"$work/got"
    cmp -s "$work/want" "$work/got" || { echo "in a $kind environment the installed package printed otherwise"; exit 1; }
    where=$(cd "$work" && TAMSEL_LIBRARY_PATH=$library "$venv/bin/python" -c 'import tamsel; print(tamsel.__file__)')
    [[ $where == "$venv/"* ]] || { echo "in a $kind environment tamsel came from $where"; exit 1; }
done
echo "the README's install line works offline in a plain and a --system-site-packages environment"
