#!/usr/bin/env python3
"""Runs the examples of a documentation page through tamsel and compares
what it prints with what the page shows.

    check_examples.py PAGE.md TAMSEL [--update]

In the page, a ```tsl block is a script: it is saved as example.tsl in a
directory of the run's own, where it stays until the next ```tsl block.  A
```console block holds commands, each on a line that begins with "$ ",
followed by what the command prints (standard output and standard error
together).  Each command runs in that directory with bash, with the
directory of TAMSEL first on the search path.

--update writes what the commands print into the page instead; look at the
difference before committing it.
"""
import os
import subprocess
import sys
import tempfile


def blocks(lines):
    """Yields (info, first line index, body lines) of each fenced block."""
    i = 0
    while i < len(lines):
        if lines[i].startswith("```"):
            info = lines[i][3:].strip()
            start = i + 1
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                i += 1
            yield info, start, lines[start:i]
        i += 1


def run(command, work, bindir):
    env = dict(os.environ)
    env["PATH"] = bindir + os.pathsep + env.get("PATH", "")
    env["LC_ALL"] = "C"
    env.pop("COLUMNS", None)
    done = subprocess.run(["bash", "-c", command], cwd=work, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return done.stdout.decode("latin-1")


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--update"):
        sys.stderr.write("usage: check_examples.py PAGE.md TAMSEL [--update]\n")
        return 2
    page, tamsel, update = argv[1], os.path.abspath(argv[2]), len(argv) == 4
    with open(page, encoding="utf-8") as f:
        lines = f.read().split("\n")
    bindir = os.path.dirname(tamsel)
    failures = commands = scripts = 0
    replacements = []  # (start, end, new body lines) of console blocks
    with tempfile.TemporaryDirectory() as work:
        for info, start, body in blocks(lines):
            kind = info.split()[0] if info else ""
            if kind == "tsl":
                with open(os.path.join(work, "example.tsl"), "w", encoding="latin-1", newline="\n") as f:
                    f.write("\n".join(body) + "\n")
                scripts += 1
            elif kind == "console":
                new_body = []
                k = 0
                if not body or not body[0].startswith("$ "):
                    print("%s:%d: a console example begins with a command ($ ...)" % (page, start + 1))
                    failures += 1
                    continue
                while k < len(body):
                    command = body[k][2:]
                    shown = []
                    k += 1
                    while k < len(body) and not body[k].startswith("$ "):
                        shown.append(body[k])
                        k += 1
                    printed = run(command, work, bindir)
                    commands += 1
                    expected = "".join(s + "\n" for s in shown)
                    new_body.append("$ " + command)
                    if printed:
                        new_body += printed[:-1].split("\n") if printed.endswith("\n") else printed.split("\n")
                    if printed != expected:
                        failures += 1
                        print("%s:%d: $ %s" % (page, start + 1, command))
                        print("  the page shows:")
                        print("".join("    | " + s + "\n" for s in shown), end="")
                        print("  tamsel prints:")
                        print("".join("    | " + s + "\n" for s in printed.split("\n")), end="")
                replacements.append((start, start + len(body), new_body))
    if commands == 0 or scripts == 0:
        print("%s: no examples found (%d scripts, %d commands)" % (page, scripts, commands))
        return 1
    if update:
        for start, end, new_body in reversed(replacements):
            lines[start:end] = new_body
        with open(page, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        print("%s: %d commands run, page rewritten" % (page, commands))
        return 0
    print("%s: %d scripts, %d commands, %d differ" % (page, scripts, commands, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
