"""Finding the library: the environment variable (file or directory), the
source tree's build, and a clear ImportError when it is nowhere."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

from typing import Dict, Tuple

import pytest

import tamsel
from conftest import ROOT, SRC
from tamsel._version import SOVERSION

PROBE = "import tamsel, sys; sys.stdout.write(tamsel.library_path)"


def probe(env_update: Dict[str, str], drop: Tuple[str, ...] = ("TAMSEL_LIBRARY_PATH",)) -> "subprocess.CompletedProcess[str]":
    env = {k: v for k, v in os.environ.items() if k not in drop}
    env.update(env_update)
    env["PYTHONPATH"] = str(SRC)
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return subprocess.run([sys.executable, "-c", PROBE], capture_output=True, text=True, env=env, cwd="/")


def loaded_file() -> Path:
    p = Path(tamsel.library_path)
    if not p.is_absolute():
        pytest.skip("the library came from the system's loader")
    return p


def test_the_variable_names_the_file_or_its_directory() -> None:
    lib = loaded_file()
    for value in (str(lib), str(lib.parent)):
        r = probe({"TAMSEL_LIBRARY_PATH": value})
        assert r.returncode == 0, r.stderr
        assert Path(r.stdout).resolve() == lib.resolve()


def test_without_the_variable_the_source_tree_build_is_used() -> None:
    built = ROOT / "build" / "default" / "lib" / ("libTamselHost.so." + SOVERSION)
    if not built.exists() or sys.platform == "win32":
        pytest.skip("no build of the source tree")
    r = probe({})
    assert r.returncode == 0, r.stderr
    assert Path(r.stdout) == built


def test_a_library_that_is_not_there_is_an_import_error_at_first_use(tmp_path: Path) -> None:
    r = probe({"TAMSEL_LIBRARY_PATH": str(tmp_path / "none.so")})
    assert r.returncode != 0
    assert "LibraryNotFoundError: cannot load the Tamsel C surface" in r.stderr
    assert "TAMSEL_LIBRARY_PATH" in r.stderr
