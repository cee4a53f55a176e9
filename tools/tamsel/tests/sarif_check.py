#!/usr/bin/env python3
"""Checks that `tamsel check --format=sarif` writes valid SARIF 2.1.0 logs.

    sarif_check.py TAMSEL SCRIPT...

The rules of the SARIF 2.1.0 schema that a log of the command can break are
checked by hand (the schema's required properties, its enumerations and
minimum values, the shapes of the objects the command writes), for the log
of each SCRIPT and for the log of all of them in one run; and each result
must match the diagnostic of `tamsel check --json` at the same place.
"""
import json
import re
import subprocess
import sys

LEVELS = {"none", "note", "warning", "error"}
URI = re.compile(r"^[A-Za-z0-9\-._~/%]+$")
failures = []


def fail(where, why):
    failures.append("%s: %s" % (where, why))


def need(obj, key, kind, where):
    if not isinstance(obj, dict) or key not in obj:
        fail(where, "no %r" % key)
        return None
    if not isinstance(obj[key], kind):
        fail(where, "%r is not a %s" % (key, kind.__name__))
        return None
    return obj[key]


def check_region(region, where):
    for key in ("startLine", "startColumn", "endColumn"):
        if key in region and (not isinstance(region[key], int) or isinstance(region[key], bool) or region[key] < 1):
            fail(where, "%s must be an integer of at least 1" % key)
    if "startColumn" in region and "endColumn" in region and region["endColumn"] < region["startColumn"]:
        fail(where, "endColumn in front of startColumn")
    unknown = set(region) - {"startLine", "startColumn", "endColumn"}
    if unknown:
        fail(where, "region properties the command does not write: %s" % sorted(unknown))


def check_artifact(location, where):
    uri = need(location, "uri", str, where)
    if uri is not None and not URI.match(uri):
        fail(where, "uri %r is no URI reference" % uri)


def check_log(log, where):
    if need(log, "version", str, where) != "2.1.0":
        fail(where, "version is not 2.1.0")
    schema = log.get("$schema")
    if schema is not None and not isinstance(schema, str):
        fail(where, "$schema is not a string")
    runs = need(log, "runs", list, where)
    if runs is None or len(runs) != 1:
        fail(where, "one run expected")
        return []
    run = runs[0]
    driver = need(need(run, "tool", dict, where + ".runs[0]") or {}, "driver", dict, where + ".tool")
    if driver is not None:
        need(driver, "name", str, where + ".driver")
    if run.get("columnKind") not in (None, "utf16CodeUnits", "unicodeCodePoints"):
        fail(where, "columnKind %r" % run.get("columnKind"))
    results = need(run, "results", list, where + ".runs[0]") or []
    for i, r in enumerate(results):
        w = "%s.results[%d]" % (where, i)
        need(r, "ruleId", str, w)
        if r.get("level", "warning") not in LEVELS:
            fail(w, "level %r" % r.get("level"))
        need(need(r, "message", dict, w) or {}, "text", str, w + ".message")
        for j, loc in enumerate(r.get("locations", [])):
            pl = need(loc, "physicalLocation", dict, "%s.locations[%d]" % (w, j)) or {}
            check_artifact(need(pl, "artifactLocation", dict, w) or {}, w)
            if "region" in pl:
                check_region(pl["region"], w)
        for fix in r.get("fixes", []):
            changes = need(fix, "artifactChanges", list, w + ".fixes") or []
            if not changes:
                fail(w, "a fix needs at least one artifact change")
            for ch in changes:
                check_artifact(need(ch, "artifactLocation", dict, w) or {}, w)
                reps = need(ch, "replacements", list, w) or []
                if not reps:
                    fail(w, "a change needs at least one replacement")
                for rep in reps:
                    check_region(need(rep, "deletedRegion", dict, w) or {}, w + ".deletedRegion")
                    need(need(rep, "insertedContent", dict, w) or {}, "text", str, w + ".insertedContent")
    return results


def run(tamsel, *args):
    done = subprocess.run([tamsel, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout.decode("ascii")


def main(argv):
    tamsel, scripts = argv[1], argv[2:]
    for script in scripts + [None]:
        files = scripts if script is None else [script]
        where = "all scripts" if script is None else script
        status, text = run(tamsel, "check", "--format=sarif", *files)
        json_status, json_text = run(tamsel, "check", "--json", *files)
        if status != json_status:
            fail(where, "exit status %d, with --json %d" % (status, json_status))
        try:
            log = json.loads(text)
        except ValueError as e:
            fail(where, "not JSON: %s" % e)
            continue
        results = check_log(log, where)
        diagnostics = json.loads(json_text)["diagnostics"]
        # A note of the finding before (the same code) is one of its related
        # locations; any other diagnostic is a result of its own.
        groups = []
        for d in diagnostics:
            if d["severity"] == "note" and groups and groups[-1][0]["code"] == d["code"]:
                groups[-1][1].append(d)
            else:
                groups.append((d, []))
        if len(results) != len(groups):
            fail(where, "%d results for %d findings" % (len(results), len(groups)))
            continue
        rules = log["runs"][0]["tool"]["driver"].get("rules", [])
        ids = [rule.get("id") for rule in rules]
        if len(set(ids)) != len(ids):
            fail(where, "rules of the same id")
        for r, (d, notes) in zip(results, groups):
            region = r["locations"][0]["physicalLocation"].get("region", {}) if r.get("locations") else {}
            if (r["ruleId"], r["level"], r["message"]["text"]) != (d["code"], d["severity"], d["message"]):
                fail(where, "result differs from the diagnostic: %r" % d)
            if region.get("startLine") != d["line"] or region.get("startColumn") != d["column"]:
                fail(where, "place differs from the diagnostic: %r" % d)
            if ("replacement" in d) != bool(r.get("fixes")):
                fail(where, "a replacement without a fix, or the other way round: %r" % d)
            index = r.get("ruleIndex")
            if index is None or not 0 <= index < len(rules) or rules[index].get("id") != r["ruleId"]:
                fail(where, "ruleIndex %r is not the rule of %s" % (index, r["ruleId"]))
            related = r.get("relatedLocations", [])
            if len(related) != len(notes):
                fail(where, "%d related locations for %d notes: %r" % (len(related), len(notes), d))
                continue
            for rel, n in zip(related, notes):
                place = rel["physicalLocation"].get("region", {})
                if (place.get("startLine"), place.get("startColumn"), rel["message"]["text"]) != (
                        n["line"], n["column"], n["message"]):
                    fail(where, "related location differs from the note: %r" % n)
    for f in failures:
        print("FAIL: " + f)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
