"""What a Python user expects of the package: tables in definition order and
looked up by name, numbers refused rather than cut, failures as the standard
library raises them, arguments checked, closed objects refused alike, context
managers, a script's text walked by name, and the package usable without the
library until a call needs it."""

from __future__ import annotations

import collections.abc
import os
import subprocess
import sys
from pathlib import Path
from typing import Any, Callable, Dict, List, Tuple, Type, Union

import pytest

import tamsel
from conftest import ROOT, SRC
from tamsel import Table, Tables


# ---- Tables -------------------------------------------------------------------


@pytest.mark.parametrize(
    "source",
    [
        {"A": "2", "AB": "1"},
        [("A", "2"), ("AB", "1")],
    ],
    ids=["mapping", "pairs"],
)
def test_a_table_built_from_entries_is_in_definition_order(source: Any) -> None:
    # The longest name wins, as it does for names entered with define().
    assert Tables(source).expand("AB") == b"1"
    defined = Tables()
    assert defined.define("A", "2") and defined.define("AB", "1")
    assert defined.expand("AB") == b"1"
    assert Table(source).items() == defined.dynamic.items()
    # Kept as given on request: the first entry that matches wins.
    assert Tables(Table(source, keep_order=True)).expand("AB") == b"2B"


def test_definition_order_is_stable_among_names_of_equal_length() -> None:
    t = Table([("<B>", "1"), ("<LONG>", "2"), ("<A>", "3"), ("<C>", "4")])
    assert t.names() == [b"<LONG>", b"<B>", b"<A>", b"<C>"]


def test_special_and_system_tables_keep_the_order_given() -> None:
    t = Tables(special=[("%%", "x"), ("%0%", "$")], system=[("", ""), ("", ""), ("<ID>", "")])
    assert t.special.names() == [b"%%", b"%0%"]
    assert t.system.names() == [b"", b"", b"<ID>"]


def test_lookup_by_name() -> None:
    t = Table({"<A>": "1", b"<B>": b"2"})
    assert t["<A>"] == b"1" and t[b"<B>"] == b"2"
    assert "<A>" in t and "<Z>" not in t and b"<B>" in t
    assert isinstance(t, collections.abc.Sequence) and list(reversed(t))[0].name == b"<B>"
    assert t.get("<Z>") is None and t.get("<Z>", b"d") == b"d"
    with pytest.raises(KeyError):
        t["<Z>"]
    assert t.keys() == [b"<A>", b"<B>"] and t.values() == [b"1", b"2"]
    assert t[0] == tamsel.Macro(b"<A>", b"1")  # positions still index
    with pytest.raises(TypeError):
        t[1.5]


def test_define_tells_a_refusal() -> None:
    t = Tables()
    assert t.define_line('"<A>" | "1"') is True
    assert t.define_line('"<A>" | "2"') is False  # already defined
    assert t.define_line('"<B>" = "2"') is False  # no "|"
    assert t.define_line('"%%" | "x"') is True  # into the special table
    assert t.dynamic.items() == [(b"<A>", b"1")]


# ---- Numbers ------------------------------------------------------------------

BIG = 2**31
# (call, what the message names)
OUT_OF_RANGE: Dict[str, Tuple[Callable[[], object], str]] = {
    "fill 2**32 + 5": (lambda: tamsel.fill("AT%nn%", 2**32 + 5), "number outside the 32-bit range: 4294967301"),
    "fill 2**31": (lambda: tamsel.fill("AT%nn%", BIG), "number outside the 32-bit range: 2147483648"),
    "fill -2**31 - 1": (lambda: tamsel.fill("AT%nn%", -BIG - 1), "number outside the 32-bit range: -2147483649"),
    "fill into a list": (lambda: tamsel.fill("%@b1,b2,b3,b4,b5,b6,b7,b8%", 2**40, "b"), "number outside the 32-bit range"),
    "kind 256": (lambda: tamsel.fill("%nn%", 1, 256), "kind outside 0 to 255: 256"),
    "byte 256": (lambda: tamsel.repeat_byte(256, 1), "byte outside 0 to 255: 256"),
    "count 65536": (lambda: tamsel.repeat_byte(65, 65536), "count outside 0 to 65535: 65536"),
    "fail code": (lambda: tamsel.Script.from_bytes(b"", fail_code=2**40), "fail_code outside the 32-bit range"),
}


@pytest.mark.parametrize("case", list(OUT_OF_RANGE))
def test_numbers_outside_the_range_are_refused_not_cut(case: str) -> None:
    call, message = OUT_OF_RANGE[case]
    with pytest.raises(tamsel.NumberRangeError) as e:
        call()
    assert isinstance(e.value, OverflowError) and isinstance(e.value, ValueError)
    assert message in str(e.value)


def test_numbers_at_the_edges_of_the_range_are_taken() -> None:
    assert tamsel.fill("AT%nn%", BIG - 1) == b"AT2147483647"
    assert tamsel.fill("AT%nn%", -BIG) == b"AT0-2147483648"  # "0" before a number not above 9
    assert tamsel.repeat_byte(255, 2) == b"\xff\xff" and tamsel.repeat_byte(b"a", 3) == b"aaa"


# ---- Failures as the standard library raises them --------------------------------


def unreadable(tmp_path: Path) -> Path:
    p = tmp_path / "secret.tsl"
    p.write_bytes(b'devok "a"\n')
    p.chmod(0)
    return p


# (the path to open, the built-in class, the package's class)
OPEN_FAILURES: Dict[str, Tuple[Callable[[Path], Path], Type[OSError], Type[tamsel.InOutError]]] = {
    "missing": (lambda tmp: tmp / "nosuch.tsl", FileNotFoundError, tamsel.ScriptNotFoundError),
    "missing folder": (lambda tmp: tmp / "none" / "x.tsl", FileNotFoundError, tamsel.ScriptNotFoundError),
    "directory": (lambda tmp: tmp, IsADirectoryError, tamsel.ScriptIsADirectoryError),
    "no permission": (unreadable, PermissionError, tamsel.ScriptPermissionError),
}


@pytest.mark.parametrize("case", list(OPEN_FAILURES))
@pytest.mark.parametrize("how", ["Script.open", "walk"])
def test_an_open_fails_as_the_standard_library_fails(case: str, how: str, tmp_path: Path) -> None:
    make, builtin, cls = OPEN_FAILURES[case]
    path = make(tmp_path)
    if case == "no permission" and os.access(path, os.R_OK):
        pytest.skip("running with the right to read every file")
    with pytest.raises(builtin) as e:
        if how == "walk":
            list(tamsel.walk(path))
        else:
            tamsel.Script.open(path)
    err = e.value
    assert isinstance(err, cls) and isinstance(err, tamsel.InOutError) and isinstance(err, tamsel.TamselError)
    assert err.filename == str(path)
    assert str(path) in str(err)


def test_a_path_with_a_nul_byte_is_refused_as_open_refuses_it(tmp_path: Path) -> None:
    (tmp_path / "a").write_bytes(b'devok "a"\n')
    text = str(tmp_path / "a\0.tsl")
    paths: List[Union[str, Path]] = [text, Path(text)]
    for path in paths:
        with pytest.raises(ValueError, match="embedded null byte"):
            tamsel.walk(path)
    raws: List[Union[str, bytes]] = [text, os.fsencode(text)]
    for raw in raws:  # bytes are a path to Script.open, a script to walk()
        with pytest.raises(ValueError, match="embedded null byte"):
            tamsel.Script.open(raw)


# ---- Arguments and closed objects ------------------------------------------------

# (the call, the parameter its TypeError names)
WRONG_TYPES: Dict[str, Tuple[Callable[[], object], str]] = {
    "walk source": (lambda: tamsel.walk(12), "source"),  # type: ignore[arg-type]
    "walk tables": (lambda: tamsel.walk(b"", tables={}), "tables"),  # type: ignore[arg-type]
    "open path": (lambda: tamsel.Script.open(3.5), "path"),  # type: ignore[arg-type]
    "from_bytes data": (lambda: tamsel.Script.from_bytes("text"), "data"),  # type: ignore[arg-type]
    "from_text text": (lambda: tamsel.Script.from_text(b"x"), "text"),  # type: ignore[arg-type]
    "expand text": (lambda: tamsel.expand(123), "text"),  # type: ignore[arg-type]
    "expand tables": (lambda: tamsel.expand("x", 5), "tables"),  # type: ignore[arg-type]
    "fill command": (lambda: tamsel.fill(5, 1), "command"),  # type: ignore[arg-type]
    "fill kind": (lambda: tamsel.fill("%nn%", 1, 1.5), "kind"),  # type: ignore[arg-type]
    "repeat_byte byte": (lambda: tamsel.repeat_byte("a", 3), "byte"),  # type: ignore[arg-type]
    "repeat_byte count": (lambda: tamsel.repeat_byte(65, "3"), "count"),  # type: ignore[arg-type]
    "read_value script": (lambda: tamsel.read_value("{", script="x"), "script"),  # type: ignore[arg-type]
    "define script": (lambda: Tables().define_line('"a" | {', script=1), "script"),  # type: ignore[arg-type]
    "table entries": (lambda: Table(5), "entries"),  # type: ignore[arg-type]
    "tables dynamic": (lambda: Tables(dynamic=5), "dynamic"),  # type: ignore[arg-type]
    "table name": (lambda: Table().append(1, b""), "name"),  # type: ignore[arg-type]
    "system names": (lambda: Tables(system_names="<A>"), "system_names"),
}


@pytest.mark.parametrize("case", list(WRONG_TYPES))
def test_an_argument_of_the_wrong_type_is_a_type_error_naming_it(case: str) -> None:
    call, parameter = WRONG_TYPES[case]
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value).startswith(parameter + " "), str(e.value)


def closed(make: Callable[[], Any]) -> Any:
    obj = make()
    obj.close()
    return obj


# (a closed object, a use of it)
CLOSED_USES: Dict[str, Callable[[], object]] = {
    "table len": lambda: len(closed(lambda: Table({"a": "b"}))),
    "table lookup": lambda: closed(lambda: Table({"a": "b"}))["a"],
    "table append": lambda: closed(Table).append("a", "b"),
    "tables expand": lambda: closed(Tables).expand("x"),
    "tables define": lambda: closed(Tables).define_line('"a" | "b"'),
    "expand with closed tables": lambda: tamsel.expand("x", closed(Tables)),
    "walk with closed tables": lambda: tamsel.walk(b"", closed(Tables)),
    "script read": lambda: closed(lambda: tamsel.Script.from_bytes(b"x\n")).read_line(),
    "script at_end": lambda: closed(lambda: tamsel.Script.from_bytes(b"x\n")).at_end,
    "walker next": lambda: next(closed(lambda: tamsel.walk(b'devok "a"\n'))),
    "walker statements": lambda: closed(lambda: tamsel.walk(b'devok "a"\n')).next_statement(),
}


@pytest.mark.parametrize("case", list(CLOSED_USES))
def test_a_closed_object_is_refused_alike_whatever_its_kind(case: str) -> None:
    with pytest.raises(tamsel.ClosedError, match="(is|are) closed"):
        CLOSED_USES[case]()


def test_context_managers_close(no_leak: Callable[[], None]) -> None:
    with Table({"a": "b"}) as t, Tables({"<A>": "x"}) as ts, tamsel.Script.from_bytes(b'devok "<A>"\n') as s:
        with tamsel.walk(s, ts) as w:
            assert [c.command for c in w] == [b"x"]
        assert len(t) == 1
    assert t.closed and ts.closed and s.closed
    with pytest.raises(tamsel.ClosedError):
        len(t)
    t.close()  # again: nothing
    del t, ts, s, w
    no_leak()


def test_a_scripts_text_is_walked_by_name() -> None:
    text = 'define "<CR>" | #0D\ndevok "OK<CR>"\nsetnr "\u00e9"\n'
    assert [c.command for c in tamsel.walk_text(text)] == [b"OK\r", "\u00e9".encode()]
    # walk() takes a str as a path, so the same text there is a missing file.
    with pytest.raises(FileNotFoundError):
        tamsel.walk("devok-no-such-script.tsl")


def test_the_bundled_example_ships_with_the_package() -> None:
    path = Path(tamsel.example_path())
    assert path.read_bytes() == (ROOT / "examples" / "dl8_modem.tsl").read_bytes()


# ---- Without the library ---------------------------------------------------------


def run_without_library(code: str, tmp_path: Path) -> subprocess.CompletedProcess[str]:
    env = {k: v for k, v in os.environ.items() if k != "TAMSEL_LIBRARY_PATH"}
    env["TAMSEL_LIBRARY_PATH"] = str(tmp_path / "none" / "libTamselHost.so")
    env["PYTHONPATH"] = str(SRC)
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, cwd="/")


def test_the_package_imports_and_documents_itself_without_the_library(tmp_path: Path) -> None:
    r = run_without_library("import pydoc, tamsel; print(pydoc.render_doc(tamsel, renderer=pydoc.plaintext)[:200])", tmp_path)
    assert r.returncode == 0, r.stderr
    assert "tamsel" in r.stdout
    env = {k: v for k, v in os.environ.items() if k != "TAMSEL_LIBRARY_PATH"}
    env.update(TAMSEL_LIBRARY_PATH=str(tmp_path / "none.so"), PYTHONPATH=str(SRC))
    doc = subprocess.run([sys.executable, "-m", "pydoc", "tamsel"], capture_output=True, text=True, env=env, cwd="/")
    assert doc.returncode == 0 and "walk_text" in doc.stdout, doc.stderr
    # The first call that needs the library says what is missing.
    r = run_without_library(
        "import tamsel\ntry:\n    tamsel.expand('x')\nexcept tamsel.LibraryNotFoundError as e:\n    print('refused:', e)\n",
        tmp_path,
    )
    assert r.returncode == 0, r.stderr
    assert r.stdout.startswith("refused: cannot load the Tamsel C surface") and "TAMSEL_LIBRARY_PATH" in r.stdout
