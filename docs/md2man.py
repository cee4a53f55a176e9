#!/usr/bin/env python3
"""Turns one page of the Markdown subset that docs/ is written in into a
manual page (roff with the man macros, tables through tbl).

    md2man.py SOURCE.md OUTPUT VERSION

The page names itself in a comment at its top:

    <!-- man: NAME SECTION "WHAT IT IS" -->

The subset, which reads the same on a repository's web page:

    # Title                  (dropped: the man comment gives the title)
    ## Section               .SH, in capitals
    ### Subsection           .SS
    paragraph lines          .PP, lines joined
    - item / 1. item         .IP, continuation lines indented
    term                     .TP: a line of its own, then a line that
    :   definition           begins with ":" and blanks
    | a | b |                tbl, the second line |---|---|
    ```info ... ```          an indented example, kept as written
    `code` **bold** *em* [text](link)

Anything else is an error, so that a page never renders as other than
written.
"""
import os
import re
import sys

MAN_COMMENT = re.compile(r'^<!--\s*man:\s*(\S+)\s+(\d)\s+"([^"]*)"\s*-->$')


class PageError(Exception):
    pass


def escape(text):
    """Roff escapes for text that is set as it stands."""
    return text.replace("\\", "\\e")


def inline(text):
    """Inline Markdown of one line into roff fonts and escapes."""
    if text.count("`") % 2:
        raise PageError("code that does not end on its line: " + text)
    out = []
    pos = 0
    pattern = re.compile(r"`([^`]+)`|\*\*([^*]+)\*\*|\*([^*]+)\*|\[([^\]]+)\]\(([^)]+)\)")
    for m in pattern.finditer(text):
        out.append(escape(text[pos:m.start()]))
        if m.group(1) is not None:
            # In code a hyphen is a minus, as options and placeholders need.
            # Nor is code hyphenated where a line breaks.
            out.append("\\fB\\%" + escape(m.group(1)).replace("-", "\\-") + "\\fR")
        elif m.group(2) is not None:
            out.append("\\fB" + escape(m.group(2)) + "\\fR")
        elif m.group(3) is not None:
            out.append("\\fI" + escape(m.group(3)) + "\\fR")
        else:
            out.append(escape(m.group(4)))
        pos = m.end()
    out.append(escape(text[pos:]))
    line = "".join(out)
    # A line must not begin with a control character of roff.
    if line.startswith((".", "'")):
        line = "\\&" + line
    return line


def lines_of(body):
    """The lines of an example as they show: roff escapes counted once."""
    return [b.replace("\\e", "\\").replace("\\&", "") for b in body]


def table_cells(line):
    line = line.strip()
    if not (line.startswith("|") and line.endswith("|")):
        raise PageError("table line without its bars: " + line)
    # A bar inside a cell is written \| as on a repository's web page.
    cells = re.split(r"(?<!\\)\|", line[1:-1])
    return [c.strip().replace("\\|", "|") for c in cells]


# Room for a table on a page of 80 columns, its indent taken off.
TABLE_WIDTH = 70
COLUMN_GAP = 3


def plain_width(cell):
    """The columns a cell takes on the terminal, its markup taken off."""
    return len(re.sub(r"\*\*|`|\*", "", cell))


def table(header, rows):
    """A table for tbl.  One that fits as it is keeps its columns as wide as
    their cells; a wider one gets columns of set widths, each at least as
    wide as its longest word, and its cells wrap, unadjusted."""
    cols = len(header)
    natural = [max(plain_width(r[c]) for r in [header] + rows) for c in range(cols)]
    room = TABLE_WIDTH - COLUMN_GAP * (cols - 1)
    out = [".PP", ".na", ".nh", ".TS", "tab(\t);"]
    wrapped = sum(natural) > room
    if not wrapped:
        out.append(" ".join(["l"] * (cols - 1) + ["lx"]) + ".")
    else:
        least = [max(plain_width(w) for r in [header] + rows for w in r[c].split()) for c in range(cols)]
        spare = room - sum(least)
        if spare < 0:
            raise PageError("table too wide for a page: " + " | ".join(header))
        wish = [n - m for n, m in zip(natural, least)]
        widths = [m + spare * w // max(1, sum(wish)) for m, w in zip(least, wish)]
        out.append(" ".join("lw(%dn)" % w for w in widths) + ".")
    for k, row in enumerate([header] + rows):
        cells = ["\\fB" + inline(c) + "\\fR" if k == 0 else inline(c) for c in row]
        if k > 0 and wrapped:
            out.append(".sp")  # rows of several lines apart
        out.append("\t".join("T{\n" + c + "\nT}" for c in cells))
        if k == 0:
            out.append("_")
    out += [".TE", ".hy", ".ad"]
    return out


def convert(source, version, source_name):
    lines = source.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines:
        raise PageError("empty page")
    head = MAN_COMMENT.match(lines[0])
    if not head:
        raise PageError('the first line must be <!-- man: NAME SECTION "WHAT IT IS" -->')
    name, section, what = head.groups()
    out = [
        "'\\\" t",
        ".\\\" Made from docs/%s by docs/md2man.py; edit that page instead." % source_name,
        '.TH %s %s "" "Tamsel %s" "Tamsel"' % (name.upper(), section, version),
        ".SH NAME",
        "%s \\- %s" % (name, escape(what)),
    ]
    i = 1

    def paragraph_end(j):
        return j >= len(lines) or lines[j].strip() == "" or re.match(r"^(#|```|\||- |\d+\. |:\s)", lines[j])

    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if stripped == "":
            i += 1
        elif stripped.startswith("<!--"):
            while "-->" not in lines[i]:
                i += 1
            i += 1
        elif line.startswith("# "):
            i += 1
        elif line.startswith("## "):
            out.append('.SH "%s"' % escape(line[3:].strip().upper()))
            i += 1
        elif line.startswith("### "):
            out.append('.SS "%s"' % escape(line[4:].strip()))
            i += 1
        elif line.startswith("```"):
            i += 1
            body = []
            while i < len(lines) and not lines[i].startswith("```"):
                text = escape(lines[i])
                if text.startswith((".", "'")):
                    text = "\\&" + text
                body.append(text)
                i += 1
            if i == len(lines):
                raise PageError("example without its closing ```")
            # Indented, unless a line would then not fit on a page of 80
            # columns (the page's own indent is 7).
            widest = max([len(b) for b in lines_of(body)] + [0])
            indent = [".RS 4"] if 7 + 4 + widest <= 80 else []
            out += [".PP"] + indent + [".nf"] + body + [".fi"] + ([".RE"] if indent else [])
            i += 1
        elif line.startswith("|"):
            header = table_cells(line)
            if i + 1 >= len(lines) or not re.match(r"^\|(\s*:?-+:?\s*\|)+\s*$", lines[i + 1]):
                raise PageError("table without its |---| line: " + line)
            rows = []
            i += 2
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(table_cells(lines[i]))
                i += 1
            for row in rows:
                if len(row) != len(header):
                    raise PageError("table row of %d cells under %d headings" % (len(row), len(header)))
            out += table(header, rows)
            out.append(".TE")
        elif re.match(r"^(- |\d+\. )", line):
            m = re.match(r"^(- |(\d+)\. )", line)
            mark = "\\(bu" if m.group(2) is None else m.group(2) + "."
            text = [line[len(m.group(1)):].strip()]
            i += 1
            while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                text.append(lines[i].strip())
                i += 1
            out.append(".IP %s 4" % mark)
            out += [inline(t) for t in text]
        elif i + 1 < len(lines) and re.match(r"^:\s", lines[i + 1]):
            out += [".TP", inline(stripped)]
            i += 1
            text = [lines[i][1:].strip()]
            i += 1
            while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                text.append(lines[i].strip())
                i += 1
            out += [inline(t) for t in text]
        elif line.startswith((" ", "\t")):
            raise PageError("line %d: indented text outside a list or example" % (i + 1))
        else:
            out.append(".PP")
            while not paragraph_end(i):
                out.append(inline(lines[i].strip()))
                i += 1
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: md2man.py SOURCE.md OUTPUT VERSION\n")
        return 2
    with open(argv[1], encoding="utf-8") as f:
        source = f.read()
    try:
        page = convert(source, argv[3], os.path.basename(argv[1]))
    except PageError as e:
        sys.stderr.write("%s: %s\n" % (argv[1], e))
        return 1
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
