#!/usr/bin/env python3
"""Applies every replacement `tamsel check` offers for the scripts and checks
the mended script again:

    fixit_check.py TAMSEL DIR SCRIPT...

Each replacement (of columns `column` to `end_column` of its line, bytes
counted from 1) is applied alone to a copy of its script; the copy, checked
again, must hold no finding of the code and line of the one mended, and no
finding the script did not have (counted by code and line: the mend may move
others' columns on its line and change no line).
"""
import collections
import json
import os
import subprocess
import sys
import tempfile

failures = []


def findings(tamsel, path):
    out = subprocess.run([tamsel, "check", "--json", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout
    return json.loads(out.decode("latin-1"))["diagnostics"]


def main(argv):
    tamsel, folder, scripts = argv[1], argv[2], argv[3:]
    tried = 0
    with tempfile.TemporaryDirectory() as work:
        for script in scripts:
            path = os.path.join(folder, script)
            data = open(path, "rb").read()
            lines = data.split(b"\n")
            before = findings(tamsel, path)
            counted = collections.Counter((d["code"], d["line"]) for d in before)
            for d in before:
                if "replacement" not in d:
                    continue
                tried += 1
                where = "%s:%d:%d [%s] %r" % (script, d["line"], d["column"], d["code"], d["replacement"])
                line = lines[d["line"] - 1]
                begin, end = d["column"] - 1, d.get("end_column", d["column"]) - 1
                if not 0 <= begin <= end <= len(line):
                    failures.append("%s: columns outside the line" % where)
                    continue
                mended = lines[:]
                mended[d["line"] - 1] = line[:begin] + d["replacement"].encode("latin-1") + line[end:]
                copy = os.path.join(work, os.path.basename(script))
                open(copy, "wb").write(b"\n".join(mended))
                after = collections.Counter((a["code"], a["line"]) for a in findings(tamsel, copy))
                if after[(d["code"], d["line"])] >= counted[(d["code"], d["line"])]:
                    failures.append("%s: the finding stays" % where)
                added = after - counted
                if added:
                    failures.append("%s: new findings %s" % (where, sorted(added)))
    if tried == 0:
        failures.append("no replacement to try in %s" % " ".join(scripts))
    for f in failures:
        print("FAIL: " + f)
    print("%d replacements tried, %d failure(s)" % (tried, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
