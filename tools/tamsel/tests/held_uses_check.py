#!/usr/bin/env python3
"""Uses of many names before their definitions, the names defined in another
order than they were used, and some never:

    held_uses_check.py TAMSEL

Every use of a name that a later line defines must be told as used before
its definition, with the note at the first such definition; every other one
as not defined; and in the order of the uses.  Fewer uses than the checker
holds back at once, so that none is let go before its definition comes.
The expected findings are worked out here from the script alone.
"""
import json
import os
import random
import re
import subprocess
import sys
import tempfile


def script(seed):
    """The lines of a script, and of each use its line and name."""
    rng = random.Random(seed)
    names = ["<W%d>" % k for k in range(1500)]
    lines = ['define "<Z>" | "z"']
    uses = []

    def use(name):
        lines.append('devok "AT%s"' % name)
        uses.append((len(lines), name))

    for _ in range(2500):
        use(rng.choice(names))
    # Nine in ten names defined, in an order of their own, with uses of
    # names still undefined between the definitions.
    undefined = list(names)
    rng.shuffle(undefined)
    for _ in range(len(names) * 9 // 10):
        lines.append('define "%s" | "w"' % undefined.pop())
        if rng.random() < 0.3:
            use(rng.choice(undefined))
    return lines, uses


def expected(lines, uses):
    first_definition = {}
    for number, line in enumerate(lines, 1):
        m = re.match(r'define "(<W\d+>)"', line)
        if m:
            first_definition.setdefault(m.group(1), number)
    found = []
    for line, name in uses:
        at = first_definition.get(name)
        if at is not None and at > line:
            found.append((line, "warning", "used-before-defined", "%s is used here but defined only on line %d;" % (name, at)))
            found.append((at, "note", "used-before-defined", name))
        else:
            found.append((line, "warning", "undefined-macro", name))
    return found


def main(argv):
    tamsel = argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for seed in (1, 2, 3):
            lines, uses = script(seed)
            path = os.path.join(work, "held%d.tsl" % seed)
            with open(path, "w") as f:
                f.write("\n".join(lines) + "\n")
            out = subprocess.run([tamsel, "check", "--json", path], stdout=subprocess.PIPE).stdout
            got = json.loads(out.decode("latin-1"))["diagnostics"]
            want = expected(lines, uses)
            if len(got) != len(want):
                print("seed %d: %d findings, %d expected" % (seed, len(got), len(want)))
                failures += 1
                continue
            for g, (line, severity, code, text) in zip(got, want):
                message = g["message"].replace('\\"', "").replace('"', "")
                if (g["line"], g["severity"], g["code"]) != (line, severity, code) or text not in message:
                    print("seed %d: %r where line %d, %s %s (%s) was expected" % (seed, g, line, severity, code, text))
                    failures += 1
                    break
    print("held uses: %s" % ("failed" if failures else "all as expected"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
