"""Finding the package's libraries, and the tool library (libTamselTool):
the tamsel command and its findings, through ctypes.

Light on purpose (os, sys and the package's version only): ``python3 -m tamsel`` loads
this and the tool library and nothing else of the package.  Its run
(:func:`run`) loads the library and calls ``tamsel_tool_run`` through
``_ctypes``, the module behind ctypes, which starts in a fraction of the
time ctypes takes; ctypes itself, and the structures and functions
declared with it (:func:`tool`, ``ToolStreams``, ``ToolDiagnostic``, ...),
are made when first used.

A library is looked up in this order:

1. its environment variable (``TAMSEL_LIBRARY_PATH`` for the C surface,
   ``TAMSEL_TOOL_LIBRARY_PATH`` for the tool library): the path of the library
   file itself, or of the directory that holds it; for the tool library, where
   only ``TAMSEL_LIBRARY_PATH`` is set, the directory it names (or holds the
   file it names);
2. the build in the source tree (``build/default/lib`` of the repository),
   only when this package is imported from the source tree's ``python/src``;
3. the system's loader (an installed library by its name);
4. the library folder of an installed prefix: the one the installed
   pkg-config file ``tamsel-host.pc`` names (``pkg-config``, so
   ``PKG_CONFIG_PATH`` counts), then ``lib``, ``lib64`` and the multiarch
   folder of each prefix of ``CMAKE_PREFIX_PATH``, of this interpreter's
   prefix and of ``/usr/local``.

A library found nowhere raises :class:`LibraryNotFoundError` (an ImportError)
at the first call that needs it, listing every place tried.
"""

from __future__ import annotations

import os
import sys

from ._version import SOVERSION

TYPE_CHECKING = False  # typing is not imported at run time (see above)
if TYPE_CHECKING:
    from typing import Any, Dict, List, Optional, Sequence

__all__ = ["LibraryNotFoundError", "candidates", "installed", "run", "tool", "ToolStreams", "ToolDiagnostic", "ToolCheckOptions", "ToolRead", "ToolWrite"]

TOOL_ENV_VAR = "TAMSEL_TOOL_LIBRARY_PATH"
HOST_ENV_VAR = "TAMSEL_LIBRARY_PATH"


class LibraryNotFoundError(ImportError):
    """A library of the package could not be loaded; the message lists every
    place tried."""


def _pkg_config_libdir() -> List[str]:
    import shutil
    import subprocess

    tool = shutil.which("pkg-config")
    if tool is None:
        return []
    try:
        r = subprocess.run([tool, "--variable=libdir", "tamsel-host"], capture_output=True, text=True, timeout=10)
    except (OSError, subprocess.SubprocessError):
        return []
    libdir = r.stdout.strip()
    return [os.path.normpath(libdir)] if r.returncode == 0 and libdir else []


def installed(stem: str, pattern: str) -> List[str]:
    """The files of library `stem` (``TamselHost``, ``TamselTool``) that an
    installed prefix holds: the system's own record of it, then the folders
    that pkg-config and the prefixes name, each file matching `pattern` (a
    glob of its versions) in order of name."""
    import ctypes.util
    import glob

    found: List[str] = []
    system = ctypes.util.find_library(stem)
    if system:
        found.append(system)
    prefixes = [p for p in os.environ.get("CMAKE_PREFIX_PATH", "").split(os.pathsep) if p]
    prefixes += [sys.prefix, sys.base_prefix, "/usr/local"]
    multiarch = getattr(sys.implementation, "_multiarch", None)
    folders = _pkg_config_libdir()
    for prefix in prefixes:
        for sub in ["lib", "lib64"] + (["lib/" + multiarch] if multiarch else []):
            folders.append(os.path.join(prefix, sub))
    for folder in folders:
        for f in sorted(glob.glob(os.path.join(folder, pattern))):
            if f not in found and not f.endswith((".a", ".lib")):
                found.append(f)
    return found


def candidates(names: Sequence[str], env_vars: Sequence[str], here: str) -> List[str]:
    """The files to try for a library of `names`: the first of `env_vars`
    that is set names the file or its directory (a later one, a library
    beside it); else the package's own copy (a platform wheel's), the source
    tree's build (`here` is a file of this package), then the names for the
    system's loader."""
    for i, var in enumerate(env_vars):
        value = os.environ.get(var)
        if not value:
            continue
        if os.path.isdir(value):
            return [os.path.join(value, n) for n in names]
        if i == 0:
            return [value]  # an explicit choice is not second-guessed
        return [os.path.join(os.path.dirname(value) or ".", n) for n in names]
    # The package's own libraries, where it carries them (a platform wheel):
    # before anything else but an explicit setting.  Each finds the others
    # beside it (its run path is $ORIGIN).
    package = os.path.dirname(os.path.realpath(here))
    found: List[str] = [os.path.join(package, n) for n in names if os.path.isfile(os.path.join(package, n))]
    # <repo>/python/src/tamsel/<file>: the source tree's own build.
    repo = os.path.dirname(os.path.dirname(os.path.dirname(package)))
    if os.path.isfile(os.path.join(repo, "CMakePresets.json")) and os.path.join(repo, "python", "src", "tamsel") == package:
        lib_dir = os.path.join(repo, "build", "default", "bin" if sys.platform == "win32" else "lib")
        found += [os.path.join(lib_dir, n) for n in names if os.path.exists(os.path.join(lib_dir, n))]
    return found + list(names)


if sys.platform == "win32":
    _NAMES = ["TamselTool.dll"]
    _PATTERN = "TamselTool.dll"
elif sys.platform == "darwin":
    _NAMES = ["libTamselTool.%s.dylib" % SOVERSION, "libTamselTool.dylib"]
    _PATTERN = "libTamselTool*.dylib"
else:
    _NAMES = ["libTamselTool.so.%s" % SOVERSION, "libTamselTool.so"]
    _PATTERN = "libTamselTool.so*"

TOOL_E_OUT_OF_MEMORY, TOOL_E_INVALID_ARGUMENT = 1, 8


def _load_first(load: Any) -> Any:
    """`load` (a loader that raises OSError) of the first of the tool
    library's files that loads; LibraryNotFoundError listing every file
    tried when none does."""
    errors = []
    names = candidates(_NAMES, [TOOL_ENV_VAR, HOST_ENV_VAR], __file__)
    # An installed prefix's folders are looked through (which may run
    # pkg-config) only when the names above do not load.
    explicit = bool(os.environ.get(TOOL_ENV_VAR) or os.environ.get(HOST_ENV_VAR))
    for group in range(1 if explicit else 2):
        if group == 1:
            tried = set(names)
            names = [n for n in installed("TamselTool", _PATTERN) if n not in tried]
        for name in names:
            try:
                return load(name)
            except OSError as e:
                errors.append("%s: %s" % (name, e))
    raise LibraryNotFoundError(
        "cannot load the tamsel command's library (libTamselTool); set %s to the library or its directory.\n  %s"
        % (TOOL_ENV_VAR, "\n  ".join(errors))
    )


# ---- The run, through _ctypes ---------------------------------------------------

_run: Optional[Any] = None  # (tamsel_tool_run, the argument array's item type, the streams' type, byref)
_run_unavailable = False  # _ctypes cannot serve the run: ctypes does


def _light_run() -> Optional[Any]:
    """What :func:`run` calls the library with, made on the first call:
    ``tamsel_tool_run`` declared with ``_ctypes``'s own types, where
    ``_ctypes`` can open a library (not on Windows, where ctypes is used)."""
    global _run, _run_unavailable
    if _run is not None or _run_unavailable:
        return _run
    try:
        return _declare_light_run()
    except LibraryNotFoundError:
        raise
    except Exception:
        # _ctypes is the interpreter's own module, not a documented one: an
        # interpreter whose _ctypes differs runs through ctypes instead.
        _run_unavailable = True
        return None


def _declare_light_run() -> Optional[Any]:
    global _run, _run_unavailable
    try:
        import _ctypes as c
    except ImportError:  # pragma: no cover - an interpreter without ctypes
        _run_unavailable = True
        return None
    ct: Any = c
    if sys.platform == "win32" or not hasattr(ct, "dlopen"):
        _run_unavailable = True
        return None

    class Int(ct._SimpleCData):  # type: ignore[misc]
        _type_ = "i"

    class CharP(ct._SimpleCData):  # type: ignore[misc]
        _type_ = "z"

    class VoidP(ct._SimpleCData):  # type: ignore[misc]
        _type_ = "P"

    class Streams(ct.Structure):  # type: ignore[misc]
        # TamselToolStreams with its callbacks as plain pointers: the run
        # with three descriptors leaves them NULL.
        _fields_ = [("input", Int), ("output", Int), ("errors", Int), ("context", VoidP), ("read", VoidP),
                    ("write", VoidP), ("output_terminal", Int), ("errors_terminal", Int)]

    class Function(ct.CFuncPtr):  # type: ignore[misc]
        _flags_ = ct.FUNCFLAG_CDECL
        _restype_ = Int
        _argtypes_ = (Int, ct.POINTER(CharP), ct.POINTER(Streams))

    class Library:
        # What a function of _ctypes looks its library up by.
        def __init__(self, name: str) -> None:
            self._handle = ct.dlopen(name, ct.RTLD_LOCAL)

    _run = (Function(("tamsel_tool_run", _load_first(Library))), CharP, Streams, ct.byref)
    return _run


def run(args: Sequence[bytes], input: int, output: int, errors: int) -> int:
    """Runs the tamsel command with `args` (its own name first) on the three
    file descriptors and returns its exit status; LibraryNotFoundError when
    the tool library is nowhere."""
    light = _light_run()
    if light is None:
        import ctypes

        streams = _declare()["ToolStreams"](input=input, output=output, errors=errors)
        c_argv = (ctypes.c_char_p * (len(args) + 1))(*args, None)
        return int(tool().tamsel_tool_run(len(args), c_argv, ctypes.byref(streams)))
    function, char_p, streams_type, byref = light
    c_argv = (char_p * (len(args) + 1))(*args, None)
    return int(function(len(args), c_argv, byref(streams_type(input, output, errors))))


# ---- The library through ctypes ---------------------------------------------------

_tool: Optional[Any] = None
_DECLARED = ("ToolRead", "ToolWrite", "ToolStreams", "ToolDiagnostic", "ToolCheckOptions")
_declarations: Optional[Dict[str, Any]] = None


def _declare() -> Dict[str, Any]:
    # The ctypes declarations of the tool library's C interface, made once
    # (into this module's names) when one of them is first used: the
    # library's functions are declared with these very types, so a later
    # call must not make new ones.
    global _declarations
    if _declarations is not None:
        return _declarations
    import ctypes

    if sys.platform == "win32":
        callback: Any = getattr(ctypes, "WINFUNCTYPE", ctypes.CFUNCTYPE)  # stdcall on 32-bit Windows
    else:
        callback = ctypes.CFUNCTYPE
    c_void_p, c_size_t, c_int, c_int32, c_uint32, c_char_p = (
        ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int32, ctypes.c_uint32, ctypes.c_char_p)

    tool_read = callback(ctypes.c_ssize_t, c_void_p, c_void_p, c_size_t)
    tool_write = callback(c_int, c_void_p, c_int, c_void_p, c_size_t)

    class ToolStreams(ctypes.Structure):
        """TamselToolStreams: descriptors, or callbacks where they are set."""

        _fields_ = [
            ("input", c_int),
            ("output", c_int),
            ("errors", c_int),
            ("context", c_void_p),
            ("read", tool_read),
            ("write", tool_write),
            ("output_terminal", c_int),
            ("errors_terminal", c_int),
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
        """TamselToolCheckOptions: --lf and the --system names."""

        _fields_ = [("lf", c_int32), ("system", ctypes.POINTER(c_char_p)), ("system_count", c_size_t)]

    declared: Dict[str, Any] = {
        "ToolRead": tool_read,
        "ToolWrite": tool_write,
        "ToolStreams": ToolStreams,
        "ToolDiagnostic": ToolDiagnostic,
        "ToolCheckOptions": ToolCheckOptions,
        "_PROTOTYPES": {
            "tamsel_tool_run": (c_int, c_int, ctypes.POINTER(c_char_p), ctypes.POINTER(ToolStreams)),
            "tamsel_tool_check": (c_int32, c_char_p, ctypes.POINTER(ToolCheckOptions), ctypes.POINTER(c_void_p)),
            "tamsel_tool_check_memory": (
                c_int32, c_char_p, c_size_t, c_char_p, ctypes.POINTER(ToolCheckOptions), ctypes.POINTER(c_void_p)),
            "tamsel_tool_diagnostics_count": (c_size_t, c_void_p),
            "tamsel_tool_diagnostics_outcome": (c_int32, c_void_p),
            "tamsel_tool_diagnostic": (c_int32, c_void_p, c_size_t, ctypes.POINTER(ToolDiagnostic)),
            "tamsel_tool_diagnostics_free": (None, c_void_p),
        },
        "_Loader": getattr(ctypes, "WinDLL", ctypes.CDLL) if sys.platform == "win32" else ctypes.CDLL,
    }
    globals().update(declared)
    _declarations = declared
    return declared


def __getattr__(name: str) -> Any:
    if name in _DECLARED:
        return _declare()[name]
    raise AttributeError("module %r has no attribute %r" % (__name__, name))


def tool() -> Any:
    """The tool library through ctypes, loaded on the first call, its
    functions declared; ImportError when it is nowhere."""
    global _tool
    if _tool is not None:
        return _tool
    declared = _declare()
    t = _load_first(declared["_Loader"])
    for fname, (restype, *argtypes) in declared["_PROTOTYPES"].items():
        f = getattr(t, fname)
        f.restype = restype
        f.argtypes = argtypes
    _tool = t
    return t
