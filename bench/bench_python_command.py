#!/usr/bin/env python3
"""`python3 -m tamsel` beside the tamsel command, on the peer job.

    /usr/bin/python3 bench/bench_python_command.py [--tamsel build/default/bin/tamsel]
        [--definitions 10,1000,10000] [--lines 200000] [--pairs 11] [--cpu 2] [--package DIR]

For each number of definitions, writes the job of bench/peer_workload.py
(that many definitions, then --lines lines that each use two of them) and
runs, alternating run by run, each pinned to one core (taskset -c CPU):

  tamsel job.tsl              the command, its listing sent to /dev/null
  python3 -m tamsel job.tsl   the same listing from Python (the command's
                              library through ctypes)

Both outputs are compared once (they must be byte for byte the same).  For
each size it prints the median wall time of each and the median of the
per-pair ratios (Python / command) with their lowest and highest.  Run it
with the library of the build (TAMSEL_LIBRARY_PATH, or from the source
tree).
"""

from __future__ import annotations

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import List

ROOT = Path(__file__).resolve().parent.parent


def timed(argv: List[str], env: dict) -> float:
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(argv, stdout=null, check=True, env=env)
        return time.perf_counter() - start


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tamsel", default=str(ROOT / "build" / "default" / "bin" / "tamsel"))
    ap.add_argument("--python", default=sys.executable)
    ap.add_argument("--package", default=str(ROOT / "python" / "src"), help="the folder that holds the tamsel package")
    ap.add_argument("--definitions", default="10,1000,10000")
    ap.add_argument("--lines", type=int, default=200000)
    ap.add_argument("--pairs", type=int, default=11)
    ap.add_argument("--cpu", type=int, default=2)
    args = ap.parse_args()

    env = dict(os.environ)
    env["PYTHONPATH"] = args.package + os.pathsep + env.get("PYTHONPATH", "")
    env.setdefault("TAMSEL_LIBRARY_PATH", str(ROOT / "build" / "default" / "lib"))
    # Bytecode cached as for an installed package, outside the source tree.
    env.pop("PYTHONDONTWRITEBYTECODE", None)
    cache = tempfile.mkdtemp(prefix="tamsel-pycache-")
    env["PYTHONPYCACHEPREFIX"] = cache
    pin = ["taskset", "-c", str(args.cpu)] if shutil.which("taskset") else []
    if not pin:
        print("taskset not found: the runs are not pinned", file=sys.stderr)

    print("%-12s %10s %14s %22s" % ("definitions", "tamsel", "python3 -m", "ratio median [min, max]"))
    with tempfile.TemporaryDirectory() as work:
        for n in [int(x) for x in args.definitions.split(",")]:
            job = Path(work) / str(n)
            subprocess.run([sys.executable, str(ROOT / "bench" / "peer_workload.py"), str(n), str(args.lines), str(job)],
                           check=True)
            script = str(job / "job.tsl")
            command = pin + [args.tamsel, script]
            python = pin + [args.python, "-m", "tamsel", script]
            a = subprocess.run(command, capture_output=True, env=env)
            b = subprocess.run(python, capture_output=True, env=env)
            if (a.returncode, a.stdout, a.stderr) != (b.returncode, b.stdout, b.stderr):
                print("%d definitions: python3 -m tamsel differs from tamsel" % n, file=sys.stderr)
                return 1
            times_c: List[float] = []
            times_p: List[float] = []
            for i in range(args.pairs):
                # Alternate which goes first, so neither always meets a warm cache.
                if i % 2 == 0:
                    times_c.append(timed(command, env))
                    times_p.append(timed(python, env))
                else:
                    times_p.append(timed(python, env))
                    times_c.append(timed(command, env))
            ratios = [p / c for p, c in zip(times_p, times_c)]
            print("%-12d %9.3fs %13.3fs %10.2fx [%.2f, %.2f]" % (
                n, statistics.median(times_c), statistics.median(times_p), statistics.median(ratios),
                min(ratios), max(ratios)))
    shutil.rmtree(cache, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
