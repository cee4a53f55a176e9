"""The two printed forms of a command text, as the ``tamsel`` command writes them.

Escaped form: printable ASCII (32 to 126) stands for itself except the backslash
and the double quote; every other byte is written as ``\\\\``, ``\\"``, ``\\t``,
``\\n``, ``\\r`` or ``\\xHH`` (two small hexadecimal digits).

JSON form: a JSON string in which each character U+0000 to U+00FF stands for the
byte of that value (ISO 8859-1); the double quote and the backslash are
escaped, every byte outside printable ASCII is written as ``\\u00XX``, so the
output is plain ASCII and ``json.loads(s).encode("latin-1")`` gives the bytes
back.
"""

from __future__ import annotations

import re

__all__ = ["escape", "unescape", "json_string"]


def _table(json: bool) -> list[str]:
    out = []
    for c in range(256):
        if c == 0x5C:
            out.append("\\\\")
        elif c == 0x22:
            out.append('\\"')
        elif 32 <= c < 127:
            out.append(chr(c))
        elif json:
            out.append("\\u%04x" % c)
        elif c == 9:
            out.append("\\t")
        elif c == 10:
            out.append("\\n")
        elif c == 13:
            out.append("\\r")
        else:
            out.append("\\x%02x" % c)
    return out


# str.translate over the ISO 8859-1 reading of the bytes: one table lookup per
# byte in C, which keeps printing a long command set cheap.
_ESCAPE = {i: s for i, s in enumerate(_table(False))}
_JSON = {i: s for i, s in enumerate(_table(True))}
_UNESCAPE = re.compile(rb"\\(?:x([0-9A-Fa-f]{2})|([\\\"tnr]))")
_SIMPLE = {b"\\": b"\\", b'"': b'"', b"t": b"\t", b"n": b"\n", b"r": b"\r"}


def escape(data: bytes) -> str:
    """The escaped form of ``data``, without surrounding quotes."""
    return data.decode("latin-1").translate(_ESCAPE)


def json_string(data: bytes) -> str:
    """``data`` as a JSON string (quotes included), one character per byte."""
    return '"' + data.decode("latin-1").translate(_JSON) + '"'


def unescape(text: str | bytes) -> bytes:
    """The bytes of an escaped form (a ``str`` is read as UTF-8).

    Raises ValueError for a backslash that starts none of the escapes above,
    a lone one at the end included.
    """
    raw = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    out = bytearray()
    pos = 0
    while True:
        at = raw.find(b"\\", pos)
        if at < 0:
            out += raw[pos:]
            return bytes(out)
        out += raw[pos:at]
        m = _UNESCAPE.match(raw, at)
        if m is None:
            raise ValueError("not in the escaped form: %r" % raw[at : at + 4])
        out += bytes([int(m.group(1), 16)]) if m.group(1) else _SIMPLE[m.group(2)]
        pos = m.end()
