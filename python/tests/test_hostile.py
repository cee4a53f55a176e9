"""Random scripts, texts, tables and values: every call either succeeds or
raises a TamselError, the interpreter never goes down, and nothing is left
in the memory manager."""

from __future__ import annotations

from typing import Callable, List, Union
import random

import tamsel

PIECES = [
    b"define ", b"undefine ", b"devok ", b"SETNR", b"profinfoansw", b'"', b'""', b"#", b"#0D", b"#zz", b"+", b"{", b"}",
    b"|", b" ", b"\t", b"\n", b"\r\n", b"\r", b"\x1a", b"\x00", b";", b"%$%", b"..", b"$", b"%0%", b"%%", b"%$",
    b"%nn%", b"%@b1,b2,b3,b4,b5,b6,b7,b8%", b"<A>", b"1", b"-7", b"0x", b"x10", b"\xff", b"\x80",
]


def noise(rng: random.Random, n: int) -> bytes:
    return b"".join(rng.choice(PIECES) for _ in range(n))


def one_round(rng: random.Random, i: int) -> None:
    tables = tamsel.Tables({noise(rng, 2): noise(rng, 3) for _ in range(rng.randrange(4))})
    ends = tamsel.LineEnds.LF if i % 2 else tamsel.LineEnds.CRLF
    with tamsel.Walker(noise(rng, rng.randrange(60)), tables, line_ends=ends) as w:
        for s in w.statements():
            assert isinstance(s.text, bytes)
    text = tables.expand(noise(rng, rng.randrange(20)))
    values: List[Union[int, float, bytes, None]] = [rng.randrange(-50, 50), rng.random() * 100, noise(rng, 2), None, True]
    value = rng.choice(values)
    tamsel.fill(text + noise(rng, 3), value, rng.randrange(4))
    tamsel.read_value(noise(rng, 10), tamsel.Script.from_bytes(noise(rng, 20)))
    tables.define_line(noise(rng, 8))
    tables.undefine_line(noise(rng, 4))


def test_random_input_never_crashes(no_leak: Callable[[], None]) -> None:
    rng = random.Random(1414)
    outcomes = {"ok": 0, "failed": 0}
    for i in range(3000):
        try:
            one_round(rng, i)
            outcomes["ok"] += 1
        except tamsel.TamselError as e:
            assert e.message
            outcomes["failed"] += 1
    assert outcomes["ok"] > 0 and outcomes["failed"] > 0
    no_leak()
