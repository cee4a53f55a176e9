#!/usr/bin/env python3
"""One expansion of 1 MiB (bench_expansion) of an older build beside this one
and beside the peer's literal match-only scan, in one run:

    bench/compare_expansion.py --before OLD/bin/bench_expansion \
        [--after build/default/bin/bench_expansion] [--rounds 7] [--core 13]

Each round starts one process of each build, pinned to one core, in turn (the
order alternating from round to round); each process runs Expand1MiBFirst,
Expand1MiB and HyperscanScan1MiB (the peer's scan, where the build has it)
with three repetitions.  Of Expand1MiBFirst only the first repetition counts:
the first expansion of its size in that process (the very first of the
process at 100 names; the later sizes come after it).  Prints, per figure and
table size, the median over all rounds of nanoseconds per input byte, and
the median of the per-round ratios after / before and after / peer with
their lowest and highest.
"""
import argparse
import json
import os
import statistics
import subprocess

SIZES = (100, 1000, 10000)
FILTER = "^(Expand1MiBFirst|Expand1MiB|HyperscanScan1MiB)/"


def run(binary, core):
    out = subprocess.run(
        ["taskset", "-c", str(core), binary, "--benchmark_filter=" + FILTER,
         "--benchmark_repetitions=3", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"].split("/")
        kind, size = name[0], int(name[1])
        ns = b["s_per_byte"] * 1e9
        if kind == "Expand1MiBFirst":
            if b.get("repetition_index", 0) != 0:
                continue
            figures[(kind, size)] = [ns]
        else:
            figures.setdefault((kind, size), []).append(ns)
    return {k: statistics.median(v) for k, v in figures.items()}


def spread(values):
    return "%.3f (%.3f-%.3f)" % (statistics.median(values), min(values), max(values))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", required=True)
    ap.add_argument("--after", default=os.path.join(os.path.dirname(__file__), "..", "build", "default", "bin",
                                                     "bench_expansion"))
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--core", type=int, default=13)
    args = ap.parse_args()

    rounds = []
    for r in range(args.rounds):
        order = [("before", args.before), ("after", args.after)]
        if r % 2:
            order.reverse()
        rounds.append({label: run(binary, args.core) for label, binary in order})

    peer = "HyperscanScan1MiB"
    print("ns per input byte, median of %d rounds; ratios: median of the per-round ratios (lowest-highest)"
          % args.rounds)
    for kind in ("Expand1MiB", "Expand1MiBFirst"):
        for size in SIZES:
            key = (kind, size)
            before = [r["before"][key] for r in rounds]
            after = [r["after"][key] for r in rounds]
            line = "%-16s %6d  before %.3f  after %.3f  after/before %s" % (
                kind, size, statistics.median(before), statistics.median(after),
                spread([a / b for a, b in zip(after, before)]))
            if (peer, size) in rounds[0]["after"]:
                scan = [r["after"][(peer, size)] for r in rounds]
                line += "  peer %.3f  after/peer %s  before/peer %s" % (
                    statistics.median(scan), spread([a / s for a, s in zip(after, scan)]),
                    spread([b / s for b, s in zip(before, scan)]))
            print(line)


if __name__ == "__main__":
    main()
