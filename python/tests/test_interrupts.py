"""A walk under a fast timer whose handler raises: whatever is raised where,
every statement and every failure the library walked is given exactly once,
in order, and a failure keeps its exact message even when the handler calls
the library (which changes the thread's last message) before raising."""

from __future__ import annotations

import signal
from typing import Any, Callable, Iterator, List, Tuple

import pytest

import tamsel

pytestmark = pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs POSIX interval timers")


class Tick(Exception):
    """What the timer's handler raises."""


# A script longer than several batches, with failing statements among the
# commands (each with a message of its own) and definitions between them.
SCRIPT = b"".join(
    b'devok "%$%q' + b"%d" % i + b'..1$x%0%"\n' if i % 97 == 0
    else b'define "<N%d>" | "%d"\n' % (i, i) if i % 13 == 0
    else b'devok "%d"\n' % i
    for i in range(1, 2501)
)


def _record(item: Any) -> Any:
    if item.__class__ is tuple:  # a failure, recorded as it came
        return item
    if isinstance(item, tamsel.Statement):
        return ("statement", item.kind, item.line, item.text)
    return ("command", item.line, item.keyword, item.command)


def _collect(take: Iterator[Any], armed: List[bool]) -> Tuple[List[Any], int]:
    """Everything `take` gives, going on behind each failure and each Tick.
    Nothing is lost here between the stream and the list: the list is
    extended in C, and the handler raises only while `armed`."""
    got: List[Any] = []
    interrupts = 0
    while True:
        try:
            armed[0] = True
            got.extend(take)
            armed[0] = False
            return [_record(g) for g in got], interrupts
        except Tick:
            armed[0] = False
            interrupts += 1
        except tamsel.TamselError as e:
            armed[0] = False
            got.append(("failure", type(e).__name__, e.line, e.message))


TAKES: List[Tuple[str, Callable[[tamsel.Walker], Iterator[Any]]]] = [
    ("next(walker)", lambda w: iter(w.__next__, None)),
    ("iter(walker)", lambda w: iter(w)),
    ("next_statement()", lambda w: iter(w.next_statement, None)),
]


def _quiet(_signum: int, _frame: Any) -> None:
    pass


@pytest.mark.parametrize("calls_the_library", [False, True], ids=["plain", "calling-the-library"])
@pytest.mark.parametrize("how,take", TAKES, ids=[t[0] for t in TAKES])
def test_an_interrupt_anywhere_loses_and_repeats_nothing(
    how: str, take: Callable[[tamsel.Walker], Iterator[Any]], calls_the_library: bool
) -> None:
    with tamsel.walk(SCRIPT) as w:
        want, _ = _collect(take(w), [False])
    failures = [g for g in want if g[0] == "failure"]
    assert [f[2] for f in failures] == list(range(97, 2501, 97))
    assert failures[0][3] == "'q97' is not a valid integer value"

    armed = [False]

    def handler(_signum: int, _frame: Any) -> None:
        if armed[0]:
            # Disarmed while it runs: a tick that comes while the handler
            # calls the library would run it again inside itself, ever
            # deeper on a slow machine.  _collect arms it again.
            armed[0] = False
            if calls_the_library:
                tamsel.strip_spacing(b" x")  # a call that succeeds: the thread's message is cleared
            raise Tick

    previous = signal.signal(signal.SIGALRM, handler)
    interrupts = runs = 0
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.0002, 0.0002)
        # Walks until enough interrupts have landed, at every point they
        # happen to land; each walk must give exactly what the quiet one gave.
        while interrupts < 40 and runs < 200:
            runs += 1
            with tamsel.walk(SCRIPT) as w:
                got, n = _collect(take(w), armed)
            interrupts += n
            assert got == want, "walk %d (%d interrupts) differs" % (runs, n)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0, 0)
        signal.signal(signal.SIGALRM, previous)
    assert interrupts > 0


def test_an_interrupted_next_statement_leaves_the_statement_for_iteration() -> None:
    # An item taken from the stream and not yet given waits in the walker:
    # the next call of any kind gives it, and iter(walker) gives it first.
    w = tamsel.walk(b'devok "a"\ndevok "b"\ndevok "c"\n')
    w._held.extend([next(iter(w._items))])  # as an interrupt leaves it
    assert [c.command for c in w] == [b"a", b"b", b"c"]
    w.close()


def test_a_handler_that_calls_the_library_while_an_owner_is_registered() -> None:
    # The interrupt lands while the interrupted code registers an owner of a
    # block (the registry's lock held), and the handler makes texts of its
    # own: it must not wait for the lock its own thread holds.  Run apart, so
    # that a wait ends in the timeout rather than in a hung suite.
    import os
    import subprocess
    import sys

    program = (
        "import signal, tamsel\n"
        "from tamsel import _core\n"
        "got = []\n"
        "signal.signal(signal.SIGALRM, lambda *_: got.append(tamsel.strip_spacing(b'  x')))\n"
        "with _core._held_lock:\n"
        "    signal.raise_signal(signal.SIGALRM)\n"
        "    got.append(len(got))\n"
        "got.append(tamsel.strip_spacing(b' y'))\n"
        "assert got == [b'x', 1, b'y'], got\n"
        "print('ok')\n"
    )
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(tamsel.__file__)))
    try:
        done = subprocess.run([sys.executable, "-c", program], env=env, capture_output=True, timeout=30)
    except subprocess.TimeoutExpired:
        pytest.fail("the handler waited for the lock its own thread holds")
    assert (done.returncode, done.stdout) == (0, b"ok\n"), done.stderr.decode()
