"""Shared fixtures: the repository, the built tamsel command, the memory manager's count."""

from __future__ import annotations

import gc
import os
import shutil
import subprocess
import sys
from pathlib import Path

from typing import Callable, Dict, Iterator, Optional, Sequence

import pytest

ROOT = Path(os.environ.get("TAMSEL_SOURCE_DIR") or Path(__file__).resolve().parents[2])
SRC = ROOT / "python" / "src"
if str(SRC) not in sys.path and not os.environ.get("TAMSEL_TEST_INSTALLED"):
    sys.path.insert(0, str(SRC))

import tamsel  # noqa: E402

EXAMPLE = ROOT / "examples" / "dl8_modem.tsl"


def _tamsel_command() -> Path | None:
    env = os.environ.get("TAMSEL_COMMAND")
    if env:
        return Path(env)
    built = ROOT / "build" / "default" / "bin" / "tamsel"
    if built.exists():
        return built
    found = shutil.which("tamsel")
    return Path(found) if found else None


@pytest.fixture(scope="session")
def tamsel_command() -> Path:
    cmd = _tamsel_command()
    if cmd is None:
        pytest.skip("no tamsel command built (set TAMSEL_COMMAND)")
    return cmd


@pytest.fixture(scope="session")
def example() -> Path:
    return EXAMPLE


def python_env() -> Dict[str, str]:
    """The environment for `python3 -m tamsel` run from the tests: the same
    package and library as this process."""
    env = dict(os.environ)
    env["PYTHONPATH"] = str(Path(tamsel.__file__).resolve().parent.parent) + os.pathsep + env.get("PYTHONPATH", "")
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    lib = Path(tamsel.library_path)
    if lib.is_absolute():
        env.setdefault("TAMSEL_LIBRARY_PATH", str(lib))
    return env


def run_python_tamsel(args: Sequence[str], *, stdin: bytes = b"", cwd: Optional[Path] = None) -> "subprocess.CompletedProcess[bytes]":
    return subprocess.run(
        [sys.executable, "-m", "tamsel", *args], input=stdin, capture_output=True, env=python_env(), cwd=cwd
    )


@pytest.fixture(scope="session", autouse=True)
def no_block_left_behind() -> Iterator[None]:
    """After all of the tests, the memory manager holds no more blocks than
    before the first one."""
    gc.collect()
    before = tamsel.live_blocks()
    yield
    gc.collect()
    after = tamsel.live_blocks()
    assert after == before, "%d block(s) of the memory manager left behind" % (after - before)


@pytest.fixture
def no_leak() -> Callable[[], None]:
    """A test's own check: no block left once its objects are gone."""
    gc.collect()
    before = tamsel.live_blocks()

    def check() -> None:
        gc.collect()
        assert tamsel.live_blocks() == before

    return check
