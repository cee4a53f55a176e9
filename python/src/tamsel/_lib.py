"""Finding and loading libTamselHost, the failure-safe C surface, through ctypes.

The library is loaded at the first call that needs it, not at import, so that
``import tamsel`` and ``help(tamsel)`` work on a machine without it; that
call then raises :class:`LibraryNotFoundError` (an ImportError) naming every
place looked at.  The places, in this order:

1. ``TAMSEL_LIBRARY_PATH``: the path of the library file itself, or of the
   directory that holds it (an explicit choice: nothing else is tried);
2. the build in the source tree (``build/default/lib`` of the repository),
   only when this package is imported from the source tree's ``python/src``;
3. the system's loader (an installed library: ``libTamselHost.so.1``, then
   ``libTamselHost.so``; ``TamselHost.dll`` on Windows);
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
import ctypes.util
import glob
import os
import shutil
import subprocess
import sys
import threading
from ctypes import POINTER, c_char_p, c_int32, c_int64, c_size_t, c_uint16, c_uint32, c_void_p
from pathlib import Path
from typing import Any, Callable, List, Optional, Tuple

from .errors import TamselError, error_for

__all__ = ["lib", "library_path", "check", "last_error", "live_blocks", "Variant", "LibraryNotFoundError"]

ENV_VAR = "TAMSEL_LIBRARY_PATH"

if sys.platform == "win32":
    _NAMES = ["TamselHost.dll"]
    _Loader: Callable[..., Any] = getattr(ctypes, "WinDLL", ctypes.CDLL)  # stdcall on 32-bit Windows
    _PATTERN = "TamselHost.dll"
elif sys.platform == "darwin":
    _NAMES = ["libTamselHost.1.dylib", "libTamselHost.dylib"]
    _Loader = ctypes.CDLL
    _PATTERN = "libTamselHost*.dylib"
else:
    _NAMES = ["libTamselHost.so.1", "libTamselHost.so"]
    _Loader = ctypes.CDLL
    _PATTERN = "libTamselHost.so*"


class LibraryNotFoundError(ImportError):
    """The C surface could not be loaded; the message lists every place tried."""


def _in_folder(folder: Path) -> List[str]:
    """The library's files in ``folder``: the usual names first, then any
    other version of the shared object."""
    found = [str(folder / n) for n in _NAMES if (folder / n).exists()]
    for f in sorted(glob.glob(str(folder / _PATTERN))):
        if f not in found and not f.endswith((".a", ".lib")):
            found.append(f)
    return found


def _in_folder_named(folder: Path, names: List[str]) -> List[str]:
    return [str(folder / n) for n in names if (folder / n).exists()]


def _pkg_config_libdir() -> List[Path]:
    tool = shutil.which("pkg-config")
    if tool is None:
        return []
    try:
        r = subprocess.run([tool, "--variable=libdir", "tamsel-host"], capture_output=True, text=True, timeout=10)
    except (OSError, subprocess.SubprocessError):
        return []
    libdir = r.stdout.strip()
    return [Path(os.path.normpath(libdir))] if r.returncode == 0 and libdir else []


def _prefix_folders() -> List[Path]:
    prefixes: List[str] = []
    prefixes += [p for p in os.environ.get("CMAKE_PREFIX_PATH", "").split(os.pathsep) if p]
    prefixes += [sys.prefix, sys.base_prefix, "/usr/local"]
    multiarch = getattr(sys.implementation, "_multiarch", None)
    folders: List[Path] = []
    for prefix in prefixes:
        for sub in ["lib", "lib64"] + (["lib/" + multiarch] if multiarch else []):
            folders.append(Path(prefix) / sub)
    return folders


def _candidates() -> List[str]:
    found: List[str] = []
    env = os.environ.get(ENV_VAR)
    if env:
        p = Path(env)
        if p.is_dir():
            found += [str(p / n) for n in _NAMES]
        else:
            found.append(str(p))
        return found  # an explicit choice is not second-guessed
    # <repo>/python/src/tamsel/_lib.py: the source tree's own build.
    here = Path(__file__).resolve().parent
    repo = here.parents[2] if len(here.parents) > 2 else None
    if repo is not None and (repo / "CMakePresets.json").is_file() and (repo / "python" / "src" / "tamsel") == here:
        lib_dir = repo / "build" / "default" / ("bin" if sys.platform == "win32" else "lib")
        found += [str(lib_dir / n) for n in _NAMES if (lib_dir / n).exists()]
    found += _NAMES
    return found


def _installed_candidates() -> List[str]:
    """Where an installed prefix keeps the library (tried when the loader
    does not know it)."""
    found: List[str] = []
    system = ctypes.util.find_library("TamselHost")
    if system:
        found.append(system)
    for folder in _pkg_config_libdir() + _prefix_folders():
        for f in _in_folder(folder):
            if f not in found:
                found.append(f)
    return found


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


def check(status: int) -> None:
    """Raises the exception of a failed call; nothing for TAMSEL_OK."""
    if status:
        raise last_error(status)



# ---- The tool library (libTamselTool): the tamsel command and its findings --
#
# Loaded when first asked for (python3 -m tamsel, tamsel.check), so that a
# package without it still walks and expands.  Looked for in this order:
# TAMSEL_TOOL_LIBRARY_PATH (the file or its directory), the directory the C
# surface was loaded from, the system's loader.

TOOL_ENV_VAR = "TAMSEL_TOOL_LIBRARY_PATH"

if sys.platform == "win32":
    _TOOL_NAMES = ["TamselTool.dll"]
    _CALLBACK = getattr(ctypes, "WINFUNCTYPE", ctypes.CFUNCTYPE)
elif sys.platform == "darwin":
    _TOOL_NAMES = ["libTamselTool.1.dylib", "libTamselTool.dylib"]
    _CALLBACK = ctypes.CFUNCTYPE
else:
    _TOOL_NAMES = ["libTamselTool.so.1", "libTamselTool.so"]
    _CALLBACK = ctypes.CFUNCTYPE

ToolRead = _CALLBACK(ctypes.c_ssize_t, c_void_p, c_void_p, c_size_t)
ToolWrite = _CALLBACK(ctypes.c_int, c_void_p, ctypes.c_int, c_void_p, c_size_t)


class ToolStreams(ctypes.Structure):
    """TamselToolStreams: descriptors, or callbacks where they are set."""

    _fields_ = [
        ("input", ctypes.c_int),
        ("output", ctypes.c_int),
        ("errors", ctypes.c_int),
        ("context", c_void_p),
        ("read", ToolRead),
        ("write", ToolWrite),
        ("output_terminal", ctypes.c_int),
        ("errors_terminal", ctypes.c_int),
    ]


class ToolDiagnostic(ctypes.Structure):
    """TamselDiagnostic: one finding, its texts borrowed from the findings."""

    _fields_ = [
        ("file", c_void_p),
        ("file_length", c_size_t),
        ("line", c_uint32),
        ("column", c_uint32),
        ("end_column", c_uint32),
        ("severity", c_int32),
        ("code", c_void_p),
        ("code_length", c_size_t),
        ("message", c_void_p),
        ("message_length", c_size_t),
        ("replacement", c_void_p),
        ("replacement_length", c_size_t),
        ("has_replacement", c_int32),
        ("source", c_void_p),
        ("source_length", c_size_t),
        ("has_source", c_int32),
    ]


class ToolCheckOptions(ctypes.Structure):
    _fields_ = [("lf", c_int32), ("system", POINTER(c_char_p)), ("system_count", c_size_t)]


TOOL_E_OUT_OF_MEMORY, TOOL_E_INVALID_ARGUMENT = 1, 8

_tool: Optional[Any] = None


def _host_dir() -> Optional[Path]:
    """The directory the C surface was loaded from (loading it first)."""
    path = lib.path
    return Path(path).resolve().parent if os.path.sep in path else None


def _tool_candidates() -> List[str]:
    env = os.environ.get(TOOL_ENV_VAR)
    if env:
        p = Path(env)
        return [str(p / n) for n in _TOOL_NAMES] if p.is_dir() else [str(p)]
    found: List[str] = []
    host = _host_dir()
    if host is not None:
        found += _in_folder_named(host, _TOOL_NAMES)
    return found + _TOOL_NAMES


def tool() -> Any:
    """The tool library, loaded on the first call; ImportError when it is nowhere."""
    global _tool
    if _tool is not None:
        return _tool
    errors = []
    for name in _tool_candidates():
        try:
            t = _Loader(name)
            break
        except OSError as e:
            errors.append("%s: %s" % (name, e))
    else:
        raise LibraryNotFoundError(
            "cannot load the tamsel command's library (libTamselTool); set %s to the library or its directory.\n  %s"
            % (TOOL_ENV_VAR, "\n  ".join(errors))
        )
    protos = {
        "tamsel_tool_run": (ctypes.c_int, ctypes.c_int, POINTER(c_char_p), POINTER(ToolStreams)),
        "tamsel_tool_check": (c_int32, c_char_p, POINTER(ToolCheckOptions), _PP),
        "tamsel_tool_check_memory": (c_int32, c_char_p, c_size_t, c_char_p, POINTER(ToolCheckOptions), _PP),
        "tamsel_tool_diagnostics_count": (c_size_t, c_void_p),
        "tamsel_tool_diagnostics_outcome": (c_int32, c_void_p),
        "tamsel_tool_diagnostic": (c_int32, c_void_p, c_size_t, POINTER(ToolDiagnostic)),
        "tamsel_tool_diagnostics_free": (None, c_void_p),
    }
    for name, (restype, *argtypes) in protos.items():
        f = getattr(t, name)
        f.restype = restype
        f.argtypes = argtypes
    _tool = t
    return t
