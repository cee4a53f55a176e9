"""Walking scripts: the example's command set against the tamsel command, the
three kinds of source, the statements and the tables a walk leaves."""

from __future__ import annotations

import io
import json
import subprocess
from pathlib import Path
from typing import Any, Callable, Dict, List, Tuple

import pytest

import tamsel
from tamsel import StatementKind


def command_set_of_tamsel(tamsel_command: Path, script: Path) -> List[Tuple[int, int, str, bytes]]:
    out = subprocess.run([str(tamsel_command), "--json", str(script)], capture_output=True, check=True).stdout
    doc = json.loads(out)
    assert doc["encoding"] == "iso-8859-1"
    return [(c["line"], c["number"], c["keyword"], c["command"].encode("latin-1")) for c in doc["commands"]]


def test_example_command_set_equals_the_tamsel_command(tamsel_command: Path, example: Path) -> None:
    expected = command_set_of_tamsel(tamsel_command, example)
    got = [tuple(c) for c in tamsel.walk(example)]
    assert got == expected
    assert len(got) == 15 and {c[1] for c in got} == set(range(1, 16))


def test_every_kind_of_source_gives_the_same_commands(example: Path) -> None:
    data = example.read_bytes()
    by_path = list(tamsel.walk(str(example)))
    with open(example, "rb") as f:
        by_file = list(tamsel.walk(f))
    sources = {
        "path-like": list(tamsel.walk(example)),
        "bytes": list(tamsel.walk(data)),
        "bytearray": list(tamsel.walk(bytearray(data))),
        "memoryview": list(tamsel.walk(memoryview(data))),
        "BytesIO": list(tamsel.walk(io.BytesIO(data))),
        "open file": by_file,
        "Script": list(tamsel.walk(tamsel.Script.from_bytes(data))),
    }
    for name, commands in sources.items():
        assert commands == by_path, name


def test_a_text_file_object_is_refused(example: Path) -> None:
    with open(example, "r", encoding="latin-1") as f, pytest.raises(TypeError):
        tamsel.walk(f)  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        tamsel.walk(12)  # type: ignore[arg-type]


def test_statements_tell_each_line() -> None:
    script = (
        b"; a comment\n"
        b'define "<A>" | "x"\n'
        b"\n"
        b'DEVOK "<A>" #0D\n'
        b'undefine "<A>"\n'
        b"just words\n"
        b'setnr "<A>"\n'
    )
    with tamsel.Walker(script) as w:
        got = list(w.statements())
    assert got == [
        (StatementKind.DEFINE, 2, 0, "", b"x", b"<A>"),  # the name and value entered
        (StatementKind.KEYWORD, 4, 2, "devok", b"x\r", None),
        (StatementKind.UNDEFINE, 5, 0, "", b"", None),
        (StatementKind.OTHER, 6, 0, "", b"just words", None),
        (StatementKind.KEYWORD, 7, 15, "setnr", b"<A>", None),
    ]


def test_the_walk_leaves_its_definitions_in_the_tables() -> None:
    tables = tamsel.Tables()
    script = b'define "<A>" | "1"\ndefine "<LONGER>" | "<A>2"\ndefine "%%" | "%"\nprofr "<LONGER>%%"\n'
    commands = list(tamsel.walk(script, tables))
    assert commands == [tamsel.Command(4, 9, "profr", b"12%")]
    assert tables.dynamic.items() == [(b"<LONGER>", b"12"), (b"<A>", b"1")]
    assert tables.special.items() == [(b"%%", b"%")]
    # The tables go on serving the host after the walk.
    assert tables.expand(b"<A>-<LONGER>") == b"1-12"


def test_placeholders_and_own_system_names_survive_the_expansion() -> None:
    script = b'define "nn" | "NN"\ndefine "ID" | "no"\nsettimeout "T=%nn% <ID>"\n'
    (cmd,) = tamsel.walk(script, system_names=[b"<ID>"])
    assert cmd.command == b"T=%nn% <ID>"
    (cmd,) = tamsel.walk(script)
    assert cmd.command == b"T=%nn% <no>"


@pytest.mark.parametrize(
    "line_ends, expected",
    # In CR LF mode the character 26 ends the input where it stands: the
    # second line stops in front of it, its quoted text unclosed and empty.
    [(tamsel.LineEnds.CRLF, [b"a", b""]), (tamsel.LineEnds.LF, [b"a", b"\x1ab"]), ("lf", [b"a", b"\x1ab"])],
)
def test_line_ends(line_ends: Any, expected: Any) -> None:
    script = b'devok "a"\r\ndevok "\x1ab"\n'
    assert [c.command for c in tamsel.walk(script, line_ends=line_ends)] == expected


def test_a_failure_names_its_line_and_the_walk_stops_there() -> None:
    script = b'devok "a"\n\ndevok "%$%a..3$x%0%"\ndevok "b"\n'
    w = tamsel.walk(script)
    assert next(w) == (1, 2, "devok", b"a")
    with pytest.raises(tamsel.ConvertError) as e:
        next(w)
    assert e.value.message == "'a' is not a valid integer value"
    assert e.value.line == 3
    w.close()
    with pytest.raises(tamsel.ClosedError):
        next(w)


def test_a_failure_inside_a_definition_block_names_the_definition() -> None:
    script = b'devok "a"\ndefine "X" | {\n"%$%1..q$x%0%"\n}\n'
    with pytest.raises(tamsel.ConvertError) as e:
        list(tamsel.walk(script))
    assert (e.value.message, e.value.line) == ("'q' is not a valid integer value", 2)


def test_a_script_is_read_line_by_line_as_the_library_reads_it() -> None:
    with tamsel.Script.from_bytes(b"\n; c\n  ; not a comment\r\n\tx\nab\rcd\n;last") as s:
        assert s.read_line() == b"  ; not a comment"
        assert s.lines_read == 3
        assert list(s) == [b"\tx", b"abcd"]
        assert s.read_line() is None
        assert s.at_end
    assert s.closed


def test_the_walk_may_go_on_behind_a_failed_statement() -> None:
    script = b'devok "a"\ndevok "%$%a..3$x%0%"\ndevok "b"\n'
    w = tamsel.walk(script)
    got: List[Any] = []
    while True:
        try:
            got.extend(c.command for c in w)
            break
        except tamsel.ConvertError as e:
            got.append(e.line)
    assert got == [b"a", 2, b"b"]


def test_commands_of_every_byte_come_whole_batch_after_batch() -> None:
    # Commands holding NUL bytes among others, empty ones, and statements of
    # every kind, over many batches: each command as its own statement gives it.
    lines, want = [], []
    for i in range(1500):
        if i % 7 == 0:
            lines.append(b'define "<N%d>" | #00 "%d"' % (i, i))
        elif i % 11 == 0:
            lines.append(b"just words %d" % i)
        elif i % 5 == 0:
            lines.append(b'devok ""')
            want.append(b"")
        else:
            lines.append(b'devok "<N%d>" #00 "x"' % (i - i % 7))
            want.append(b"\x00%d\x00x" % (i - i % 7))
    script = b"\n".join(lines) + b"\n"
    assert [c.command for c in tamsel.walk(script)] == want
    statements = list(tamsel.walk(script).statements())
    assert [s.text for s in statements if s.kind == StatementKind.KEYWORD] == want
    assert [s.line for s in statements] == list(range(1, 1501))


def _mixed_script() -> Tuple[bytes, List[Tuple[Any, ...]]]:
    # Statements of every kind interleaved in runs of one to three, with
    # the Statement each must give, known from how the line was written:
    # entered and refused definitions, undefinitions, plain lines and
    # keyword lines before and after their macro is undefined.
    lines: List[bytes] = []
    want: List[Tuple[Any, ...]] = []
    for i in range(3000):
        line, d = i + 1, b"<D%d>" % (i - i % 10)
        step = i % 10
        if step == 0:
            lines.append(b'define "%s" | "v%d"' % (d, i))
            want.append((StatementKind.DEFINE, line, 0, "", b"v%d" % i, d))
        elif step == 3:
            lines.append(b'define "%s" | "again"' % d)
            want.append((StatementKind.DEFINE, line, 0, "", b"", None))
        elif step == 5:
            lines.append(b'undefine "%s"' % d)
            want.append((StatementKind.UNDEFINE, line, 0, "", b"", None))
        elif step == 7:
            lines.append(b"words %d" % i)
            want.append((StatementKind.OTHER, line, 0, "", b"words %d" % i, None))
        else:
            number = 2 + step % 3  # devok, deverror, initdev
            lines.append(b'%s "%s!"' % (tamsel.KEYWORDS[number].encode(), d))
            value = b"v%d" % (i - step) if step < 5 else d
            want.append((StatementKind.KEYWORD, line, number, tamsel.KEYWORDS[number], value + b"!", None))
    return b"\n".join(lines) + b"\n", want


@pytest.mark.parametrize("batch", [1, 2, 7, None], ids=["one", "two", "seven", "default"])
def test_statements_of_every_kind_mixed_in_batches_of_any_size(batch: Any, monkeypatch: pytest.MonkeyPatch) -> None:
    # Each batch makes the objects of its keyword statements and of the rest
    # apart and gives them in the script's order: every field of every
    # Statement, and the commands among them, whatever the batches' size.
    from tamsel import _core

    if batch is not None:
        monkeypatch.setattr(_core, "_BATCH", batch)
    script, want = _mixed_script()
    with tamsel.walk(script) as w:
        assert [tuple(s) for s in w.statements()] == want
    commands = [tamsel.Command(*s[1:5]) for s in want if s[0] == StatementKind.KEYWORD]
    with tamsel.walk(script) as w:
        got = list(w)
        assert got == commands and all(type(c) is tamsel.Command for c in got)
    # next() and next_statement() taken by turns go on from each other.
    with tamsel.walk(script) as w:
        taken: List[Any] = []
        while True:
            s = w.next_statement()
            c = next(w, None)
            if s is None:
                break
            taken.append(tuple(s))
            if c is not None:
                taken.append(("command",) + tuple(c))
        assert len(taken) > len(want) // 2
        expected: List[Any] = []
        rest = iter(want)
        for s2 in rest:
            expected.append(s2)
            for t in rest:
                if t[0] == StatementKind.KEYWORD:
                    expected.append(("command",) + t[1:5])
                    break
        assert taken == expected


def test_going_on_behind_failures_ends_where_reads_keep_failing(tmp_path: Path) -> None:
    # A script whose reads fail behind its last byte, as a directory's do:
    # the failure once, then the end, so the loop that goes on ends.
    script = tamsel.Script.from_bytes(b'devok "a"\ndefine "X" | "1"\ndevok "b"\n', fail_code=21)
    w = tamsel.walk(script)
    got: List[Any] = []
    for _ in range(10):
        try:
            got.extend(c.command for c in w)
            break
        except tamsel.InOutError as e:
            got.append((e.code, e.line, e.statement))
    assert got == [b"a", b"b", (21, 4, None)]
    assert list(w) == [] and w.next_statement() is None
    w.close()
    script.close()
    # The same with statements, batch after batch: a script longer than a
    # batch, with failures among its statements.
    body = b"".join(b'devok "%d"\n' % i if i % 300 else b'devok "%$%x..1$y%0%"\n' for i in range(1, 2001))
    with tamsel.Script.from_bytes(body, fail_code=5) as script:
        w = tamsel.walk(script)
        lines, failures = [], []
        while True:
            try:
                s = w.next_statement()
            except tamsel.TamselError as e:
                failures.append((type(e).__name__, e.line))
                continue
            if s is None:
                break
            lines.append(s.line)
        assert lines == [i for i in range(1, 2001) if i % 300]
        assert failures == [("ConvertError", i) for i in range(300, 2001, 300)] + [("InOutError", 2001)]
        w.close()
    # A directory is refused at once, with a message that says so.
    with pytest.raises(tamsel.InOutError) as refused:
        tamsel.walk(str(tmp_path))
    assert (refused.value.message, refused.value.code) == ("is a directory, not a script", 21)


def test_threads_walk_and_fail_each_with_their_own_message() -> None:
    import threading

    results: Dict[int, Any] = {}

    def run(i: int) -> None:
        script = b'define "<N>" | "%d"\n' % i + b'devok "<N>"\n' * 200 + b'devok "%%$%%q%d..1$x%%0%%"\n' % i
        commands = []
        try:
            for _ in range(5):
                commands = list(tamsel.walk(script))
        except tamsel.ConvertError as e:
            results[i] = (len(commands), e.message, e.line)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == {i: (0, "'q%d' is not a valid integer value" % i, 202) for i in range(8)}


def _everything(source: Any, keep_tables: bool) -> List[Any]:
    """Every statement of a walk and every failure, going on behind each."""
    seen: List[Any] = []
    with tamsel.walk(source, keep_tables=keep_tables) as w:
        while True:
            try:
                s = w.next_statement()
            except tamsel.TamselError as e:
                seen.append(("failure", e.line, str(e)))
                continue
            if s is None:
                break
            seen.append((s.kind, s.line, s.number, s.text))
        seen.append(list(w.tables.dynamic))
    return seen


def _word_scripts() -> List[Any]:
    from conftest import ROOT

    many = "".join('define "<N%d>" | "v%d" "<N%d>"\n' % (i, i, i // 3) for i in range(600))
    many += "".join('undefine "<N%d>"\n' % i for i in range(0, 600, 7))
    many += "".join('devok "<N%d>|<N%d>"\n' % ((i * 13) % 600, i) for i in range(600))
    return sorted((ROOT / "tests" / "golden").glob("*.tsl")) + sorted((ROOT / "examples").glob("*.tsl")) + [many.encode()]


@pytest.mark.parametrize("source", _word_scripts(), ids=lambda s: getattr(s, "name", "600 definitions"))
def test_the_word_for_the_tables_changes_no_statement(source: Any) -> None:
    assert _everything(source, True) == _everything(source, False)


def test_a_walk_on_past_the_release_of_its_tables_leaves_no_block_live(no_leak: Callable[[], None]) -> None:
    # The host releases the tables while the walk keeps them, the walk goes
    # on over many more statements (the library walks them after the
    # release), and once the walker is closed nothing is left: the view of
    # the released tables is given back too.
    script = "".join('define "<N%d>" | "v%d"\n' % (i, i) for i in range(500)).encode() + b'devok "<N7>"\n' * 3000
    tables = tamsel.Tables()
    with tamsel.walk(script, tables) as w:
        commands = iter(w)
        assert next(commands).command == b"v7"
        tables.close()
        assert len(list(commands)) == 2999
    no_leak()


def test_a_walk_that_kept_its_tables_leaves_no_block_live(no_leak: Callable[[], None]) -> None:
    script = "".join('define "<N%d>" | "v%d"\n' % (i, i) for i in range(500)).encode() + b'devok "<N7>"\n'
    tables = tamsel.Tables()
    with tamsel.walk(script, tables) as w:
        assert [c.command for c in w] == [b"v7"]
        # The library holds the names of the tables while the walker is
        # open, also once the host has released them.
        tables.close()
        held = tamsel.live_blocks()
    assert held - tamsel.live_blocks() >= 500
    no_leak()
    # And when the walker is collected instead of closed.
    w = tamsel.walk(script)
    assert [c.command for c in w] == [b"v7"]
    t = w.tables
    del w
    t.close()
    no_leak()


def test_an_interrupt_while_a_batch_is_taken_loses_no_command(monkeypatch: pytest.MonkeyPatch) -> None:
    # The interrupt reaches the loop; the loop that goes on gets every
    # command once, the interrupted batch's among them, and the stream ends
    # where the script does.
    from tamsel import _core

    script = b"".join(b'devok "%d"\n' % i for i in range(3000))
    calls = {"n": 0}
    real: Callable[..., bytes] = getattr(_core, "string_at")

    def interrupting(*args: Any) -> bytes:
        calls["n"] += 1
        if calls["n"] in (3, 5):  # batches of 64 and 512 statements
            raise KeyboardInterrupt
        return real(*args)

    monkeypatch.setattr(_core, "string_at", interrupting)
    w = tamsel.walk(script)
    got: List[bytes] = []
    interrupts = 0
    while True:
        try:
            got.extend(c.command for c in w)
            break
        except KeyboardInterrupt:
            interrupts += 1
    assert interrupts == 2
    assert got == [b"%d" % i for i in range(3000)]
    assert w.next_statement() is None
    w.close()
