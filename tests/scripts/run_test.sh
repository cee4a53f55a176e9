#!/usr/bin/env bash
# scripts/run.sh from a folder of the user's own, outside the repository: the
# paths given are taken from there.
#   run_test.sh SOURCE_DIR TAMSEL
# TAMSEL is the program the script runs, for the reference output.
set -euo pipefail
source=$1 tamsel=$2
run=$source/scripts/run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sub"
cp "$source/examples/dl8_modem.tsl" "$work/my_device.tsl"
printf 'define "<CR>" | #0D\ndevok "OK" "<CR>"\n' >"$work/sub/small.tsl"
cd "$work"

fail() { echo "run.sh $*"; exit 1; }

# A script beside the user, and one in a folder below: the command set is
# that of tamsel started here.
for script in my_device.tsl sub/small.tsl ./sub/../my_device.tsl; do
    got=$("$run" "$script" 2>/dev/null) || fail "$script failed"
    [[ $got == "$("$tamsel" "$script")" ]] || fail "$script printed another command set"
    "$run" check "$script" 2>/dev/null || fail "check $script failed"
done
# Standard input and the bundled example need no path.
[[ $("$run" - <sub/small.tsl 2>/dev/null) == "$("$tamsel" sub/small.tsl)" ]] || fail "- printed another command set"
"$run" 2>/dev/null | grep -q '^   37   1 firstinit' || fail "without a script did not print the example"
# A path that exists only inside the repository is not found from here.
if "$run" check examples/dl8_modem.tsl >/dev/null 2>"$work/err"; then fail "found a path of the repository"; fi
grep -q 'examples/dl8_modem.tsl' "$work/err" || fail "did not name the missing file: $(cat "$work/err")"
echo "run.sh works from the user's folder"
