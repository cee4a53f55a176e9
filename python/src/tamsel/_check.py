"""``tamsel.check``: the findings of ``tamsel check`` as objects.

The checker is the tool library's (``tamsel_tool_check``), the one behind
the command, so ``check(path)`` finds what ``tamsel check --json PATH``
writes, field for field.
"""

from __future__ import annotations

import ctypes
import os
import warnings
from dataclasses import dataclass
from typing import Any, Dict, Iterable, List, Optional, Union

from . import _tool

__all__ = ["Diagnostic", "check"]

_SEVERITIES = {0: "error", 1: "warning", 2: "note"}


@dataclass(frozen=True)
class Diagnostic:
    """One finding of the checker.

    ``line``, ``column`` and ``end_column`` count from 1 (columns in bytes of
    the line as the library cuts it) and are None where not known; ``file``
    is None for a failure of no file.  ``severity`` is "error", "warning" or
    "note"; ``code`` a stable code (listed in ``tamsel --help``); ``message``
    plain ASCII with quoted texts in the escaped form.  ``replacement`` is
    what the checker suggests in place of the text from ``column`` to
    ``end_column``, where it has a suggestion; ``source`` the line's bytes,
    where known.
    """

    file: Optional[str]
    line: Optional[int]
    column: Optional[int]
    end_column: Optional[int]
    severity: str
    code: str
    message: str
    replacement: Optional[bytes] = None
    source: Optional[bytes] = None

    def as_json(self) -> Dict[str, Any]:
        """The object ``tamsel check --json`` writes for this finding (texts
        as JSON decodes them)."""
        out: Dict[str, Any] = {
            "file": None if self.file is None else os.fsencode(self.file).decode("latin-1"),
            "line": self.line,
            "column": self.column,
        }
        if self.end_column is not None:
            out["end_column"] = self.end_column
        out.update(severity=self.severity, code=self.code, message=self.message)
        if self.replacement is not None:
            out["replacement"] = self.replacement.decode("latin-1")
        return out


def _bytes(address: Optional[int], length: int) -> bytes:
    return ctypes.string_at(address, length) if address else b""


_UNSET: Any = object()


def check(
    script: Union[str, "os.PathLike[str]", bytes, bytearray, memoryview],
    *,
    line_ends: Any = "crlf",
    system_names: Iterable[Union[str, bytes]] = (),
    name: str = "<memory>",
    lf: Any = _UNSET,
    system: Any = _UNSET,
) -> List[Diagnostic]:
    """The findings of ``tamsel check`` for a script: a path (``str`` or a
    path object; ``"-"`` is standard input) or the script's bytes (reported
    under ``name``).  ``line_ends`` (a :class:`tamsel.LineEnds`, "lf" or
    "crlf": ``--lf``) and ``system_names`` (``--system``) are the settings
    of the same names of :func:`tamsel.walk`; ``lf=`` and ``system=`` are
    their old names, kept for one release with a DeprecationWarning.

    The findings come in the command's order.  A script that cannot be
    opened raises what :func:`tamsel.walk` raises for it:
    :class:`~tamsel.ScriptNotFoundError`, :class:`~tamsel.ScriptIsADirectoryError`
    or :class:`~tamsel.ScriptPermissionError` (InOutErrors and the standard
    library's classes, with ``errno`` and ``filename``); a read failure that
    ends the walk is the last finding (code "io"), as the command reports it.
    """
    if lf is not _UNSET:
        warnings.warn("check(lf=) is deprecated; use check(line_ends=)", DeprecationWarning, stacklevel=2)
        line_ends = "lf" if lf else "crlf"
    if system is not _UNSET:
        warnings.warn("check(system=) is deprecated; use check(system_names=)", DeprecationWarning, stacklevel=2)
        system_names = system
    lf_mode = _lf(line_ends)
    if isinstance(system_names, (str, bytes, bytearray, memoryview)):
        raise TypeError("system_names must be an iterable of names, not %s" % type(system_names).__name__)
    lib = _tool.tool()
    names = [n.encode() if isinstance(n, str) else bytes(n) for n in system_names]
    options = _tool.ToolCheckOptions()
    options.lf = 1 if lf_mode else 0
    if names:
        options.system = (ctypes.c_char_p * len(names))(*names)
    options.system_count = len(names)
    found = ctypes.c_void_p()
    if isinstance(script, (bytes, bytearray, memoryview)):
        data = bytes(script)
        status = lib.tamsel_tool_check_memory(data, len(data), name.encode(), ctypes.byref(options), ctypes.byref(found))
    else:
        status = lib.tamsel_tool_check(os.fsencode(script), ctypes.byref(options), ctypes.byref(found))
    if status == _tool.TOOL_E_OUT_OF_MEMORY:
        raise MemoryError("out of memory while checking the script")
    if status != 0:
        raise ValueError("tamsel_tool_check refused its arguments (status %d)" % status)
    try:
        out: List[Diagnostic] = []
        record = _tool.ToolDiagnostic()
        for i in range(lib.tamsel_tool_diagnostics_count(found)):
            lib.tamsel_tool_diagnostic(found, i, ctypes.byref(record))
            code = _bytes(record.code, record.code_length).decode("ascii")
            file = _bytes(record.file, record.file_length)
            d = Diagnostic(
                file=os.fsdecode(file) if file else None,
                line=record.line or None,
                column=record.column or None,
                end_column=record.end_column or None,
                severity=_SEVERITIES.get(record.severity, "error"),
                code=code,
                message=_bytes(record.message, record.message_length).decode("ascii", "backslashreplace"),
                replacement=_bytes(record.replacement, record.replacement_length) if record.has_replacement else None,
                source=_bytes(record.source, record.source_length) if record.has_source else None,
            )
            if code == "cannot-open" and lib.tamsel_tool_diagnostics_outcome(found) == 2:
                raise _open_failure(script, "%s: %s" % (d.file, d.message))
            out.append(d)
        return out
    finally:
        lib.tamsel_tool_diagnostics_free(found)


def _lf(line_ends: Any) -> bool:
    # Whether `line_ends` is LF mode, as walk() reads the setting.
    if isinstance(line_ends, str):
        if line_ends.lower() not in ("lf", "crlf"):
            raise ValueError("line ends are 'lf' or 'crlf', not %r" % line_ends)
        return line_ends.lower() == "lf"
    return int(line_ends) == 0


def _open_failure(script: Any, told: str) -> BaseException:
    """What the walk raises for a script the checker could not open: the
    library's open is asked again (it fails as it did, with its code), so
    that the exception is the walk's own."""
    from ._core import Script

    try:
        Script.open(script).close()
    except OSError as e:
        return e
    return OSError(told)  # opened this time: the checker's words
