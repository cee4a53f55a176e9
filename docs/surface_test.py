#!/usr/bin/env python3
"""Checks that the manual page and the bash completion tell the command line
that tamsel has, and that the completion completes.

    surface_test.py pages TAMSEL DOCS_DIR
    surface_test.py completion TAMSEL DOCS_DIR [WORD]

The usage that `tamsel --help` prints is the reference: its subcommands and
options must be the ones of the SYNOPSIS of docs/tamsel.md and of the tables
of docs/tamsel.bash, and each option must be told under OPTIONS.  The
keyword table of docs/language.md and the completion's keywords must be the
words that tamsel reads, each under its number.  The
completion is loaded into a non-interactive bash and asked to complete a
subcommand, options, an option's value and a device keyword (with WORD,
only the cases whose name holds it, such as "keyword").
"""
import json
import os
import re
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def usage(tamsel):
    """The usage of `tamsel --help`: its lines, without "usage:" and indent,
    and the lines under them that name options of every subcommand."""
    text = subprocess.run([tamsel, "--help"], stdout=subprocess.PIPE, check=True).stdout.decode()
    lines, notes = [], []
    for line in text.split("\n"):
        if line.startswith("usage: "):
            lines.append(line[len("usage: "):].strip())
        elif lines and re.match(r"^\s+tamsel\b", line):
            lines.append(line.strip())
        elif lines and line.strip():
            notes.append(line.strip())
        elif lines:
            break
    if not lines:
        fail("tamsel --help prints no usage")
    return lines, notes


def usage_lines(tamsel):
    return usage(tamsel)[0]


OPTION = r"(-{1,2}[a-zA-Z][a-zA-Z-]*)(=| [A-Z])?"


def surface(lines, notes=()):
    """{subcommand or "tamsel": (options, options that take a value)}; the
    options named in `notes` belong to every subcommand."""
    common, common_valued = set(), set()
    for note in notes:
        for m in re.finditer(OPTION, note):
            common.add(m.group(1))
            if m.group(2):
                common_valued.add(m.group(1))
    result = {}
    for line in lines:
        words = line.split()
        if len(words) > 1 and re.match(r"^[a-z]+$", words[1]):
            command = words[1]
        elif all(w.startswith("-") or w == "|" for w in words[1:]):
            continue  # tamsel --help | --version: options of every form
        else:
            command = "tamsel"
        options, valued = set(common), set(common_valued)
        for m in re.finditer(OPTION, line):
            options.add(m.group(1))
            if m.group(2):
                valued.add(m.group(1))
        result[command] = (options, valued)
    return result


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def check_pages(tamsel, docs):
    lines, notes = usage(tamsel)
    page = read(os.path.join(docs, "tamsel.md"))
    m = re.search(r"^## Synopsis\n+```\n(.*?)```", page, re.S | re.M)
    if not m:
        fail("docs/tamsel.md has no SYNOPSIS example")
        return
    synopsis = [s.strip() for s in m.group(1).strip().split("\n")]
    if synopsis != lines:
        fail("the SYNOPSIS of docs/tamsel.md is not the usage of tamsel --help:\n  page:  %s\n  usage: %s"
             % ("\n         ".join(synopsis), "\n         ".join(lines)))
    options_part = re.search(r"^## Options\n(.*?)^## ", page, re.S | re.M)
    terms = set(re.findall(r"`(-{1,2}[a-zA-Z][a-zA-Z-]*)", options_part.group(1))) if options_part else set()
    for command, (options, _) in surface(lines, notes).items():
        for option in sorted(options - terms):
            fail("option %s of %s is not told under OPTIONS of docs/tamsel.md" % (option, command))
    for line in lines + notes:
        for option in re.findall(r"-{1,2}[a-zA-Z][a-zA-Z-]*", line):
            if option not in terms:
                fail("option %s of the usage is not told under OPTIONS" % option)
    print("pages: %d usage lines, %d options told" % (len(lines), len(terms)))
    check_keywords(tamsel, docs)


def page_keywords(docs):
    """{number: word} of the device keyword table of docs/language.md."""
    page = read(os.path.join(docs, "language.md"))
    m = re.search(r"^\| number \| keyword \|\n\|[-|]+\|\n((?:\|.*\|\n)+)", page, re.M)
    if not m:
        fail("docs/language.md has no table of the device keywords")
        return {}
    return {int(n): w for n, w in re.findall(r"^\| (\d+) \| `([a-z]+)` \|$", m.group(1), re.M)}


def check_keywords(tamsel, docs):
    """The keyword table of the language page, and the keywords that the
    completion offers, are the ones the library recognises, by number."""
    table = page_keywords(docs)
    script = "".join('%s "%d"\n' % (w, n) for n, w in sorted(table.items()))
    done = subprocess.run([tamsel, "--json", "-"], input=script.encode(), stdout=subprocess.PIPE, check=True)
    got = {c["number"]: c["keyword"] for c in json.loads(done.stdout.decode("latin-1"))["commands"]}
    if got != table or len(table) != 15:
        fail("the keyword table of docs/language.md %s, tamsel reads %s" % (table, got))
    status, text = bash('source "%s"; echo $_tamsel_keywords' % os.path.join(docs, "tamsel.bash"), docs)
    if sorted(text.split()) != sorted(table.values()):
        fail("the completion's keywords %s, the page's %s" % (sorted(text.split()), sorted(table.values())))
    print("keywords: %d, each read by tamsel under its number" % len(got))


def bash(script, work):
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, cwd=work)
    return done.returncode, done.stdout.decode()


def check_completion(tamsel, docs, only=None):
    with tempfile.TemporaryDirectory() as work:
        # A directory that holds one script and a folder.
        open(os.path.join(work, "modem.tsl"), "w").close()
        os.mkdir(os.path.join(work, "more"))
        completion_in(tamsel, docs, work, only)


def completion_in(tamsel, docs, work, only):
    completion = os.path.join(docs, "tamsel.bash")
    lines, notes = usage(tamsel)
    found = surface(lines, notes)
    # The completion's tables, as bash holds them once the file is loaded.
    status, text = bash('source "%s" || exit 1\n'
                        'echo "commands: $_tamsel_commands"\n'
                        'for k in "${!_tamsel_options[@]}"; do echo "options $k: ${_tamsel_options[$k]}"; done\n'
                        'echo "values: ${!_tamsel_values[*]}"\n' % completion, work)
    if status != 0:
        fail("the completion does not load: " + text)
        return
    tables = {}
    for line in text.split("\n"):
        if line.startswith("commands: "):
            tables["commands"] = set(line.split()[1:])
        elif line.startswith("options "):
            key, _, value = line[len("options "):].partition(": ")
            tables[key] = set(value.split())
        elif line.startswith("values: "):
            tables["values"] = set(line.split()[1:])
    commands = set(found) - {"tamsel"}
    if tables.get("commands") != commands:
        fail("completion subcommands %s, usage %s" % (sorted(tables.get("commands", [])), sorted(commands)))
    valued = set()
    for command, (options, takes) in found.items():
        valued |= takes
        have = tables.get(command, set())
        # --help works everywhere, --version without a subcommand.
        want = options | {"--help"} | ({"--version"} if command == "tamsel" else set())
        want.discard("-h")
        want.discard("-V")
        if have != want:
            fail("completion options of %s: %s, usage: %s" % (command, sorted(have), sorted(want)))
    if tables.get("values") != valued:
        fail("completion options with a value %s, usage %s" % (sorted(tables.get("values", [])), sorted(valued)))

    # Completing, as bash does when TAB is pressed: COMP_WORDS and COMP_CWORD
    # set, the function that `complete` names called.
    keyword_command = next((line.split()[1] for line in lines if " KEYWORD" in line), None)
    cases = [
        ("a subcommand", ["tamsel", "ch"], ["check"]),
        ("the options of a subcommand", ["tamsel", "fill", "--"], sorted(tables.get("fill", []))),
        ("an option of the walk", ["tamsel", "--j"], ["--json"]),
        ("a placeholder kind", ["tamsel", "--fill", ""], ["b=", "nn=", "p="]),
        ("a script", ["tamsel", "check", "m"], ["modem.tsl", "more"]),
        ("a subcommand or a script", ["tamsel", ""], sorted(tables.get("commands", [])) + ["modem.tsl", "more"]),
        ("nothing for a text", ["tamsel", "expand", "AT"], []),
    ]
    # An option whose value stands behind "=" only, as bash splits it.
    for option in sorted(o for o in valued if re.search(re.escape(o) + "=", " ".join(lines + notes))):
        cases.append(("the value of " + option, ["tamsel", "check", option, "="], None))
        cases.append((option + " alone, then a script", ["tamsel", option, "m"], ["modem.tsl", "more"]))
    if keyword_command:
        cases.append(("a device keyword", ["tamsel", keyword_command, "prof"],
                      ["profinfo", "profinfoansw", "profr", "profw"]))
        cases.append(("a keyword by its start", ["tamsel", keyword_command, "setin"], ["setinchan", "setinprior"]))
        cases.append(("a script behind the keyword", ["tamsel", keyword_command, "devok", "m"], ["modem.tsl", "more"]))
    else:
        print("note: no subcommand takes a KEYWORD; the keyword names are completed by the value completer")
        cases.append(("a device keyword", None, ["messigoff", "messigon"]))
    def choices(option):
        m = re.search(re.escape(option) + r"=([a-z|]+)", " ".join(lines + notes))
        return m.group(1).split("|") if m else ["?"]

    if only:
        cases = [c for c in cases if only in c[0]]
        if not cases:
            fail("no completion case is about " + only)
    for name, words, want in cases:
        if want is None:
            want = choices(words[2])
        if words is None:
            script = 'source "%s"; _tamsel_complete_value keyword messig; printf "%%s\\n" "${COMPREPLY[@]}"' % completion
        else:
            quoted = " ".join("'%s'" % w for w in words)
            script = ('source "%s"\n'
                      'registered=$(complete -p tamsel) || exit 1\n'
                      'function=${registered#*-F }; function=${function%% *}\n'
                      'COMP_WORDS=(%s); COMP_CWORD=%d; COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}\n'
                      '"$function" tamsel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"\n'
                      'printf "%%s\\n" "${COMPREPLY[@]}"\n' % (completion, quoted, len(words) - 1))
        status, text = bash(script, work)
        got = sorted(w for w in text.split("\n") if w)
        if status != 0 or got != sorted(want):
            fail("completing %s (%s): got %s, expected %s" % (name, words, got, sorted(want)))
    # Where bash-completion is installed, it finds the file where the install
    # puts it (share/bash-completion/completions/tamsel) and loads it on
    # demand, inside a function of its own.
    framework = "/usr/share/bash-completion/bash_completion"
    if os.path.exists(framework):
        share = os.path.join(work, "share", "bash-completion", "completions")
        os.makedirs(share)
        with open(completion, encoding="utf-8") as f, open(os.path.join(share, "tamsel"), "w") as g:
            g.write(f.read())
        status, text = bash('source %s\n'
                            'XDG_DATA_DIRS="%s" __load_completion tamsel || exit 1\n'
                            'COMP_WORDS=(tamsel expand --e); COMP_CWORD=2\n'
                            '_tamsel; printf "%%s\\n" "${COMPREPLY[@]}"\n' % (framework, os.path.join(work, "share")), work)
        if status != 0 or text.split() != ["--escaped"]:
            fail("loaded by bash-completion: " + text)
    else:
        print("note: bash-completion is not installed; loading on demand not tried")
    print("completion: %d cases" % len(cases))


def main(argv):
    if not (len(argv) == 4 and argv[1] == "pages" or len(argv) in (4, 5) and argv[1] == "completion"):
        sys.stderr.write("usage: surface_test.py pages|completion TAMSEL DOCS_DIR [WORD]\n")
        return 2
    if argv[1] == "pages":
        check_pages(os.path.abspath(argv[2]), os.path.abspath(argv[3]))
    else:
        check_completion(os.path.abspath(argv[2]), os.path.abspath(argv[3]), argv[4] if len(argv) == 5 else None)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
