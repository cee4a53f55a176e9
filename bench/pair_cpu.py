#!/usr/bin/env python3
"""Times whole processes of the same job against each other by their CPU time.

    python3 bench/pair_cpu.py JOB ROUNDS CORE COMMAND...

Runs every COMMAND (a program taking JOB as its one argument; LIBDIR:PROGRAM
runs it with LD_LIBRARY_PATH=LIBDIR, for a build copied aside) once per round
on CORE, the order reversed every other round, its output to /dev/null, and
takes its user and system time from the kernel (wait4), which moves less with
the machine's load than the wall time.  Prints each command's median and the
median of its per-round ratio to the first command, with the quartiles.  Put
the first command again at the end for an A/A control: its ratio shows the
noise of the run."""
import os
import statistics
import subprocess
import sys


def cpu_time(command: str, job: str, core: str) -> float:
    env = dict(os.environ)
    if ":" in command:
        env["LD_LIBRARY_PATH"], command = command.split(":", 1)
    p = subprocess.Popen(["taskset", "-c", core, command, job], stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit(f"pair_cpu.py: {command} {job} failed")
    return usage.ru_utime + usage.ru_stime


def main() -> None:
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    job, rounds, core, commands = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
    times = [[] for _ in commands]
    for r in range(rounds):
        order = range(len(commands)) if r % 2 == 0 else reversed(range(len(commands)))
        for i in order:
            times[i].append(cpu_time(commands[i], job, core))
    for i, command in enumerate(commands):
        ratios = sorted(t / b for t, b in zip(times[i], times[0]))
        q = len(ratios) // 4
        print(f"{statistics.median(times[i]) * 1000:8.2f} ms  /first {statistics.median(ratios):.3f} "
              f"({ratios[q]:.3f}-{ratios[-1 - q]:.3f})  {command}")


if __name__ == "__main__":
    main()
