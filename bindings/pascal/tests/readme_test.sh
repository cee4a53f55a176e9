#!/usr/bin/env bash
# The Pascal README as a user takes it: the build installed into a prefix the
# user cannot write to, the README's program saved as my_host.pas in a folder
# of the user's, and the README's commands run there as they stand (P is the
# prefix), as that user: nobody, when the test runs as root (setpriv), else
# the user running it, with the prefix made read-only.  The program must
# print what the README says it prints.
#   readme_test.sh FPC SOURCE_DIR BUILD_DIR CMAKE
set -euo pipefail
fpc=$1 src=$2 build=$3 cmake=$4
if [[ $fpc == *NOTFOUND* ]] || ! command -v "$fpc" >/dev/null; then
    echo "no Free Pascal compiler (fpc): scripts/deps.sh linux installs it"
    exit 77
fi
readme=$src/bindings/pascal/README.md
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
chmod -R a-w "$prefix"

block() {  # INFO: the first fenced block of that kind in the README
    awk -v info="$1" '$0 == "```" info {on = 1; next} on && /^```/ {exit} on {print}' "$readme"
}
mkdir "$work/home"
block pascal >"$work/home/my_host.pas"
block sh | sed "s|P/|$prefix/|g" >"$work/home/commands.sh"
printf 'settimeout "TO=%%nn%%"\n' >"$work/home/device.tsl"
[[ -s $work/home/my_host.pas && -s $work/home/commands.sh ]] || { echo "the README has no pascal or sh block"; exit 1; }
want=$(tr '\n' ' ' <"$readme" | sed -n 's/.*holding `settimeout "TO=%nn%"` it prints `\([^`]*\)`.*/\1/p')
[[ -n $want ]] || { echo "the README does not say what the program prints"; exit 1; }

if [[ $(id -u) == 0 ]]; then
    chown -R nobody "$work/home"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin HOME="$work/home")
    who=nobody
else
    as_user=(env -i PATH=/usr/bin:/bin HOME="$work/home")
    who=$(id -un)
fi
if ! (cd "$work/home" && "${as_user[@]}" bash -e commands.sh >"$work/out" 2>&1); then
    echo "the README's commands fail for $who:"; tail -20 "$work/out"; exit 1
fi
got=$(grep -v '^Free Pascal\|^Copyright\|^Target OS\|^Compiling\|^Linking\|lines compiled\|^Assembling\|^[0-9]* lines' "$work/out" | tail -n 1)
[[ $got == "$want" ]] || { echo "the README's program printed:"; cat "$work/out"; echo "where the README says: $want"; exit 1; }
[[ ! -e $prefix/share/tamsel/pascal/Tamsel.o ]] || { echo "the unit was compiled beside its source"; exit 1; }
echo "the Pascal README's commands work for $who and print $want"
