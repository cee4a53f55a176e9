"""`python3 -m tamsel` against the built tamsel command: the same standard
output byte for byte, the same standard error and exit status."""

from __future__ import annotations

import json
import subprocess

import pytest

from conftest import run_python_tamsel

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

CASES = [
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
]


@pytest.fixture(scope="module")
def workdir(tmp_path_factory, example):
    d = tmp_path_factory.mktemp("cli")
    for name, data in SCRIPTS.items():
        (d / name).write_bytes(data)
    (d / "adir").mkdir()
    return d


@pytest.mark.parametrize("args", CASES, ids=[" ".join(a) or "(none)" for a in CASES])
def test_same_as_the_tamsel_command(args, workdir, example, tamsel_command):
    argv = [a.replace("{example}", str(example)) for a in args]
    stdin = SCRIPTS["sub.tsl"] if argv in (["-"], ["expand"]) else SCRIPTS["n.tsl"] if argv == ["--json", "-"] else b""
    want = subprocess.run([str(tamsel_command), *argv], input=stdin, capture_output=True, cwd=workdir)
    got = run_python_tamsel(argv, stdin=stdin, cwd=workdir)
    assert got.returncode == want.returncode, got.stderr
    assert got.stdout == want.stdout
    if want.returncode == 0 or b"usage:" not in want.stderr:
        assert got.stderr == want.stderr
    else:  # a usage error: the same first line, then the usage
        assert got.stderr.splitlines()[0] == want.stderr.splitlines()[0]
        assert b"usage: " in got.stderr


def test_the_json_is_the_command_set(example, workdir):
    got = run_python_tamsel(["--json", str(example)])
    assert got.returncode == 0
    doc = json.loads(got.stdout)
    assert [c["number"] for c in doc["commands"]] == list(range(1, 16))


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
def test_fill_values_read_as_the_tamsel_command_reads_them(kind, value, tamsel_command, tmp_path):
    argv = ["fill", "--escaped", "a%nn%;%@b1,b2,b3,b4,b5,b6,b7,b8%", "%s=%s" % (kind, value)]
    want = subprocess.run([str(tamsel_command), *argv], capture_output=True, cwd=tmp_path)
    got = run_python_tamsel(argv, cwd=tmp_path)
    assert (got.returncode, got.stdout) == (want.returncode, want.stdout)
    assert got.stderr.splitlines()[:1] == want.stderr.splitlines()[:1]


@pytest.mark.parametrize(
    "args, golden",
    [
        ([], "dl8_modem.txt"),
        (["--json"], "dl8_modem.json"),
        (["--fill", "nn=7", "--fill", "b=text:1,2,3,4,5,6,7,8", "--fill", "p=8,7,6,5,4,3,2,1"], "dl8_modem.fill.txt"),
    ],
)
def test_the_example_matches_the_golden_outputs(args, golden, example):
    got = run_python_tamsel([str(example), *args])
    assert got.returncode == 0, got.stderr
    assert got.stdout == (example.parent.parent / "tests" / "golden" / golden).read_bytes()
