"""Tables as Python objects: built from mappings and pairs, read back,
looked up, ordered; definitions and expansion against them."""

from __future__ import annotations

from typing import Any, Dict, Union
import pytest

import tamsel
from tamsel import Macro, Table, Tables


@pytest.mark.parametrize(
    "source, items",
    [
        ({}, []),
        ({b"<A>": b"1", b"<B>": b""}, [(b"<A>", b"1"), (b"<B>", b"")]),
        ({"<\u00e9>": "\u20ac"}, [("<\u00e9>".encode(), "\u20ac".encode())]),  # str: UTF-8
        ([(b"X", b"1"), (b"X", b"2"), (b"", b"e")], [(b"X", b"1"), (b"X", b"2"), (b"", b"e")]),
        ([(b"n\0ul", b"\0\xff\x00")], [(b"n\0ul", b"\0\xff\x00")]),
        ([(bytearray(b"a"), memoryview(b"b"))], [(b"a", b"b")]),
    ],
)
def test_round_trip(source: Any, items: Any) -> None:
    t = Table(source)
    assert t.items() == items
    assert list(t) == [Macro(*i) for i in items]
    assert len(t) == len(items)
    assert Table(t.items()) == t and t.copy() == t
    assert t.to_dict() == dict(reversed(items))  # the first of a repeated name wins


def test_a_large_table_round_trips() -> None:
    entries = {("<M%d>" % i).encode(): bytes([i % 256]) * (i % 7) for i in range(3000)}
    t = Table(entries, keep_order=True)
    assert t.to_dict() == entries
    assert t[-1] == Macro(b"<M2999>", bytes([2999 % 256]) * (2999 % 7))
    assert t[10:13] == [Macro(k, entries[k]) for k in (b"<M10>", b"<M11>", b"<M12>")]
    with pytest.raises(IndexError):
        t[3000]


def test_lookup_is_byte_for_byte() -> None:
    t = Table([(b"abc", b"1"), (b"ABC", b"2"), (b"a\0c", b"3"), (b"abc ", b"4"), (b"abc", b"5"), (b"", b"6")], keep_order=True)
    cases: Dict[Union[bytes, str], int] = {b"abc": 0, b"ABC": 1, b"a\0c": 2, b"abc ": 3, b"": 5, b"ab": -1, "abc": 0}
    for name, index in cases.items():
        assert t.find(name) == index, name
        assert (name in t) == (index >= 0)
    assert t.get(b"abc") == b"1" and t.get(b"zz", b"none") == b"none"
    assert Table().find(b"x") == -1


def test_sort_is_a_stable_sort_by_descending_name_length() -> None:
    t = Table([(b"D", b"d"), (b"BB", b"b"), (b"A", b"a"), (b"CC", b"c"), (b"", b"e")])
    t.sort()
    assert t.items() == [(b"BB", b"b"), (b"CC", b"c"), (b"D", b"d"), (b"A", b"a"), (b"", b"e")]


def test_append_stops_at_the_table_limit() -> None:
    t = Table((b"%d" % i, b"") for i in range(32768))
    with pytest.raises(tamsel.InvalidArgumentError):
        t.append(b"one too many", b"")
    assert len(t) == 32768
    t.clear()
    assert len(t) == 0


@pytest.mark.parametrize(
    "text, expected",
    [(b"AAB", b"21"), (b"BA", b"B2"), (b"AX", b"2X"), (b"", b""), (b"\0A\0", b"\x002\x00"), ("A\u00e9", "2\u00e9".encode())],
)
def test_expand_longest_dynamic_name_first(text: Any, expected: Any) -> None:
    tables = Tables(dynamic=[(b"AB", b"1"), (b"A", b"2")])
    assert tables.expand(text) == expected
    assert tamsel.expand(text, tables) == expected


def test_expand_order_of_tables_and_system_names() -> None:
    tables = Tables(
        dynamic={b"%%x": b"long", b"n": b"N", b"A": b"B", b"B": b"C"},
        special={b"%%": b"%"},
    )
    assert tables.expand(b"%%x") == b"%x"  # the special table wins at that position
    assert tables.expand(b"A") == b"B"  # what is put in is not scanned again
    assert tables.expand(b"%nn% n") == b"%nn% N"  # a placeholder is copied whole
    bare = Tables(dynamic={b"n": b"N"}, system=[(b"%nn%", b""), (b"x", b"")])
    assert bare.expand(b"%nn%") == b"%NN%"  # index 0 and 1 are never tried
    assert tamsel.expand(b"%$%1..3$<%$>%0%") == b"<1><2><3>"


def test_define_and_undefine() -> None:
    tables = Tables()
    tables.define_line(b'"<CR>" | #0D')
    tables.define_line(b'"<EOL>" | "<CR>" + #0A')
    tables.define_line(b'"<CR>" | "again"')  # a name already there is refused
    tables.define_line(b'"nobar" "x"')  # so is a line without "|"
    tables.define_line(b'"%0%" | "Z"')
    assert tables.dynamic.items() == [(b"<EOL>", b"\r\n"), (b"<CR>", b"\r")]
    assert tables.special.items() == [(b"%0%", b"Z")]
    tables.undefine_line(b'"<CR>"')
    tables.undefine_line(b'"absent"')
    assert tables.dynamic.items() == [(b"<EOL>", b"\r\n")]


def test_define_with_a_block_reads_the_script() -> None:
    tables = Tables()
    with tamsel.Script.from_bytes(b'  "AT"\n ; note\n  #0D\n} "!"\ndevok "next"\n') as script:
        tables.define_line(b'"<B>" | {', script)
        assert script.read_line() == b'devok "next"'
    assert tables.dynamic.items() == [(b"<B>", b"AT\r!")]
    with pytest.raises(tamsel.InOutError) as e:  # no script: a closed file
        Tables().define_line(b'"<B>" | {')
    assert (e.value.code, e.value.message) == (104, "I/O error 104")


def test_reading_values_and_words() -> None:
    cases = [
        (b'"a""b" + #41#42 | rest', (b'a"bAB', b"| rest")),
        (b'  ""', (b"", b"")),
        (b"; remark", (b"", b"; remark")),
        (b'"open', (b"open", b"")),
    ]
    for line, expected in cases:
        assert tamsel.read_value(line) == expected, line
    with tamsel.Script.from_bytes(b'"in" ; x\n\n}"out" | r\n') as s:
        assert tamsel.read_value(b'{ "ignored"', s) == (b"inout", b"| r")
    assert tamsel.directive(b"DEFINE \t\"x\"") == (1, b'"x"')
    assert tamsel.directive(b"devok x") == (0, b"devok x")
    assert tamsel.keyword(b"profinfoansw x") == (7, b"x")
    assert tamsel.keyword(b"profinfo x") == (6, b"x")
    assert tamsel.keyword(b" setnr") == (0, b" setnr")
    assert tamsel.KEYWORDS[tamsel.keyword(b"messigoff")[0]] == "messigoff"
    assert tamsel.strip_spacing(b" \t x ") == b"x "
    assert tamsel.repeat_byte(0, 3) == b"\0\0\0" and tamsel.repeat_byte(65, 0) == b""


def test_tables_keep_the_hosts_own_tables() -> None:
    system = Table([(b"", b""), (b"", b""), (b"<ID>", b"")], keep_order=True)
    tables = Tables(system=system)
    assert tables.system is system
    with_names = Tables(system=system, system_names=[b"<X>"])
    assert with_names.system.names() == [b"", b"", b"<ID>", b"<X>"]
    assert system.names() == [b"", b"", b"<ID>"]  # the caller's table unchanged
    assert Tables(system=[], system_names=["<Y>"]).system.names() == [b"<Y>"]
    assert Tables(system_names=[b"<Z>"]).system.names()[2:] == list(tamsel.PLACEHOLDERS) + [b"<Z>"]
    with pytest.raises(ValueError):
        tamsel.walk(b"", tables, system_names=[b"<X>"])
