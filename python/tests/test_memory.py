"""No block of the memory manager outlives its Python object: not after a
KeyboardInterrupt at any point of a walk, not after a reference cycle, not
after an abandoned iteration."""

from __future__ import annotations

from pathlib import Path
import gc
import os
import random
import signal
import threading
import time

from typing import Callable, List
import pytest

import tamsel


def busy_script(statements: int) -> bytes:
    lines = [b'define "<M%d>" | "V%d" + #0D' % (i, i) for i in range(50)]
    for n in range(statements):
        if n % 4 == 0:
            lines += [b"devok {", b'  "AT<M%d>" ; part' % (n % 50), b"}"]
        elif n % 4 == 1:
            lines.append(b'setnr "%%$%%1..3$<M%d>%%$%%0%%"' % (n % 50))
        else:
            lines.append(b'profw "AT+<M%d>=%%@b1,b2,b3,b4,b5,b6,b7,b8%%" #0D' % (n % 50))
    return b"\n".join(lines) + b"\n"


def work(script: bytes, seconds: float = 10.0) -> None:
    """A host's day: walk, keep the tables, expand and fill, over and over
    (for at most ``seconds``)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        tables = tamsel.Tables()
        for cmd in tamsel.walk(script, tables):
            tamsel.fill(cmd.command, 7)
            tamsel.fill(cmd.command, b"1,2", tamsel.Placeholder.LIST_B)
        tables.expand(b"<M1><M2>")
        tamsel.Table(tables.dynamic.items())
        tamsel.read_value(b'"a" + #41 | x')


@pytest.mark.skipif(not hasattr(signal, "pthread_kill"), reason="needs POSIX signals")
def test_keyboard_interrupt_anywhere_leaves_no_block(no_leak: Callable[[], None]) -> None:
    script = busy_script(400)
    rng = random.Random(14)
    interrupted = 0
    # A process started with SIGINT ignored (a background job) has no
    # KeyboardInterrupt handler of Python's: put it in place for the test.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    for _ in range(40):
        # A real SIGINT, delivered by another thread at a random moment.
        timer = threading.Timer(rng.uniform(0.002, 0.02), os.kill, (os.getpid(), signal.SIGINT))
        try:
            # Inside the try: on a loaded machine the signal may come while
            # start() still waits for the thread.
            timer.start()
            work(script)
        except KeyboardInterrupt:
            interrupted += 1
        finally:
            timer.join()
    signal.signal(signal.SIGINT, previous)
    assert interrupted == 40
    no_leak()


def test_reference_cycles_are_collected(no_leak: Callable[[], None], example: Path) -> None:
    gc.disable()
    try:
        for _ in range(20):
            tables = tamsel.Tables({b"<A>": b"1"})
            walker = tamsel.walk(example, tables)
            next(walker)
            script = tamsel.Script.from_bytes(b'devok "x"\n')
            cycle: List[object] = [tables, walker, script, tamsel.Table({b"x": b"y"})]
            cycle.append(cycle)
            del tables, walker, script, cycle
    finally:
        gc.enable()
    no_leak()


def test_abandoned_iterations_and_failures_leave_nothing(no_leak: Callable[[], None], example: Path) -> None:
    it = iter(tamsel.walk(example))
    next(it)
    del it
    for _ in range(10):
        try:
            list(tamsel.walk(b'devok "%$%z..1$x%0%"\n'))
        except tamsel.ConvertError:
            pass
        try:
            tamsel.fill(b"%nn%", b"abc")
        except tamsel.VariantConversionError:
            pass
    no_leak()


def test_texts_handed_back_are_python_bytes(no_leak: Callable[[], None]) -> None:
    tables = tamsel.Tables({b"<A>": b"x" * 100000})
    out = tables.expand(b"<A>" * 10)
    del tables
    no_leak()  # the result is the caller's own bytes, no block behind it
    assert out == b"x" * 1000000


def test_a_closed_table_filled_again_gives_its_blocks_back(no_leak: Callable[[], None]) -> None:
    tables = tamsel.Tables()
    script = tamsel.Script.from_bytes(b'define "<A>" | "x"\ndevok "<A>"\n')
    walker = tamsel.walk(script, tables)
    tables.dynamic.close()  # under the walker, which goes on defining into it
    assert list(walker) == [tamsel.Command(2, 2, "devok", b"x")]
    with pytest.raises(tamsel.ClosedError):
        tables.dynamic.items()
    del tables, script, walker
    no_leak()


def test_tables_replaced_under_a_walker_stay_alive_for_it(no_leak: Callable[[], None]) -> None:
    tables = tamsel.Tables()
    walker = tamsel.walk(b'define "<A>" | "x"\ndevok "<A>"\ndevok "<B>"\n', tables)
    tables.dynamic = tamsel.Table({b"<B>": b"new"})
    gc.collect()
    # The walker goes on with the table it began with.
    assert [c.command for c in walker] == [b"x", b"<B>"]
    del tables, walker
    no_leak()
