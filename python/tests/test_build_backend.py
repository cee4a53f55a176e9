"""The build backend's reading of native libraries for a platform wheel:
its ELF reader against objdump on the build's own libraries, and the tag or
the refusal each set of libraries gives."""

from __future__ import annotations

import re
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Dict, List, Tuple

import pytest

from conftest import ROOT

sys.path.insert(0, str(ROOT / "python" / "build_backend"))
import tamsel_build  # type: ignore[import]  # noqa: E402

LIBS = ROOT / "build" / "default" / "lib"
pytestmark = [
    pytest.mark.skipif(not sys.platform.startswith("linux"), reason="ELF libraries"),
    pytest.mark.skipif(shutil.which("objdump") is None, reason="needs objdump"),
]


def _libraries() -> List[Path]:
    found = sorted(p for p in LIBS.glob("lib*.so.*") if not p.is_symlink()) if LIBS.is_dir() else []
    if not found:
        pytest.skip("no build in build/default")
    return found


def _objdump(lib: Path) -> Tuple[List[str], Dict[str, List[str]]]:
    text = subprocess.run(["objdump", "-p", str(lib)], capture_output=True, text=True, check=True).stdout
    needed = re.findall(r"^\s+NEEDED\s+(\S+)", text, re.M)
    versions: Dict[str, List[str]] = {}
    current = None
    for line in text.split("Version References:")[-1].splitlines() if "Version References:" in text else []:
        m = re.match(r"^\s+required from (\S+):", line)
        if m:
            current = m.group(1)
            versions[current] = []
        elif current and line.strip():
            versions[current].append(line.split()[-1])
    return needed, versions


def test_the_elf_reader_reads_what_objdump_reads() -> None:
    for lib in _libraries():
        machine, needed, versions = tamsel_build.elf_needs(lib.read_bytes())
        want_needed, want_versions = _objdump(lib)
        assert machine == "x86_64" or machine == subprocess.run(["uname", "-m"], capture_output=True, text=True).stdout.strip()
        assert needed == want_needed, lib.name
        assert {k: sorted(v) for k, v in versions.items()} == {k: sorted(v) for k, v in want_versions.items()}, lib.name


def _fake(needed: List[str], versions: Dict[str, List[str]]) -> Tuple[str, List[str], Dict[str, List[str]]]:
    return "x86_64", needed, versions


# (what each library needs) -> the tag, or the refusal's words
TAGS: Dict[str, Tuple[List[Tuple[str, List[str], Dict[str, List[str]]]], str]] = {
    "the C library alone": ([_fake(["libc.so.6"], {"libc.so.6": ["GLIBC_2.2.5", "GLIBC_2.17"]})], "manylinux_2_17_x86_64"),
    "the newest version of all": ([_fake(["libc.so.6"], {"libc.so.6": ["GLIBC_2.14"]}),
                                   _fake(["libm.so.6", "libTamselMM.so.0.1"], {"libm.so.6": ["GLIBC_2.29"]})],
                                  "manylinux_2_29_x86_64"),
    "nothing needed": ([_fake([], {})], "manylinux_2_5_x86_64"),
    "libgcc_s": ([_fake(["libgcc_s.so.1"], {"libgcc_s.so.1": ["GCC_3.0"], "libc.so.6": ["GLIBC_2.34"]})],
                 "manylinux_2_34_x86_64"),
    "the C++ run-time": ([_fake(["libstdc++.so.6"], {"libstdc++.so.6": ["GLIBCXX_3.4"]})], "needs libstdc++.so.6"),
    "another library": ([_fake(["libz.so.1"], {})], "needs libz.so.1"),
    "two machines": ([_fake([], {}), ("aarch64", [], {})], "different machines"),
}


@pytest.mark.parametrize("case", list(TAGS), ids=list(TAGS))
def test_the_tag_is_the_oldest_the_libraries_allow(case: str, monkeypatch: pytest.MonkeyPatch, tmp_path: Path) -> None:
    reads, want = TAGS[case]
    files = []
    for i, _ in enumerate(reads):
        f = tmp_path / ("lib%d.so" % i)
        f.write_bytes(b"%d" % i)
        files.append(f)
    monkeypatch.setattr(tamsel_build, "elf_needs", lambda data: reads[int(data)])
    if want.startswith("manylinux"):
        assert tamsel_build.platform_tag(files) == want
    else:
        with pytest.raises(ValueError, match=re.escape(want)):
            tamsel_build.platform_tag(files)


def test_the_build_s_own_libraries_are_refused_for_a_wheel() -> None:
    # The default build links the C++ run-time as a shared library.
    with pytest.raises(ValueError, match=r"libstdc\+\+"):
        tamsel_build.platform_tag(_libraries())
