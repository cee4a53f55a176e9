"""The library's failures as Python exceptions.

Every failure of the library is raised as one subclass of :class:`TamselError`,
one class per kind of failure.  Each carries the library's exact message
(:attr:`TamselError.message`, and the raw bytes in
:attr:`TamselError.message_bytes`); an input/output failure also carries the
code (:attr:`InOutError.code`).  Where a failure belongs to a line of a script
walked by :class:`tamsel.Walker`, :attr:`TamselError.line` is that line's number.

Each class also derives from the built-in exception that fits it, so that
``except OSError`` or ``except MemoryError`` catch what one would expect:

==========================  ==================  ===================================
class                       also a              library message
==========================  ==================  ===================================
OutOfMemoryError            MemoryError         "Out of memory"
InvalidPointerError         RuntimeError        "Invalid pointer operation"
InOutError                  OSError             "I/O error 5", "File not found", ...
ConvertError                ValueError          "'x' is not a valid integer value"
VariantConversionError      ValueError          "Invalid variant type conversion"
VariantOperationError       TypeError           "Invalid variant operation"
VariantUnsupportedError     TypeError           "Unsupported variant type (<tag>)"
InvalidArgumentError        ValueError          the function and parameter refused
UnknownError                RuntimeError        a failure of no known kind
==========================  ==================  ===================================

Opening a script (:meth:`tamsel.Script.open`, :func:`tamsel.walk` of a path)
raises the :class:`InOutError` subclass that the standard library would raise
for the same failure, with :attr:`~OSError.filename` set and the path in the
message: :class:`ScriptNotFoundError` (a FileNotFoundError),
:class:`ScriptIsADirectoryError` (an IsADirectoryError) and
:class:`ScriptPermissionError` (a PermissionError).

Two failures are the package's own, raised before the library is called:
:class:`ClosedError` (a ValueError) for any use of a closed object, whatever
its kind, and :class:`NumberRangeError` (an OverflowError and a ValueError)
for a number outside what the function takes.
"""

from __future__ import annotations

import errno
import os
import sys
from typing import Any, Dict, Optional, Tuple, Type, Union

__all__ = [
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
    "ScriptNotFoundError",
    "ScriptIsADirectoryError",
    "ScriptPermissionError",
    "ClosedError",
    "NumberRangeError",
]


class TamselError(Exception):
    """A failure of the library.

    Attributes:
        message: the library's message, its bytes read as UTF-8 (a byte that
            is not UTF-8 is shown as a backslash escape).
        message_bytes: the message's bytes exactly as the library gave them
            (a conversion message quotes a script's text, which may hold any
            byte).
        status: the status number of the C surface (1 to 9).
        line: the number of the script line the failure belongs to, when it
            arose while a script was walked; else None.
        statement: for a failure of a walk, the kind of the statement
            (a tamsel.StatementKind: DEFINE, UNDEFINE or KEYWORD) whose
            handling failed; None when the failure arose while the next line
            was read and recognised, or outside a walk.
        number: for a failing KEYWORD statement, the keyword number; else 0.
        file: the name of the script the failure belongs to (its path, or
            "<memory>" and the like for a script not read from a file), when
            it arose while a script was walked; else None.

    ``str()`` of a failure with a place gives it in front of the message, as
    the command writes it: ``FILE:LINE: MESSAGE`` (``line LINE: MESSAGE``
    without a file); ``message`` stays the library's own text.
    """

    status = 9

    def __init__(self, message: str | bytes, *, line: Optional[int] = None) -> None:
        if isinstance(message, str):
            raw = message.encode("utf-8")
        else:
            raw = bytes(message)
        self.message_bytes: bytes = raw
        self.message: str = raw.decode("utf-8", "backslashreplace")
        self.line: Optional[int] = line
        self.statement: Optional[int] = None
        self.number: int = 0
        self.file: Optional[str] = None
        super().__init__(self.message)

    def _placed(self, text: str) -> str:
        if self.line is None:
            return text
        if self.file is None:
            return "line %d: %s" % (self.line, text)
        return "%s:%d: %s" % (self.file, self.line, text)

    def __str__(self) -> str:
        return self._placed(self.message)

    def __reduce__(self) -> Tuple[Any, ...]:
        return (_rebuild, (type(self), self.message_bytes, self.line))

    def __repr__(self) -> str:
        extra = "" if self.line is None else ", line=%d" % self.line
        return "%s(%r%s)" % (type(self).__name__, self.message, extra)


def _rebuild(cls: Type["TamselError"], message: bytes, line: Optional[int]) -> "TamselError":
    return cls(message, line=line)


class OutOfMemoryError(TamselError, MemoryError):
    """The memory manager could not supply or enlarge a block ("Out of memory")."""

    status = 1


class InvalidPointerError(TamselError, RuntimeError):
    """The memory manager refused to free a block ("Invalid pointer operation")."""

    status = 2


class InOutError(TamselError, OSError):
    """The script file could not be opened or read.

    :attr:`code` (also :attr:`errno`) is the failure code: the operating
    system's error code, or 104 for a script file that is not open for
    reading.  The library's messages are "File not found" (2), "Invalid
    filename" (3), "Too many open files" (4), "File access denied" (5) and
    "I/O error <code>" for every other code.
    """

    status = 3

    def __init__(self, message: str | bytes, code: int = 0, *, line: Optional[int] = None) -> None:
        TamselError.__init__(self, message, line=line)
        self.code: int = code
        self.errno = code
        self.strerror = self.message

    def __str__(self) -> str:
        return self._placed(self.message)

    def __reduce__(self) -> Tuple[Any, ...]:
        return (_rebuild_io, (self.message_bytes, self.code, self.line))


def _rebuild_io(message: bytes, code: int, line: Optional[int]) -> "InOutError":
    return InOutError(message, code, line=line)


class ConvertError(TamselError, ValueError):
    """A repetition block's number does not convert ("'x' is not a valid integer value")."""

    status = 4


class _FillError(TamselError):
    """A failure of a fill: :func:`tamsel.fill` sets :attr:`placeholder`
    (the placeholder's text) and :attr:`value` (the value given), and
    ``str()`` then says which they were."""

    placeholder: Optional[str] = None
    value: Any = None

    def __str__(self) -> str:
        if self.placeholder is None:
            return TamselError.__str__(self)
        return self._placed("%s: %r for %s" % (self.message, self.value, self.placeholder))


class VariantConversionError(_FillError, ValueError):
    """A value does not convert as a placeholder needs ("Invalid variant type conversion")."""

    status = 5


class VariantOperationError(_FillError, TypeError):
    """A value cannot be compared or added ("Invalid variant operation")."""

    status = 6


class VariantUnsupportedError(_FillError, TypeError):
    """A value of a type the library does not support ("Unsupported variant type (<tag>)")."""

    status = 7


class InvalidArgumentError(TamselError, ValueError):
    """The C surface refused an argument (the message names the function and parameter)."""

    status = 8


class UnknownError(TamselError, RuntimeError):
    """A failure of no known kind."""

    status = 9


_CLASSES: Tuple[Type[TamselError], ...] = (
        OutOfMemoryError,
        InvalidPointerError,
        InOutError,
        ConvertError,
        VariantConversionError,
        VariantOperationError,
        VariantUnsupportedError,
        InvalidArgumentError,
        UnknownError,
)
_BY_STATUS: Dict[int, Type[TamselError]] = {cls.status: cls for cls in _CLASSES}


class _ScriptOpenError(InOutError):
    """A script that could not be opened: the path is in the message and in
    :attr:`filename`."""

    def __init__(self, message: str | bytes, code: int = 0, *, line: Optional[int] = None,
                 filename: Optional[str] = None) -> None:
        InOutError.__init__(self, message, code, line=line)
        self.filename = filename

    def __str__(self) -> str:
        if self.filename is None:
            return self.message
        return "%s: %r" % (self.message, self.filename)

    def __reduce__(self) -> Tuple[Any, ...]:
        return (_rebuild_open, (type(self), self.message_bytes, self.code, self.filename))


def _rebuild_open(cls: Type["_ScriptOpenError"], message: bytes, code: int, filename: Optional[str]) -> "_ScriptOpenError":
    return cls(message, code, filename=filename)


class ScriptNotFoundError(_ScriptOpenError, FileNotFoundError):
    """The script is not there ("File not found")."""


class ScriptIsADirectoryError(_ScriptOpenError, IsADirectoryError):
    """The path names a directory, not a script."""


class ScriptPermissionError(_ScriptOpenError, PermissionError):
    """The script may not be read ("File access denied")."""


class ClosedError(TamselError, ValueError):
    """An object of the package used after its ``close()``: a table, the
    three tables, a script or a walker."""

    status = 8


class NumberRangeError(TamselError, OverflowError, ValueError):
    """A number outside what a function takes (a placeholder's integer
    beyond 32 bits, a byte beyond 255, ...): refused before the library is
    called, since the C surface would cut it to its low bits."""

    status = 8


# The codes an open reports, by the class the standard library would raise.
# On Windows the codes are the system's own (2 and 3 for a missing file or
# folder, 5 for a refused access); elsewhere they are errno values.
if sys.platform == "win32":
    _OPEN_CLASSES: Dict[int, Type[_ScriptOpenError]] = {2: ScriptNotFoundError, 3: ScriptNotFoundError,
                                                         5: ScriptPermissionError}
else:
    _OPEN_CLASSES = {errno.ENOENT: ScriptNotFoundError, errno.ENOTDIR: ScriptNotFoundError,
                     errno.EISDIR: ScriptIsADirectoryError, errno.EACCES: ScriptPermissionError,
                     errno.EPERM: ScriptPermissionError}


def open_error(error: TamselError, path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]) -> TamselError:
    """The failure of opening the script at ``path``, as the standard
    library's class for it where there is one (still an InOutError)."""
    if not isinstance(error, InOutError):
        return error
    cls = _OPEN_CLASSES.get(error.code, _ScriptOpenError)
    return cls(error.message_bytes, error.code, line=error.line, filename=os.fsdecode(path))


def error_for(status: int, message: bytes, code: int = 0, line: Optional[int] = None) -> TamselError:
    """The exception for a status of the C surface."""
    cls = _BY_STATUS.get(status, UnknownError)
    if cls is InOutError:
        return InOutError(message, code, line=line)
    return cls(message, line=line)
