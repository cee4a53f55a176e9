"""tamsel.check(): the findings of `tamsel check` as objects, the same as
the command's JSON, from a path or from bytes."""

from __future__ import annotations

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
    got = [d.as_json() for d in tamsel.check(script, lf=lf, name="<stdin>")]
    assert got == want
    assert (status != 0) == bool(got)


def test_system_names_are_those_of_the_option(tamsel_command: Path, tmp_path: Path) -> None:
    script = tmp_path / "s.tsl"
    script.write_bytes(b'define "<AB>" | "1"\ndevok "<ID>x"\n')
    systems: List[List[str]] = [[], ["<ID>"]]
    for system in systems:
        args = [a for n in system for a in ("--system", n)]
        _, want = command_json(tamsel_command, *args, str(script))
        got = tamsel.check(script, system=system)
        assert [d.as_json() for d in got] == want
        assert [d.code for d in got] == ([] if system else ["undefined-macro"])


def test_a_script_that_cannot_be_opened_raises(tmp_path: Path) -> None:
    with pytest.raises(OSError, match="cannot open the script: File not found"):
        tamsel.check(tmp_path / "nosuch.tsl")
    with pytest.raises(OSError, match="is a directory"):
        tamsel.check(tmp_path)


def test_no_block_left_behind(no_leak: Callable[[], None]) -> None:
    for _ in range(3):
        tamsel.check(GOLDEN / "mistakes.tsl")
        tamsel.check(b'devok "a\n')
    no_leak()
