"""Texts, tables, script files, the walk and the single routines.

Every text or table that the library hands out is held in a ctypes variable
that belongs to one Python object, made (with its finalizer) before the call
that fills it.  A KeyboardInterrupt between two calls, an exception, or the
garbage collector therefore always finds the block with an owner that gives it
back to the memory manager: the wrapper's ``close()``/``release()``, or the
callback of a weak reference to it at the latest.  That callback is the C
surface's ``tamsel_release_held`` bound to the variable (a ``functools.partial``
of a ctypes function), so no Python bytecode runs between the owner's death
and the release: an interrupt cannot land between them, as it could inside
``weakref.finalize``'s own Python code.  The weak references are kept in a table
of this module until their owners die, so a collected cycle still calls them.
"""

from __future__ import annotations

import enum
import functools
import io
import os
import sys
import threading
import warnings
import weakref
from collections import deque
from itertools import chain, compress, islice, repeat, starmap, takewhile
from operator import add, getitem, itemgetter, sub
from ctypes import byref, c_char_p, c_int32, c_size_t, c_uint32, c_void_p, sizeof, string_at
from typing import (
    Any,
    BinaryIO,
    Callable,
    Deque,
    Dict,
    Iterable,
    Iterator,
    List,
    Mapping,
    NamedTuple,
    Optional,
    Sequence,
    Tuple,
    Union,
    overload,
)

from . import _lib
from ._lib import Variant, check, lib
from .errors import ClosedError, NumberRangeError, TamselError, open_error

__all__ = [
    "BytesLike",
    "TextLike",
    "LineEnds",
    "Placeholder",
    "StatementKind",
    "KEYWORDS",
    "DIRECTIVES",
    "PLACEHOLDERS",
    "Macro",
    "Table",
    "Tables",
    "Script",
    "ScriptSource",
    "Command",
    "Statement",
    "Walker",
    "walk",
    "walk_text",
    "expand",
    "fill",
    "read_value",
    "directive",
    "keyword",
    "strip_spacing",
    "repeat_byte",
]

BytesLike = Union[bytes, bytearray, memoryview]
#: A text argument: bytes as they are, or a ``str``, which is encoded as UTF-8.
TextLike = Union[bytes, bytearray, memoryview, str]

#: The device keywords by number (0 is no keyword).
KEYWORDS: Tuple[str, ...] = (
    "",
    "firstinit",
    "devok",
    "deverror",
    "initdev",
    "initansw",
    "profinfo",
    "profinfoansw",
    "profw",
    "profr",
    "settimeout",
    "setinchan",
    "setinprior",
    "messigon",
    "messigoff",
    "setnr",
)
#: The directive words by number (0 is none).
DIRECTIVES: Tuple[str, ...] = ("", "define", "undefine")
#: The run-time placeholders by kind.
PLACEHOLDERS: Tuple[bytes, ...] = (b"%nn%", b"%@b1,b2,b3,b4,b5,b6,b7,b8%", b"%@p1,p2,p3,p4,p5,p6,p7,p8%")


class LineEnds(enum.IntEnum):
    """How a script's lines end.  Both modes end a line at LF and at CR LF and
    drop a lone CR; in CRLF mode (the default) a character 26 (Ctrl+Z) also
    ends the input."""

    LF = 0
    CRLF = 1


class Placeholder(enum.IntEnum):
    """The placeholder kinds that :func:`fill` takes."""

    NUMBER = 0  #: "%nn%": a number of at least two digits
    LIST_B = 1  #: "%@b1,b2,b3,b4,b5,b6,b7,b8%": a list of values
    LIST_P = 2  #: "%@p1,p2,p3,p4,p5,p6,p7,p8%": a list of values


class StatementKind(enum.IntEnum):
    """What a walked line was."""

    DEFINE = 1  #: a definition, entered into the tables
    UNDEFINE = 2  #: an undefinition, carried out
    KEYWORD = 3  #: a device keyword and its command text
    OTHER = 4  #: a significant line with neither


def _bytes(text: TextLike, what: str = "text") -> bytes:
    if isinstance(text, bytes):
        return text
    if isinstance(text, str):
        return text.encode("utf-8")
    if isinstance(text, (bytearray, memoryview)):
        return bytes(text)
    raise TypeError("%s must be bytes or str, not %s" % (what, type(text).__name__))


def _integer(value: object, low: int, high: int, what: str, range_name: str) -> int:
    """``value`` as an int from ``low`` to ``high``: a TypeError naming the
    parameter for what is not an integer, a NumberRangeError (an
    OverflowError and a ValueError) for one outside the range."""
    if isinstance(value, bool) or not isinstance(value, int):
        try:
            value = value.__index__()  # type: ignore[attr-defined]
        except (AttributeError, TypeError):
            raise TypeError("%s must be an int, not %s" % (what, type(value).__name__)) from None
    assert isinstance(value, int)
    if not low <= value <= high:
        raise NumberRangeError("%s outside %s: %d" % (what, range_name, value))
    return value


def _closed(kind: str) -> ClosedError:
    return ClosedError("the %s %s closed" % (kind, "are" if kind.endswith("s") else "is"))


def _deprecated(old: str, new: str) -> None:
    warnings.warn("%s is deprecated; use %s" % (old, new), DeprecationWarning, stacklevel=3)


def _literal(data: bytes) -> bytes:
    """``data`` written as a script's literal value, which reads back as
    exactly these bytes: printable runs quoted (a double quote doubled),
    every other byte as a character code."""
    out = bytearray()
    run = bytearray()

    def flush() -> None:
        if run:
            out.extend(b'"' + bytes(run).replace(b'"', b'""') + b'"')
            run.clear()

    for b in data:
        if 0x20 <= b < 0x7F and len(run) < 4096:
            run.append(b)
        else:
            flush()
            if 0x20 <= b < 0x7F:
                run.append(b)
            else:
                out.extend(b"#%02X" % b)
    flush()
    return bytes(out) if out else b'""'


def _definition(name: TextLike, value: TextLike) -> bytes:
    # The line behind "define" that defines `name` as `value`.
    return _literal(_bytes(name, "name")) + b" | " + _literal(_bytes(value, "value"))


def _path(path: object, what: str = "path") -> bytes:
    """The file system's bytes of a path: a TypeError naming the parameter
    for what is not a path, a ValueError for an embedded NUL, as Python's
    own open() refuses it (the C surface would stop at the NUL)."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError("%s must be str, bytes or os.PathLike, not %s" % (what, type(path).__name__))
    raw = os.fsencode(path)
    if b"\0" in raw:
        raise ValueError("embedded null byte")
    return raw


# ---- Texts ------------------------------------------------------------------



# ---- Owners of the library's blocks -------------------------------------------

_TEXT, _TABLE, _SCRIPT, _WALKER = 1, 2, 3, 4  # TamselHeldKind
_held: Dict[int, Any] = {}  # id of a weak reference -> the weak reference
# Re-entrant: a signal handler that makes texts of its own may run while its
# thread is in here.
_held_lock = threading.RLock()
_held_pruned_at = 1024


def _hold(owner: object, kind: int, var: c_void_p) -> Callable[[], None]:
    """Ties `var` to `owner`: when the owner dies, a weak reference's callback
    (C code only) gives up what the variable holds.  Returns the explicit
    release, which may be called any number of times."""
    global _held_pruned_at
    ref = weakref.ref(owner, functools.partial(lib.tamsel_release_held, kind, byref(var)))
    with _held_lock:
        _held[id(ref)] = ref
        if len(_held) > 2 * _held_pruned_at:
            # Weak references whose owners died have done their work.  Pruned
            # in place from a snapshot (list() of the items is one step no
            # handler runs within), so that a registration made by a handler
            # meanwhile stays in the one registry.
            for k, r in list(_held.items()):
                if r() is None:
                    _held.pop(k, None)
            _held_pruned_at = max(1024, len(_held))
    return functools.partial(lib.tamsel_release_held, kind, byref(var), None)

class _Text:
    """One text variable of the library, released with its owner."""

    __slots__ = ("var", "_finalizer", "__weakref__")

    def __init__(self, data: Optional[bytes] = None) -> None:
        self.var = c_void_p()
        self._finalizer = _hold(self, _TEXT, self.var)
        if data:
            check(lib.tamsel_text_make(byref(self.var), data, len(data)))

    def bytes(self) -> bytes:
        if not self.var.value:
            return b""
        data = c_void_p()
        length = c_size_t()
        check(lib.tamsel_text_data(self.var, byref(data), byref(length)))
        address, n = data.value, length.value
        return string_at(address, n) if n and address else b""

    def release(self) -> None:
        self._finalizer()


# ---- Tables -----------------------------------------------------------------


class Macro(NamedTuple):
    """One entry of a table: the name, exactly as it must appear in a text, and its value."""

    name: bytes
    value: bytes


TableSource = Union[Mapping[Any, Any], Iterable[Tuple[TextLike, TextLike]], "Table", None]


def _pairs(entries: TableSource, what: str) -> Iterable[Tuple[Any, Any]]:
    if entries is None:
        return ()
    if isinstance(entries, Mapping):
        return entries.items()
    if isinstance(entries, (str, bytes, bytearray, memoryview)) or not isinstance(entries, Iterable):
        raise TypeError("%s must be a mapping or an iterable of (name, value) pairs, not %s" % (what, type(entries).__name__))
    return entries


_SPECIAL_NAMES = (b"%%", b"%0%")
_NO_VALUE: Any = object()


class Table:
    """A macro table of the library: an ordered sequence of :class:`Macro` entries.

    Built from a mapping of names to values or from an iterable of
    ``(name, value)`` pairs (names and values ``bytes``, or ``str`` encoded as
    UTF-8); read back with indexing, iteration, :meth:`items` or
    :meth:`to_dict`, and looked up by name: ``table[b"<A>"]`` (KeyError when
    absent), ``b"<A>" in table``, :meth:`get`.  Names are compared byte for
    byte; a table may hold the same name more than once (lookup then finds
    the first).

    Order matters: at each position of a text the expansion takes the first
    entry whose name matches, so a table built from a mapping or from pairs
    is put in the order definitions give it, longest name first (names of
    equal length keep the order given), as :meth:`sort` does::

        >>> Tables({"A": "2", "AB": "1"}).expand("AB")      # "AB" is tried first
        b'1'
        >>> Tables(Table({"A": "2", "AB": "1"}, keep_order=True)).expand("AB")
        b'2B'

    ``keep_order=True`` keeps the order given (a special or system table,
    whose order is the host's).  :meth:`append` and :meth:`extend` add at the
    end.

    The entries live in blocks of the shared memory manager, given back when
    the table is closed (:meth:`close`, or the end of a ``with`` block) or
    collected; a closed table refuses every use with :class:`ClosedError`.
    Like every object of this package, a table must not be used by two
    threads at the same time; different ones may.
    """

    __slots__ = ("_var", "_finalizer", "_closed", "__weakref__")

    def __init__(self, entries: TableSource = None, *, keep_order: bool = False) -> None:
        self._var = c_void_p()
        self._closed = False
        self._finalizer = _hold(self, _TABLE, self._var)
        pairs = _pairs(entries, "entries")
        for name, value in pairs:
            self.append(name, value)
        if not keep_order and self._var.value:
            self.sort()

    def _open(self) -> None:
        if self._closed:
            raise _closed("table")

    @property
    def closed(self) -> bool:
        return self._closed

    def append(self, name: TextLike, value: TextLike = b"") -> None:
        """Appends an entry (raises InvalidArgumentError when the table already
        holds 32768 entries)."""
        self._open()
        n = _bytes(name, "name")
        v = _bytes(value, "value")
        check(lib.tamsel_table_append(byref(self._var), n, len(n), v, len(v)))

    def extend(self, entries: TableSource) -> None:
        """Appends the entries of a mapping or of ``(name, value)`` pairs, in
        the order given."""
        for name, value in _pairs(entries, "entries"):
            self.append(name, value)

    def define(self, name: TextLike, value: TextLike) -> bool:
        """Defines ``name`` as ``value`` as a script's definition would, with
        this table as the dynamic one and no special or system table: the
        value expanded against the table as it stands, the entry put in its
        place (longest name first).  False when the definition is refused
        (the name is already in the table), which changes nothing.  The
        special names "%%" and "%0%" belong to the special table of a
        :class:`Tables` (ValueError here)."""
        self._open()
        n = _bytes(name, "name")
        if n in _SPECIAL_NAMES:
            raise ValueError("%r belongs to the special table: define it on a tamsel.Tables" % n)
        line = _Text(_definition(n, value))
        before = len(self)
        try:
            check(lib.tamsel_add_dynamic_macros(line.var, byref(self._var), None, None, None))
        finally:
            line.release()
        return len(self) > before

    def undefine(self, name: TextLike) -> bool:
        """Removes the first entry named ``name`` as a script's undefinition
        would (DeleteDynamicMacros); False when there is none."""
        self._open()
        if self.find(name) < 0:
            return False
        line = _Text(_literal(_bytes(name, "name")))
        try:
            check(lib.tamsel_delete_dynamic_macros(line.var, byref(self._var), None))
        finally:
            line.release()
        return True

    def __setitem__(self, name: TextLike, value: TextLike) -> None:
        """``table[name] = value`` is :meth:`define`; a refused definition
        (the name already defined: undefine it first) raises KeyError."""
        if not isinstance(name, (bytes, bytearray, memoryview, str)):
            raise TypeError("entries are defined by name (bytes or str), not by %s" % type(name).__name__)
        if not self.define(name, value):
            raise KeyError("%r is already defined" % (_bytes(name, "name"),))

    def __delitem__(self, name: TextLike) -> None:
        """``del table[name]`` is :meth:`undefine`; KeyError when the name is
        not in the table."""
        if not isinstance(name, (bytes, bytearray, memoryview, str)):
            raise TypeError("entries are undefined by name (bytes or str), not by %s" % type(name).__name__)
        if not self.undefine(name):
            raise KeyError(name)

    def __len__(self) -> int:
        self._open()
        count = c_size_t()
        check(lib.tamsel_table_count(self._var, byref(count)))
        return count.value

    def _entry(self, index: int) -> Macro:
        name, name_len, value, value_len = c_void_p(), c_size_t(), c_void_p(), c_size_t()
        check(lib.tamsel_table_entry(self._var, index, byref(name), byref(name_len), byref(value), byref(value_len)))
        a, n = name.value, name_len.value
        b, m = value.value, value_len.value
        return Macro(string_at(a, n) if n and a else b"", string_at(b, m) if m and b else b"")

    @overload
    def __getitem__(self, index: int) -> Macro: ...

    @overload
    def __getitem__(self, index: slice) -> List[Macro]: ...

    @overload
    def __getitem__(self, index: TextLike) -> bytes: ...

    def __getitem__(self, index: Union[int, slice, TextLike]) -> Union[Macro, List[Macro], bytes]:
        """An entry by position (an int or a slice), or the value of the
        first entry of a name (``bytes`` or ``str``; KeyError when absent)."""
        if isinstance(index, (bytes, bytearray, memoryview, str)):
            i = self.find(index)
            if i < 0:
                raise KeyError(index)
            return self._entry(i).value
        if not isinstance(index, (int, slice)):
            raise TypeError("a table is indexed by a position, a slice or a name, not %s" % type(index).__name__)
        n = len(self)
        if isinstance(index, slice):
            return [self._entry(i) for i in range(*index.indices(n))]
        i = index + n if index < 0 else index
        if not 0 <= i < n:
            raise IndexError("table index out of range")
        return self._entry(i)

    def __iter__(self) -> Iterator[Macro]:
        for i in range(len(self)):
            yield self._entry(i)

    def __reversed__(self) -> Iterator[Macro]:
        for i in reversed(range(len(self))):
            yield self._entry(i)

    def index(self, entry: Macro) -> int:
        """The position of the first entry equal to ``entry`` (ValueError when none)."""
        for i, m in enumerate(self):
            if m == entry:
                return i
        raise ValueError("%r is not in the table" % (entry,))

    def count(self, entry: Macro) -> int:
        """How many entries equal ``entry``."""
        return sum(1 for m in self if m == entry)

    def __enter__(self) -> "Table":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __contains__(self, name: object) -> bool:
        if isinstance(name, Macro):
            return any(m == name for m in self)
        if not isinstance(name, (bytes, bytearray, memoryview, str)):
            return False
        return self.find(name) >= 0

    def __eq__(self, other: object) -> bool:
        if isinstance(other, Table):
            return list(self) == list(other)
        return NotImplemented

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        if self._closed:
            return "<tamsel.Table closed>"
        return "Table(%r)" % [tuple(m) for m in self]

    def find(self, name: TextLike) -> int:
        """The index of the first entry named ``name`` (byte for byte), or -1
        (FindMacroInStack: only the first 32768 entries are searched)."""
        self._open()
        key = _Text(_bytes(name, "name"))
        try:
            index = c_int32()
            check(lib.tamsel_find_macro_in_stack(key.var, byref(self._var), byref(index)))
            return index.value
        finally:
            key.release()

    def get(self, name: TextLike, default: Optional[bytes] = None) -> Optional[bytes]:
        """The value of the first entry named ``name``, or ``default``."""
        i = self.find(name)
        return self._entry(i).value if i >= 0 else default

    def sort(self) -> None:
        """Puts the entries in order of descending name length, keeping the
        order of names of equal length (SortDynamicMacroses)."""
        self._open()
        check(lib.tamsel_sort_dynamic_macroses(byref(self._var)))

    def names(self) -> List[bytes]:
        return [m.name for m in self]

    def keys(self) -> List[bytes]:
        """The names, in table order (a name may stand more than once)."""
        return self.names()

    def values(self) -> List[bytes]:
        return [m.value for m in self]

    def items(self) -> List[Tuple[bytes, bytes]]:
        """The entries as ``(name, value)`` pairs, in table order."""
        return [tuple(m) for m in self]  # type: ignore[misc]

    def to_dict(self) -> Dict[bytes, bytes]:
        """The entries as a dict of names to values; where a name stands more
        than once, the first entry's value, as lookup finds it."""
        out: Dict[bytes, bytes] = {}
        for name, value in self:
            out.setdefault(name, value)
        return out

    def copy(self) -> "Table":
        """A table of its own with the same entries, in the same order."""
        return Table(self.items(), keep_order=True)

    def clear(self) -> None:
        """Removes every entry; the table stays open."""
        self._open()
        check(lib.tamsel_table_release(byref(self._var)))

    def close(self) -> None:
        """Gives the table's blocks back now.  Any later use of the table
        raises :class:`ClosedError`; closing again does nothing."""
        if not self._closed:
            check(lib.tamsel_table_release(byref(self._var)))
            self._closed = True


# A sequence of entries as far as isinstance() is concerned; not declared a
# Sequence[Macro] to type checkers, since it is also looked up by name
# (``name in table``, ``table[name]``).
Sequence.register(Table)


def _system_table(names: Iterable[TextLike] = ()) -> Table:
    # The command's system table (tamsel_table_standard_system): index 0 and
    # 1 empty, the placeholders from index 2 on, the host's own names behind.
    own = [_bytes(name, "name") for name in names]
    t = Table()
    check(
        lib.tamsel_table_standard_system(
            byref(t._var), (c_char_p * len(own))(*own), (c_size_t * len(own))(*map(len, own)), len(own)
        )
    )
    return t


class Tables:
    """The host's three tables: dynamic, special and system.

    ``system`` defaults to the system table of the ``tamsel`` command: two
    empty entries (index 0 and 1 are never tried by the expansion), then the
    three placeholders, then ``system_names``; names from index 2 on are copied
    whole into the command texts, so the placeholders survive the expansion.
    Each table may be given as a :class:`Table` (used as it is, not copied;
    a system table given with ``system_names`` is copied before the names are
    appended), a mapping or an iterable of pairs.  A dynamic table given as a
    mapping or pairs is put in definition order, longest name first (see
    :class:`Table`); the special and system tables keep the order given,
    as definitions and the host give theirs.  A context manager: the end of
    a ``with`` block closes the three tables.
    """

    __slots__ = ("dynamic", "special", "system")

    def __init__(
        self,
        dynamic: TableSource = None,
        special: TableSource = None,
        system: TableSource = None,
        *,
        system_names: Iterable[TextLike] = (),
    ) -> None:
        if isinstance(system_names, (str, bytes, bytearray, memoryview)) or not isinstance(system_names, Iterable):
            raise TypeError("system_names must be an iterable of names, not %s" % type(system_names).__name__)
        self.dynamic: Table = dynamic if isinstance(dynamic, Table) else Table(_pairs(dynamic, "dynamic"))
        self.special: Table = special if isinstance(special, Table) else Table(_pairs(special, "special"), keep_order=True)
        if system is None:
            self.system: Table = _system_table(system_names)
        else:
            names = list(system_names)
            if isinstance(system, Table):
                # The host's own table is used as it is; with names to add
                # it is copied, so that the caller's table stays unchanged.
                self.system = system.copy() if names else system
            else:
                self.system = Table(_pairs(system, "system"), keep_order=True)
            self.system.extend([(n, b"") for n in names])

    def _open(self) -> None:
        if self.closed:
            raise _closed("tables")

    @property
    def closed(self) -> bool:
        return self.dynamic._closed or self.special._closed or self.system._closed

    def expand(self, text: TextLike) -> bytes:
        """The expansion of ``text`` against the three tables (ProcessMacros)."""
        return expand(text, self)

    def define(self, name: TextLike, value: Any = _NO_VALUE, script: Optional["Script"] = None) -> bool:
        """Defines ``name`` as ``value`` as a script's definition would: the
        value expanded against the three tables as they stand, "%%" and
        "%0%" entered in the special table, any other name in the dynamic
        one, longest name first.  False when the definition is refused (a
        name already in one of the three tables), which changes nothing.

        (``define(line)``, a definition line as a script writes it, is
        :meth:`define_line`; the one-argument form is deprecated.)"""
        if value is _NO_VALUE or isinstance(value, Script):
            _deprecated("Tables.define(line)", "Tables.define_line(line)")
            return self.define_line(name, value if isinstance(value, Script) else script)
        return self.define_line(_definition(name, value))

    def define_line(self, line: TextLike, script: Optional["Script"] = None) -> bool:
        """Enters the definition ``line`` (the text behind "define", as a
        script writes it: ``'"<CR>" | #0D'``) as AddDynamicMacros does, and
        tells whether it was entered: False for a refused definition (a name
        already defined in one of the three tables, or no "|"), which
        changes nothing.  A "{" block value reads its lines from ``script``;
        without one, it finds a closed file and raises InOutError (code
        104)."""
        self._open()
        file = _script_file(script)
        before = len(self.dynamic) + len(self.special)
        t = _Text(_bytes(line, "line"))
        try:
            check(
                lib.tamsel_add_dynamic_macros(
                    t.var,
                    byref(self.dynamic._var),
                    byref(self.special._var),
                    byref(self.system._var),
                    file,
                )
            )
        finally:
            t.release()
        return len(self.dynamic) + len(self.special) > before

    def undefine(self, name: TextLike, script: Optional["Script"] = None) -> bool:
        """Removes the macro ``name`` from the dynamic table as a script's
        undefinition would; False when the dynamic table has no such name.

        (``undefine(line)``, the text behind "undefine" as a script writes
        it, is :meth:`undefine_line`; a line given here is still taken as one,
        with a DeprecationWarning, where it names a defined macro and the
        name as given is not defined.)"""
        self._open()
        if self.dynamic.find(name) >= 0:
            return self.dynamic.undefine(name)
        if script is not None or _bytes(name, "name").lstrip(b" \t")[:1] in (b'"', b"#"):
            before = len(self.dynamic)
            self.undefine_line(name, script)
            if len(self.dynamic) < before:
                _deprecated("Tables.undefine(line)", "Tables.undefine_line(line)")
                return True
        return False

    def undefine_line(self, line: TextLike, script: Optional["Script"] = None) -> None:
        """Removes the macro the undefinition ``line`` (the text behind
        "undefine") names from the dynamic table (DeleteDynamicMacros)."""
        self._open()
        file = _script_file(script)
        t = _Text(_bytes(line, "line"))
        try:
            check(lib.tamsel_delete_dynamic_macros(t.var, byref(self.dynamic._var), file))
        finally:
            t.release()

    def close(self) -> None:
        """Gives the three tables' blocks back now; any later use of them
        raises :class:`ClosedError`."""
        for t in (self.dynamic, self.special, self.system):
            t.close()

    def __enter__(self) -> "Tables":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        if self.closed:
            return "<tamsel.Tables closed>"
        return "Tables(dynamic=%r, special=%r, system=%r)" % (self.dynamic, self.special, self.system)


# ---- Script files -----------------------------------------------------------


#: What a script can be read from: a path (``str`` or path-like), the script's
#: bytes, or a binary file object (read whole).
ScriptSource = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, bytearray, memoryview, BinaryIO, "Script"]


class Script:
    """An open script file, read one line at a time, shared with the library.

    Host and library share its one read position: a line read with
    :meth:`read_line` is the one the library would have read next.  Make one
    with :meth:`open` (a path), :meth:`from_bytes` or :meth:`from_file` (a
    binary file object, read whole), or :meth:`of` for any of these.  A
    context manager; :meth:`close` (or the garbage collector) gives the file
    back.
    """

    __slots__ = ("_var", "_finalizer", "name", "__weakref__")

    def __init__(self) -> None:
        self._var = c_void_p()
        self._finalizer = _hold(self, _SCRIPT, self._var)
        self.name: str = "<memory>"

    @property
    def _file(self) -> c_void_p:
        return self._var

    @classmethod
    def open(cls, path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"], line_ends: LineEnds = LineEnds.CRLF) -> "Script":
        """Opens the file at ``path``.  Raises an InOutError with the system's
        code; where the standard library has a class for the failure, the
        error is of it too, with ``filename`` set: FileNotFoundError
        (:class:`~tamsel.ScriptNotFoundError`), IsADirectoryError
        (:class:`~tamsel.ScriptIsADirectoryError`) and PermissionError
        (:class:`~tamsel.ScriptPermissionError`).  A path with a NUL byte is
        refused with ValueError, as ``open()`` refuses it."""
        raw = _path(path)
        mode = _line_ends(line_ends)
        s = cls()
        s.name = os.fsdecode(raw)
        status = lib.tamsel_script_open(raw, mode, byref(s._var))
        if status:
            raise open_error(_lib.last_error(status), path)
        return s

    @classmethod
    def from_text(cls, text: str, line_ends: LineEnds = LineEnds.CRLF, *, name: str = "<text>") -> "Script":
        """A script given as its text (a ``str``, encoded as UTF-8)."""
        if not isinstance(text, str):
            raise TypeError("text must be str, not %s (bytes are a script's bytes: Script.from_bytes)" % type(text).__name__)
        return cls.from_bytes(text.encode("utf-8"), line_ends, name=name)

    @classmethod
    def from_bytes(cls, data: BytesLike, line_ends: LineEnds = LineEnds.CRLF, *, fail_code: int = 0, name: str = "<memory>") -> "Script":
        """A script held in memory (the bytes are copied).  With ``fail_code``
        every read after the last byte fails with that code, to rehearse a
        failing read."""
        fail_code = _integer(fail_code, -(2**31), 2**31 - 1, "fail_code", "the 32-bit range")
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("data must be bytes, not %s" % type(data).__name__)
        s = cls()
        s.name = name
        raw = bytes(data)
        check(lib.tamsel_script_open_memory(raw, len(raw), _line_ends(line_ends), fail_code, byref(s._var)))
        return s

    @classmethod
    def from_file(cls, fileobj: BinaryIO, line_ends: LineEnds = LineEnds.CRLF) -> "Script":
        """A script read whole from a binary file object (``read()`` must give bytes)."""
        if isinstance(fileobj, io.TextIOBase):
            raise TypeError("a script is read from a binary file object, not a text one")
        data = fileobj.read()
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("a script's file object must give bytes, not %s" % type(data).__name__)
        return cls.from_bytes(data, line_ends, name=str(getattr(fileobj, "name", "<file>")))

    @classmethod
    def of(cls, source: ScriptSource, line_ends: LineEnds = LineEnds.CRLF) -> "Script":
        """A script from a path, bytes or a binary file object."""
        if isinstance(source, Script):
            return source
        if isinstance(source, (bytes, bytearray, memoryview)):
            return cls.from_bytes(source, line_ends)
        if isinstance(source, (str, os.PathLike)):
            return cls.open(source, line_ends)
        if hasattr(source, "read"):
            return cls.from_file(source, line_ends)
        raise TypeError("source must be a path, bytes, a binary file object or a Script, not %s" % type(source).__name__)

    def read_line(self) -> Optional[bytes]:
        """The next significant line, unchanged (LineRead: empty lines and
        lines beginning with ";" are passed over); None once the input has
        ended."""
        self._open()
        line = _Text()
        try:
            check(lib.tamsel_line_read(byref(line.var), self._var))
            data = line.bytes()
        finally:
            line.release()
        return None if not data or data[:1] == b";" else data

    def __iter__(self) -> Iterator[bytes]:
        """The significant lines, read as :meth:`read_line` does."""
        while True:
            line = self.read_line()
            if line is None:
                return
            yield line

    @property
    def at_end(self) -> bool:
        """True when no line is left to read."""
        self._open()
        flag = c_int32()
        check(lib.tamsel_script_at_end(self._var, byref(flag)))
        return bool(flag.value)

    @property
    def lines_read(self) -> int:
        """The lines read so far, by host and library."""
        self._open()
        n = c_uint32()
        check(lib.tamsel_script_lines_read(self._var, byref(n)))
        return n.value

    @property
    def closed(self) -> bool:
        return not self._var.value

    def _open(self) -> None:
        if not self._var.value:
            raise _closed("script")

    def close(self) -> None:
        """Closes the file; any later use of it raises :class:`ClosedError`
        (a walk or routine still given the closed file by the library's
        own variable finds a closed file: InOutError, code 104)."""
        self._finalizer()

    def __enter__(self) -> "Script":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        return "<tamsel.Script %r%s>" % (self.name, " closed" if self.closed else "")


def _script_file(script: Optional[Script]) -> Optional[c_void_p]:
    """The script file to hand to a routine that may read block lines."""
    if script is None:
        return None
    if not isinstance(script, Script):
        raise TypeError("script must be a tamsel.Script or None, not %s" % type(script).__name__)
    return script._var


def _line_ends(value: Union[LineEnds, str, int]) -> int:
    if isinstance(value, str):
        try:
            return LineEnds[value.upper()].value
        except KeyError:
            raise ValueError("line ends are 'lf' or 'crlf', not %r" % value) from None
    return int(LineEnds(value))


# ---- The walk ---------------------------------------------------------------


class Command(NamedTuple):
    """One device command of a script: the line of its keyword, the keyword's
    number (1 to 15) and word, and the command text (bytes)."""

    line: int
    number: int
    keyword: str
    command: bytes


class Statement(NamedTuple):
    """One significant line of a script and what the walk made of it.

    ``text`` is the command text of a KEYWORD statement, the whole line of an
    OTHER one, the value a DEFINE statement entered (as the table holds it:
    expanded), and empty for UNDEFINE; ``number`` the keyword number (0 but
    for KEYWORD).  ``name`` is the name a DEFINE statement entered, None for
    a refused definition and for every other kind (b"" for a name written as
    a block, which is not read again)."""

    kind: StatementKind
    line: int
    number: int
    keyword: str
    text: bytes
    name: Optional[bytes] = None


_END, _KEYWORD, _DEFINE = 0, int(StatementKind.KEYWORD), int(StatementKind.DEFINE)
_KINDS = {int(k): k for k in StatementKind}

# The walk crosses into the library a batch of statements at a time
# (tamsel_walker_next_batch) and reads the batch's records as whole columns:
# the fields of every record at once, through memoryviews of the records'
# bytes, and the texts, which the batch lays one after another with a NUL
# behind each, with one copy.  The objects a batch gives are then made by
# itertools in C, with no Python code run per statement.
_BATCH = 512
_Record = _lib.StatementRecord
_RECORD = sizeof(_Record)


def _column(offset: int, size: int) -> Tuple[str, int, int]:
    # The memoryview format, first index and step of a field in the records.
    fmt = {1: "B", 4: "I", sizeof(c_size_t): "N"}[size]
    assert offset % size == 0 and _RECORD % size == 0
    return fmt, offset // size, _RECORD // size


# The kind as one byte per record (the kinds are 0 to 4): the low byte of
# its 32-bit field, so that the batch's kinds are one bytes object.
_COL_KIND = _column(_Record.kind.offset + (0 if sys.byteorder == "little" else 3), 1)
_COL_LINE = _column(_Record.line.offset, 4)
_COL_NUMBER = _column(_Record.keyword.offset, 4)
_COL_TEXT = _column(_Record.text.offset, sizeof(c_size_t))
_COL_TEXT_LENGTH = _column(_Record.text_length.offset, sizeof(c_size_t))
_COL_DEFINED = _column(_Record.defined.offset, 4)
_COL_NAME = _column(_Record.name.offset, sizeof(c_size_t))
_COL_NAME_LENGTH = _column(_Record.name_length.offset, sizeof(c_size_t))
_tuple_new = tuple.__new__
# Kind bytes to 1 for a keyword statement and 0 for the rest, and the other
# way round (bytes.translate tables).
_IS_KEYWORD = bytes(1 if k == _KEYWORD else 0 for k in range(256))
_NOT_KEYWORD = bytes(0 if k == _KEYWORD else 1 for k in range(256))


def _gather(values: Sequence[Any], indices: Sequence[int]) -> Sequence[Any]:
    # values[i] for each i of indices, in one C call (itemgetter gives a
    # single value rather than a tuple for one index, and refuses none).
    if len(indices) > 1:
        return itemgetter(*indices)(values)  # type: ignore[no-any-return]
    return tuple(values[i] for i in indices)


def _made(cls: type, *columns: Iterable[Any]) -> Iterator[Any]:
    # An instance of the tuple class `cls` for each row of the columns,
    # made by tuple.__new__ in C (the class's own __new__ is Python code).
    return starmap(_tuple_new, zip(repeat(cls), zip(*columns)))


class _Other(tuple):  # type: ignore[type-arg]
    """A walked statement that is no device command, as the walk's stream
    holds it: a 1-tuple of its Statement, made in C (tuple.__new__), and
    false, so that the iteration over the commands (a filter of the
    stream's true items) passes it by, while next_statement() takes it."""

    __slots__ = ()

    def __bool__(self) -> bool:
        return False


class _Failure:
    """A failure in the walk's stream: the first step raises it, the next
    ends this stretch, so that the stream goes on with the statements behind
    it.  An interrupt before it is raised leaves it to be raised at the next
    step: nothing between taking it and raising it can be interrupted."""

    __slots__ = ("error",)

    def __init__(self, error: BaseException) -> None:
        self.error: Optional[BaseException] = error

    def __next__(self) -> Any:
        e, self.error = self.error, None
        if e is None:
            raise StopIteration
        raise e


def _failing(error: BaseException) -> Iterator[Any]:
    # The stretch of a failure: a callable iterator over the _Failure's step,
    # so that the chain takes its iterator in C (a _Failure's own __iter__,
    # Python code, could be interrupted there, and the chain would drop the
    # stretch with the failure in it).
    return iter(_Failure(error).__next__, None)


# The walk's stream and interrupts.  An exception can be raised at almost any
# point of Python code (a signal's handler runs between two instructions), so
# the stream is built to lose nothing whatever is raised where:
#
# * the stream is two itertools.chains deep: the inner one over the stretches
#   of _Batches, the outer one over an endless supply of such inner chains
#   (made in C by map and repeat, with takewhile's test a C call too, which
#   reads _Batches.running), all over one callable iterator of the stretches.  An exception from the stretches' source ends an
#   inner chain for good (itertools.chain drops a source that raised); the
#   outer chain, which only sees it pass, then goes on with a fresh inner
#   chain over the same _Batches, so the stream goes on where it was;
# * what a step of _Batches has in hand is kept in its own attributes before
#   anything that can be interrupted: the batch the library walked is marked
#   by the records' count, which the library itself writes (and which is 0
#   while no batch waits), and a stretch made and not yet given waits in
#   `ready`.  A step that is interrupted is done again from there.
#
# Every stretch is an iterator whose __iter__ is C code (a map, a list's
# iterator, a callable iterator): itertools.chain calls it when it takes the
# stretch, and an exception there would lose the stretch.
#
# The failure that ends a batch is read from the walker, which keeps it until
# it walks again (the thread's message may have been changed by then).


def _stream(batches: "_Batches") -> Iterator[Any]:
    # The stretches come through a callable iterator, so that making an
    # inner chain calls no Python code (_Batches.__iter__ would).
    stretches = iter(batches.__next__, _stream)
    return chain.from_iterable(
        takewhile(functools.partial(getattr, batches, "running"), map(chain.from_iterable, repeat(stretches)))
    )


class _Batches:
    """The library's walker and the stretches of the walk's stream, one
    batch of statements each: an iterator of iterators, which
    itertools.chain joins into the stream, so that an item of the stream
    costs no Python-level call.  A stretch gives a Command for each keyword
    statement and an _Other for the rest; a failure is a stretch of its own
    (of _failing) behind the statements walked before it.

    It owns the library's walker and holds the script and tables the walker
    borrows, and not the Walker: the stream (hence whoever iterates the
    walker) keeps the walk alive, and the Walker, which holds the stream,
    makes no cycle with it."""

    __slots__ = (
        "var", "release", "borrowed", "batch", "columns", "size", "count", "ready", "current", "failed", "ended",
        "running", "__weakref__"
    )

    def __init__(self, borrowed: Tuple[Any, ...]) -> None:
        self.var = c_void_p()
        self.release = _hold(self, _WALKER, self.var)
        self.borrowed = borrowed
        self.batch = (_Record * _BATCH)()
        records = memoryview(self.batch).cast("B")
        self.columns = tuple(
            records.cast(fmt)[first::step]
            for fmt, first, step in (_COL_KIND, _COL_LINE, _COL_NUMBER, _COL_TEXT, _COL_TEXT_LENGTH, _COL_DEFINED, _COL_NAME,
                                     _COL_NAME_LENGTH)
        )
        # The first batch is one statement, so that a short walk, or a host
        # that stops at its first command, has the library walk no further;
        # each batch after is larger, up to _BATCH.
        self.size = 1
        # The count of the batch the library walked into the records and
        # that is not yet taken from them (0: none).
        self.count = c_size_t()
        # A stretch made and not yet given.
        self.ready: Optional[Iterator[Any]] = None
        # The list behind the stretch being iterated, emptied by close() so
        # that nothing walked ahead is given after it; the failure that
        # ended the last batch, told as the next stretch; whether the walk
        # has ended, and (for the stream) whether it goes on.
        self.current: List[Any] = []
        self.failed: Optional[TamselError] = None
        self.ended = False
        self.running = True

    def __iter__(self) -> "_Batches":
        return self

    def __next__(self) -> Iterator[Any]:
        if self.ready is None:
            self._walk()
        stretch, self.ready = self.ready, None
        return stretch  # type: ignore[return-value]

    def _walk(self) -> None:
        # Sets `ready` to the next stretch, or ends the walk.
        if not self.count.value:
            told = self.failed
            if told is not None:
                self.ready = _failing(told)
                self.failed = None
                return
            if self.ended:
                self.running = False
                raise StopIteration
            if not self.var.value:
                self.ready = _failing(_closed("walker"))
                return
            size = self.size
            status = lib.tamsel_walker_next_batch(self.var, self.batch, size, byref(self.count))
            if not self.count.value:
                # The walker's own checks: nothing was walked (an interrupt
                # here has the call made again, which fails alike).
                self.ready = _failing(_lib.last_error(status)) if status else iter(())
                return
            self.size = min(size * 8, _BATCH)
        # The batch is taken from its records, which stay until the walker's
        # next call: an interrupt while it is taken leaves it to be taken
        # again at the next step.
        self.ready = self._take(self.count.value)
        self.count.value = 0

    def _take(self, n: int) -> Iterator[Any]:
        # The stretch of the n statements of the records (and the failure or
        # the end among them, for the steps behind it).  Taking it again
        # gives the same stretch and state.
        failure = _lib.walker_failure(self.var)
        columns = self.columns
        kinds = columns[0][:n].tobytes()
        lines, numbers = columns[1][:n].tolist(), columns[2][:n].tolist()
        last = n - 1
        final_kind = kinds[last]
        if failure is not None:
            failure.line = lines[last]
            failure.statement = _KINDS[final_kind] if final_kind in (1, 2, 3) else None
            failure.number = numbers[last]
            failure.file = self.borrowed[0].name
            if last == 0:
                return _failing(failure)
            self.failed = failure
        elif final_kind == _END:
            self.ended = True
            if last == 0:
                return iter(())
        else:
            last = n
        if last != n:
            del lines[last:], numbers[last:]
            kinds = kinds[:last]
        at = columns[3]
        base = at[0]
        blob = string_at(base, at[last - 1] + columns[4][last - 1] - base)
        texts = blob.split(b"\0")
        if len(texts) != last:
            # A text holds a NUL of its own: cut at the lengths instead.
            starts = list(map(sub, at[:last].tolist(), repeat(base)))
            texts = list(map(blob.__getitem__, map(slice, starts, map(add, starts, columns[4][:last].tolist()))))
        keywords = _gather(KEYWORDS, numbers)
        if kinds.count(_KEYWORD) == last:
            # Keyword statements only: their Commands made as the stream is
            # iterated (close() empties `lines`, which ends the stretch).
            self.current = lines
            return _made(Command, lines, numbers, keywords, texts)
        # Statements of other kinds among them: each kind's objects made
        # from its own rows, then given in the batch's order.
        others = kinds.translate(_NOT_KEYWORD)
        names = self._names(last, others) if _DEFINE in kinds else repeat(None)
        statements = _made(
            Statement,
            map(_KINDS.get, compress(kinds, others), repeat(StatementKind.OTHER)),
            compress(lines, others),
            compress(numbers, others),
            compress(keywords, others),
            compress(texts, others),
            names,
        )
        items: List[Any] = list(_made(_Other, statements))
        if kinds.count(_KEYWORD):
            keyword = kinds.translate(_IS_KEYWORD)
            commands = _made(
                Command, compress(lines, keyword), compress(numbers, keyword), compress(keywords, keyword), compress(texts, keyword)
            )
            items = list(map(next, _gather((iter(items), commands), keyword)))
        self.current = items
        return iter(items)

    def _names(self, n: int, rows: bytes) -> Iterator[Optional[bytes]]:
        # The names the definitions among the given rows entered (None for
        # the rest).  The batch lays its names one after another in one
        # block, in the order of the statements, and a statement that
        # entered none has an empty one: the block is copied once and read
        # name after name by length.
        columns = self.columns
        defined = bytes(map(bool, compress(columns[5][:n].tolist(), rows)))
        lengths = columns[7][:n].tolist()
        # The block from the start of the first name with bytes (the names
        # before it are empty) to its end.
        first = next(compress(range(n), lengths), None)
        blob = b"" if first is None else string_at(columns[6][first], sum(lengths[first:]))
        names = map(io.BytesIO(blob).read, compress(compress(lengths, rows), defined))
        return map(next, _gather((repeat(None), names), defined))

    def close(self) -> None:
        self.current.clear()
        self.count.value = 0  # its records' texts go with the walker
        self.ready = None
        self.failed = None
        self.release()


class Walker:
    """Walks a script statement by statement, as a host of the library does.

    It reads each significant line, enters "define" lines into the tables,
    carries out "undefine" lines, and for each device keyword reads the
    literal value behind it and expands it into the keyword's command text.
    Iterating a walker gives the :class:`Command` of each keyword line;
    :meth:`statements` gives every :class:`Statement`.  A failure is raised
    as its TamselError with :attr:`~tamsel.TamselError.line` set to the line
    of the statement (or, for a failing read, of the line being looked for);
    a host that wants to may go on iterating, with the line behind it.  The
    walk ends at the end of the input, and behind a read that cannot get past
    its failure (the same failure again, no line read): the failure is raised
    once, then the iteration stops.  A source given as a path is opened at
    once (a missing file or a directory raises InOutError here); a file
    object is read whole.  A context manager; :meth:`close` also closes a
    script the walker opened itself.  The tables stay the host's
    (``walker.tables``), holding the definitions walked.  The library walks
    ahead of the iteration by up to a batch of statements (the first batch is
    one statement, those behind it larger): the tables may then already hold
    definitions the iteration has not yet come to.

    ``iter(walker)`` is the walker's one iterator over its commands (not the
    walker itself): :func:`next` of either, every ``for`` loop over the
    walker and :meth:`next_statement` go on from where the other left off.

    With ``keep_tables`` (the default) the walker gives the library the
    host's word that, while it walks, the tables change through its
    statements alone, so that a statement against tables of thousands of
    names costs time for its text only; the library then holds the names of
    the tables until the walker is closed or collected.  Pass
    ``keep_tables=False`` to change the tables between statements yourself:
    with the word given, such a change may go unseen by the walk (never
    unsafely; see "The host's word for its tables" in tamsel_mm.h).
    """

    __slots__ = (
        "script",
        "tables",
        "_own_script",
        "_batches",
        "_items",
        "_commands",
        "_held",
        "__weakref__",
    )

    def __init__(
        self,
        source: ScriptSource,
        tables: Optional[Tables] = None,
        *,
        line_ends: LineEnds = LineEnds.CRLF,
        system_names: Iterable[TextLike] = (),
        keep_tables: bool = True,
    ) -> None:
        if tables is not None and not isinstance(tables, Tables):
            raise TypeError("tables must be a tamsel.Tables or None, not %s" % type(tables).__name__)
        if tables is not None and system_names:
            raise ValueError("system names go to the Tables when tables are given")
        if tables is not None:
            tables._open()
        self._own_script = not isinstance(source, Script)
        self.script: Script = Script.of(source, line_ends)
        self.tables: Tables = tables if tables is not None else Tables(system_names=system_names)
        t = self.tables
        # The C walker keeps the script file and the addresses of the three
        # table variables: the walk holds those objects themselves,
        # whatever the host later does with the walker's attributes.
        batches = _Batches((self.script, t.special, t.system, t.dynamic))
        try:
            check(
                lib.tamsel_walker_open(
                    self.script._var, byref(t.special._var), byref(t.system._var), byref(t.dynamic._var), byref(batches.var)
                )
            )
            check(lib.tamsel_walker_keep_tables(batches.var, 1 if keep_tables else 0))
        except BaseException:
            batches.close()
            if self._own_script:
                self.script.close()
            raise
        self._batches = batches
        # The walk's stream of items, and the commands among them; an item
        # taken from the stream by next_statement() or next() and not yet
        # given (an interrupt came between).
        self._items: Iterator[Any] = _stream(batches)
        self._commands: Iterator[Command] = filter(None, self._items)
        self._held: Deque[Any] = deque()

    def next_statement(self) -> Optional[Statement]:
        """The next statement, walked; None once the input has ended."""
        if not self._batches.var.value:
            raise _closed("walker")
        # The item is taken into _held in C, and leaves it only once its
        # Statement is made: an interrupt in between keeps it for the next
        # call.
        held = self._held
        if not held:
            held.extend(islice(self._items, 1))
            if not held:
                return None
        item = held[0]
        s = Statement(StatementKind.KEYWORD, *item) if item.__class__ is Command else item[0]
        del held[0]
        return s  # type: ignore[no-any-return]

    def statements(self) -> Iterator[Statement]:
        """Every statement to the end of the input."""
        while True:
            s = self.next_statement()
            if s is None:
                return
            yield s

    def __iter__(self) -> Iterator[Command]:
        # The stream's own filter, but while an interrupted next() or
        # next_statement() holds an item: then the walker, which gives it.
        return self._commands if not self._held else self

    def __next__(self) -> Command:
        if not self._batches.var.value:
            raise _closed("walker")
        held = self._held
        while held:
            item = held[0]
            del held[0]
            if item:
                return item  # type: ignore[no-any-return]
        # As in next_statement: the command is taken into _held in C.
        held.extend(islice(self._commands, 1))
        if not held:
            raise StopIteration
        item = held[0]
        del held[0]
        return item  # type: ignore[no-any-return]

    def close(self) -> None:
        """Frees the walker, and closes the script if the walker opened it."""
        self._batches.close()
        if self._own_script:
            self.script.close()

    def __repr__(self) -> str:
        state = "closed"
        if self._batches.var.value and not self.script.closed:
            state = "at line %d" % self.script.lines_read
        return "<tamsel.Walker of %r, %s>" % (self.script.name, state)

    def __enter__(self) -> "Walker":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()


def walk(
    source: ScriptSource,
    tables: Optional[Tables] = None,
    *,
    line_ends: LineEnds = LineEnds.CRLF,
    system_names: Iterable[TextLike] = (),
    keep_tables: bool = True,
) -> Walker:
    """Walks a script and gives its device commands.

    ``source`` is a path (``str`` or path-like), the script's bytes, a binary
    file object or an open :class:`Script`.  ``tables`` are the host's tables
    (the standard ones of :class:`Tables` by default); they hold the
    definitions afterwards.  Use it as ``for cmd in walk("dev.tsl"): ...``,
    or as a context manager to close the script at once.  ``keep_tables``:
    see :class:`Walker`.
    """
    return Walker(source, tables, line_ends=line_ends, system_names=system_names, keep_tables=keep_tables)


def walk_text(
    text: str,
    tables: Optional[Tables] = None,
    *,
    line_ends: LineEnds = LineEnds.CRLF,
    system_names: Iterable[TextLike] = (),
) -> Walker:
    """Walks a script given as its text, a ``str`` (encoded as UTF-8): what
    :func:`walk` does for a path, for a script held in a string::

        for cmd in walk_text('define "<CR>" | #0D\ndevok "OK<CR>"\n'): ...

    (:func:`walk` takes a ``str`` as a path, and a script's bytes as they are.)"""
    return Walker(Script.from_text(text, line_ends), tables, line_ends=line_ends, system_names=system_names)


# ---- Single routines --------------------------------------------------------


def expand(text: TextLike, tables: Union[Tables, Table, Mapping[Any, Any], Iterable[Tuple[TextLike, TextLike]], None] = None) -> bytes:
    """The expansion of ``text`` against ``tables`` (ProcessMacros): macro
    names replaced by their values, repetition blocks unrolled.  ``tables``
    is a :class:`Tables`, or the dynamic table alone: a :class:`Table`, a
    mapping of names to values or ``(name, value)`` pairs (with the standard
    system table, so that the placeholders stay).  Without tables nothing
    but repetition blocks changes.  Raises ConvertError for a repetition
    block whose number does not convert."""
    if tables is not None and not isinstance(tables, Tables):
        if isinstance(tables, (str, bytes, bytearray, memoryview)) or not isinstance(tables, (Table, Mapping, Iterable)):
            raise TypeError("tables must be a tamsel.Tables, a Table, a mapping or (name, value) pairs, not %s" % type(tables).__name__)
        own = Tables(tables)
        try:
            return expand(text, own)
        finally:
            if not isinstance(tables, Table):
                own.close()
            else:
                own.special.close()
                own.system.close()
    if tables is not None:
        tables._open()
    src = _Text(_bytes(text))
    out = _Text()
    try:
        if tables is None:
            check(lib.tamsel_process_macros(byref(out.var), src.var, None, None, None))
        else:
            check(
                lib.tamsel_process_macros(
                    byref(out.var), src.var, byref(tables.special._var), byref(tables.system._var), byref(tables.dynamic._var)
                )
            )
        return out.bytes()
    finally:
        out.release()
        src.release()


_KIND_NAMES = {"nn": 0, "b": 1, "p": 2}


def _kind(kind: Union[Placeholder, int, str]) -> int:
    if isinstance(kind, str):
        try:
            return _KIND_NAMES[kind]
        except KeyError:
            raise ValueError("a placeholder kind is 'nn', 'b', 'p' or a number 0 to 255, not %r" % kind) from None
    return _integer(kind, 0, 255, "kind", "0 to 255")


def fill(command: TextLike, value: Union[int, float, TextLike, None], kind: Union[Placeholder, int, str] = Placeholder.NUMBER) -> bytes:
    """Puts ``value`` in place of the first placeholder of ``kind`` in
    ``command`` (FindSysMacro) and gives the result; ``command`` unchanged when
    it holds no such placeholder (any kind above 2 replaces nothing).

    ``kind`` is a :class:`Placeholder`, its number, or "nn", "b", "p".  The
    value: an ``int`` is a 32-bit integer (one outside -2**31 to 2**31 - 1 is
    refused with :class:`~tamsel.NumberRangeError`, an OverflowError and a
    ValueError, "number outside the 32-bit range", as the command refuses
    it), a ``bool`` a boolean, a ``float`` a 64-bit real, ``bytes`` an 8-bit text and
    a ``str`` the same encoded as UTF-8, and None the Empty value.  Kind 0 writes the number with "0" in
    front when it is not greater than 9 ("07", "123", a real rounded half to
    even: 9.4 gives "9"); kinds 1 and 2 put a text in place, and add a number
    to the texts around it, which fails unless they read as numbers.  Raises
    VariantConversionError or VariantOperationError as the library does.
    """
    k = _kind(kind)
    cmd = _Text(_bytes(command, "command"))
    out = _Text()
    text_value = _Text()
    try:
        v = Variant()
        if value is None:
            v.tag = _lib.VT_EMPTY
        elif isinstance(value, bool):
            v.tag = _lib.VT_BOOL
            v.payload.boolean = -1 if value else 0
        elif isinstance(value, int):
            v.tag = _lib.VT_I4
            v.payload.i4 = _integer(value, -(2**31), 2**31 - 1, "number", "the 32-bit range")
        elif isinstance(value, float):
            v.tag = _lib.VT_R8
            v.payload.r8 = value
        elif isinstance(value, (bytes, bytearray, memoryview, str)):
            data = _bytes(value, "value")
            if data:
                check(lib.tamsel_text_make(byref(text_value.var), data, len(data)))
            v.tag = _lib.VT_TEXT
            v.payload.text = text_value.var.value
        else:
            raise TypeError("a placeholder's value is an int, a float, bytes or str, not %s" % type(value).__name__)
        # The output starts as a copy of the command: the routine writes it
        # only when a placeholder is replaced.
        raw = _bytes(command, "command")
        if raw:
            check(lib.tamsel_text_make(byref(out.var), raw, len(raw)))
        status = lib.tamsel_find_sys_macro(byref(out.var), k, cmd.var, byref(v))
        if status:
            e = _lib.last_error(status)
            if k < len(PLACEHOLDERS):
                e.placeholder, e.value = PLACEHOLDERS[k].decode("ascii"), value  # type: ignore[attr-defined]
            raise e
        return out.bytes()
    finally:
        text_value.release()
        out.release()
        cmd.release()


def read_value(line: TextLike, script: Optional[Script] = None) -> Tuple[bytes, bytes]:
    """Reads one literal value from the front of ``line`` as GetStrValue does:
    quoted texts, "#HH" character codes, "+" joiners and "{" blocks, which
    read further lines from ``script`` (without one a block finds a closed
    file: InOutError, code 104).  Gives ``(value, rest)``: the value and what
    follows it on the line, leading blanks and tabs removed."""
    file = _script_file(script)
    value = _Text()
    rest = _Text(_bytes(line, "line"))
    try:
        check(lib.tamsel_get_str_value(byref(value.var), byref(rest.var), file))
        return value.bytes(), rest.bytes()
    finally:
        value.release()
        rest.release()


def _recognise(fn: Any, line: TextLike) -> Tuple[int, bytes]:
    text = _Text(_bytes(line, "line"))
    try:
        number = c_int32()
        check(fn(byref(text.var), byref(number)))
        return number.value, text.bytes()
    finally:
        text.release()


def directive(line: TextLike) -> Tuple[int, bytes]:
    """Recognises "define" (1) or "undefine" (2) at the start of ``line``
    (ApplCommand, ASCII case folded): ``(number, rest)``, the rest without the
    word and the blanks and tabs behind it; ``(0, line)`` for neither."""
    return _recognise(lib.tamsel_appl_command, line)


def keyword(line: TextLike) -> Tuple[int, bytes]:
    """Recognises a device keyword (1 to 15) at the start of ``line``
    (Identifer), as :func:`directive` does; ``KEYWORDS[number]`` is its word."""
    return _recognise(lib.tamsel_identifer, line)


def strip_spacing(text: TextLike) -> bytes:
    """``text`` without the blanks and tabs that lead it (DeleteSpacing)."""
    t = _Text(_bytes(text))
    try:
        check(lib.tamsel_delete_spacing(byref(t.var)))
        return t.bytes()
    finally:
        t.release()


def repeat_byte(byte: Union[int, BytesLike], count: int) -> bytes:
    """``count`` (0 to 65535) copies of ``byte`` (an int 0 to 255, or a
    bytes object of length one), made by the library (Symb).  A number out of
    range raises :class:`~tamsel.NumberRangeError` (an OverflowError and a
    ValueError)."""
    if isinstance(byte, (bytes, bytearray, memoryview)):
        if len(byte) != 1:
            raise ValueError("byte must be one byte long, not %d" % len(byte))
        byte = bytes(byte)[0]
    byte = _integer(byte, 0, 255, "byte", "0 to 255")
    count = _integer(count, 0, 65535, "count", "0 to 65535")
    out = _Text()
    try:
        check(lib.tamsel_symb(byref(out.var), byte, count))
        return out.bytes()
    finally:
        out.release()
