"""The package's Python forms: defining by name and value, item assignment,
mappings where tables are taken, the walk's exceptions from check(), places
in failures' str(), one name per setting (the old ones warning), and only
public names in dir()."""

from __future__ import annotations

import pydoc
import random
import re
import warnings
from pathlib import Path
from typing import Any, Callable, Dict, List, Tuple

import pytest

import tamsel
from tamsel import Table, Tables

# ---- define(name, value) ----------------------------------------------------

# (what is defined first, then name, value) -> (entered?, dynamic, special)
DEFINES: Dict[str, Tuple[List[Tuple[Any, Any]], Any, Any, bool, List[Tuple[bytes, bytes]], List[Tuple[bytes, bytes]]]] = {
    "plain": ([], "<CR>", "\r", True, [(b"<CR>", b"\r")], []),
    "str and bytes alike": ([], b"<A>", "é", True, [(b"<A>", "é".encode())], []),
    "value expanded as it stands": ([("<CR>", "\r")], "<EOL>", "<CR>\n", True, [(b"<EOL>", b"\r\n"), (b"<CR>", b"\r")], []),
    "longest name first": ([("<A>", "1")], "<LONG>", "2", True, [(b"<LONG>", b"2"), (b"<A>", b"1")], []),
    "quotes, NUL and controls kept": ([], 'a"b', b'"\x00\x1a\xff"', True, [(b'a"b', b'"\x00\x1a\xff"')], []),
    "empty value": ([], "<E>", "", True, [(b"<E>", b"")], []),
    "a name defined already is refused": ([("<A>", "1")], "<A>", "2", False, [(b"<A>", b"1")], []),
    "a system name is refused": ([], "%nn%", "5", False, [], []),
    "%% goes to the special table": ([], "%%", "%", True, [], [(b"%%", b"%")]),
    "%0% too": ([], "%0%", "$", True, [], [(b"%0%", b"$")]),
    "a placeholder survives in a value": ([], "<T>", "TO=%nn%", True, [(b"<T>", b"TO=%nn%")], []),
}


@pytest.mark.parametrize("case", list(DEFINES), ids=list(DEFINES))
def test_tables_define_defines_as_a_script_would(case: str) -> None:
    before, name, value, entered, dynamic, special = DEFINES[case]
    with Tables() as t:
        for n, v in before:
            assert t.define(n, v)
        assert t.define(name, value) is entered
        assert (t.dynamic.items(), t.special.items()) == (dynamic, special)
    # The same definition written as a script line, walked: the same tables.
    script = b"".join(b"define " + tamsel._core._definition(n, v) + b"\n" for n, v in [*before, (name, value)])
    with tamsel.walk(script) as w:
        assert list(w) == []
        assert (w.tables.dynamic.items(), w.tables.special.items()) == (dynamic, special)


def test_any_bytes_define_as_themselves() -> None:
    # Names and values of every byte but "%" (which the expansion reads),
    # short and longer than a quoted run, read back exactly.
    rng = random.Random(7)
    alphabet = [b for b in range(256) if b != ord("%")]
    with Tables() as t:
        for i in range(300):
            name = b"<%d>" % i + bytes(rng.choice(alphabet) for _ in range(rng.randrange(0, 6)))
            value = bytes(rng.choice(alphabet) for _ in range(rng.choice((0, 1, 40, 5000))))
            assert t.define(name, value), name
            assert t.dynamic[name] == value


# Table's own define, item assignment and del: (start, action) -> entries or
# the exception.
def _set(t: Table, name: Any, value: Any) -> None:
    t[name] = value


def _del(t: Table, name: Any) -> None:
    del t[name]


TABLE_ACTIONS: Dict[str, Tuple[Dict[str, str], Callable[[Table], Any], Any]] = {
    "define": ({"<A>": "1"}, lambda t: t.define("<B>", "<A>2"), [(b"<A>", b"1"), (b"<B>", b"12")]),
    "define refused": ({"<A>": "1"}, lambda t: t.define("<A>", "9"), [(b"<A>", b"1")]),
    "item assignment": ({}, lambda t: _set(t, "<LONG>", "x"), [(b"<LONG>", b"x")]),
    "item assignment sorts": ({"<A>": "1"}, lambda t: _set(t, "<LONG>", "<A>"), [(b"<LONG>", b"1"), (b"<A>", b"1")]),
    "item assignment refused": ({"<A>": "1"}, lambda t: _set(t, "<A>", "2"), KeyError),
    "item assignment by position": ({"<A>": "1"}, lambda t: _set(t, 0, "2"), TypeError),
    "a special name": ({}, lambda t: t.define("%%", "%"), ValueError),
    "del": ({"<A>": "1", "<B>": "2"}, lambda t: _del(t, "<A>"), [(b"<B>", b"2")]),
    "del absent": ({"<A>": "1"}, lambda t: _del(t, "<Z>"), KeyError),
    "del by position": ({"<A>": "1"}, lambda t: _del(t, 0), TypeError),
    "undefine": ({"<A>": "1"}, lambda t: t.undefine(b"<A>"), []),
    "undefine absent": ({"<A>": "1"}, lambda t: t.undefine(b"<Z>"), [(b"<A>", b"1")]),
}


@pytest.mark.parametrize("case", list(TABLE_ACTIONS), ids=list(TABLE_ACTIONS))
def test_a_table_defines_by_name(case: str) -> None:
    start, action, want = TABLE_ACTIONS[case]
    with Table(start) as t:
        if isinstance(want, type):
            with pytest.raises(want):
                action(t)
            assert t.to_dict() == {k.encode(): v.encode() for k, v in start.items()}
        else:
            action(t)
            assert t.items() == want


def test_tables_undefine_takes_a_name_and_the_old_line_warns() -> None:
    with Tables({"<A>": "1", "<B>": "2"}) as t:
        assert t.undefine("<A>") is True and t.undefine("<A>") is False
        with pytest.warns(DeprecationWarning, match="undefine_line"):
            assert t.undefine('"<B>"') is True
        assert t.dynamic.items() == []


# ---- Mappings where tables are taken ----------------------------------------

EXPANSIONS: Dict[str, Tuple[Callable[[], Any], bytes]] = {
    "Tables": (lambda: Tables({"<A>": "1"}), b"1%nn%"),
    "Table": (lambda: Table({"<A>": "1"}), b"1%nn%"),
    "dict": (lambda: {"<A>": "1"}, b"1%nn%"),
    "bytes dict": (lambda: {b"<A>": b"1"}, b"1%nn%"),
    "pairs": (lambda: [("<A>", "1")], b"1%nn%"),
    "longest first, as a table": (lambda: {"<": "x", "<A>": "1"}, b"1%nn%"),
}


@pytest.mark.parametrize("case", list(EXPANSIONS), ids=list(EXPANSIONS))
def test_expand_takes_mappings_where_it_takes_tables(case: str) -> None:
    make, want = EXPANSIONS[case]
    tables = make()
    assert tamsel.expand("<A>%nn%", tables) == want
    if isinstance(tables, (Table, Tables)):
        # The host's own table stays open and unchanged.
        assert not tables.closed
        tables.close()


def test_expand_refuses_what_is_no_table() -> None:
    for bad in (5, "text", b"<A>"):
        with pytest.raises(TypeError, match="tables"):
            tamsel.expand("x", bad)  # type: ignore[arg-type]


# ---- Failures: their place and their values ---------------------------------


def test_a_walk_failure_names_its_file_and_line(tmp_path: Path) -> None:
    path = tmp_path / "dev.tsl"
    path.write_bytes(b'devok "a"\n\ndevok "%$%q..1$x%0%"\n')
    cases: List[Tuple[Callable[[], Any], str]] = [
        (lambda: list(tamsel.walk(path)), str(path)),
        (lambda: list(tamsel.walk(path.read_bytes())), "<memory>"),
        (lambda: list(tamsel.walk_text(path.read_text())), "<text>"),
    ]
    for run, file in cases:
        with pytest.raises(tamsel.ConvertError) as e:
            run()
        assert (e.value.file, e.value.line, e.value.message) == (file, 3, "'q' is not a valid integer value")
        assert str(e.value) == "%s:3: 'q' is not a valid integer value" % file
    # Without a place, the message alone.
    with pytest.raises(tamsel.ConvertError) as e:
        tamsel.expand("%$%q..1$x%0%")
    assert (e.value.file, e.value.line, str(e.value)) == (None, None, "'q' is not a valid integer value")


FILL_FAILURES: Dict[str, Tuple[Any, ...]] = {
    "a text where a number is asked": (b"AT%nn%", "abc", "nn", tamsel.VariantConversionError, "%nn%"),
    "a number beside letters": (b"x%@b1,b2,b3,b4,b5,b6,b7,b8%", 5, "b", tamsel.VariantConversionError,
                                "%@b1,b2,b3,b4,b5,b6,b7,b8%"),
    "no value": (b"AT%nn%", None, 0, tamsel.VariantOperationError, "%nn%"),
    "bytes": (b"%@p1,p2,p3,p4,p5,p6,p7,p8%x", 1.5, "p", tamsel.VariantConversionError, "%@p1,p2,p3,p4,p5,p6,p7,p8%"),
}


@pytest.mark.parametrize("case", list(FILL_FAILURES), ids=list(FILL_FAILURES))
def test_a_failing_fill_says_which_placeholder_and_value(case: str) -> None:
    command, value, kind, cls, placeholder = FILL_FAILURES[case]
    with pytest.raises(cls) as e:
        tamsel.fill(command, value, kind)
    library = {tamsel.VariantConversionError: "Invalid variant type conversion",
               tamsel.VariantOperationError: "Invalid variant operation"}[cls]
    assert (e.value.message, e.value.placeholder, e.value.value) == (library, placeholder, value)
    assert str(e.value) == "%s: %r for %s" % (library, value, placeholder)


# ---- One name per setting ---------------------------------------------------

SCRIPT = b'define "<X>" | "1"\ndevok "<X><ID>\x1a"\r\ndevok "b"\n'


def _walked(**settings: Any) -> List[bytes]:
    return [c.command for c in tamsel.walk(SCRIPT, **settings)]


def _walked_text(**settings: Any) -> List[bytes]:
    return [c.command for c in tamsel.walk_text(SCRIPT.decode("latin-1"), **settings)]


def _checked(**settings: Any) -> List[str]:
    return [d.code for d in tamsel.check(SCRIPT, **settings)]


def _tables(**settings: Any) -> List[bytes]:
    with Tables(**settings) as t:
        return t.system.names()


SETTINGS: Dict[str, Tuple[Callable[..., Any], Dict[str, Any], Dict[str, Any]]] = {
    # door: (run, the settings by their one name, by the old names)
    "walk": (_walked, {"line_ends": "lf", "system_names": ["<ID>"]}, {}),
    "walk_text": (_walked_text, {"line_ends": tamsel.LineEnds.LF, "system_names": [b"<ID>"]}, {}),
    "check": (_checked, {"line_ends": "lf", "system_names": ["<ID>"]}, {"lf": True, "system": ["<ID>"]}),
    "Tables": (_tables, {"system_names": ["<ID>"]}, {}),
}


@pytest.mark.parametrize("door", list(SETTINGS), ids=list(SETTINGS))
def test_each_setting_has_one_name_and_the_old_names_warn(door: str) -> None:
    run, settings, old = SETTINGS[door]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        new = run(**settings)
    assert new != run()  # the settings change something
    if old:
        with pytest.warns(DeprecationWarning) as caught:
            assert run(**old) == new
        assert {str(w.message).split()[0] for w in caught} == {"check(%s=)" % k for k in old}


def test_the_old_define_warns_and_still_defines() -> None:
    with Tables() as t:
        with pytest.warns(DeprecationWarning, match=r"define_line"):
            assert t.define('"<A>" | "1"') is True
        assert t.dynamic.items() == [(b"<A>", b"1")]


# ---- Public names and messages ----------------------------------------------


def test_dir_and_help_show_only_public_names() -> None:
    names = dir(tamsel)
    assert set(names) == set(tamsel.__all__) | {"__version__"}
    assert not any(n.startswith("_") and n != "__version__" for n in names)
    text = pydoc.render_doc(tamsel, renderer=pydoc.plaintext)  # type: ignore[attr-defined]
    for private in ("TYPE_CHECKING", "annotations", "importlib", "_import_module"):
        # As a name of the module: a line of its own in help's lists.
        assert not re.search(r"^\s+%s\b" % private, text, re.M), private


CLOSED: Dict[str, Tuple[Callable[[], Any], Callable[[Any], Any], str]] = {
    "table": (lambda: Table(), lambda t: len(t), "the table is closed"),
    "tables": (lambda: Tables(), lambda t: t.expand("x"), "the tables are closed"),
    "script": (lambda: tamsel.Script.from_bytes(b""), lambda s: s.read_line(), "the script is closed"),
    "walker": (lambda: tamsel.walk(b""), lambda w: next(w), "the walker is closed"),
}


@pytest.mark.parametrize("kind", list(CLOSED), ids=list(CLOSED))
def test_a_closed_object_says_so_grammatically(kind: str) -> None:
    make, use, message = CLOSED[kind]
    thing = make()
    thing.close()
    with pytest.raises(tamsel.ClosedError) as e:
        use(thing)
    assert str(e.value) == message


# ---- A DEFINE statement tells the name and value it entered -----------------

# (definition lines) -> (name, value) told for each DEFINE, None for a refusal
DEFINITIONS: Dict[str, Tuple[List[bytes], List[Any]]] = {
    "entered, the value expanded": ([b'"<CR>" | #0D', b'"<EOL>" | "<CR>" #0A'], [(b"<CR>", b"\r"), (b"<EOL>", b"\r\n")]),
    "a name defined already": ([b'"<A>" | "1"', b'"<A>" | "2"'], [(b"<A>", b"1"), None]),
    "no bar": ([b'"<A>" "1"'], [None]),
    "a system name": ([b'"%nn%" | "5"'], [None]),
    "the special names": ([b'"%%" | "%"', b'"%0%" | #00'], [(b"%%", b"%"), (b"%0%", b"\x00")]),
    "an empty value and a NUL": ([b'"<E>" | ""', b'"<N>" | "a" #00 "b"'], [(b"<E>", b""), (b"<N>", b"a\x00b")]),
    "names of one length": ([b'"<AA>" | "1"', b'"<BB>" | "2"', b'"<CC>" | "<AA><BB>"', b'"<D>" | "4"'],
                            [(b"<AA>", b"1"), (b"<BB>", b"2"), (b"<CC>", b"12"), (b"<D>", b"4")]),
}


def _told(script: bytes, **walk: Any) -> List[Any]:
    with tamsel.walk(script, **walk) as w:
        return [(s.name, s.text) if s.name is not None else None
                for s in w.statements() if s.kind == tamsel.StatementKind.DEFINE]


@pytest.mark.parametrize("keep_tables", [True, False], ids=["kept", "not kept"])
@pytest.mark.parametrize("case", list(DEFINITIONS), ids=list(DEFINITIONS))
def test_a_define_statement_tells_what_it_entered(case: str, keep_tables: bool) -> None:
    lines, want = DEFINITIONS[case]
    script = b"".join(b"define " + line + b"\n" for line in lines)
    assert _told(script, keep_tables=keep_tables) == want


def test_many_definitions_tell_what_the_tables_hold() -> None:
    # Over several batches, names of many lengths in a random order: each
    # definition tells the entry the tables hold for its name at the end.
    rng = random.Random(3)
    names = [b"<%s>" % (b"n" * rng.randrange(1, 12) + b"%d" % i) for i in range(1500)]
    rng.shuffle(names)
    script = b"".join(b'define "%s" | "v%d"\n' % (n, i) for i, n in enumerate(names))
    with tamsel.walk(script) as w:
        told = [(s.name, s.text) for s in w.statements()]
        assert told == [(n, w.tables.dynamic[n]) for n in names]


def test_a_host_table_out_of_order_still_tells_the_entry() -> None:
    # A dynamic table the host put out of order (the definition sorts it):
    # the entry is still the one told.
    dynamic = Table([("<A>", "1"), ("<LONGEST>", "2")], keep_order=True)
    with Tables(dynamic) as t:
        assert _told(b'define "<MID>" | "3"\n', tables=t) == [(b"<MID>", b"3")]
