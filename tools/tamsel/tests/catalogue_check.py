#!/usr/bin/env python3
"""Holds the catalogue of findings (tools/tamsel/check/codes.def) to what
is made from it and written about it.

    catalogue_check.py TAMSEL SOURCE_DIR

- docs/tamsel.md's table of codes lists every code of the catalogue, in its
  order, with its severity and summary, and no other;
- `tamsel check --help` names every code, and the SARIF log's rules are the
  catalogue's, in its order, with its summaries and levels;
- every code is shown by at least one case of the tests (a CLI case or a
  golden file), but the few no script can bring about, named below;
- no code is written as a string outside the catalogue in the command's
  sources: a call site names a Code.
"""
import json
import os
import re
import subprocess
import sys

# Failures that no script brings about: the library's other failures
# (an invalid pointer), which only a broken host causes.
# And fmt's refusal of a formatted text whose walk differs, which only a fault
# of the formatter brings about (fmt_test holds compare_walks to such pairs).
NOT_SHOWN = {"failure": "no script brings about a failure of the library's own",
             "cannot-format": "only a fault of the formatter brings about a refused form"}

failures = []


def fail(why):
    failures.append(why)


def main(argv):
    tamsel, src = argv[1], argv[2]
    codes_def = os.path.join(src, "tools/tamsel/check/codes.def")
    rows = []
    for line in open(codes_def, encoding="ascii"):
        m = re.match(r'TAMSEL_CODE\((\w+), "([^"]+)", (\w+), "([^"]*)"', line)
        if m:
            rows.append((m.group(2), m.group(3).lower(), m.group(4)))
    if not rows:
        fail("no code in the catalogue")
    names = [r[0] for r in rows]

    # The docs' table.
    doc = open(os.path.join(src, "docs/tamsel.md"), encoding="utf-8").read()
    m = re.search(r"<!-- codes:.*?-->\n(.*?)<!-- end of codes -->", doc, re.S)
    documented = []
    if m is None:
        fail("docs/tamsel.md has no table of codes")
    else:
        for line in m.group(1).splitlines()[2:]:
            cells = [c.strip() for c in line.strip().strip("|").split(" | ")]
            if len(cells) != 3:
                fail("docs: a row of %d cells: %s" % (len(cells), line))
                continue
            documented.append((cells[0].strip("`"), cells[1], cells[2].replace("\\|", "|")))
    if documented != rows:
        for row in rows:
            if row not in documented:
                fail("docs/tamsel.md: no row %r" % (row,))
        for row in documented:
            if row not in rows:
                fail("docs/tamsel.md: a row of no code of the catalogue: %r" % (row,))
        if sorted(documented) == sorted(rows):
            fail("docs/tamsel.md: the rows are not in the catalogue's order")

    # The help and the SARIF rules.
    help_text = subprocess.run([tamsel, "check", "--help"], stdout=subprocess.PIPE).stdout.decode()
    for name in names:
        if not re.search(r"(?<![a-z-])%s(?![a-z-])" % re.escape(name), help_text):
            fail("check --help does not name %s" % name)
    golden = os.path.join(src, "tests/golden")
    sarif = subprocess.run([tamsel, "check", "--format=sarif", "second_pass.tsl"], cwd=golden,
                           stdout=subprocess.PIPE).stdout
    rules = json.loads(sarif)["runs"][0]["tool"]["driver"]["rules"]
    made = [(r["id"], r["defaultConfiguration"]["level"], r["shortDescription"]["text"]) for r in rules]
    if made != rows:
        fail("the SARIF rules are not the catalogue's: %r" % [m for m in made if m not in rows])

    # Every code shown by a case.
    cases = open(os.path.join(src, "tools/tamsel/tests/cli_test.sh"), encoding="utf-8").read()
    for name in os.listdir(golden):
        if ".check." in name:
            cases += open(os.path.join(golden, name), encoding="latin-1").read()
    for name in names:
        shown = re.search(r'\\?\[%s\\?\]|"code": "%s"' % (re.escape(name), re.escape(name)), cases)
        if not shown and name not in NOT_SHOWN:
            fail("no case shows the code %s" % name)
        if shown and name in NOT_SHOWN:
            fail("%s is shown by a case now: take it off NOT_SHOWN" % name)

    # No code written as a string outside the catalogue.
    literal = re.compile(r'"(%s)"' % "|".join(re.escape(n) for n in names))
    top = os.path.join(src, "tools/tamsel")
    for root, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if d != "tests"]
        for f in files:
            if not f.endswith((".cpp", ".hpp", ".h", ".c")):
                continue
            path = os.path.join(root, f)
            for n, line in enumerate(open(path, encoding="utf-8"), 1):
                stripped = line.split("//", 1)[0]
                for hit in literal.finditer(stripped):
                    fail("%s:%d: the code %s written as a string" % (os.path.relpath(path, src), n, hit.group(1)))

    for f in failures:
        print("FAIL: " + f)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
