"""The printed forms of command texts: the escaped form and its reverse, the
JSON form, and escaping many texts at once."""

from __future__ import annotations

import json
import random

from typing import List

import pytest

from tamsel._render import escape, escape_many, json_string, unescape

ALL = bytes(range(256))


def test_every_byte_round_trips() -> None:
    assert unescape(escape(ALL)) == ALL
    assert json.loads(json_string(ALL)).encode("latin-1") == ALL
    assert escape(b'a\\"\t\n\r\x00\x7f\xff') == 'a\\\\\\"\\t\\n\\r\\x00\\x7f\\xff'
    for bad in ("\\", "\\q", "\\x4", "\\xg0"):
        with pytest.raises(ValueError):
            unescape(bad)


def test_escaping_many_texts_at_once_is_escaping_each() -> None:
    rng = random.Random(17)
    pieces = [bytes([c]) for c in b'\\"\t\n\rabx09\x00\x1b\x7f\x80\xff']
    cases: List[List[bytes]] = [
        [ALL, b"a"],  # every byte used: one by one
        [bytes(range(128, 256)) + bytes(range(32)) + b"\x7f", b"tnrx"],  # only printable bytes free
        [bytes(range(255)), b"\r\n"],
        [b"", b"", b"x"],
        [b"one"],
        [],
    ]
    for _ in range(2000):
        cases.append([b"".join(rng.choice(pieces) for _ in range(rng.randrange(6))) for _ in range(rng.randrange(5))])
    for texts in cases:
        assert escape_many(texts) == [escape(t) for t in texts], texts
