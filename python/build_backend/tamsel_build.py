"""The package's own build backend (PEP 517 and PEP 660), in the standard
library alone, so that `pip install ./python` needs nothing it would have to
download: it works offline in a plain virtual environment, in one with
--system-site-packages, with or without --no-build-isolation.

The package is pure Python: the wheel holds every file of the packages under
src/ (a folder with an __init__.py; compiled files left out) and the metadata
of pyproject.toml's [project] table (name, version, description, readme,
requires-python, license, license-files, classifiers, dependencies, scripts).
"""
import base64
import csv
import hashlib
import io
import os
import re
import tarfile
import time
import zipfile

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_SOURCE = os.path.join(_ROOT, "src")
_TAG = "py3-none-any"


def _load_project():
    path = os.path.join(_ROOT, "pyproject.toml")
    try:
        import tomllib  # Python 3.11 and later
    except ImportError:
        tomllib = None
    if tomllib is not None:
        with open(path, "rb") as f:
            return tomllib.load(f)["project"]
    return _parse_toml_subset(open(path, encoding="utf-8").read())["project"]


def _parse_toml_subset(text):
    """The TOML this project's pyproject.toml uses, for interpreters before
    3.11: [tables], and keys set to strings, arrays of strings or inline
    tables of strings."""
    data, table = {}, None
    string = r'"((?:[^"\\]|\\.)*)"'
    pending = ""
    for raw in text.splitlines():
        line = (pending + " " + raw).strip() if pending else raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.count("[") > line.count("]") or line.count("{") > line.count("}"):
            pending = line
            continue
        pending = ""
        header = re.fullmatch(r"\[([\w.\-]+)\]", line)
        if header:
            table = data
            for part in header.group(1).split("."):
                table = table.setdefault(part, {})
            continue
        key, _, value = line.partition("=")
        key, value = key.strip(), value.strip()
        if value.startswith("["):
            parsed = [bytes(s, "utf-8").decode("unicode_escape") for s in re.findall(string, value)]
        elif value.startswith("{"):
            parsed = dict(re.findall(r"([\w\-]+)\s*=\s*" + string, value))
        else:
            parsed = re.match(string, value).group(1)
        table[key] = parsed
    return data


def _dist_name(project):
    return re.sub(r"[-_.]+", "_", project["name"]).lower()


def _dist_info(project):
    return f"{_dist_name(project)}-{project['version']}.dist-info"


def _metadata(project):
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {project['version']}"]
    if "description" in project:
        lines.append(f"Summary: {project['description']}")
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    licence = project.get("license")
    if isinstance(licence, str):
        lines.append(f"License: {licence}")
    elif isinstance(licence, dict) and "text" in licence:
        lines.append(f"License: {licence['text']}")
    for classifier in project.get("classifiers", []):
        lines.append(f"Classifier: {classifier}")
    for requirement in project.get("dependencies", []):
        lines.append(f"Requires-Dist: {requirement}")
    body = ""
    readme = project.get("readme")
    if isinstance(readme, str):
        kind = "text/markdown" if readme.lower().endswith(".md") else "text/plain"
        lines.append(f"Description-Content-Type: {kind}")
        body = open(os.path.join(_ROOT, readme), encoding="utf-8").read()
    return "\n".join(lines) + "\n\n" + body


def _licence_files(project):
    files = list(project.get("license-files", []))
    licence = project.get("license")
    if isinstance(licence, dict) and "file" in licence:
        files.append(licence["file"])
    found = []
    for pattern in files:
        import glob
        found += sorted(glob.glob(os.path.join(_ROOT, pattern)))
    return found


def _metadata_files(project):
    """(name inside the .dist-info folder, bytes) of the metadata."""
    files = [("METADATA", _metadata(project).encode("utf-8")),
             ("WHEEL", f"Wheel-Version: 1.0\nGenerator: tamsel_build\nRoot-Is-Purelib: true\nTag: {_TAG}\n"
              .encode("ascii"))]
    scripts = project.get("scripts", {})
    if scripts:
        entries = "[console_scripts]\n" + "".join(f"{k} = {v}\n" for k, v in scripts.items())
        files.append(("entry_points.txt", entries.encode("utf-8")))
    for path in _licence_files(project):
        with open(path, "rb") as f:
            files.append((os.path.basename(path), f.read()))
    return files


def _package_files():
    """(path inside the wheel, path on disk) of every file of the packages."""
    files = []
    for top in sorted(os.listdir(_SOURCE)):
        if not os.path.isfile(os.path.join(_SOURCE, top, "__init__.py")):
            continue
        for folder, subfolders, names in os.walk(os.path.join(_SOURCE, top)):
            subfolders[:] = sorted(d for d in subfolders if d != "__pycache__")
            for name in sorted(names):
                if name.endswith((".pyc", ".pyo")):
                    continue
                path = os.path.join(folder, name)
                files.append((os.path.relpath(path, _SOURCE).replace(os.sep, "/"), path))
    return files


def _write_wheel(wheel_directory, project, contents):
    """Writes the wheel of `contents`, (path inside, bytes), and the metadata."""
    info = _dist_info(project)
    contents = contents + [(f"{info}/{name}", data) for name, data in _metadata_files(project)]
    name = f"{_dist_name(project)}-{project['version']}-{_TAG}.whl"
    record = io.StringIO()
    writer = csv.writer(record, lineterminator="\n")
    stamp = time.localtime(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")))[:6]
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for inside, data in contents:
            entry = zipfile.ZipInfo(inside, stamp)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
            writer.writerow([inside, f"sha256={digest}", len(data)])
        writer.writerow([f"{info}/RECORD", "", ""])
        entry = zipfile.ZipInfo(f"{info}/RECORD", stamp)
        entry.external_attr = 0o644 << 16
        wheel.writestr(entry, record.getvalue())
    return name


# ---- The hooks ---------------------------------------------------------------

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    project = _load_project()
    info = _dist_info(project)
    os.makedirs(os.path.join(metadata_directory, info), exist_ok=True)
    for name, data in _metadata_files(project):
        with open(os.path.join(metadata_directory, info, name), "wb") as f:
            f.write(data)
    return info


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    contents = []
    for inside, path in _package_files():
        with open(path, "rb") as f:
            contents.append((inside, f.read()))
    return _write_wheel(wheel_directory, _load_project(), contents)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    """A wheel whose one .pth file puts src/ on the path."""
    project = _load_project()
    return _write_wheel(wheel_directory, project, [(f"_{_dist_name(project)}_editable.pth",
                                                    (_SOURCE + "\n").encode("utf-8"))])


def build_sdist(sdist_directory, config_settings=None):
    project = _load_project()
    base = f"{_dist_name(project)}-{project['version']}"
    name = f"{base}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        def keep(member):
            parts = member.name.split("/")
            return None if "__pycache__" in parts or member.name.endswith(".pyc") else member
        for part in ("pyproject.toml", "README.md", "build_backend", "src", "tests"):
            if os.path.exists(os.path.join(_ROOT, part)):
                sdist.add(os.path.join(_ROOT, part), f"{base}/{part}", filter=keep)
        for path in _licence_files(project):
            sdist.add(path, f"{base}/{os.path.basename(path)}")
        info = _metadata(project).encode("utf-8")
        entry = tarfile.TarInfo(f"{base}/PKG-INFO")
        entry.size = len(info)
        sdist.addfile(entry, io.BytesIO(info))
    return name
