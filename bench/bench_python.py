#!/usr/bin/env python3
"""Walking the walk benchmark's generated script from Python beside the tamsel command.

    /usr/bin/python3 bench/bench_python.py [--tamsel build/default/bin/tamsel] [--mib 16] [--repeat 5]

Writes the script that bench/bench_walk.cpp generates (1,000 definitions, then
keyword lines up to the size asked for) to a temporary file and times, in one
run, each of:

  tamsel SCRIPT               the command: walk and print the listing
  python3 -m tamsel SCRIPT    the same listing from Python (byte-identical)
  tamsel.walk(SCRIPT)         the walk alone, in this process
  bench_walk BM_Walk/N        for reference, the C++ walk of the same script
                              in memory (bench/bench_walk.cpp), when built

The command runs have their output sent to /dev/null.  The best of --repeat
runs is shown for each, with the ratio to the command.  Run it with the
library of the build (TAMSEL_LIBRARY_PATH, or from the source tree).
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python" / "src"))

import tamsel  # noqa: E402

DEFINITIONS = 1000
KEYWORDS = tamsel.KEYWORDS


def macro_name(i: int) -> str:
    return "<M%d>" % i


def generate(size: int) -> "tuple[bytes, int]":
    """The script of bench_walk.cpp's generate(): at least ``size`` bytes."""
    out: list = []
    total = 0
    lines = 0

    def line(text: str) -> None:
        nonlocal total, lines
        out.append(text)
        total += len(text) + 1
        lines += 1

    line("; generated for the walk benchmark")
    for i in range(DEFINITIONS):
        name = '"' + macro_name(i) + '"'
        if i % 100 == 99:
            line("define " + name + " | {")
            line('    "AT#B' + str(i) + '" #0D')
            line("}")
        elif i % 3 == 0:
            line("define " + name + ' | "V' + str(i) + '" + #0D')
        else:
            line("define " + name + ' | "X' + str(i) + '=" "' + macro_name(i // 2) + '"')
    n = 0
    while total < size:
        keyword = KEYWORDS[1 + n % 15]
        m = (n * 7919) % DEFINITIONS
        r = n % 8
        if r == 0:
            line("; section " + str(n))
        elif r == 1:
            line(keyword + " {")
            line('    "AT" "' + macro_name(m) + '"   ; part one')
            line('    "%nn%" #0D#0A')
            line("}")
        elif r == 2:
            line(keyword + ' "%$%1..4$' + macro_name(m) + '%$,%0%"')
        else:
            line(
                keyword + ' "AT+' + macro_name(m) + '=%@b1,b2,b3,b4,b5,b6,b7,b8%" + "'
                + macro_name((m + 1) % DEFINITIONS) + '" #0D'
            )
        n += 1
    return ("\n".join(out) + "\n").encode("ascii"), lines


def best(fn, repeat: int) -> float:
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tamsel", default=str(ROOT / "build" / "default" / "bin" / "tamsel"))
    ap.add_argument("--bench-walk", default=str(ROOT / "build" / "default" / "bin" / "bench_walk"))
    ap.add_argument("--mib", type=int, default=16)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()

    script, lines = generate(args.mib << 20)
    env = dict(os.environ)
    env["PYTHONPATH"] = str(ROOT / "python" / "src") + os.pathsep + env.get("PYTHONPATH", "")
    with tempfile.TemporaryDirectory() as tmp:
        path = Path(tmp) / "walk.tsl"
        path.write_bytes(script)

        def command() -> None:
            subprocess.run([args.tamsel, str(path)], stdout=subprocess.DEVNULL, check=True)

        def python_command() -> None:
            subprocess.run([sys.executable, "-m", "tamsel", str(path)], stdout=subprocess.DEVNULL, check=True, env=env)

        commands = 0

        def python_walk() -> None:
            nonlocal commands
            commands = sum(1 for _ in tamsel.walk(path))

        # One of each first, so that the file is in the page cache for all.
        command()
        python_walk()
        # Both listings are the same bytes.
        a = subprocess.run([args.tamsel, str(path)], stdout=subprocess.PIPE, check=True).stdout
        b = subprocess.run([sys.executable, "-m", "tamsel", str(path)], stdout=subprocess.PIPE, check=True, env=env).stdout
        if a != b:
            print("the listings differ", file=sys.stderr)
            return 1
        t_cmd = best(command, args.repeat)
        t_pycmd = best(python_command, args.repeat)
        t_walk = best(python_walk, args.repeat)
        t_cpp = None
        if Path(args.bench_walk).exists():
            import json

            out = subprocess.run(
                [args.bench_walk, "--benchmark_filter=BM_Walk/%d/" % args.mib, "--benchmark_format=json"],
                capture_output=True, check=True,
            ).stdout
            runs = json.loads(out)["benchmarks"]
            if runs:
                scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
                t_cpp = runs[0]["real_time"] * scale

    mib = len(script) / (1 << 20)
    print("script: %.1f MiB, %d lines, %d commands; library %s" % (mib, lines, commands, tamsel.library_path))
    print("%-28s %10s %10s %8s" % ("run (best of %d)" % args.repeat, "seconds", "MiB/s", "ratio"))
    rows = [("tamsel SCRIPT", t_cmd), ("python3 -m tamsel SCRIPT", t_pycmd), ("tamsel.walk(SCRIPT)", t_walk)]
    if t_cpp is not None:
        rows.append(("bench_walk BM_Walk/%d (C++)" % args.mib, t_cpp))
    for name, t in rows:
        print("%-28s %10.3f %10.1f %7.2fx" % (name, t, mib / t, t / t_cmd))
    return 0


if __name__ == "__main__":
    sys.exit(main())
