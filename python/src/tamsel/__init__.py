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

``tamsel.library_path`` tells where the C surface was loaded from (looking
at it loads it).  ``python3 -m tamsel`` is the tamsel command itself, run by its library
(libTamselTool).
"""

from __future__ import annotations

from importlib import import_module as _import_module

# Nothing here imports typing at run time: ``python3 -m tamsel`` does not need it.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, List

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
    from ._lib import library_path as library_path
    from ._lib import live_blocks
    from ._tool import LibraryNotFoundError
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

# The names are taken from their modules when first used, so that
# ``python3 -m tamsel`` (which imports this package first) loads the tool
# library alone and starts as fast as it can; the C surface is loaded, and
# a missing one reported (ImportError), when a name that needs it is first
# used.  Importing the package, and its help, need no library at all.
_FROM = {
    '._core': ('DIRECTIVES', 'KEYWORDS', 'PLACEHOLDERS', 'Command', 'LineEnds', 'Macro', 'Placeholder', 'Script', 'Statement', 'StatementKind', 'Table', 'Tables', 'Walker', 'directive', 'expand', 'fill', 'keyword', 'read_value', 'repeat_byte', 'strip_spacing', 'walk', 'walk_text'),
    '._check': ('Diagnostic', 'check'),
    '._lib': ('library_path', 'live_blocks'),
    '._tool': ('LibraryNotFoundError',),
    '.errors': ('ConvertError', 'InOutError', 'InvalidArgumentError', 'InvalidPointerError', 'OutOfMemoryError', 'TamselError', 'UnknownError', 'VariantConversionError', 'VariantOperationError', 'VariantUnsupportedError', 'ClosedError', 'NumberRangeError', 'ScriptNotFoundError', 'ScriptIsADirectoryError', 'ScriptPermissionError'),
}
_WHERE = {name: module for module, names in _FROM.items() for name in names}


def __getattr__(name: str) -> Any:
    module = _WHERE.get(name)
    if module is None:
        raise AttributeError("module 'tamsel' has no attribute %r" % name)
    value = getattr(_import_module(module, __name__), name)
    globals()[name] = value
    return value


def example_path() -> str:
    """The path of the bundled example script, ``dl8_modem.tsl``, shipped in
    the package (what ``python3 -m tamsel`` prints without a script)."""
    import os

    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "examples", "dl8_modem.tsl")


def __dir__() -> List[str]:
    # The public names only.  ``library_path`` is left out: looking at it
    # loads the library, and help(tamsel) must work without one.
    return sorted(set(__all__) | {"__version__"})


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
    "walk_text",
    "example_path",
    "Diagnostic",
    "check",
    "live_blocks",
    "LibraryNotFoundError",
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

# What the module's own code needed and no user does.
del annotations, TYPE_CHECKING
