"""The package's own build backend: makes the wheel and the source archive
with the standard library alone.

The package is pure Python, so a wheel is a zip of its sources and the
metadata of pyproject.toml.  A backend that needs nothing but the interpreter
lets ``pip install ./python`` work offline in any virtual environment, with or
without build isolation and whether or not setuptools and wheel are present.

A platform wheel: where the package folder holds the native libraries
(``libTamselHost.so.<soversion>`` and the others, put there by
scripts/package_wheel.sh), they go into the wheel beside the modules, and the
wheel is tagged for the platform they were built for: the oldest
``manylinux_2_X_<machine>`` that the libraries' own symbol versions allow,
read from their ELF version-needs (a library that needs the C++ run-time, or
any library beyond the C library's objects and libgcc_s.so.1, is refused:
the wheel's build links the C++ run-time in statically).  The Python tag stays ``py3``: the package calls
the libraries through ctypes and serves every Python 3 of
``requires-python``.  Either wheel has the ``tamsel`` console script.

The hooks are the standard ones: build_wheel, build_sdist, build_editable,
their get_requires_* (nothing) and prepare_metadata_*.
"""

from __future__ import annotations

import base64
import hashlib
import io
import os
import re
import tarfile
import time
import zipfile
from pathlib import Path
from typing import Any, Dict, List, Optional, Tuple

ROOT = Path(__file__).resolve().parent.parent
PACKAGE = "tamsel"
SOURCES = ROOT / "src" / PACKAGE
# What the wheel carries besides the modules: the typing marker and the
# bundled example script.
DATA_SUFFIXES = (".py", ".typed", ".tsl")
# The native libraries a platform wheel carries, in the package folder.
NATIVE = re.compile(r"^lib(TamselHost|Tamsel|TamselMM|KervProc|TamselTool)\.so\.[0-9.]+$")
# The console script: the tamsel command, run by the tool library.
ENTRY_POINTS = "[console_scripts]\ntamsel = tamsel.__main__:main\n"
# What the libraries may need: the C library's own objects (and the
# package's libraries, which need each other).
ALLOWED_NEEDED = re.compile(r"^(libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1|libgcc_s\.so\.1|"
                            r"ld-linux[-.\w]*\.so\.\d|lib(TamselHost|Tamsel|TamselMM|KervProc|TamselTool)\.so\.[0-9.]+)$")


# ---- pyproject.toml: the [project] table ------------------------------------

def _value(text: str) -> Any:
    """One TOML value of the forms pyproject.toml uses here: a basic string,
    an array of basic strings, or an inline table of strings."""
    text = text.strip()
    if text.startswith('"'):
        m = re.match(r'"((?:[^"\\]|\\.)*)"', text)
        if not m:
            raise ValueError("pyproject.toml: unterminated string: %s" % text)
        return m.group(1).encode().decode("unicode_escape")
    if text.startswith("["):
        return [_value(s) for s in re.findall(r'"(?:[^"\\]|\\.)*"', text)]
    if text.startswith("{"):
        return {k: _value(v) for k, v in re.findall(r'([A-Za-z0-9_-]+)\s*=\s*("(?:[^"\\]|\\.)*")', text)}
    raise ValueError("pyproject.toml: a value this backend does not read: %s" % text)


def project() -> Dict[str, Any]:
    """The [project] table of pyproject.toml (strings, arrays of strings and
    inline tables; an array may span lines)."""
    fields: Dict[str, Any] = {}
    table = None
    pending: Optional[Tuple[str, str]] = None
    for raw in (ROOT / "pyproject.toml").read_text(encoding="utf-8").splitlines():
        line = raw.split(" #")[0].strip() if not raw.lstrip().startswith("#") else ""
        if pending is not None:
            key, acc = pending
            acc += " " + line
            if "]" in line:
                fields[key] = _value(acc)
                pending = None
            else:
                pending = (key, acc)
            continue
        if not line:
            continue
        if line.startswith("["):
            table = line.strip("[] ")
            continue
        if table != "project" or "=" not in line:
            continue
        key, _, rest = line.partition("=")
        key, rest = key.strip(), rest.strip()
        if rest.startswith("[") and "]" not in rest:
            pending = (key, rest)
        else:
            fields[key] = _value(rest)
    for need in ("name", "version"):
        if need not in fields:
            raise ValueError("pyproject.toml: [project] has no %s" % need)
    return fields


def _dist_name(p: Dict[str, Any]) -> str:
    return re.sub(r"[-_.]+", "_", p["name"]).lower() + "-" + p["version"]


def metadata() -> str:
    p = project()
    lines = ["Metadata-Version: 2.1", "Name: %s" % p["name"], "Version: %s" % p["version"]]
    if "description" in p:
        lines.append("Summary: %s" % p["description"])
    if "requires-python" in p:
        lines.append("Requires-Python: %s" % p["requires-python"])
    lic = p.get("license")
    if isinstance(lic, dict):
        lic = lic.get("text")
    if lic:
        lines.append("License: %s" % lic)
    for c in p.get("classifiers", []):
        lines.append("Classifier: %s" % c)
    body = ""
    readme = p.get("readme")
    if isinstance(readme, str) and (ROOT / readme).is_file():
        lines.append("Description-Content-Type: text/markdown")
        body = "\n" + (ROOT / readme).read_text(encoding="utf-8")
    return "\n".join(lines) + "\n" + body


# ---- The platform of native libraries ----------------------------------------

_MACHINES = {3: "i686", 62: "x86_64", 183: "aarch64", 40: "armv7l", 21: "ppc64le", 22: "s390x"}


def elf_needs(data: bytes) -> Tuple[str, List[str], Dict[str, List[str]]]:
    """The machine, the needed libraries (DT_NEEDED) and the symbol versions
    needed of each (the version-needs section) of an ELF shared object."""
    import struct

    if data[:4] != b"\x7fELF":
        raise ValueError("not an ELF file")
    wide, little = data[4] == 2, data[5] == 1
    e = "<" if little else ">"
    if wide:
        (machine,) = struct.unpack_from(e + "H", data, 18)
        shoff, = struct.unpack_from(e + "Q", data, 40)
        shentsize, shnum = struct.unpack_from(e + "HH", data, 58)
        sh = e + "IIQQQQIIQQ"
    else:
        (machine,) = struct.unpack_from(e + "H", data, 18)
        shoff, = struct.unpack_from(e + "I", data, 32)
        shentsize, shnum = struct.unpack_from(e + "HH", data, 46)
        sh = e + "IIIIIIIIII"
    sections = [struct.unpack_from(sh, data, shoff + i * shentsize) for i in range(shnum)]

    def string(table: int, offset: int) -> str:
        start = sections[table][4] + offset
        return data[start:data.index(b"\0", start)].decode()

    needed: List[str] = []
    versions: Dict[str, List[str]] = {}
    for _name, kind, _flags, _addr, offset, size, link, info, _align, entsize in sections:
        if kind == 6:  # SHT_DYNAMIC: DT_NEEDED entries
            fmt = e + ("qQ" if wide else "iI")
            step = struct.calcsize(fmt)
            for at in range(offset, offset + size, step):
                tag, value = struct.unpack_from(fmt, data, at)
                if tag == 0:
                    break
                if tag == 1:
                    needed.append(string(link, value))
        elif kind == 0x6FFFFFFE:  # SHT_GNU_verneed
            at = offset
            for _ in range(info):
                _version, count, file, aux, following = struct.unpack_from(e + "HHIII", data, at)
                names = versions.setdefault(string(link, file), [])
                a = at + aux
                for _ in range(count):
                    _hash, _flags2, _other, name, following_aux = struct.unpack_from(e + "IHHII", data, a)
                    names.append(string(link, name))
                    a += following_aux
                at += following
    return _MACHINES.get(machine, "machine%d" % machine), needed, versions


def platform_tag(libraries: List[Path]) -> str:
    """The manylinux tag the libraries allow: 2_X for the newest GLIBC_2.X
    any of them needs."""
    machines = set()
    newest = (2, 5)  # the oldest manylinux baseline
    for lib in libraries:
        machine, needed, versions = elf_needs(lib.read_bytes())
        machines.add(machine)
        for n in needed:
            if not ALLOWED_NEEDED.match(n):
                raise ValueError("%s needs %s: a wheel's libraries need the C library and libgcc_s alone" % (lib.name, n))
        for file, names in versions.items():
            for v in names:
                m = re.match(r"^GLIBC_(\d+)\.(\d+)(?:\.\d+)?$", v)
                if m:
                    newest = max(newest, (int(m.group(1)), int(m.group(2))))
                elif not (file == "libgcc_s.so.1" and re.match(r"^GCC_[0-9.]+$", v)) and not NATIVE.match(file):
                    raise ValueError("%s needs %s of %s: a wheel's libraries need the C library and libgcc_s alone" % (lib.name, v, file))
    if len(machines) != 1:
        raise ValueError("the libraries are built for different machines: %s" % sorted(machines))
    return "manylinux_%d_%d_%s" % (newest[0], newest[1], machines.pop())


def _native() -> List[Path]:
    return sorted(f for f in SOURCES.iterdir() if f.is_file() and NATIVE.match(f.name))


def _wheel_file(tag: str) -> str:
    purelib = "true" if tag == "py3-none-any" else "false"
    return "Wheel-Version: 1.0\nGenerator: tamsel_build\nRoot-Is-Purelib: %s\nTag: %s\n" % (purelib, tag)


# ---- Writing archives -------------------------------------------------------

def _files() -> List[Tuple[str, Path]]:
    """The package's files, as (path in the wheel, file); links are followed,
    so the bundled example is the one file of the source tree."""
    out = []
    for f in sorted(SOURCES.rglob("*")):
        if f.is_symlink() and not f.exists():
            raise FileNotFoundError("%s links to %s, which is not there: build from the source tree" % (f, os.readlink(f)))
        if f.is_file() and (f.suffix in DATA_SUFFIXES or (f.parent == SOURCES and NATIVE.match(f.name))) \
                and "__pycache__" not in f.parts:
            out.append((PACKAGE + "/" + f.relative_to(SOURCES).as_posix(), f))
    return out


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def _epoch() -> Tuple[int, int, int, int, int, int]:
    # Reproducible archives: SOURCE_DATE_EPOCH when given, else 1980.
    stamp = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    return time.gmtime(max(stamp, 315532800))[:6]


def _write_wheel(directory: str, entries: List[Tuple[str, bytes]], tag: str = "py3-none-any",
                 scripts: bool = True) -> str:
    p = project()
    dist = _dist_name(p)
    info = dist + ".dist-info"
    entries = entries + [
        (info + "/METADATA", metadata().encode("utf-8")),
        (info + "/WHEEL", _wheel_file(tag).encode()),
        (info + "/top_level.txt", (PACKAGE + "\n").encode()),
    ]
    if scripts:
        entries.append((info + "/entry_points.txt", ENTRY_POINTS.encode()))
    if (ROOT.parent / "LICENSE").is_file() or (ROOT / "LICENSE").is_file():
        lic = ROOT / "LICENSE" if (ROOT / "LICENSE").is_file() else ROOT.parent / "LICENSE"
        entries.append((info + "/LICENSE", lic.read_bytes()))
    record = "\n".join(_record_line(n, d) for n, d in entries) + "\n%s/RECORD,,\n" % info
    name = dist + "-" + tag + ".whl"
    stamp = _epoch()
    with zipfile.ZipFile(os.path.join(directory, name), "w", zipfile.ZIP_DEFLATED) as z:
        for n, d in entries + [(info + "/RECORD", record.encode())]:
            zi = zipfile.ZipInfo(n, stamp)
            zi.compress_type = zipfile.ZIP_DEFLATED
            zi.external_attr = (0o755 if NATIVE.match(n.rsplit("/", 1)[-1]) else 0o644) << 16
            z.writestr(zi, d)
    return name


# ---- The hooks --------------------------------------------------------------

def get_requires_for_build_wheel(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    return []


def get_requires_for_build_sdist(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    return []


def get_requires_for_build_editable(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: Optional[Dict[str, Any]] = None) -> str:
    info = _dist_name(project()) + ".dist-info"
    target = Path(metadata_directory) / info
    target.mkdir(parents=True, exist_ok=True)
    (target / "METADATA").write_text(metadata(), encoding="utf-8")
    native = _native()
    (target / "WHEEL").write_text(_wheel_file("py3-none-" + platform_tag(native) if native else "py3-none-any"),
                                  encoding="utf-8")
    (target / "entry_points.txt").write_text(ENTRY_POINTS, encoding="utf-8")
    return info


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_wheel(wheel_directory: str, config_settings: Optional[Dict[str, Any]] = None,
                metadata_directory: Optional[str] = None) -> str:
    native = _native()
    tag = "py3-none-" + platform_tag(native) if native else "py3-none-any"
    return _write_wheel(wheel_directory, [(n, f.read_bytes()) for n, f in _files()], tag)


def build_editable(wheel_directory: str, config_settings: Optional[Dict[str, Any]] = None,
                   metadata_directory: Optional[str] = None) -> str:
    # The package stays in the source tree: a .pth file puts src/ on the path.
    pth = (str(ROOT / "src") + "\n").encode()
    return _write_wheel(wheel_directory, [("__editable__.%s.pth" % PACKAGE, pth)])


def build_sdist(sdist_directory: str, config_settings: Optional[Dict[str, Any]] = None) -> str:
    p = project()
    base = re.sub(r"[-_.]+", "_", p["name"]).lower() + "-" + p["version"]
    name = base + ".tar.gz"
    members: List[Tuple[str, bytes]] = [("PKG-INFO", metadata().encode("utf-8"))]
    for rel in ["pyproject.toml", "README.md"]:
        if (ROOT / rel).is_file():
            members.append((rel, (ROOT / rel).read_bytes()))
    for f in sorted((ROOT / "build_backend").glob("*.py")):
        members.append(("build_backend/" + f.name, f.read_bytes()))
    for n, f in _files():
        members.append(("src/" + n, f.read_bytes()))
    mtime = int(time.mktime(_epoch() + (0, 0, -1)))
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for n, d in members:
            ti = tarfile.TarInfo(base + "/" + n)
            ti.size, ti.mtime, ti.mode = len(d), mtime, 0o644
            tar.addfile(ti, io.BytesIO(d))
    return name
