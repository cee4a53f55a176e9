#!/usr/bin/env python3
"""A loop over tamsel.walk() beside the tamsel command, on the peer macro job.

    python3 bench/bench_walk_job.py [--tamsel build/default/bin/tamsel] [--lines 200000]
                                    [--sizes 10,1000,10000] [--pairs 7] [--core N]

For each definition count it writes the job of bench/peer_workload.py (N
definitions, then LINES keyword lines that each use two of them) and times,
as whole processes pinned to one core and alternating run by run:

  tamsel job.tsl                      the command, its listing to /dev/null
                                      (the whole process)
  python3 -c 'for c in walk(job)'     a loop over every command of the walk
                                      that reads each command's four fields
                                      (line, number, keyword, text), written
                                      in a function as a host writes it, and
                                      timed from the call of walk() to the
                                      end of the loop inside the process

It prints the median wall time of each and the median of the per-pair ratios
(walk / command) with their spread (lowest to highest).  With --before DIR
it times the package in DIR too, in the same run: each pair is the command
and one of the two loops, the two taking turns.  The Python package
is taken from python/src of this tree and the library from the build
(TAMSEL_LIBRARY_PATH to choose another); PYTHONPATH=DIR takes the package
from DIR instead, to time an earlier version in the same way.
"""

from __future__ import annotations

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# The loop, timed inside its process (the interpreter's start and the
# package's imports are not the walk's: the package imports its modules when
# a name is first used, so walk is looked up before the clock starts): from
# the call of walk(), which loads the library, to the last command.
# The loop is a function's, as a host's is (at module level each name it
# sets would be a store into the module's dict, a cost of the script's, not
# of the walk), and takes every field of every command, as the command's
# listing writes them.
LOOP = (
    "import sys, time, tamsel\n"
    "walk = tamsel.walk\n"
    "def run(path):\n"
    "    n = 0\n"
    "    for line, number, keyword, command in walk(path):\n"
    "        n += len(command)\n"
    "    return n\n"
    "t0 = time.perf_counter()\n"
    "n = run(sys.argv[1])\n"
    "t1 = time.perf_counter()\n"
    "assert n > 0\n"
    "print(t1 - t0)\n"
)


def default_core() -> int:
    return max(os.sched_getaffinity(0))


def wall(cmd: list, core: int, env: dict) -> float:
    t0 = time.perf_counter()
    subprocess.run(["taskset", "-c", str(core)] + cmd, stdout=subprocess.DEVNULL, check=True, env=env)
    return time.perf_counter() - t0


def loop_time(cmd: list, core: int, env: dict) -> float:
    out = subprocess.run(["taskset", "-c", str(core)] + cmd, stdout=subprocess.PIPE, check=True, env=env).stdout
    return float(out.decode().strip())


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tamsel", default=str(ROOT / "build" / "default" / "bin" / "tamsel"))
    ap.add_argument("--lines", type=int, default=200000)
    ap.add_argument("--sizes", default="10,1000,10000")
    ap.add_argument("--pairs", type=int, default=7)
    ap.add_argument("--core", type=int, default=None)
    ap.add_argument("--before", default=None, metavar="DIR",
                    help="also time the package in DIR (an earlier python/src), each pair's runs alternating")
    args = ap.parse_args()
    core = default_core() if args.core is None else args.core

    env = dict(os.environ)
    env.setdefault("PYTHONPATH", str(ROOT / "python" / "src"))
    env.setdefault("TAMSEL_LIBRARY_PATH", str(Path(args.tamsel).resolve().parent.parent / "lib"))
    # The packages timed, each beside the command: (name, environment).
    packages = [("", env)]
    if args.before:
        packages = [("before: ", dict(env, PYTHONPATH=str(Path(args.before).resolve()))), ("after: ", env)]
    print("job of %d lines, %d alternating pairs pinned to core %d (wall seconds)" % (args.lines, args.pairs, core))
    print("| definitions | tamsel job.tsl | loop over tamsel.walk() | walk / command: median (spread) |")
    print("|------------:|---------------:|------------------------:|:-------------------------------|")
    with tempfile.TemporaryDirectory() as tmp:
        for n in (int(s) for s in args.sizes.split(",")):
            d = Path(tmp) / ("n%d" % n)
            subprocess.run([sys.executable, str(ROOT / "bench" / "peer_workload.py"), str(n), str(args.lines), str(d)],
                           check=True)
            job = str(d / "job.tsl")
            command = [args.tamsel, job]
            walk = [sys.executable, "-c", LOOP, job]
            wall(command, core, env)  # the file in the page cache, and a failure seen before timing
            for _, penv in packages:
                loop_time(walk, core, penv)
            tc: list = []
            tw: dict = {name: [] for name, _ in packages}
            ratios: dict = {name: [] for name, _ in packages}
            for _ in range(args.pairs):
                for name, penv in packages:
                    a = wall(command, core, env)
                    b = loop_time(walk, core, penv)
                    tc.append(a)
                    tw[name].append(b)
                    ratios[name].append(b / a)
            for name, _ in packages:
                r = ratios[name]
                print("| %11s | %14.3f | %23s | %.2f (%.2f to %.2f) |" % (
                    n, statistics.median(tc), "%s%.3f" % (name, statistics.median(tw[name])), statistics.median(r), min(r),
                    max(r)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
