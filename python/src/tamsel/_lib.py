"""Finding and loading libTamselHost, the failure-safe C surface, through ctypes.

The library is loaded at the first call that needs it, not at import, so that
``import tamsel`` and ``help(tamsel)`` work on a machine without it; that
call then raises :class:`LibraryNotFoundError` (an ImportError) naming every
place looked at.  The places, in this order:

1. ``TAMSEL_LIBRARY_PATH``: the path of the library file itself, or of the
   directory that holds it (an explicit choice: nothing else is tried);
2. the build in the source tree (``build/default/lib`` of the repository),
   only when this package is imported from the source tree's ``python/src``;
3. the system's loader (an installed library: ``libTamselHost.so.<soname
   version>`` of the package's own release, ``libTamselHost.so.0.1`` for
   0.1.x, then ``libTamselHost.so``; ``TamselHost.dll`` on Windows);
4. the library folder of an installed prefix: the one the installed
   pkg-config file ``tamsel-host.pc`` names (``pkg-config``, so
   ``PKG_CONFIG_PATH`` counts), then ``lib``, ``lib64`` and the multiarch
   folder of each prefix of ``CMAKE_PREFIX_PATH``, of this interpreter's
   prefix and of ``/usr/local``.

Every function of the C surface returns a status; :func:`check` turns a
failure into the exception of its kind (tamsel.errors) with the message the
library gave, so no failure ever leaves the interpreter as a crash.
"""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from ctypes import POINTER, c_char_p, c_int32, c_int64, c_size_t, c_uint16, c_uint32, c_void_p
from typing import Any, Callable, List, Optional, Tuple

from ._tool import LibraryNotFoundError, candidates, installed
from ._version import SOVERSION
from .errors import TamselError, error_for

__all__ = ["lib", "library_path", "check", "last_error", "walker_failure", "live_blocks", "Variant", "LibraryNotFoundError"]

ENV_VAR = "TAMSEL_LIBRARY_PATH"

if sys.platform == "win32":
    _NAMES = ["TamselHost.dll"]
    _Loader: Callable[..., Any] = getattr(ctypes, "WinDLL", ctypes.CDLL)  # stdcall on 32-bit Windows
    _PATTERN = "TamselHost.dll"
elif sys.platform == "darwin":
    _NAMES = ["libTamselHost.%s.dylib" % SOVERSION, "libTamselHost.dylib"]
    _Loader = ctypes.CDLL
    _PATTERN = "libTamselHost*.dylib"
else:
    _NAMES = ["libTamselHost.so.%s" % SOVERSION, "libTamselHost.so"]
    _Loader = ctypes.CDLL
    _PATTERN = "libTamselHost.so*"


def _candidates() -> List[str]:
    return candidates(_NAMES, [ENV_VAR], __file__)


def _installed_candidates() -> List[str]:
    """Where an installed prefix keeps the library (tried when the loader
    does not know it)."""
    return installed("TamselHost", _PATTERN)


def _load() -> Tuple[Any, str]:
    errors = []
    tried = set()
    explicit = bool(os.environ.get(ENV_VAR))
    for group in (_candidates, _installed_candidates):
        for name in group():
            if name in tried:
                continue
            tried.add(name)
            try:
                return _Loader(name), name
            except OSError as e:
                errors.append("%s: %s" % (name, e))
        if explicit:
            break
    raise LibraryNotFoundError(
        "cannot load the Tamsel C surface (libTamselHost); set %s to the library or its directory.\n  %s"
        % (ENV_VAR, "\n  ".join(errors))
    )


class _Library:
    """The C surface, loaded at the first use of one of its functions.

    The prototypes declared with :func:`_proto` are set on the functions when
    the library loads; each function is then an attribute of this object, so
    a call after the first costs what a call of the loaded library costs."""

    def __init__(self) -> None:
        self._cdll: Any = None
        self._path: Optional[str] = None
        self._protos: List[Tuple[str, Any, Tuple[Any, ...]]] = []
        self._lock = threading.Lock()

    def loaded(self) -> Any:
        if self._cdll is None:
            with self._lock:
                if self._cdll is None:
                    cdll, path = _load()
                    for name, restype, argtypes in self._protos:
                        self._bind(cdll, name, restype, argtypes)
                    self._path = path
                    self._cdll = cdll
        return self._cdll

    def _bind(self, cdll: Any, name: str, restype: Any, argtypes: Tuple[Any, ...]) -> None:
        f = getattr(cdll, name)
        f.restype = restype
        f.argtypes = list(argtypes)
        self.__dict__[name] = f

    def declare(self, name: str, restype: Any, argtypes: Tuple[Any, ...]) -> None:
        self._protos.append((name, restype, argtypes))
        if self._cdll is not None:
            self._bind(self._cdll, name, restype, argtypes)

    @property
    def path(self) -> str:
        self.loaded()
        assert self._path is not None
        return self._path

    def __getattr__(self, name: str) -> Any:
        # Reached only for a name not bound yet: load, then look again.
        if name.startswith("__"):
            raise AttributeError(name)
        cdll = self.loaded()
        if name in self.__dict__:
            return self.__dict__[name]
        return getattr(cdll, name)


lib: Any = _Library()

TYPE_CHECKING = False
if TYPE_CHECKING:
    library_path: str  # given by the module's __getattr__ below
"""The C surface, loaded at its first use."""


def __getattr__(name: str) -> Any:
    # ``library_path``: the name or path the library was loaded from; looking
    # at it loads the library.
    if name == "library_path":
        return lib.path
    raise AttributeError("module %r has no attribute %r" % (__name__, name))


# ---- The variant value (16 bytes: tag, three reserved words, payload) ------


class _Payload(ctypes.Union):
    _fields_ = [
        ("i4", c_int32),
        ("i8", c_int64),
        ("r8", ctypes.c_double),
        ("boolean", ctypes.c_int16),
        ("text", c_void_p),
        ("bytes", ctypes.c_ubyte * 8),
    ]


class Variant(ctypes.Structure):
    _fields_ = [
        ("tag", c_uint16),
        ("reserved1", c_uint16),
        ("reserved2", c_uint16),
        ("reserved3", c_uint16),
        ("payload", _Payload),
    ]


assert ctypes.sizeof(Variant) == 16

VT_EMPTY, VT_I4, VT_R8, VT_BOOL, VT_I8, VT_TEXT = 0, 3, 5, 11, 20, 256


class StatementRecord(ctypes.Structure):
    """TamselStatement: one statement of tamsel_walker_next_batch."""

    _fields_ = [
        ("status", c_int32),
        ("kind", c_int32),
        ("line", c_uint32),
        ("keyword", c_int32),
        ("column", c_uint32),
        ("last_line", c_uint32),
        ("text", c_void_p),
        ("text_length", c_size_t),
        ("rest", c_void_p),
        ("rest_length", c_size_t),
        ("defined", c_int32),
        ("name", c_void_p),
        ("name_length", c_size_t),
    ]

# ---- Prototypes -------------------------------------------------------------

_S = c_int32  # TamselStatus
_P = c_void_p
_PP = POINTER(c_void_p)
_SIZE_P = POINTER(c_size_t)
_I32_P = POINTER(c_int32)
_U32_P = POINTER(c_uint32)
_CCP_P = POINTER(c_void_p)  # const char** read as an address


def _proto(name: str, restype: Any, *argtypes: Any) -> None:
    lib.declare(name, restype, argtypes)


_proto("tamsel_last_status", _S)
_proto("tamsel_last_message", c_void_p)
_proto("tamsel_last_message_length", c_size_t)
_proto("tamsel_last_io_code", c_int32)
_proto("tamsel_text_make", _S, _PP, c_char_p, c_size_t)
_proto("tamsel_text_share", _S, _P)
_proto("tamsel_text_release", _S, _PP)
_proto("tamsel_text_data", _S, _P, _CCP_P, _SIZE_P)
_proto("tamsel_table_append", _S, _PP, c_char_p, c_size_t, c_char_p, c_size_t)
_proto("tamsel_table_count", _S, _P, _SIZE_P)
_proto("tamsel_table_entry", _S, _P, c_size_t, _CCP_P, _SIZE_P, _CCP_P, _SIZE_P)
_proto("tamsel_table_share", _S, _P)
_proto("tamsel_table_release", _S, _PP)
_proto("tamsel_table_standard_system", _S, _PP, POINTER(c_char_p), _SIZE_P, c_size_t)
_proto("tamsel_script_open", _S, c_char_p, c_int32, _PP)
_proto("tamsel_script_open_memory", _S, c_char_p, c_size_t, c_int32, c_int32, _PP)
_proto("tamsel_script_at_end", _S, _P, _I32_P)
_proto("tamsel_script_lines_read", _S, _P, _U32_P)
_proto("tamsel_script_close", _S, _PP)
_proto("tamsel_find_sys_macro", _S, _PP, c_int32, _P, POINTER(Variant))
_proto("tamsel_symb", _S, _PP, c_int32, c_int32)
_proto("tamsel_sort_dynamic_macroses", _S, _PP)
_proto("tamsel_process_macros", _S, _PP, _P, _PP, _PP, _PP)
_proto("tamsel_line_read", _S, _PP, _P)
_proto("tamsel_identifer", _S, _PP, _I32_P)
_proto("tamsel_get_str_value", _S, _PP, _PP, _P)
_proto("tamsel_find_macro_in_stack", _S, _P, _PP, _I32_P)
_proto("tamsel_delete_spacing", _S, _PP)
_proto("tamsel_delete_dynamic_macros", _S, _P, _PP, _P)
_proto("tamsel_appl_command", _S, _PP, _I32_P)
_proto("tamsel_add_dynamic_macros", _S, _P, _PP, _PP, _PP, _P)
_proto("tamsel_walker_open", _S, _P, _PP, _PP, _PP, _PP)
_proto("tamsel_walker_next", _S, _P, _I32_P, _U32_P, _I32_P, _CCP_P, _SIZE_P)
_proto("tamsel_walker_next_batch", _S, _P, POINTER(StatementRecord), c_size_t, _SIZE_P)
_proto("tamsel_walker_failure", _S, _P, _I32_P, _CCP_P, _SIZE_P, _I32_P)
_proto("tamsel_walker_keep_tables", _S, _P, c_int32)
_proto("tamsel_walker_close", _S, _PP)
_proto("tamsel_release_held", _S, c_int32, c_void_p, ctypes.py_object)

def live_blocks() -> int:
    """The number of blocks of the shared memory manager handed out and not yet freed."""
    # Reached through the C surface's own dependency (dlsym searches a
    # library's dependencies too).
    try:
        live = getattr(lib.loaded(), "TamselMMLiveBlocks")
    except AttributeError:  # pragma: no cover - a build without the rehearsal aids
        raise NotImplementedError("this build of the memory manager does not count its blocks") from None
    live.restype = c_int64
    live.argtypes = []
    return int(live())


def last_error(status: int, line: Optional[int] = None) -> TamselError:
    """The exception for the failure the calling thread's last call reported."""
    address = lib.tamsel_last_message()
    length = lib.tamsel_last_message_length()
    message = ctypes.string_at(address, length) if address else b""
    code = lib.tamsel_last_io_code()
    return error_for(status, message, code, line)


def walker_failure(walker: Any) -> Optional[TamselError]:
    """The exception for the failure that ended the walker's last batch (kept
    by the walker until it walks again), None when there was none."""
    status, code = c_int32(), c_int32()
    address, length = c_void_p(), c_size_t()
    check(lib.tamsel_walker_failure(walker, ctypes.byref(status), ctypes.byref(address), ctypes.byref(length), ctypes.byref(code)))
    if not status.value:
        return None
    message = ctypes.string_at(address.value, length.value) if address.value and length.value else b""
    return error_for(status.value, message, code.value)


def check(status: int) -> None:
    """Raises the exception of a failed call; nothing for TAMSEL_OK."""
    if status:
        raise last_error(status)
