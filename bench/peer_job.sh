#!/usr/bin/env bash
# Times a whole macro job walked by the tamsel command beside m4 and the C
# preprocessor doing the same job, each run as a whole process pinned to one
# core: for N = 10, 100, 1,000 and 10,000 definitions and LINES lines that each
# use two of them, RUNS rounds that run each command once in turn (so that a
# change in the machine's load meets all of them alike), and prints the median
# wall time of each and the median of the per-round ratios tamsel / m4.
#
# Usage: bench/peer_job.sh [TAMSEL] [LINES] [RUNS]
#   TAMSEL  the tamsel command (default build/default/bin/tamsel)
#   LINES   lines of the job (default 200000)
#   RUNS    rounds (default 5)
# CORE=n picks the core (default the last one this process may run on);
# SIZES="10 100" picks the definition counts; BEFORE=COMMAND adds columns for
# a second tamsel command (an earlier build, say), timed in the same run, with
# its own per-round ratio to m4.
# m4 and cpp are installed by scripts/deps.sh when missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
tamsel=${1:-$root/build/default/bin/tamsel}
lines=${2:-200000}
runs=${3:-5}
sizes=${SIZES:-10 100 1000 10000}

[[ -x $tamsel ]] || { echo "peer_job.sh: no tamsel command at $tamsel (build the default preset first)" >&2; exit 2; }
command -v m4 >/dev/null && command -v cpp >/dev/null && command -v taskset >/dev/null || "$root/scripts/deps.sh" peer

if [[ -z ${CORE:-} ]]; then
    CORE=$(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# time_of CMD...: runs CMD once (output to /dev/null) on core $CORE and prints
# its wall time in microseconds.
time_of() {
    local t0 t1
    t0=$(date +%s%N)
    taskset -c "$CORE" "$@" >/dev/null
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000))
}

# median: the median of the numbers on standard input.
median() { sort -g | awk '{a[NR] = $1} END {m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; print m}'; }

echo "job of $lines lines, $runs rounds, each round running every command once in turn, each process pinned to core $CORE"
echo "(median wall seconds; tamsel/m4: the median of the per-round ratios, with their lowest and highest)"
echo "tamsel: $tamsel"
before=${BEFORE:-}
[[ -z $before || -x $before ]] || { echo "peer_job.sh: BEFORE=$before is not a command" >&2; exit 2; }
[[ -n $before ]] && echo "before: $before"
head=$(printf '| %-12s |' definitions)
rule='|--------------|'
if [[ -n $before ]]; then
    head+=$(printf ' %15s | %16s | %22s |' "before: job.tsl" "before: --json" "before/m4")
    rule+='-----------------|------------------|------------------------|'
fi
head+=$(printf ' %14s | %21s | %10s | %14s | %22s | %22s |' "tamsel job.tsl" "tamsel --json job.tsl" "m4 job.m4" "cpp -P job.c" "tamsel/m4" "--json/m4")
rule+='----------------|-----------------------|------------|----------------|------------------------|------------------------|'
echo "$head"
echo "$rule"
for n in $sizes; do
    dir=$work/n$n
    python3 "$here/peer_workload.py" "$n" "$lines" "$dir"
    # A failing command must not pass for a fast one.
    "$tamsel" "$dir/job.tsl" >/dev/null
    "$tamsel" --json "$dir/job.tsl" >/dev/null
    m4 "$dir/job.m4" >/dev/null
    cpp -P "$dir/job.c" >/dev/null
    [[ -z $before ]] || "$before" "$dir/job.tsl" >/dev/null
    : >"$work/times"
    for ((r = 0; r < runs; r++)); do
        b=0 bj=0
        if [[ -n $before ]]; then
            b=$(time_of "$before" "$dir/job.tsl")
            bj=$(time_of "$before" --json "$dir/job.tsl")
        fi
        w=$(time_of "$tamsel" "$dir/job.tsl")
        m=$(time_of m4 "$dir/job.m4")
        j=$(time_of "$tamsel" --json "$dir/job.tsl")
        c=$(time_of cpp -P "$dir/job.c")
        echo "$b $bj $w $j $m $c" >>"$work/times"
    done
    col() { awk -v k="$1" '{print $k}' "$work/times" | median | awk '{printf "%.3f", $1 / 1e6}'; }
    ratio() {  # ratio K: median, lowest and highest of column K / m4 per round
        awk -v k="$1" '{print $k / $5}' "$work/times" | sort -g | awk '{a[NR] = $1} END {m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.3f (%.3f-%.3f)", m, a[1], a[NR]}'
    }
    row=$(printf '| %12s |' "$n")
    [[ -z $before ]] || row+=$(printf ' %15s | %16s | %22s |' "$(col 1)" "$(col 2)" "$(ratio 1)")
    row+=$(printf ' %14s | %21s | %10s | %14s | %22s | %22s |' "$(col 3)" "$(col 4)" "$(col 5)" "$(col 6)" "$(ratio 3)" "$(ratio 4)")
    echo "$row"
done
