"""Walking scripts: the example's command set against the tamsel command, the
three kinds of source, the statements and the tables a walk leaves."""

from __future__ import annotations

import io
import json
import subprocess

import pytest

import tamsel
from tamsel import StatementKind


def command_set_of_tamsel(tamsel_command, script) -> list:
    out = subprocess.run([str(tamsel_command), "--json", str(script)], capture_output=True, check=True).stdout
    doc = json.loads(out)
    assert doc["encoding"] == "iso-8859-1"
    return [(c["line"], c["number"], c["keyword"], c["command"].encode("latin-1")) for c in doc["commands"]]


def test_example_command_set_equals_the_tamsel_command(tamsel_command, example):
    expected = command_set_of_tamsel(tamsel_command, example)
    got = [tuple(c) for c in tamsel.walk(example)]
    assert got == expected
    assert len(got) == 15 and {c[1] for c in got} == set(range(1, 16))


def test_every_kind_of_source_gives_the_same_commands(example):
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


def test_a_text_file_object_is_refused(example):
    with open(example, "r", encoding="latin-1") as f, pytest.raises(TypeError):
        tamsel.walk(f)
    with pytest.raises(TypeError):
        tamsel.walk(12)


def test_statements_tell_each_line():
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
        (StatementKind.DEFINE, 2, 0, "", b""),
        (StatementKind.KEYWORD, 4, 2, "devok", b"x\r"),
        (StatementKind.UNDEFINE, 5, 0, "", b""),
        (StatementKind.OTHER, 6, 0, "", b"just words"),
        (StatementKind.KEYWORD, 7, 15, "setnr", b"<A>"),
    ]


def test_the_walk_leaves_its_definitions_in_the_tables():
    tables = tamsel.Tables()
    script = b'define "<A>" | "1"\ndefine "<LONGER>" | "<A>2"\ndefine "%%" | "%"\nprofr "<LONGER>%%"\n'
    commands = list(tamsel.walk(script, tables))
    assert commands == [tamsel.Command(4, 9, "profr", b"12%")]
    assert tables.dynamic.items() == [(b"<LONGER>", b"12"), (b"<A>", b"1")]
    assert tables.special.items() == [(b"%%", b"%")]
    # The tables go on serving the host after the walk.
    assert tables.expand(b"<A>-<LONGER>") == b"1-12"


def test_placeholders_and_own_system_names_survive_the_expansion():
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
def test_line_ends(line_ends, expected):
    script = b'devok "a"\r\ndevok "\x1ab"\n'
    assert [c.command for c in tamsel.walk(script, line_ends=line_ends)] == expected


def test_a_failure_names_its_line_and_the_walk_stops_there():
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


def test_a_failure_inside_a_definition_block_names_the_definition():
    script = b'devok "a"\ndefine "X" | {\n"%$%1..q$x%0%"\n}\n'
    with pytest.raises(tamsel.ConvertError) as e:
        list(tamsel.walk(script))
    assert (e.value.message, e.value.line) == ("'q' is not a valid integer value", 2)


def test_a_script_is_read_line_by_line_as_the_library_reads_it():
    with tamsel.Script.from_bytes(b"\n; c\n  ; not a comment\r\n\tx\nab\rcd\n;last") as s:
        assert s.read_line() == b"  ; not a comment"
        assert s.lines_read == 3
        assert list(s) == [b"\tx", b"abcd"]
        assert s.read_line() is None
        assert s.at_end
    assert s.closed


def test_the_walk_may_go_on_behind_a_failed_statement():
    script = b'devok "a"\ndevok "%$%a..3$x%0%"\ndevok "b"\n'
    w = tamsel.walk(script)
    got = []
    while True:
        try:
            got.extend(c.command for c in w)
            break
        except tamsel.ConvertError as e:
            got.append(e.line)
    assert got == [b"a", 2, b"b"]


def test_threads_walk_and_fail_each_with_their_own_message():
    import threading

    results: dict = {}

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
