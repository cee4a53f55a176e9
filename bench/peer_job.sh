#!/usr/bin/env bash
# Times a whole macro job walked by the tamsel command beside m4 and the C
# preprocessor doing the same job, each run as a whole process pinned to one
# core: for N = 10, 100, 1,000 and 10,000 definitions and LINES lines that each
# use two of them, five runs of each, and prints the median wall time of each.
#
# Usage: bench/peer_job.sh [TAMSEL] [LINES] [RUNS]
#   TAMSEL  the tamsel command (default build/default/bin/tamsel)
#   LINES   lines of the job (default 200000)
#   RUNS    runs of each command, the median is printed (default 5)
# CORE=n picks the core (default the last one this process may run on);
# SIZES="10 100" picks the definition counts; BEFORE=COMMAND adds columns for
# a second tamsel command (an earlier build, say), timed in the same run.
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

# median_of CMD...: runs CMD (output to /dev/null) $runs times on core $CORE
# and prints the median wall time in seconds (measured in microseconds).
median_of() {
    local times=() t0 t1
    for ((r = 0; r < runs; r++)); do
        t0=$(date +%s%N)
        taskset -c "$CORE" "$@" >/dev/null
        t1=$(date +%s%N)
        times+=("$(((t1 - t0) / 1000))")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR] = $1} END {m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.3f", m / 1e6}'
}

echo "job of $lines lines, median of $runs runs, each process pinned to core $CORE (wall seconds)"
echo "tamsel: $tamsel"
before=${BEFORE:-}
[[ -z $before || -x $before ]] || { echo "peer_job.sh: BEFORE=$before is not a command" >&2; exit 2; }
[[ -n $before ]] && echo "before: $before"
head=$(printf '| %-12s |' definitions)
rule='|--------------|'
if [[ -n $before ]]; then
    head+=$(printf ' %14s | %16s |' "before: job.tsl" "before: --json")
    rule+='-----------------|------------------|'
fi
head+=$(printf ' %14s | %21s | %10s | %14s |' "tamsel job.tsl" "tamsel --json job.tsl" "m4 job.m4" "cpp -P job.c")
rule+='----------------|-----------------------|------------|----------------|'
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
    row=$(printf '| %12s |' "$n")
    if [[ -n $before ]]; then
        "$before" "$dir/job.tsl" >/dev/null
        row+=$(printf ' %15s | %16s |' "$(median_of "$before" "$dir/job.tsl")" "$(median_of "$before" --json "$dir/job.tsl")")
    fi
    t_walk=$(median_of "$tamsel" "$dir/job.tsl")
    t_json=$(median_of "$tamsel" --json "$dir/job.tsl")
    t_m4=$(median_of m4 "$dir/job.m4")
    t_cpp=$(median_of cpp -P "$dir/job.c")
    row+=$(printf ' %14s | %21s | %10s | %14s |' "$t_walk" "$t_json" "$t_m4" "$t_cpp")
    echo "$row"
done
