"""tamsel.check(): the findings of `tamsel check` as objects, the same as
the command's JSON, from a path or from bytes."""

from __future__ import annotations

import os

import json
import subprocess
from pathlib import Path
from typing import Any, Callable, Dict, List, Optional, Tuple

import pytest

import tamsel
from conftest import ROOT

GOLDEN = ROOT / "tests" / "golden"


def command_json(tamsel_command: Path, *args: str, stdin: bytes = b"", cwd: Optional[Path] = None) -> Tuple[int, List[Dict[str, Any]]]:
    r = subprocess.run([str(tamsel_command), "check", "--json", *args], input=stdin, capture_output=True, cwd=cwd)
    return r.returncode, json.loads(r.stdout)["diagnostics"]


@pytest.mark.parametrize("name", ["mistakes.tsl", "faults.tsl", "trace.tsl"])
def test_the_findings_are_those_of_check_json(name: Any, tamsel_command: Path) -> None:
    status, want = command_json(tamsel_command, name, cwd=GOLDEN)
    got = [d.as_json() for d in tamsel.check(str(GOLDEN / name))]
    assert [dict(w, file=str(GOLDEN / name)) for w in want] == got
    assert (status == 1) == bool(got)


def test_mistakes_finds_every_kind(tamsel_command: Path) -> None:
    found = tamsel.check(GOLDEN / "mistakes.tsl")
    assert {d.code for d in found} >= {"near-miss", "undefined-macro", "unclosed-quote", "byte-order-mark"}
    first = found[0]
    assert isinstance(first, tamsel.Diagnostic)
    assert (first.line, first.column, first.severity) == (1, 1, "warning")
    assert first.source is not None and first.source.startswith(b"\xef\xbb\xbf")


# Bytes are checked as the command checks standard input (under the given name).
BYTES_CASES = [
    b'devok "a\nsetimeout "x"\n',
    b'define "<A>" | "a"\nprofr "<B>"\n',
    b"",
    b'devok "%$%1..q$x%0%"\n',
    b'devok "a"\r\n\x1atrailing\n',
]


@pytest.mark.parametrize("script", BYTES_CASES)
@pytest.mark.parametrize("lf", [False, True])
def test_bytes_are_checked_as_standard_input(script: Any, lf: Any, tamsel_command: Path) -> None:
    args = ["--lf"] if lf else []
    status, want = command_json(tamsel_command, *args, "-", stdin=script)
    got = [d.as_json() for d in tamsel.check(script, line_ends="lf" if lf else "crlf", name="<stdin>")]
    assert got == want
    assert (status != 0) == bool(got)


def test_system_names_are_those_of_the_option(tamsel_command: Path, tmp_path: Path) -> None:
    script = tmp_path / "s.tsl"
    script.write_bytes(b'define "<AB>" | "1"\ndevok "<ID>x"\n')
    systems: List[List[str]] = [[], ["<ID>"]]
    for system in systems:
        args = [a for n in system for a in ("--system", n)]
        _, want = command_json(tamsel_command, *args, str(script))
        got = tamsel.check(script, system_names=system)
        assert [d.as_json() for d in got] == want
        assert [d.code for d in got] == ([] if system else ["undefined-macro"])


def _unreadable(tmp: Path) -> Path:
    p = tmp / "locked.tsl"
    p.write_bytes(b'devok "a"\n')
    p.chmod(0)
    return p


# A script check() cannot open: the exception walk() raises for it, with its
# attributes, and the same class from both.
OPEN_FAILURES: Dict[str, Tuple[Callable[[Path], Path], Any, Any, int, str]] = {
    "missing": (lambda tmp: tmp / "nosuch.tsl", tamsel.ScriptNotFoundError, FileNotFoundError, 2, "File not found"),
    "directory": (lambda tmp: tmp, tamsel.ScriptIsADirectoryError, IsADirectoryError, 21, "is a directory, not a script"),
    "permission": (_unreadable, tamsel.ScriptPermissionError, PermissionError, 13, "File access denied"),
}


@pytest.mark.parametrize("case", list(OPEN_FAILURES), ids=list(OPEN_FAILURES))
def test_a_script_that_cannot_be_opened_raises_as_the_walk_does(case: str, tmp_path: Path) -> None:
    make, cls, builtin, code, message = OPEN_FAILURES[case]
    path = make(tmp_path)
    if case == "permission" and os.access(path, os.R_OK):
        pytest.skip("this user reads a file of mode 000 (root)")
    raised = []
    calls: List[Callable[[Path], Any]] = [tamsel.check, tamsel.walk]
    for call in calls:
        with pytest.raises(cls) as e:
            call(path)
        raised.append(e.value)
        assert isinstance(e.value, builtin) and isinstance(e.value, tamsel.InOutError)
        assert (e.value.errno, e.value.filename, e.value.message) == (code, str(path), message)
        assert str(path) in str(e.value)
    assert type(raised[0]) is type(raised[1]) and str(raised[0]) == str(raised[1])


def test_no_block_left_behind(no_leak: Callable[[], None]) -> None:
    for _ in range(3):
        tamsel.check(GOLDEN / "mistakes.tsl")
        tamsel.check(b'devok "a\n')
    no_leak()
