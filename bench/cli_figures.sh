#!/usr/bin/env bash
# Figures of the command-line host, each taken as a whole process pinned to
# one core (median of RUNS runs of the processor time, user and system, which
# a busy machine disturbs less than the elapsed time; peak memory from GNU
# time):
#   1. `tamsel check` beside the plain walk (`tamsel`) on the 16 MiB script of
#      the walk benchmark and on 1 MiB scripts of 50,000 `undefine {` blocks:
#      the two run in turn, RUNS pairs, each run's processor time taken to the
#      microsecond from the child's resource usage, and the ratio check / walk
#      given as the median of the pairs' ratios with the lowest and highest;
#   2. peak memory of the walk of a 100 MiB script of keyword lines, and of a
#      walk and a check of a FIFO fed without end for SECONDS seconds;
#   3. `tamsel job.tsl` and `tamsel --json job.tsl` on the jobs of
#      peer_workload.py (200,000 lines; 10, 100 and 1,000 definitions), beside
#      a second tamsel given as OTHER (for instance an older build; OTHER is
#      split into words, so "env LD_LIBRARY_PATH=DIR PROGRAM" runs an older
#      command on this build's libraries).
#   4. `tamsel fmt` beside the plain walk on the 10 MiB script of
#      bench/lsp_latency.js, in alternating pairs as in 1.
#
#   bench/cli_figures.sh BUILD_DIR [OTHER]
# Environment: RUNS (5), SECONDS_FIFO (60), CORE (2), WORK (a temporary folder),
# PEER_WORKLOAD (the job generator, by default bench/peer_workload.py).
set -euo pipefail
build=$(cd "$1" && pwd)
read -ra other <<<"${2:-}"
tamsel=$build/bin/tamsel
runs=${RUNS:-5}
fifo_seconds=${SECONDS_FIFO:-60}
core=${CORE:-2}
here=$(cd "$(dirname "$0")" && pwd)
peer=${PEER_WORKLOAD:-$here/peer_workload.py}
work=${WORK:-$(mktemp -d)}
mkdir -p "$work"
bash "$here/../scripts/deps.sh" cli-bench

# median_of CMD...: runs CMD $runs times (output to /dev/null) and prints
# "median_seconds peak_kib" (the peak of all runs).
median_of() {
    local times=() peak=0 u s m
    for ((r = 0; r < runs; r++)); do
        /usr/bin/time -f '%U %S %M' -o "$work/time" taskset -c "$core" "$@" >/dev/null 2>"$work/stderr" || true
        read -r u s m < <(tail -n 1 "$work/time")
        times+=("$(awk -v a="$u" -v b="$s" 'BEGIN { print a + b }')")
        ((m > peak)) && peak=$m
    done
    printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")" "$peak"
}

row() {  # row LABEL CMD...
    local label=$1; shift
    read -r t m < <(median_of "$@")
    printf '%-52s %8.3f s %9d KiB\n' "$label" "$t" "$m"
}

# pair_rows SCRIPT: `tamsel SCRIPT` and `tamsel check SCRIPT` in turn, $runs
# times each: the median processor time of each, and the median of the
# per-pair ratios check / walk (a pair's two runs meet the same load of the
# machine, so their ratio varies less than either time).  (No peak memory
# here: the child's resource usage counts the forked interpreter's; part 2
# takes it from GNU time.)
pair_rows() {
    python3 - "$core" "$runs" "$tamsel" "$1" "${2:-check}" <<'EOF'
import os, statistics, sys
core, runs, tamsel, script, sub = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]

def run(args):
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        os.dup2(fd, 2)
        try:
            os.execvp("taskset", ["taskset", "-c", core] + args)
        finally:
            os._exit(127)
    _, _, usage = os.wait4(pid, 0)
    return usage.ru_utime + usage.ru_stime

walk, check, ratios = [], [], []
for _ in range(runs):
    w, c = run([tamsel, script]), run([tamsel, sub, script])
    walk.append(w)
    check.append(c)
    ratios.append(c / w if w > 0 else float("inf"))
name = os.path.basename(script)
print("%-52s %8.3f s" % ("  tamsel " + name, statistics.median(walk)))
print("%-52s %8.3f s" % ("  tamsel %s %s" % (sub, name), statistics.median(check)))
print("%-52s %8.2fx (%.2f to %.2f)" % ("  %s / walk (median of the pairs)" % sub, statistics.median(ratios),
                                        min(ratios), max(ratios)))
EOF
}

echo "== 1. check beside the walk"
"$build/bin/bench_walk" --write-script="$work/walk16.tsl:16"
python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]
blocks = ['undefine {\n"%05d"\n}\n' % i for i in range(50000)]
with open(work + "/undefine_blocks.tsl", "w") as f:   # a name kept defined, so every block is read
    f.write('define "00000" | "x"\ndefine "<KEEP>" | "k"\n' + "".join(blocks))
with open(work + "/undefine_open.tsl", "w") as f:     # 50,000 blocks that never close
    f.write('define "<A>" | "x"\n' + 'undefine {\n' * 50000 + '    "' + 'x' * 500000 + '"\n')
EOF
for s in walk16.tsl undefine_blocks.tsl undefine_open.tsl; do
    printf '%s: %d bytes\n' "$s" "$(wc -c <"$work/$s")"
    pair_rows "$work/$s"
done

echo "== 2. peak memory"
python3 - "$work" <<'EOF'
import sys
line = 'devok "AT+CMD=1,2,3" #0D #0A ; a keyword line of the walk\n'
with open(sys.argv[1] + "/keywords100.tsl", "w") as f:
    chunk = line * 10000
    for _ in range((100 << 20) // len(chunk) + 1):
        f.write(chunk)
EOF
printf 'keywords100.tsl: %d bytes\n' "$(wc -c <"$work/keywords100.tsl")"
row "  tamsel keywords100.tsl" "$tamsel" "$work/keywords100.tsl"
row "  tamsel check keywords100.tsl" "$tamsel" check "$work/keywords100.tsl"
# 100 MiB whose every third line makes a finding (a placeholder's look-alike),
# with blocks and definitions: the findings are written as they come.
python3 - "$work" <<'EOF'
import sys
lines = ('devok "<A>+CMD%05d=%%nn%%<CR>" ; remark\nsetnr "%%$%%1..3$x%%$%%0%%<CR>"\n'
         'settimeout "<A>%%NN%%"\n')
with open(sys.argv[1] + "/findings100.tsl", "w") as f:
    f.write('define "<CR>" | #0D\ndefine "<A>" | "AT"\n')
    n = size = 0
    while size < 100 << 20:
        s = lines % (n % 100000)
        f.write(s)
        size += len(s)
        n += 1
EOF
row "  tamsel check findings100.tsl" "$tamsel" check "$work/findings100.tsl"
rm -f "$work/fifo"
mkfifo "$work/fifo"
for mode in walk check; do
    yes 'devok "AT+CMD=1,2,3" #0D #0A' >"$work/fifo" &
    writer=$!
    args=("$work/fifo")
    [[ $mode == check ]] && args=(check "$work/fifo")
    /usr/bin/time -f '%e %M' -o "$work/time" timeout "$fifo_seconds" "$tamsel" "${args[@]}" >/dev/null 2>&1 || true
    kill "$writer" 2>/dev/null || true
    wait "$writer" 2>/dev/null || true
    read -r t m < <(tail -n 1 "$work/time")
    printf '%-52s %8.3f s %9d KiB\n' "  tamsel ${args[*]/#$work\//} (never-ending FIFO)" "$t" "$m"
done

echo "== 3. peer workload jobs (200,000 lines)"
if [[ -f $peer ]]; then
    for n in 10 100 1000; do
        python3 "$peer" "$n" 200000 "$work/job$n"
        row "  tamsel job.tsl ($n definitions)" "$tamsel" "$work/job$n/job.tsl"
        row "  tamsel --json job.tsl ($n definitions)" "$tamsel" --json "$work/job$n/job.tsl"
        if ((${#other[@]})); then
            row "  OTHER job.tsl ($n definitions)" "${other[@]}" "$work/job$n/job.tsl"
            row "  OTHER --json job.tsl ($n definitions)" "${other[@]}" --json "$work/job$n/job.tsl"
        fi
    done
else
    echo "  (no peer_workload.py at $peer)"
fi
echo "== 4. fmt beside the walk"
if command -v node >/dev/null; then
    node "$here/lsp_latency.js" --write-script "$work/lsp10.tsl" 10
    printf 'lsp10.tsl: %d bytes\n' "$(wc -c <"$work/lsp10.tsl")"
    pair_rows "$work/lsp10.tsl" fmt
else
    echo "  (no node to write the script of lsp_latency.js)"
fi

[[ -z ${WORK:-} ]] && rm -rf "$work"
exit 0
