"""``python3 -m tamsel``: the device command set of a script, as the ``tamsel`` command prints it.

    python3 -m tamsel [--json] [--fill KIND=VALUE]... [--system NAME]... [--lf] [SCRIPT]
    python3 -m tamsel expand [--script SCRIPT] [--system NAME]... [--lf] [--escaped] [TEXT]
    python3 -m tamsel fill [--escaped] TEXT KIND=VALUE...

The walk writes, byte for byte, what ``tamsel`` writes for the same
arguments: the text listing, or JSON with ``--json``, each command as it is
made, so that what was made before a failure stays written.  ``expand`` and
``fill`` write the raw bytes of their result (the escaped form with
``--escaped``).  Failures are reported as the command reports them, as a
diagnostic ``FILE:LINE:COLUMN: error: MESSAGE [CODE]`` with the source line
and a caret (JSON with ``--json``), exit status 2; usage errors exit with 2
too.  (``check``, ``macros`` and ``get`` belong to the command alone.)
"""

from __future__ import annotations

import math
import os
import re
import sys
from fractions import Fraction
from pathlib import Path
from typing import BinaryIO, Callable, Iterator, List, NamedTuple, Optional, Sequence, Tuple, Union

from . import _core, _lib
from ._core import KEYWORDS, PLACEHOLDERS, Command, LineEnds, Script, StatementKind, Tables, Walker
from ._render import escape, escape_many, json_string, unescape
from .errors import (
    ConvertError,
    InOutError,
    OutOfMemoryError,
    TamselError,
    VariantConversionError,
    VariantOperationError,
    VariantUnsupportedError,
)

EXAMPLE_NAME = "dl8_modem.tsl"

USAGE = (
    "usage: python3 -m tamsel [--json] [--fill KIND=VALUE]... [--system NAME]... [--lf] [SCRIPT]\n"
    "       python3 -m tamsel expand [--script SCRIPT] [--system NAME]... [--lf] [--escaped] [TEXT]\n"
    "       python3 -m tamsel fill [--escaped] TEXT KIND=VALUE...\n"
    "       python3 -m tamsel -h | --help | -V | --version\n"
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

Failures are written as the tamsel command writes them: FILE:LINE:COLUMN:
error: MESSAGE [CODE], then the source line and a caret under the column.

Exit status: 0 done, 2 failure or usage error (output written before a
failure stays written).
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


def integer_out_of_range(arg: bytes) -> bool:
    """KIND=N (or int:N) whose N is a decimal integer beyond 32 bits."""
    kind, eq, value = arg.partition(b"=")
    if not eq:
        return False
    if value.startswith(b"int:"):
        value = value[4:]
    digits = value[1:] if value[:1] in (b"+", b"-") else value
    if not digits or not re.fullmatch(rb"[0-9]+", digits):
        return False
    return _parse_integer(value) is None


def describe_fill(v: FillValue) -> str:
    if isinstance(v.value, bool) or isinstance(v.value, int):
        what = "the integer %d" % v.value
    elif isinstance(v.value, float):
        what = "the real %.17g" % v.value
    else:
        what = "the text " + quote(v.value)
    if v.kind < len(PLACEHOLDERS):
        return what + " for " + quote(PLACEHOLDERS[v.kind])
    return what + " for kind %d" % v.kind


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
        self.color = "auto"


_NAMES = {"walk": "tamsel", "expand": "tamsel expand", "fill": "tamsel fill"}


def _allow(ok: bool, option: str, o: Options) -> None:
    if not ok:
        raise UsageError("%s does not apply to %s" % (option, _NAMES[o.mode]))


def _option_value(arg: bytes, name: bytes, argv: Sequence[bytes], i: int) -> Tuple[Optional[bytes], int]:
    if arg == name:
        if i + 1 >= len(argv):
            raise UsageError("option %s needs a value" % name.decode())
        return argv[i + 1], i + 1
    if arg.startswith(name + b"="):
        return arg[len(name) + 1 :], i
    return None, i


def parse(argv: Sequence[bytes]) -> Options:
    """The command line, as ``tamsel`` reads it; raises UsageError."""
    o = Options()
    i = 0
    if argv and argv[0] in (b"expand", b"fill"):
        o.mode = argv[0].decode()
        i = 1
    elif argv and argv[0] in (b"check", b"macros", b"get"):
        raise UsageError("%s is a subcommand of the tamsel command only" % argv[0].decode())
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
        elif arg in (b"--version", b"-V"):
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
        elif arg == b"--color":
            o.color = "always"
        elif arg.startswith(b"--color="):
            when = arg[8:]
            if when not in (b"auto", b"always", b"never"):
                raise UsageError("--color takes auto, always or never, not %s" % os.fsdecode(when))
            o.color = when.decode()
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
        if integer_out_of_range(arg):
            raise UsageError("number outside the 32-bit range: %s" % os.fsdecode(arg))
        v = parse_fill(arg, o.escaped)
        if v is None:
            raise UsageError("not a KIND=VALUE: %s" % os.fsdecode(arg))
        o.fills.append(v)
    return o


# ---- Diagnostics, in the form of the tamsel command ------------------------

_SHOWN = 100  # of a long source line, this much is shown ...
_BEFORE_CARET = 40  # ... from this far in front of the caret
_CONVERT_TAIL = b"' is not a valid integer value"


class Diagnostic:
    """FILE:LINE:COLUMN: error: MESSAGE [CODE], with the source line."""

    def __init__(self, file: str = "", line: int = 0, column: int = 0, code: str = "", message: str = "") -> None:
        self.file, self.line, self.column, self.code, self.message = file, line, column, code, message
        self.source: Optional[bytes] = None


def quote(data: bytes, limit: int = 60) -> str:
    """The escaped form in double quotes, cut behind ``limit`` bytes."""
    if len(data) <= limit:
        return '"' + escape(data) + '"'
    return '"' + escape(data[:limit]) + '..." (%d bytes)' % len(data)


def _shown_source(data: bytes) -> str:
    out = []
    for c in data:
        if 32 <= c < 127:
            out.append(chr(c))
        elif c == 9:
            out.append("\\t")
        else:
            out.append("\\x%02x" % c)
    return "".join(out)


def format_text(d: Diagnostic, color: bool = False) -> str:
    bold, reset = ("\033[1m", "\033[0m") if color else ("", "")
    out = bold
    if not d.file:
        out += "tamsel:"
    else:
        out += d.file
        if d.line:
            out += ":%d" % d.line
        if d.line and d.column:
            out += ":%d" % d.column
        out += ":"
    out += reset + " " + ("\033[1;31m" if color else "") + "error:" + reset + " " + d.message
    if d.code:
        out += " [%s]" % d.code
    out += "\n"
    if d.source is None or not d.line:
        return out
    column = d.column - 1 if d.column else 0
    before = _shown_source(d.source[:column])
    shown = before + _shown_source(d.source[column:])
    caret = len(before)
    if len(shown) > _SHOWN:
        start = caret - _BEFORE_CARET if caret > _BEFORE_CARET else 0
        cut = shown[start : start + _SHOWN]
        if start > 0:
            cut = "..." + cut
        if start + _SHOWN < len(shown):
            cut += "..."
        caret = caret - start + (3 if start > 0 else 0)
        shown = cut
    number = str(d.line)
    out += " " + number + " | " + shown + "\n"
    if not d.column:
        return out
    return out + " " + " " * len(number) + " | " + " " * caret + ("\033[1;32m^\033[0m" if color else "^") + "\n"


def format_json(d: Diagnostic) -> str:
    return '{"file": %s, "line": %s, "column": %s, "severity": "error", "code": %s, "message": %s}' % (
        json_string(os.fsencode(d.file)) if d.file else "null",
        str(d.line) if d.line else "null",
        str(d.column) if d.column else "null",
        json_string(d.code.encode()),
        json_string(d.message.encode()),
    )


def describe_failure(e: TamselError) -> Tuple[str, str]:
    """The code and the message of a failure of the library."""
    m = e.message_bytes
    if isinstance(e, ConvertError):
        if len(m) > len(_CONVERT_TAIL) and m[:1] == b"'" and m.endswith(_CONVERT_TAIL):
            inner = m[1 : len(m) - len(_CONVERT_TAIL)]
            text = "'" + escape(inner[:60])
            text += "...' (%d bytes)" % len(inner) if len(inner) > 60 else "'"
            return "invalid-number", text + " is not a valid integer value"
        return "invalid-number", escape(m)
    if isinstance(e, InOutError):
        code = "io"
    elif isinstance(e, OutOfMemoryError):
        code = "out-of-memory"
    elif isinstance(e, (VariantConversionError, VariantOperationError, VariantUnsupportedError)):
        code = "variant"
    else:
        code = "failure"
    return code, escape(m)


class Failed(Exception):
    """A failure already reported; the exit status is 2."""


class Reporter:
    """Where diagnostics go: standard error, as text or (``json``) JSON lines."""

    def __init__(self, json: bool, color: bool = False) -> None:
        self.json = json
        self.color = color

    def report(self, d: Diagnostic) -> None:
        text = format_json(d) + "\n" if self.json else format_text(d, self.color)
        sys.stderr.buffer.write(text.encode("utf-8", "backslashreplace"))
        sys.stderr.buffer.flush()

    def fail_plain(self, file: str, code: str, message: str) -> "Failed":
        self.report(Diagnostic(file, 0, 0, code, message))
        return Failed()


def _library_lines(data: bytes, crlf: bool) -> List[bytes]:
    """A script's lines as the library cuts them: without CRs and, in CR LF
    mode, ending in front of a character 26."""
    lines = [line.replace(b"\r", b"") for line in data.split(b"\n")]
    if crlf:
        lines = [line.split(b"\x1a", 1)[0] for line in lines]
    return lines


class StreamWalk:
    """A walk of a script that reports a failing statement as a diagnostic
    at its line and column."""

    def __init__(self, path: bytes, lf: bool, system: Sequence[bytes], reporter: Reporter) -> None:
        self.name = "<stdin>" if path == b"-" else os.fsdecode(path)
        self.reporter = reporter
        self.crlf = not lf
        try:
            if path == b"-":
                data = sys.stdin.buffer.read()
            else:
                with open(path, "rb") as f:
                    data = f.read()
        except OSError as e:
            raise reporter.fail_plain(self.name, "cannot-open", "cannot open the script: " + _open_failure(e)) from None
        self.data = data
        self._lines: Optional[List[bytes]] = None
        self.script = Script.from_bytes(data, LineEnds.LF if lf else LineEnds.CRLF, name=self.name)
        self.tables = Tables(system_names=system)
        self.walker = Walker(self.script, self.tables)

    def lines(self) -> List[bytes]:
        if self._lines is None:
            self._lines = _library_lines(self.data, self.crlf)
        return self._lines

    def close(self) -> None:
        self.walker.close()
        self.script.close()

    def commands(self, on_failure: Callable[[Diagnostic], None]) -> "Iterator[Command]":
        try:
            yield from self.walker
        except TamselError as e:
            d = self.diagnose(e)
            on_failure(d)
            self.reporter.report(d)
            raise Failed() from None

    def diagnose(self, e: TamselError) -> Diagnostic:
        code, message = describe_failure(e)
        d = Diagnostic(self.name, e.line or 0, 0, code, message)
        if e.statement is None:
            return d  # while the next line was read: no column
        lines = self.lines()
        first = e.line or 0
        last = max(first, self.script.lines_read)
        taken = {n: lines[n - 1] if n - 1 < len(lines) else b"" for n in range(first, last + 1)}
        line = taken[first]
        word = {int(StatementKind.DEFINE): 6, int(StatementKind.UNDEFINE): 8}.get(int(e.statement), len(KEYWORDS[e.number]))
        rest = line[word:].lstrip(b" \t")
        d.column = len(line) - min(len(line), len(rest)) + 1
        m = e.message_bytes
        if isinstance(e, ConvertError) and m[:1] == b"'" and m.endswith(_CONVERT_TAIL) and len(m) > len(_CONVERT_TAIL):
            bad = m[1 : len(m) - len(_CONVERT_TAIL)]
            found = False
            for n in range(first, last + 1):
                for lead in (b"%$%", b".."):
                    at = taken[n].find(lead + bad)
                    if at >= 0:
                        d.line, d.column = n, at + len(lead) + 1
                        found = True
                        break
                if found:
                    break
        d.source = taken.get(d.line)
        return d


def _use_color(when: str) -> bool:
    """Colour for standard error: always, never, or (auto) on a terminal
    unless NO_COLOR is set and not empty."""
    if when != "auto":
        return when == "always"
    if os.environ.get("NO_COLOR"):
        return False
    try:
        return os.isatty(2)
    except OSError:
        return False


def _open_failure(e: OSError) -> str:
    if isinstance(e, FileNotFoundError):
        return "File not found"
    if isinstance(e, PermissionError):
        return "File access denied"
    if isinstance(e, IsADirectoryError):
        return "is a directory, not a script"
    return os.strerror(e.errno) if e.errno else str(e)


# ---- Listings -------------------------------------------------------------


_KEYWORD_COLUMNS = ["%3u %-13s " % (n, KEYWORDS[n]) for n in range(len(KEYWORDS))]


def _text_line(c: Command) -> str:
    return '%5u %3u %-13s "%s"\n' % (c.line, c.number, KEYWORDS[c.number], escape(c.command))


def _json_entry(c: Command, first: bool) -> str:
    return '%s    {"line": %d, "number": %d, "keyword": "%s", "command": %s}' % (
        "\n" if first else ",\n",
        c.line,
        c.number,
        KEYWORDS[c.number],
        json_string(c.command),
    )


def text_listing(commands: Sequence[Command]) -> bytes:
    """The text listing of ``tamsel``."""
    return ("%5s %3s %-13s %s\n" % ("line", "no", "keyword", "command") + "".join(map(_text_line, commands))).encode("ascii")


def json_listing(commands: Sequence[Command]) -> bytes:
    """The JSON listing of ``tamsel --json``."""
    out = ['{\n  "encoding": "iso-8859-1",\n  "commands": [']
    out += [_json_entry(c, i == 0) for i, c in enumerate(commands)]
    out.append("]\n}\n" if not commands else "\n  ]\n}\n")
    return "".join(out).encode("ascii")


class _Out:
    """Standard output gathered and written in big pieces."""

    def __init__(self, stream: BinaryIO) -> None:
        self.stream = stream
        self.parts: List[str] = []
        self.size = 0

    def put(self, text: str) -> None:
        self.parts.append(text)
        self.size += len(text)
        if self.size >= 1 << 18:
            self.flush()

    def flush(self) -> None:
        if self.parts:
            self.stream.write("".join(self.parts).encode("latin-1"))
            self.parts, self.size = [], 0
        self.stream.flush()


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


def _fill_all(o: Options, command: bytes, reporter: Reporter, file: str = "", line: int = 0) -> Tuple[bytes, Optional[Diagnostic]]:
    for v in o.fills:
        try:
            command = _core.fill(command, v.value, v.kind)
        except TamselError as e:
            code, message = describe_failure(e)
            return command, Diagnostic(file, line, 0, code, "cannot put %s into the command: %s" % (describe_fill(v), message))
    return command, None


def run_walk(o: Options, out: _Out, reporter: Reporter) -> int:
    if o.args:
        path = o.args[0]
    else:
        example = bundled_example()
        if example is None:
            raise reporter.fail_plain("", "cannot-open", "cannot find the bundled example script " + EXAMPLE_NAME)
        path = os.fsencode(str(example))
    walk = StreamWalk(path, o.lf, o.system, reporter)
    count = 0
    batch: List[Command] = []

    def put_batch() -> None:
        # Text lines are made many at a time: their command texts escaped
        # in one go (escape_many), which keeps a long listing cheap.
        if batch:
            texts = escape_many([c.command for c in batch])
            out.put("".join(['%5u %s"%s"\n' % (c.line, _KEYWORD_COLUMNS[c.number], t) for c, t in zip(batch, texts)]))
            batch.clear()

    def end_json(d: Diagnostic) -> None:
        put_batch()
        if o.json:
            out.put("],\n  \"error\": " if count == 0 else "\n  ],\n  \"error\": ")
            out.put(format_json(d) + "\n}\n")
            out.flush()

    try:
        out.put('{\n  "encoding": "iso-8859-1",\n  "commands": [' if o.json else " line  no keyword       command\n")
        for c in walk.commands(end_json):
            if o.fills:
                text, failure = _fill_all(o, c.command, reporter, walk.name, c.line)
                if failure is not None:
                    end_json(failure)
                    reporter.report(failure)
                    raise Failed()
                c = c._replace(command=text)
            if o.json:
                out.put(_json_entry(c, count == 0))
            else:
                batch.append(c)
                if len(batch) >= 4096:
                    put_batch()
            count += 1
        put_batch()
        if o.json:
            out.put("]\n}\n" if count == 0 else "\n  ]\n}\n")
    finally:
        walk.close()
    return 0


def _result(o: Options, data: bytes) -> bytes:
    return (escape(data) + "\n").encode("ascii") if o.escaped else data


def _argument_text(o: Options, arg: bytes) -> bytes:
    if not o.escaped:
        return arg
    try:
        return unescape(arg)
    except ValueError:
        raise UsageError("not in the escaped form: %s" % os.fsdecode(arg)) from None


def run_expand(o: Options, out: BinaryIO, reporter: Reporter) -> int:
    tables = Tables(system_names=o.system)
    if o.script is not None:
        walk = StreamWalk(o.script, o.lf, o.system, reporter)
        try:
            for _ in walk.commands(lambda d: None):
                pass
        finally:
            walk.close()
        tables = walk.tables
    if not o.args or o.args[0] == b"-":
        where = "<stdin>"
        text = _argument_text(o, sys.stdin.buffer.read())
    else:
        where = ""
        text = _argument_text(o, o.args[0])
    try:
        result = _core.expand(text, tables)
    except TamselError as e:
        raise reporter.fail_plain(where, *describe_failure(e)) from None
    out.write(_result(o, result))
    return 0


def run_fill(o: Options, out: BinaryIO, reporter: Reporter) -> int:
    command, failure = _fill_all(o, _argument_text(o, o.args[0]), reporter)
    if failure is not None:
        reporter.report(failure)
        raise Failed()
    out.write(_result(o, command))
    return 0


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the command line; gives the exit status."""
    args = [os.fsencode(a) for a in (sys.argv[1:] if argv is None else argv)]
    try:
        o = parse(args)
    except UsageError as e:
        sys.stderr.write("tamsel: %s\n%s" % (e, USAGE))
        return 2
    if o.help:
        sys.stdout.write(USAGE + HELP)
        return 0
    if o.version:
        sys.stdout.write("tamsel %s\n" % _version())
        return 0
    reporter = Reporter(o.json and o.mode == "walk", _use_color(o.color))
    out = _Out(sys.stdout.buffer)
    status = 2
    try:
        if o.mode == "walk":
            status = run_walk(o, out, reporter)
        elif o.mode == "expand":
            status = run_expand(o, sys.stdout.buffer, reporter)
        else:
            status = run_fill(o, sys.stdout.buffer, reporter)
    except UsageError as e:
        sys.stderr.write("tamsel: %s\n%s" % (e, USAGE))
        status = 2
    except Failed:
        status = 2
    except TamselError as e:
        code, message = describe_failure(e)
        reporter.report(Diagnostic("", 0, 0, code, message))
        status = 2
    try:
        out.flush()
    except OSError as e:
        sys.stderr.write("tamsel: error: %s [cannot-write]\n" % (e.strerror or e))
        status = 2
    return status


def _version() -> str:
    from . import __version__

    return __version__
