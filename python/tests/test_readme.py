"""The README's Python examples, run as they stand: python/README.md's
``pycon`` blocks as doctests, and the Python block of the top README."""

from __future__ import annotations

import doctest
import os
import re
import shutil
from pathlib import Path
from typing import Any, Dict, List

import pytest

from conftest import EXAMPLE, ROOT


def _blocks(page: Path, info: str) -> List[str]:
    return re.findall(r"^```%s\n(.*?)^```" % re.escape(info), page.read_text(encoding="utf-8"), re.S | re.M)


def test_the_package_readme_examples_hold(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    blocks = _blocks(ROOT / "python" / "README.md", "pycon")
    assert blocks, "python/README.md has no pycon block"
    shutil.copy(EXAMPLE, tmp_path / "dl8_modem.tsl")
    monkeypatch.chdir(tmp_path)
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    for i, block in enumerate(blocks):
        test = parser.get_doctest(block, {}, "python/README.md block %d" % (i + 1), "python/README.md", 0)
        assert test.examples
        runner.run(test)
    outcome = runner.summarize(verbose=False)
    assert outcome.failed == 0, "%d of the README's examples failed (see above)" % outcome.failed


def test_the_top_readme_python_block_runs(monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str]) -> None:
    (block,) = _blocks(ROOT / "README.md", "python")
    monkeypatch.chdir(ROOT)
    namespace: Dict[str, Any] = {}
    exec(compile(block, "README.md", "exec"), namespace)
    printed = capsys.readouterr().out
    # The walk printed each command: the settimeout line among them.
    assert "65 10 settimeout b'AT#TO=%nn%\\r'" in printed
    assert namespace["cmd"] == b"AT#TO=%nn%\r"
