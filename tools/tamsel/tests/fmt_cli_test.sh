#!/usr/bin/env bash
# tamsel fmt through its command line:
#   fmt_cli_test.sh TAMSEL SOURCE_DIR [RUNNER...]
# the canonical form of the golden script of every construct, standard input,
# --check, --diff (applied by patch it gives the formatted script), -w (in
# place, the mode kept, an interrupted run leaving the script whole), the
# usage errors and the scripts that cannot be read.
set -uo pipefail
tamsel=$1 src=$2
runner=("${@:3}")
golden=$src/tests/golden
subcommand=(fmt)
source "$(dirname "${BASH_SOURCE[0]}")/cli_harness.sh"

same_file() {  # same_file NAME FILE WANT
    cmp -s "$2" "$3" || { fail "$1: $2 differs from $3"; diff "$3" "$2" | head -20; }
}

cd "$work"

# The canonical form of a script of every construct, and its fixed point.
run "$golden/fmt_every.tsl"
[[ $status -eq 0 ]] || fail "golden: exit status $status: $(cat "$work/err")"
same_file "golden canonical form" "$work/out" "$golden/fmt_every.fmt.tsl"
run "$golden/fmt_every.fmt.tsl"
same_file "the canonical form is a fixed point" "$work/out" "$golden/fmt_every.fmt.tsl"
run --align=none "$golden/fmt_every.tsl"
grep -q '^define "<CR>" | #0D' "$work/out" || fail "--align=none: the bar aligned: $(head -5 "$work/out")"
# The walk of the formatted script is the walk of the script.
for mode in "" --lf; do
    "${runner[@]}" "$tamsel" $mode "$golden/fmt_every.tsl" >"$work/walk.before" 2>&1
    "${runner[@]}" "$tamsel" $mode "$golden/fmt_every.fmt.tsl" >"$work/walk.after" 2>&1
    diff <(sed 's/^ *[0-9]*//' "$work/walk.before") <(sed 's/^ *[0-9]*//' "$work/walk.after") >/dev/null ||
        fail "the listing of the formatted script differs ($mode)"
done

# Standard input to standard output, with or without "-".
printf 'DEVOK   "a"  \n\n\n\nsetnr "b"\n' >"$work/messy"
cp "$work/messy" "$work/in"; run
expect "standard input" 0 'devok "a"\n\nsetnr "b"\n' ""
cp "$work/messy" "$work/in"; run -
expect "standard input as -" 0 'devok "a"\n\nsetnr "b"\n' ""

# A character 26: in CR LF mode the reading ends there and the lines from it
# on are kept as they are; with --lf it is a byte of the value.
printf 'devok   "a"\ndevok   "b\032c"\ndevok   "d"\n' >"$work/in"; run
expect "CR LF mode keeps the lines from a character 26" 0 'devok "a"\ndevok   "b\032c"\ndevok   "d"\n' ""
printf 'devok   "a"\ndevok   "b\032c"\ndevok   "d"\n' >"$work/in"; run --lf
expect "--lf formats them" 0 'devok "a"\ndevok "b\032c"\ndevok "d"\n' ""

# --system: a definition of a name of the host's system table is refused, so
# it stays as written.
printf 'define  "<HOST>"  |  "x"\n' >"$work/in"; run --system "<HOST>"
expect "--system NAME" 0 'define  "<HOST>"  |  "x"\n' ""
printf 'define  "<HOST>"  |  "x"\n' >"$work/in"; run --system=other
expect "--system=NAME" 0 'define "<HOST>" | "x"\n' ""

# Several scripts, in turn.
printf 'devok "ok"\n' >"$work/tidy.tsl"
cp "$work/messy" "$work/messy.tsl"
run tidy.tsl messy.tsl
expect "two scripts" 0 'devok "ok"\ndevok "a"\n\nsetnr "b"\n' ""

# --check: the names of the scripts that would change; 1 if any.
run --check tidy.tsl messy.tsl
expect "--check" 1 'messy.tsl\n' ""
run --check tidy.tsl
expect "--check of a script in its form" 0 "" ""
cp "$work/messy" "$work/in"; run --check
expect "--check of standard input" 1 '<stdin>\n' ""

# --diff: a unified diff that patch applies to give the formatted script.
run --diff tidy.tsl
expect "--diff of no change" 0 "" ""
cp "$golden/fmt_every.tsl" "$work/every.tsl"
run --diff every.tsl
[[ $status -eq 0 ]] || fail "--diff: exit status $status"
head -n 2 "$work/out" | diff - <(printf -- '--- every.tsl\n+++ every.tsl\n') >/dev/null || fail "--diff: header $(head -n 2 "$work/out")"
cp "$work/out" "$work/every.diff"
if command -v patch >/dev/null; then
    patch -s every.tsl every.diff || fail "--diff: patch refused the diff"
    same_file "--diff applied" every.tsl "$golden/fmt_every.fmt.tsl"
fi
run --check --diff messy.tsl
[[ $status -eq 1 && $(head -n 1 "$work/out") == messy.tsl ]] || fail "--check --diff: status $status, $(head -n 1 "$work/out")"

# -w: written over through a rename, the mode kept; a script in its form is
# not touched.
cp "$work/messy" "$work/w.tsl"
chmod 640 "$work/w.tsl"
cp "$work/tidy.tsl" "$work/untouched.tsl"
touch -d '2001-01-01 00:00:00' "$work/untouched.tsl"
before=$(stat -c %i "$work/w.tsl")
run -w w.tsl untouched.tsl
expect "-w" 0 "" ""
printf 'devok "a"\n\nsetnr "b"\n' >"$work/want"
same_file "-w wrote the form" "$work/w.tsl" "$work/want"
[[ $(stat -c %a "$work/w.tsl") == 640 ]] || fail "-w: mode $(stat -c %a "$work/w.tsl"), expected 640"
[[ $(stat -c %i "$work/w.tsl") != "$before" ]] || fail "-w: the script was written in place, not renamed over"
[[ $(stat -c %Y "$work/untouched.tsl") == $(date -d '2001-01-01 00:00:00' +%s) ]] || fail "-w touched a script in its form"
ls "$work" | grep -q tamsel-fmt && fail "-w left a temporary file: $(ls "$work")"
# -w through a link writes the file it names and keeps the link.
cp "$work/messy" "$work/target.tsl"
ln -s target.tsl "$work/link.tsl"
run -w link.tsl
[[ -L $work/link.tsl ]] || fail "-w replaced the link"
same_file "-w through a link" "$work/target.tsl" "$work/want"

# An interrupted -w: the run is killed while it writes the temporary file
# (SIGXFSZ, the file size limit below the formatted script's size), and the
# script stays whole.
python3 - "$work/big.tsl" <<'EOF'
import sys
with open(sys.argv[1], "w") as f:
    for i in range(60000):
        f.write('DEVOK    "command number %d"   \n' % i)
EOF
cp "$work/big.tsl" "$work/big.orig"
( ulimit -f 512; exec "${runner[@]}" "$tamsel" fmt -w big.tsl ) >/dev/null 2>&1
status=$?
[[ $status -ne 0 ]] || fail "interrupted -w: it was not interrupted (status 0)"
same_file "interrupted -w leaves the script whole" "$work/big.tsl" "$work/big.orig"
rm -f "$work"/big.tsl.tamsel-fmt-*
# Uninterrupted, the same run writes it.
run -w big.tsl
[[ $status -eq 0 && $(head -n 1 "$work/big.tsl") == 'devok "command number 0"' ]] || fail "-w of the large script: $(head -n 1 "$work/big.tsl")"

# A memory bound that the walk of a script needs is enough to format it: the
# walk of the formatted text does not share the bound with the first walk's
# tables.
python3 -c "open('$work/bigval.tsl', 'w').write('DEFINE \"<A>\" | \"' + 'x' * 1000000 + '\"\ndevok \"<A>\"\n')"
bound=0
for kib in $(seq 1024 256 16384); do
    if "${runner[@]}" "$tamsel" --max-memory "${kib}K" "$work/bigval.tsl" >/dev/null 2>&1; then bound=$kib; break; fi
done
if ((bound == 0)); then
    fail "--max-memory: the walk of bigval.tsl needs more than 16M"
else
    run --max-memory "${bound}K" bigval.tsl
    [[ $status -eq 0 && $(head -c 16 "$work/out") == 'define "<A>" | "' ]] ||
        fail "--max-memory ${bound}K, enough for the walk: fmt status $status: $(head -c 300 "$work/err")"
fi

# Failures and usage.
run missing.tsl
expect "a script that cannot be opened" 2 "" "missing.tsl: error: cannot open the script: No such file or directory [cannot-open]"
run missing.tsl tidy.tsl
expect "the other scripts go on" 2 'devok "ok"\n' "missing.tsl: error: cannot open the script..."
run -w
expect "-w without a script" 2 "" "tamsel: -w needs a script to write over\nusage: tamsel fmt..."
run -w -
expect "-w of standard input" 2 "" "tamsel: -w cannot write over standard input..."
run --align=wide tidy.tsl
expect "--align takes none" 2 "" "tamsel: --align takes none, not wide..."
run --json tidy.tsl
expect "an option of another subcommand" 2 "" "tamsel: --json does not apply to tamsel fmt\nusage: tamsel fmt..."
run --frobnicate tidy.tsl
expect "an option no subcommand takes" 2 "" "tamsel: unknown option --frobnicate\nusage: tamsel fmt..."
run --help
[[ $status -eq 0 ]] && grep -q '^usage: tamsel fmt' "$work/out" && grep -q -- '--align=none' "$work/out" || fail "--help: $(head -3 "$work/out")"
# Only fmt's own help: no other subcommand's usage or overview.
grep -qE '^ +tamsel (check|get|expand)|^Subcommands' "$work/out" && fail "fmt --help tells of other subcommands: $(head -5 "$work/out")"
"${runner[@]}" "$tamsel" --help >"$work/out" 2>&1
grep -q 'tamsel fmt \[--check\]' "$work/out" || fail "tamsel --help does not name fmt"
"${runner[@]}" "$tamsel" fmx >"$work/out" 2>&1
grep -q 'did you mean fmt' "$work/out" || fail "a misspelt fmt: $(cat "$work/out")"

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "fmt: all cases passed"
