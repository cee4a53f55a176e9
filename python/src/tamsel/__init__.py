"""Tamsel for Python: read device scripts, expand and fill.

A pure-Python package over libTamselHost, the library's failure-safe C
surface, through ctypes (see tamsel._lib for how the library is found).

Texts are ``bytes``: a script's bytes are not text in any one encoding.
Wherever a ``str`` is accepted it is encoded as UTF-8; results are always
``bytes``.

    >>> import tamsel
    >>> for cmd in tamsel.walk("examples/dl8_modem.tsl"):
    ...     print(cmd.line, cmd.keyword, cmd.command)
    >>> tables = tamsel.Tables({"<CR>": b"\\r"})
    >>> tables.expand(b"AT#TO=%nn%<CR>")
    b'AT#TO=%nn%\\r'
    >>> tamsel.fill(b"AT#TO=%nn%\\r", 7)
    b'AT#TO=07\\r'
"""

from ._core import (
    DIRECTIVES,
    KEYWORDS,
    PLACEHOLDERS,
    Command,
    LineEnds,
    Macro,
    Placeholder,
    Script,
    Statement,
    StatementKind,
    Table,
    Tables,
    Walker,
    directive,
    expand,
    fill,
    keyword,
    read_value,
    repeat_byte,
    strip_spacing,
    walk,
)
from ._lib import library_path, live_blocks
from .errors import (
    ConvertError,
    InOutError,
    InvalidArgumentError,
    InvalidPointerError,
    OutOfMemoryError,
    TamselError,
    UnknownError,
    VariantConversionError,
    VariantOperationError,
    VariantUnsupportedError,
)

from ._version import __version__ as __version__

__all__ = [
    "DIRECTIVES",
    "KEYWORDS",
    "PLACEHOLDERS",
    "Command",
    "LineEnds",
    "Macro",
    "Placeholder",
    "Script",
    "Statement",
    "StatementKind",
    "Table",
    "Tables",
    "Walker",
    "directive",
    "expand",
    "fill",
    "keyword",
    "read_value",
    "repeat_byte",
    "strip_spacing",
    "walk",
    "library_path",
    "live_blocks",
    "TamselError",
    "OutOfMemoryError",
    "InvalidPointerError",
    "InOutError",
    "ConvertError",
    "VariantConversionError",
    "VariantOperationError",
    "VariantUnsupportedError",
    "InvalidArgumentError",
    "UnknownError",
]
