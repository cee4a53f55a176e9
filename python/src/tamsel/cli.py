"""``python3 -m tamsel``: the device command set of a script, as the ``tamsel`` command prints it.

    python3 -m tamsel [--json] [--fill KIND=VALUE]... [--system NAME]... [--lf] [SCRIPT]
    python3 -m tamsel expand [--script SCRIPT] [--system NAME]... [--lf] [--escaped] [TEXT]
    python3 -m tamsel fill [--escaped] TEXT KIND=VALUE...

The walk prints, byte for byte, what ``tamsel`` prints for the same
arguments: the text listing, or JSON with ``--json``.  ``expand`` and
``fill`` write the raw bytes of their result (the escaped form with
``--escaped``).  Failures are reported as ``tamsel: FILE:LINE: MESSAGE``
with the library's message, exit status 2; usage errors exit with 2 too.
(``tamsel check`` belongs to the command alone.)
"""

from __future__ import annotations

import math
from fractions import Fraction
import os
import re
import sys
from pathlib import Path
from typing import BinaryIO, List, NamedTuple, Optional, Sequence, Union

from . import _core, _lib
from ._core import KEYWORDS, Command, LineEnds, Script, Tables, Walker
from ._render import escape, json_string, unescape
from .errors import TamselError

EXAMPLE_NAME = "dl8_modem.tsl"

USAGE = (
    "usage: python3 -m tamsel [--json] [--fill KIND=VALUE]... [--system NAME]... [--lf] [SCRIPT]\n"
    "       python3 -m tamsel expand [--script SCRIPT] [--system NAME]... [--lf] [--escaped] [TEXT]\n"
    "       python3 -m tamsel fill [--escaped] TEXT KIND=VALUE...\n"
    "       python3 -m tamsel --help | --version\n"
)

HELP = """
Walks a device script as a host of the Tamsel library does and prints its
device command set, exactly as the tamsel command does: for each keyword line,
in script order, the line number, the keyword's number and word, and the
command text.  Without SCRIPT it runs the bundled example script; SCRIPT -
reads standard input.

  --json            print the command set as JSON
  --fill KIND=VALUE put a run-time value into every command text (repeatable,
                    applied in order)
  --system NAME     add NAME to the system table behind the three placeholders
  --lf              read the script in LF mode (a character 26 is an ordinary
                    character); by default it ends the input

expand  walks SCRIPT (given with --script) for its definitions, or none, then
        expands TEXT (or standard input) and writes the raw bytes.
fill    puts each VALUE into the placeholder of its KIND in TEXT and writes
        the raw bytes of the result.
  --escaped         TEXT and text values are read in the escaped form, and the
                    result is written in it, followed by a newline

KIND is nn, b, p or a kind number 0 to 255.  VALUE is int:N, real:X or text:S;
without a prefix an integer if it is one, else a real if it is one, else a text.

Exit status: 0 done, 2 failure or usage error.
"""


class UsageError(Exception):
    pass


class FillValue(NamedTuple):
    kind: int
    value: Union[int, float, bytes]


_INTEGER = re.compile(rb"[-]?[0-9]+\Z")
_DECIMAL = re.compile(rb"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\Z")
_HEX = re.compile(rb"([+-]?)0[xX]((?:[0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+))(?:[pP]([+-]?[0-9]+))?\Z")


def _parse_kind(s: bytes) -> Optional[int]:
    names = {b"nn": 0, b"b": 1, b"p": 2}
    if s in names:
        return names[s]
    if not re.fullmatch(rb"[0-9]+", s):
        return None
    k = int(s)
    return k if k <= 255 else None


def _parse_integer(s: bytes) -> Optional[int]:
    if s.startswith(b"+"):
        s = s[1:]
    if not _INTEGER.match(s):
        return None
    n = int(s)
    return n if -(2**31) <= n < 2**31 else None


def _parse_real(s: bytes) -> Optional[float]:
    """A real as the C library's strtod reads the whole of ``s`` in the C
    locale: decimal or hexadecimal, finite, not out of range."""
    m = None
    if _DECIMAL.match(s):
        x = float(s)
        mantissa = re.split(rb"[eE]", s)[0]
    else:
        m = _HEX.match(s)
        if not m:
            return None
        digits = m.group(2).decode()
        text = ("-" if m.group(1) == b"-" else "") + "0x" + (digits if not digits.endswith(".") else digits[:-1] or "0")
        if digits.startswith("."):
            text = text.replace("0x.", "0x0.")
        try:
            x = float.fromhex(text + "p" + (m.group(3) or b"0").decode())
        except OverflowError:
            return None
        mantissa = m.group(2)
    if not math.isfinite(x):
        return None  # out of range (strtod reports ERANGE)
    if abs(x) < sys.float_info.min and re.search(rb"[1-9a-fA-F]", mantissa.lstrip(b"0xX")):
        # Below the normal range strtod reports ERANGE for a result that is
        # not exact: always for a decimal one here, and for a hexadecimal
        # one unless its digits are the subnormal number itself.
        if x == 0 or m is None or Fraction(x) != _hex_fraction(m):
            return None
    return x


def _hex_fraction(m: "re.Match[bytes]") -> Fraction:
    whole, _, frac = m.group(2).partition(b".")
    digits = (whole + frac).decode() or "0"
    value = Fraction(int(digits, 16), 16 ** len(frac)) * Fraction(2) ** int(m.group(3) or b"0")
    return -value if m.group(1) == b"-" else value


def parse_fill(arg: bytes, escaped: bool) -> Optional[FillValue]:
    """KIND=VALUE as ``tamsel`` reads it; None when it is not of that form."""
    kind_text, eq, value = arg.partition(b"=")
    if not eq:
        return None
    kind = _parse_kind(kind_text)
    if kind is None:
        return None
    if value.startswith(b"int:"):
        n = _parse_integer(value[4:])
        return None if n is None else FillValue(kind, n)
    if value.startswith(b"real:"):
        x = _parse_real(value[5:])
        return None if x is None else FillValue(kind, x)
    is_text = value.startswith(b"text:")
    if is_text:
        value = value[5:]
    if is_text or (_parse_integer(value) is None and _parse_real(value) is None):
        if escaped:
            try:
                value = unescape(value)
            except ValueError:
                return None
        return FillValue(kind, value)
    n = _parse_integer(value)
    if n is not None:
        return FillValue(kind, n)
    return FillValue(kind, _parse_real(value))  # type: ignore[arg-type]


class Options:
    def __init__(self) -> None:
        self.mode = "walk"
        self.json = self.escaped = self.lf = False
        self.system: List[bytes] = []
        self.fills: List[FillValue] = []
        self.fill_args: List[bytes] = []
        self.script: Optional[bytes] = None
        self.args: List[bytes] = []
        self.help = self.version = False


_NAMES = {"walk": "tamsel", "expand": "tamsel expand", "fill": "tamsel fill"}


def _allow(ok: bool, option: str, o: Options) -> None:
    if not ok:
        raise UsageError("%s does not apply to %s" % (option, _NAMES[o.mode]))


def _option_value(arg: bytes, name: bytes, argv: Sequence[bytes], i: int) -> "tuple[Optional[bytes], int]":
    if arg == name:
        if i + 1 >= len(argv):
            raise UsageError("option %s needs a value" % name.decode())
        return argv[i + 1], i + 1
    if arg.startswith(name + b"="):
        return arg[len(name) + 1 :], i
    return None, i


def parse(argv: Sequence[bytes]) -> Options:
    o = Options()
    i = 0
    if argv and argv[0] in (b"expand", b"fill"):
        o.mode = argv[0].decode()
        i = 1
    elif argv and argv[0] == b"check":
        raise UsageError("check is a subcommand of the tamsel command only")
    options_end = False
    while i < len(argv):
        arg = argv[i]
        walk, expand, fill = o.mode == "walk", o.mode == "expand", o.mode == "fill"
        if not options_end and arg == b"--":
            options_end = True
        elif options_end or arg == b"-" or not arg.startswith(b"-"):
            o.args.append(arg)
        elif arg in (b"--help", b"-h"):
            o.help = True
        elif arg == b"--version":
            o.version = True
        elif arg == b"--json":
            _allow(walk, "--json", o)
            o.json = True
        elif arg == b"--escaped":
            _allow(expand or fill, "--escaped", o)
            o.escaped = True
        elif arg == b"--lf":
            _allow(not fill, "--lf", o)
            o.lf = True
        else:
            for name, ok, dest in ((b"--fill", walk, "fill"), (b"--system", not fill, "system"), (b"--script", expand, "script")):
                value, i2 = _option_value(arg, name, argv, i)
                if value is not None:
                    _allow(ok, name.decode(), o)
                    i = i2
                    if dest == "fill":
                        o.fill_args.append(value)
                    elif dest == "system":
                        o.system.append(value)
                    else:
                        o.script = value
                    break
            else:
                raise UsageError("unknown option %s" % os.fsdecode(arg))
        i += 1
    if o.help or o.version:
        return o
    if o.mode == "fill":
        if not o.args:
            raise UsageError("fill needs a command text")
        if len(o.args) < 2:
            raise UsageError("fill needs at least one KIND=VALUE")
        o.fill_args = o.args[1:]
        o.args = o.args[:1]
    elif len(o.args) > 1:
        raise UsageError("too many arguments")
    for arg in o.fill_args:
        v = parse_fill(arg, o.escaped)
        if v is None:
            raise UsageError("not a KIND=VALUE: %s" % os.fsdecode(arg))
        o.fills.append(v)
    return o


def text_listing(commands: Sequence[Command]) -> bytes:
    """The text listing of ``tamsel``."""
    out = ["%5s %3s %-13s %s\n" % ("line", "no", "keyword", "command")]
    for c in commands:
        out.append('%5u %3u %-13s "%s"\n' % (c.line, c.number, KEYWORDS[c.number], escape(c.command)))
    return "".join(out).encode("ascii")


def json_listing(commands: Sequence[Command]) -> bytes:
    """The JSON listing of ``tamsel --json``."""
    out = ['{\n  "encoding": "iso-8859-1",\n  "commands": [']
    for i, c in enumerate(commands):
        out.append("\n" if i == 0 else ",\n")
        out.append(
            '    {"line": %d, "number": %d, "keyword": "%s", "command": %s}'
            % (c.line, c.number, KEYWORDS[c.number], json_string(c.command))
        )
    out.append("]\n}\n" if not commands else "\n  ]\n}\n")
    return "".join(out).encode("ascii")


def _loaded_library_file() -> Optional[Path]:
    p = Path(_lib.library_path)
    if p.is_absolute() and p.exists():
        return p.resolve()
    try:  # loaded by the system's loader: where it found the library
        with open("/proc/self/maps", "r", encoding="utf-8", errors="replace") as maps:
            for line in maps:
                path = line.rstrip("\n").split(" ", 5)[-1].strip()
                if Path(path).name.startswith(p.name.split(".so")[0] + ".so"):
                    return Path(path)
    except OSError:
        pass
    return None


def bundled_example() -> Optional[Path]:
    """The bundled example: beside the library (<prefix>/share/tamsel/examples),
    in the source tree, or under the interpreter's prefix."""
    candidates = []
    lib_file = _loaded_library_file()
    if lib_file is not None:
        candidates.append(lib_file.parent.parent / "share" / "tamsel" / "examples" / EXAMPLE_NAME)
    here = Path(__file__).resolve().parent
    if len(here.parents) > 2:
        candidates.append(here.parents[2] / "examples" / EXAMPLE_NAME)
    for prefix in (sys.prefix, "/usr/local", "/usr"):
        candidates.append(Path(prefix) / "share" / "tamsel" / "examples" / EXAMPLE_NAME)
    for c in candidates:
        if c.is_file():
            return c
    return None


class _Place:
    file = ""
    line = 0


def _open(path: bytes, lf: bool, place: _Place) -> Script:
    ends = LineEnds.LF if lf else LineEnds.CRLF
    if path == b"-":
        place.file = "<stdin>"
        return Script.from_bytes(sys.stdin.buffer.read(), ends, name="<stdin>")
    place.file = os.fsdecode(path)
    return Script.open(path, ends)


def _walk_all(walker: Walker, place: _Place) -> None:
    try:
        for _ in walker:
            pass
    except TamselError as e:
        place.line = e.line or 0
        raise


def _result(o: Options, data: bytes) -> bytes:
    return (escape(data) + "\n").encode("ascii") if o.escaped else data


def _argument_text(o: Options, arg: bytes) -> bytes:
    if not o.escaped:
        return arg
    try:
        return unescape(arg)
    except ValueError:
        raise UsageError("not in the escaped form: %s" % os.fsdecode(arg)) from None


def run(o: Options, out: BinaryIO, place: _Place) -> int:
    if o.mode == "walk":
        if o.args:
            script = _open(o.args[0], o.lf, place)
        else:
            example = bundled_example()
            if example is None:
                raise RuntimeError("cannot find the bundled example script " + EXAMPLE_NAME)
            script = _open(os.fsencode(str(example)), o.lf, place)
        with script, Walker(script, Tables(system_names=o.system)) as walker:
            commands: List[Command] = []
            try:
                for c in walker:
                    if o.fills:
                        text = c.command
                        try:
                            for v in o.fills:
                                text = _core.fill(text, v.value, v.kind)
                        except TamselError as e:
                            e.line = c.line  # a filling failure belongs to the keyword's line
                            raise
                        c = c._replace(command=text)
                    commands.append(c)
            except TamselError as e:
                place.line = e.line or 0
                raise
        out.write(json_listing(commands) if o.json else text_listing(commands))
        return 0
    if o.mode == "expand":
        tables = Tables(system_names=o.system)
        if o.script is not None:
            with _open(o.script, o.lf, place) as script, Walker(script, tables) as walker:
                _walk_all(walker, place)
        if not o.args or o.args[0] == b"-":
            place.file, place.line = "<stdin>", 0
            text = sys.stdin.buffer.read()
            if o.escaped:
                text = _argument_text(o, text)
        else:
            place.file, place.line = "", 0
            text = _argument_text(o, o.args[0])
        out.write(_result(o, _core.expand(text, tables)))
        return 0
    command = _argument_text(o, o.args[0])
    for v in o.fills:
        command = _core.fill(command, v.value, v.kind)
    out.write(_result(o, command))
    return 0


def _failure(place: _Place, message: bytes) -> None:
    if not place.file:
        head = b"tamsel: "
    elif place.line == 0:
        head = b"tamsel: " + os.fsencode(place.file) + b": "
    else:
        head = b"tamsel: " + os.fsencode(place.file) + b":%d: " % place.line
    sys.stderr.buffer.write(head + message + b"\n")


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the command line; gives the exit status."""
    args = [os.fsencode(a) for a in (sys.argv[1:] if argv is None else argv)]
    place = _Place()
    status = 2
    try:
        o = parse(args)
        if o.help:
            sys.stdout.write(USAGE + HELP)
            return 0
        if o.version:
            sys.stdout.write("tamsel %s\n" % _version())
            return 0
        sys.stdout.flush()
        status = run(o, sys.stdout.buffer, place)
    except UsageError as e:
        sys.stderr.write("tamsel: %s\n%s" % (e, USAGE))
        status = 2
    except TamselError as e:
        # The message as the library gave it, up to a NUL as the C++ host prints it.
        _failure(place, e.message_bytes.split(b"\0", 1)[0])
        status = 2
    except RuntimeError as e:
        _failure(place, str(e).encode("utf-8", "backslashreplace"))
        status = 2
    try:
        sys.stdout.flush()
    except OSError:
        if status == 0:
            sys.stderr.write("tamsel: cannot write the output\n")
            status = 2
    return status


def _version() -> str:
    from . import __version__

    return __version__
