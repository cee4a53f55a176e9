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


_ALL_BYTES = bytes(range(256))
_SIMPLE_ESCAPES = ((b"\\", b"\\\\"), (b'"', b'\\"'), (b"\t", b"\\t"), (b"\n", b"\\n"), (b"\r", b"\\r"))
_RARE_BYTES = [c for c in range(256) if not (32 <= c < 127) and c not in (9, 10, 13)]


def escape_many(texts: "list[bytes]") -> "list[str]":
    """The escaped forms of many texts at once, as :func:`escape` gives each.

    The texts are joined with a byte that none of them holds and escaped in
    a few passes over the whole, which costs far less than one call per text
    when there are many short ones; texts that use every byte value are
    escaped one by one."""
    if len(texts) < 2:
        return [escape(t) for t in texts]
    joined = b"".join(texts)
    # The separator: a byte outside printable ASCII that no text holds, so
    # that no escape written in its place can contain it.
    absent = [c for c in _ALL_BYTES.translate(None, joined) if not 32 <= c < 127]
    if not absent:
        return [escape(t) for t in texts]
    sep = bytes([absent[-1]])
    data = sep.join(texts)
    for raw, escaped in _SIMPLE_ESCAPES:
        if sep != raw:
            data = data.replace(raw, escaped)
    rare = bytes(c for c in _RARE_BYTES if c != sep[0])
    if rare.translate(None, data) != rare:  # some rare byte stands in the texts
        pattern = re.compile(b"[" + b"".join(b"\\x%02x" % c for c in rare) + b"]")
        data = pattern.sub(lambda m: b"\\x%02x" % m.group(0)[0], data)
    return data.decode("latin-1").split(sep.decode("latin-1"))
