#!/usr/bin/env bash
# Where the memory budget stops a script: for a script whose first line
# defines 64 bytes and whose every later line doubles the line before, the
# line `tamsel --max-memory BUDGET` fails at, for budgets from 64K to 64M;
# and whether 1,000 definitions fit in 8M.  Prints a Markdown table.
# Usage: bench/budget_table.sh [TAMSEL]   (default build/default/bin/tamsel;
# split into words, so "wine64 build/windows64/bin/tamsel.exe" runs the
# 64-bit Windows build)
set -euo pipefail

read -ra tamsel <<<"${1:-build/default/bin/tamsel}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
    printf 'define "<A0>" | "%s"\n' "$(printf 'x%.0s' {1..64})"
    for i in $(seq 1 30); do printf 'define "<A%d>" | "<A%d>" + "<A%d>"\n' "$i" $((i - 1)) $((i - 1)); done
} > "$work/doubling.tsl"
for i in $(seq 0 999); do printf 'define "<NAME%d>" | "value number %d"\n' "$i" "$i"; done > "$work/thousand.tsl"

echo "| --max-memory | failing line of the doubling script | value that line makes |"
echo "|---|---|---|"
for budget in 64K 128K 256K 512K 1M 2M 4M 8M 16M 32M 64M; do
    set +e
    "${tamsel[@]}" macros --max-memory "$budget" "$work/doubling.tsl" > /dev/null 2> "$work/err"
    status=$?
    set -e
    line=$(sed -n 's/^[^:]*:\([0-9]*\):[0-9]*: error: Out of memory.*/\1/p' "$work/err" | head -n 1)
    if [[ $status -ne 2 || -z $line ]]; then
        echo "| $budget | (status $status: $(head -n 1 "$work/err")) | |"
    else
        echo "| $budget | $line | $((64 << (line - 1))) bytes |"
    fi
done
set +e
"${tamsel[@]}" --max-memory 8M "$work/thousand.tsl" > /dev/null 2> "$work/err"
status=$?
echo
echo "1,000 definitions under --max-memory 8M: exit status $status $(head -n 1 "$work/err")"
