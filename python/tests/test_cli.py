"""`python3 -m tamsel` against the built tamsel command: the same standard
output byte for byte, the same standard error and exit status, for every
subcommand, the golden files of the command and its usage errors."""

from __future__ import annotations

import json
import subprocess
from pathlib import Path
from typing import Any, List

import pytest

from conftest import ROOT, run_python_tamsel

SCRIPTS = {
    "n.tsl": b'devok "a"\n\ndevok "%$%a..3$x%0%"\ndevok "b"\n',
    "b.tsl": b'devok "a"\ndefine "X" | {\n"%$%1..q$x%0%"\n}\n',
    "bytes.tsl": b"".join(b"setnr #%02X\n" % i for i in range(256)) + b'devok "\\"x"\n',
    "empty.tsl": b"",
    "sub.tsl": b'devok "a"\r\ndevok "\x1ab"\ndefine "<S>" | "s"\nsetnr "<S> %nn% <S>"\n',
    "long.tsl": b'devok "' + b"x\t\x01" * 60 + b'%$%1..zz$a%0%' + b"y" * 80 + b'"\n',
    "blk.tsl": b'define "<A>" | "a"\n  profr {\nprofr\t{\n  "<A>"\n\n  "%$%1..3$a%0%" "%$%0x..2$b%0%"\n}\n',
    "def.tsl": b'devok "a"\nDEFINE\t "<B>" | "%$%q\x00\xff..2$b%0%"\n',
    "crlf.tsl": b'devok "a"\r\n  \r\nsetnr "\r%$%1..w$b%0%"\r\n',
    "values.tsl": b'settimeout "T=%nn%"\nprofw "W=%@b1,b2,b3,b4,b5,b6,b7,b8%;%nn%"\nsetinprior "%@p1,p2,p3,p4,p5,p6,p7,p8%"\n',
}

CASES: List[List[str]] = [
    [],
    ["--json"],
    ["{example}"],
    ["--json", "{example}"],
    ["{example}", "--fill", "nn=7", "--fill", "b=text:1,2,3,4,5,6,7,8", "--fill", "p=8,7,6,5,4,3,2,1"],
    ["--json", "--fill=nn=9.4", "{example}"],
    ["--system", "<S>", "sub.tsl"],
    ["--lf", "sub.tsl"],
    ["--json", "--lf", "sub.tsl"],
    ["bytes.tsl"],
    ["--json", "bytes.tsl"],
    ["empty.tsl"],
    ["--json", "empty.tsl"],
    ["values.tsl", "--fill", "nn=-3", "--fill", "b=real:2.5", "--fill", "p=text:"],
    ["values.tsl", "--fill", "nn=abc"],
    ["values.tsl", "--fill", "b=5"],
    ["n.tsl"],
    ["--json", "n.tsl"],
    ["--json", "values.tsl", "--fill", "nn=abc"],
    ["--json", "nosuch.tsl"],
    ["long.tsl"],
    ["blk.tsl"],
    ["--json", "blk.tsl"],
    ["def.tsl"],
    ["crlf.tsl"],
    ["--lf", "crlf.tsl"],
    ["expand", "--script", "def.tsl", "x"],
    ["expand", "--script", "nosuch.tsl", "x"],
    ["-V"],
    ["--color=never", "n.tsl"],
    ["--color=always", "n.tsl"],
    ["--color", "blk.tsl"],
    ["--color=always", "nosuch.tsl"],
    ["fill", "--color=always", "%nn%", "nn=abc"],
    ["--color=sometimes", "n.tsl"],
    ["b.tsl"],
    ["nosuch.tsl"],
    ["adir"],  # reading a directory fails: the line being looked for
    ["-"],
    ["--json", "-"],
    ["expand", "--script", "sub.tsl", "<S>%nn%"],
    ["expand", "--escaped", "\\x00%$%1..3$<%$>%0%"],
    ["expand", "%$%1..$x%0%"],
    ["expand", "--script", "b.tsl", "x"],
    ["expand"],
    ["fill", "AT%nn%", "nn=5"],
    ["fill", "--escaped", "A\\r%nn%\\x00", "nn=int:-12", "0=1"],
    ["fill", "x%@b1,b2,b3,b4,b5,b6,b7,b8%y", "b=1e3", "b=0x1p3", "1=+5", "1=1e999"],
    ["fill", "%nn%", "nn=text:12"],
    ["fill", "%nn%", "nn=int:3000000000"],
    ["fill", "%nn%", "q=1"],
    ["fill", "x"],
    ["a.tsl", "b.tsl"],
    ["--bogus"],
    ["--fill"],
    ["fill", "--json", "x", "nn=1"],
    ["--version"],
    ["--help"],
    # The subcommands that once belonged to the command alone.
    ["check", "blk.tsl"],
    ["check", "--json", "def.tsl"],
    ["check", "--color=always", "crlf.tsl"],
    ["check", "--lf", "--system", "<S>", "sub.tsl"],
    ["check", "nosuch.tsl"],
    ["check", "-"],
    ["check"],
    ["macros", "def.tsl"],
    ["macros", "--json", "sub.tsl"],
    ["macros", "b.tsl"],
    ["macros", "--escaped", "def.tsl"],
    ["get", "setnr", "sub.tsl"],
    ["get", "3", "values.tsl", "--fill", "nn=12"],
    ["get", "devok", "empty.tsl"],
    ["get", "nosuchword", "n.tsl"],
    ["get"],
    ["expand", "--trace", "--script", "def.tsl", "<B>"],
    ["expand", "--trace", "--escaped", "%$%1..3$ab%0%"],
    ["check", "--trace", "n.tsl"],
]


@pytest.fixture(scope="module")
def workdir(tmp_path_factory: pytest.TempPathFactory, example: Path) -> Path:
    d = tmp_path_factory.mktemp("cli")
    for name, data in SCRIPTS.items():
        (d / name).write_bytes(data)
    (d / "adir").mkdir()
    return d


@pytest.mark.parametrize("args", CASES, ids=[" ".join(a) or "(none)" for a in CASES])
def test_same_as_the_tamsel_command(args: Any, workdir: Any, example: Path, tamsel_command: Path) -> None:
    argv = [a.replace("{example}", str(example)) for a in args]
    stdin = (
        SCRIPTS["sub.tsl"]
        if argv in (["-"], ["expand"])
        else SCRIPTS["n.tsl"]
        if argv in (["--json", "-"], ["check", "-"])
        else b""
    )
    want = subprocess.run([str(tamsel_command), *argv], input=stdin, capture_output=True, cwd=workdir)
    got = run_python_tamsel(argv, stdin=stdin, cwd=workdir)
    assert (got.returncode, got.stdout, got.stderr) == (want.returncode, want.stdout, want.stderr)


# The run through ctypes (where _ctypes cannot open a library, as on
# Windows) beside the run through _ctypes: forced here, on a few cases.
CTYPES_RUN = (
    "import sys\n"
    "from tamsel import _tool\n"
    "_tool._light_run = lambda: None\n"
    "import tamsel.__main__ as m\n"
    "status = m.main(sys.argv[1:])\n"
    "sys.stdout.flush()\n"
    "print(sorted(n for n in sys.modules if n == 'ctypes' or n.startswith('tamsel')), file=sys.stderr)\n"
    "sys.exit(status)\n"
)


# Ways the run is sent through ctypes: no _ctypes run at all, or a _ctypes
# that fails while the run is declared (an interpreter whose _ctypes differs).
FORCED = {
    "no _ctypes run": "_tool._light_run = lambda: None\n",
    "a _ctypes that differs": "def differs():\n    raise AttributeError('no such type')\n"
                              "_tool._declare_light_run = differs\n",
}


@pytest.mark.parametrize("forced", sorted(FORCED))
@pytest.mark.parametrize("args", [["{example}"], ["--json", "-"], ["get", "nosuchword", "n.tsl"], ["nosuch.tsl"]],
                         ids=lambda a: " ".join(a))
def test_the_run_through_ctypes_is_the_same(args: Any, forced: str, workdir: Any, example: Path,
                                            tamsel_command: Path) -> None:
    import sys

    from conftest import python_env

    argv = [a.replace("{example}", str(example)) for a in args]
    stdin = SCRIPTS["n.tsl"] if argv == ["--json", "-"] else b""
    want = subprocess.run([str(tamsel_command), *argv], input=stdin, capture_output=True, cwd=workdir)
    program = CTYPES_RUN.replace("_tool._light_run = lambda: None\n", FORCED[forced])
    got = subprocess.run([sys.executable, "-c", program, *argv], input=stdin, capture_output=True, cwd=workdir,
                         env=python_env())
    loaded = got.stderr.splitlines()[-1]
    assert b"'ctypes'" in loaded, got.stderr  # the path under test
    assert (got.returncode, got.stdout, got.stderr[: -len(loaded) - 1]) == (want.returncode, want.stdout, want.stderr)
    # The usual run leaves ctypes unloaded where _ctypes opens the library.
    if sys.platform != "win32":
        r = subprocess.run([sys.executable, "-c", CTYPES_RUN.replace("_tool._light_run = lambda: None\n", ""), *argv],
                           input=stdin, capture_output=True, cwd=workdir, env=python_env())
        assert b"'ctypes'" not in r.stderr.splitlines()[-1], r.stderr
        assert (r.returncode, r.stdout) == (want.returncode, want.stdout)


def test_the_json_is_the_command_set(example: Path, workdir: Any) -> None:
    got = run_python_tamsel(["--json", str(example)])
    assert got.returncode == 0
    doc = json.loads(got.stdout)
    assert [c["number"] for c in doc["commands"]] == list(range(1, 16))


# Both runs, each made twice in one process: a run declares what it calls
# the library with once, and a later run uses the same declarations.
TWICE_RUN = (
    "import os, sys\n"
    "from tamsel import _tool\n"
    "if sys.argv[1] == 'ctypes':\n"
    "    _tool._light_run = lambda: None\n"
    "null = os.open(os.devnull, os.O_RDWR)\n"
    "print([_tool.run([b'tamsel', b'--version'], null, null, null) for _ in range(2)])\n"
)


@pytest.mark.parametrize("path", ["ctypes", "_ctypes"])
def test_a_second_run_in_one_process(path: str, workdir: Any) -> None:
    import sys

    from conftest import python_env

    got = subprocess.run([sys.executable, "-c", TWICE_RUN, path], capture_output=True, cwd=workdir, env=python_env())
    assert (got.returncode, got.stdout, got.stderr) == (0, b"[0, 0]\n", b"")


# Values as --fill and fill take them: an integer if it is one, else a real if
# the C library's strtod reads the whole of it, else a text.
FILL_VALUES = [
    "0x.8p1", "0x1.", "0x1p", "0X1P-1074", "0x1p-1075", "0x3p-1075", "0x.4p-1072", "-0x1.8p1", "0x", "-0x10", "1e-400", "4.9e-324", "2.2250738585072014e-308",
    ".5", "5.", "+1.5", "1_0", " 1", "inf", "nan", "1e", "1e+", "1e308", "1e309", "-0", "00012", "+-1",
    "2147483647", "2147483648", "-2147483648", "-2147483649", "int:+7", "int:-", "real:1e309", "real: 1",
    "text:12", "text:", "\\x00x",
]


@pytest.mark.parametrize("value", FILL_VALUES)
@pytest.mark.parametrize("kind", ["nn", "b"])
def test_fill_values_read_as_the_tamsel_command_reads_them(kind: Any, value: Any, tamsel_command: Path, tmp_path: Path) -> None:
    argv = ["fill", "--escaped", "a%nn%;%@b1,b2,b3,b4,b5,b6,b7,b8%", "%s=%s" % (kind, value)]
    want = subprocess.run([str(tamsel_command), *argv], capture_output=True, cwd=tmp_path)
    got = run_python_tamsel(argv, cwd=tmp_path)
    assert (got.returncode, got.stdout, got.stderr) == (want.returncode, want.stdout, want.stderr)


@pytest.mark.parametrize(
    "args, golden",
    [
        ([], "dl8_modem.txt"),
        (["--json"], "dl8_modem.json"),
        (["--fill", "nn=7", "--fill", "b=text:1,2,3,4,5,6,7,8", "--fill", "p=8,7,6,5,4,3,2,1"], "dl8_modem.fill.txt"),
    ],
)
def test_the_example_matches_the_golden_outputs(args: Any, golden: Any, example: Path) -> None:
    got = run_python_tamsel([str(example), *args])
    assert got.returncode == 0, got.stderr
    assert got.stdout == (example.parent.parent / "tests" / "golden" / golden).read_bytes()


GOLDEN = ROOT / "tests" / "golden"

# The command's golden files, each with the run that makes it: (arguments,
# the golden file, the exit status, which stream holds it).
GOLDEN_RUNS = [
    (["check", "faults.tsl"], "faults.check.txt", 1, "stdout"),
    (["check", "mistakes.tsl"], "mistakes.check.txt", 1, "stdout"),
    (["check", "--json", "mistakes.tsl"], "mistakes.check.json", 1, "stdout"),
    (["macros", "trace.tsl"], "trace.macros.txt", 0, "stdout"),
    (["macros", "--json", "trace.tsl"], "trace.macros.json", 0, "stdout"),
    (
        ["expand", "--script", "trace.tsl", "--trace", "--system", "<ID>", "--escaped",
         "x<B>%$%03..1$<A>%$,%0%<ID>%nn%<C>%%"],
        "trace.txt", 0, "stderr",
    ),
]


@pytest.mark.parametrize("args, golden, status, stream", GOLDEN_RUNS, ids=[g for _, g, _, _ in GOLDEN_RUNS])
def test_the_golden_files_of_every_subcommand(args: Any, golden: Any, status: Any, stream: Any, tamsel_command: Path) -> None:
    want = subprocess.run([str(tamsel_command), *args], capture_output=True, cwd=GOLDEN)
    got = run_python_tamsel(args, cwd=GOLDEN)
    assert (got.returncode, got.stdout, got.stderr) == (want.returncode, want.stdout, want.stderr)
    assert got.returncode == status
    assert getattr(got, stream) == (GOLDEN / golden).read_bytes()


def test_get_writes_the_raw_bytes_of_the_command(example: Path, tamsel_command: Path) -> None:
    for keyword in ["firstinit", "15", "devok"]:
        want = subprocess.run([str(tamsel_command), "get", keyword, str(example)], capture_output=True)
        got = run_python_tamsel(["get", keyword, str(example)])
        assert (got.returncode, got.stdout, got.stderr) == (want.returncode, want.stdout, want.stderr)
        assert got.returncode == 0 and got.stdout


# Runs tamsel.__main__.main in a process of its own with standard streams
# that have no descriptor (as under a test runner's capture), and hands back
# what it wrote.  (A process of its own: the library's kept views of the
# walk's tables would otherwise stay in this one past the test.)
IN_PROCESS = """
import io, sys
from tamsel.__main__ import main
data = sys.stdin.buffer.read()
out, err = io.BytesIO(), io.BytesIO()
sys.stdin = io.TextIOWrapper(io.BytesIO(data))
sys.stdout = io.TextIOWrapper(out, write_through=True)
sys.stderr = io.TextIOWrapper(err, write_through=True)
status = main(sys.argv[1:])
sys.__stdout__.buffer.write(b"%d\\n%d\\n" % (status, len(out.getvalue())) + out.getvalue() + err.getvalue())
"""


def test_streams_without_descriptors_go_through_the_callbacks(workdir: Any, tamsel_command: Path) -> None:
    """With standard streams that have no descriptor the command reads and
    writes through callbacks and still writes what the command writes."""
    import sys

    from conftest import python_env

    for argv, stdin in [(["-"], SCRIPTS["sub.tsl"]), (["check", "-"], SCRIPTS["n.tsl"]), (["--bogus"], b""),
                        (["expand", "--trace", "--escaped"], b"%$%1..2$a%0%"), (["n.tsl"], b"")]:
        r = subprocess.run([sys.executable, "-c", IN_PROCESS, *argv], input=stdin, capture_output=True,
                           env=python_env(), cwd=workdir)
        assert r.returncode == 0, r.stderr
        status, size, rest = r.stdout.split(b"\n", 2)
        out, err = rest[: int(size)], rest[int(size):]
        want = subprocess.run([str(tamsel_command), *argv], input=stdin, capture_output=True, cwd=workdir)
        assert (int(status), out, err) == (want.returncode, want.stdout, want.stderr)


def test_a_failing_output_callback_ends_with_status_2(monkeypatch: pytest.MonkeyPatch, example: Path) -> None:
    """A write that fails is the command's "cannot write" failure, with the
    system's word for the code the callback gave, status 2, never an
    exception through the library."""
    import errno
    import io
    import os

    from tamsel.__main__ import main

    class Full:
        def write(self, data: bytes) -> int:
            raise OSError(errno.ENOSPC, "full")

        def flush(self) -> None:
            pass

    err = io.BytesIO()
    monkeypatch.setattr("sys.stdout", Full())
    monkeypatch.setattr("sys.stderr", io.TextIOWrapper(err, write_through=True))
    assert main(["--help"]) == 2
    assert err.getvalue() == b"tamsel: error: cannot write the output: %s [cannot-write]\n" % os.strerror(errno.ENOSPC).encode()


def test_every_public_name_resolves_and_the_command_loads_no_more_than_it_needs() -> None:
    """The package takes its names from their modules when first used: each
    name of __all__ is there, and `python3 -m tamsel` runs without the C
    surface's module or the walk's being imported (the version, a constant,
    is)."""
    import sys

    import tamsel
    from conftest import python_env

    for name in tamsel.__all__:
        assert getattr(tamsel, name) is not None, name
        assert name in dir(tamsel)
    with pytest.raises(AttributeError):
        getattr(tamsel, "no_such_name")
    r = subprocess.run([sys.executable, "-c", "import sys\n"
                        "import tamsel.__main__ as m\nm.main()\n"
                        "print(sorted(n for n in sys.modules if n.startswith('tamsel')))"],
                       capture_output=True, env=python_env(), text=True)
    assert r.returncode == 0, r.stderr
    assert r.stdout.splitlines()[-1] == "['tamsel', 'tamsel.__main__', 'tamsel._tool', 'tamsel._version']"


def test_a_reader_that_goes_away_ends_both_alike(tmp_path: Path, tamsel_command: Path) -> None:
    """Output into a pipe closed by its reader ends `python3 -m tamsel` as it
    ends tamsel: by the signal, with nothing on standard error."""
    import sys

    from conftest import python_env

    script = tmp_path / "long.tsl"
    script.write_bytes(b'devok "a"\n' * 200000)
    outcomes = []
    for argv in ([str(tamsel_command), str(script)], [sys.executable, "-m", "tamsel", str(script)]):
        p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=python_env())
        assert p.stdout is not None and p.stderr is not None
        first = p.stdout.readline()
        p.stdout.close()
        err = p.stderr.read()
        outcomes.append((first, p.wait(), err))
    assert outcomes[0] == outcomes[1]
    assert outcomes[0][1] != 0
