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
    >>> for d in tamsel.check("job.tsl"):   # what `tamsel check` finds
    ...     print(d.line, d.code, d.message)

``python3 -m tamsel`` is the tamsel command itself, run by its library
(libTamselTool).
"""

from typing import Any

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
    walk_text,
)
from ._check import Diagnostic, check
from ._lib import LibraryNotFoundError, live_blocks
from .errors import (
    ClosedError,
    ConvertError,
    InOutError,
    InvalidArgumentError,
    InvalidPointerError,
    NumberRangeError,
    OutOfMemoryError,
    ScriptIsADirectoryError,
    ScriptNotFoundError,
    ScriptPermissionError,
    TamselError,
    UnknownError,
    VariantConversionError,
    VariantOperationError,
    VariantUnsupportedError,
)

__version__ = "0.1.0"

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
    "walk_text",
    "example_path",
    "Diagnostic",
    "check",
    "library_path",
    "LibraryNotFoundError",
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
    "ClosedError",
    "NumberRangeError",
    "ScriptNotFoundError",
    "ScriptIsADirectoryError",
    "ScriptPermissionError",
]


def example_path() -> str:
    """The path of the bundled example script, ``dl8_modem.tsl``, shipped in
    the package (what ``python3 -m tamsel`` prints without a script)."""
    import os

    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "examples", "dl8_modem.tsl")


def __getattr__(name: str) -> Any:
    # ``tamsel.library_path``: where the C surface was loaded from.  Looking
    # at it loads the library; importing the package does not.
    if name == "library_path":
        from . import _lib

        return _lib.lib.path
    raise AttributeError("module %r has no attribute %r" % (__name__, name))
