"""Every failure kind of the library met as its exception, with the library's
exact message; bad input to the C surface is an exception, never a crash."""

from __future__ import annotations

from pathlib import Path
import ctypes
import os
import pickle

from typing import Any, Callable, Dict, Optional, Tuple, Type
import pytest

import tamsel
from tamsel import _lib
from tamsel.errors import TamselError


def fail_next_request(n: int = 1) -> None:
    """The memory manager refuses its n-th request from now on."""
    _lib.lib.TamselMMFailRequest.argtypes = [ctypes.c_int32]
    _lib.lib.TamselMMFailRequest(n)


def out_of_memory() -> None:
    fail_next_request()
    tamsel.expand(b"abc")


def foreign_text_in_a_table() -> None:
    """A host that writes a table's records itself and puts a text there that
    the memory manager never handed out: releasing the table is refused."""
    t = tamsel.Table([(b"name", b"value")])
    record = ctypes.cast(t._var.value or 0, ctypes.POINTER(ctypes.c_void_p * 2)).contents
    own_name = ctypes.c_void_p(record[0])
    fake = ctypes.create_string_buffer(b"\x01\x00\x00\x00\x03\x00\x00\x00abc\x00", 12)
    record[0] = ctypes.addressof(fake) + 8
    try:
        t.clear()
    finally:
        _lib.lib.tamsel_text_release(ctypes.byref(own_name))


def unsupported_variant() -> None:
    v = _lib.Variant()
    v.tag = 0x4003  # a by-reference form
    out, command = ctypes.c_void_p(), ctypes.c_void_p()
    _lib.check(_lib.lib.tamsel_text_make(ctypes.byref(command), b"%nn%", 4))
    try:
        _lib.check(_lib.lib.tamsel_find_sys_macro(ctypes.byref(out), 0, command, ctypes.byref(v)))
    finally:
        _lib.lib.tamsel_text_release(ctypes.byref(command))
        _lib.lib.tamsel_text_release(ctypes.byref(out))


def missing_file(tmp_path: Path) -> None:
    tamsel.Script.open(tmp_path / "nosuch.tsl")


def closed_script() -> None:
    # A block value read with no script: the library finds a closed file.
    tamsel.read_value(b"{")


def closed_object() -> None:
    s = tamsel.Script.from_bytes(b"devok x\n")
    s.close()
    s.read_line()


# (what provokes it, the class, its built-in base, the message, the I/O code)
CASES: Dict[str, Tuple[Callable[[Path], object], Any, Type[BaseException], Optional[str], Optional[int]]] = {
    "out of memory": (lambda tmp: out_of_memory(), tamsel.OutOfMemoryError, MemoryError, "Out of memory", None),
    "invalid pointer": (lambda tmp: foreign_text_in_a_table(), tamsel.InvalidPointerError, RuntimeError, "Invalid pointer operation", None),
    "failing read": (lambda tmp: list(tamsel.walk(tamsel.Script.from_bytes(b'devok "a"\n', fail_code=30))), tamsel.InOutError, OSError, "I/O error 30", 30),
    "failing read, code 5": (lambda tmp: tamsel.Script.from_bytes(b"", fail_code=5).read_line(), tamsel.InOutError, OSError, "File access denied", 5),
    "closed script": (lambda tmp: closed_script(), tamsel.InOutError, OSError, "I/O error 104", 104),
    "closed object": (lambda tmp: closed_object(), tamsel.ClosedError, ValueError, "the script is closed", None),
    "repetition number": (lambda tmp: tamsel.expand(b"%$%1..q2$a%0%"), tamsel.ConvertError, ValueError, "'q2' is not a valid integer value", None),
    "variant conversion": (lambda tmp: tamsel.fill(b"%nn%", b"ab"), tamsel.VariantConversionError, ValueError, "Invalid variant type conversion", None),
    "variant operation": (lambda tmp: tamsel.fill(b"%nn%", None), tamsel.VariantOperationError, TypeError, "Invalid variant operation", None),
    "unsupported variant": (lambda tmp: unsupported_variant(), tamsel.VariantUnsupportedError, TypeError, "Unsupported variant type (16387)", None),
    "invalid argument": (lambda tmp: _lib.check(_lib.lib.tamsel_symb(ctypes.byref(ctypes.c_void_p()), 256, 1)), tamsel.InvalidArgumentError, ValueError, None, None),
}


@pytest.mark.parametrize("case", list(CASES), ids=list(CASES))
def test_each_failure_kind_is_its_exception(case: Any, tmp_path: Path, no_leak: Callable[[], None]) -> None:
    provoke, cls, builtin, message, code = CASES[case]
    caught: Any
    with pytest.raises(cls) as caught:
        provoke(tmp_path)
    e: Any = caught.value  # the attributes of the case's class
    assert isinstance(caught.value, TamselError) and isinstance(caught.value, builtin)
    assert e.status == cls.status
    if message is not None:
        assert e.message == message and message in str(e) and e.message_bytes == message.encode()
    else:
        assert "tamsel_symb" in e.message
    if code is not None:
        assert e.code == code and e.errno == code
    # Exceptions travel (multiprocessing, logging) with what they carry.
    back = pickle.loads(pickle.dumps(e))
    assert type(back) is cls and back.message_bytes == e.message_bytes and getattr(back, "code", None) == getattr(e, "code", None)
    fail_next_request(0)
    # The traceback holds the objects of the failed call until it goes.
    del e, back, caught
    no_leak()


def test_a_conversion_message_keeps_every_byte_of_the_number() -> None:
    with pytest.raises(tamsel.ConvertError) as e:
        tamsel.expand(b"%$%\xff\x00z..1$x%0%")
    assert e.value.message_bytes == b"'\xff\x00z' is not a valid integer value"
    assert e.value.message == "'\\xff\x00z' is not a valid integer value"


def test_every_out_of_memory_of_a_walk_is_an_exception(example: Path, no_leak: Callable[[], None]) -> None:
    """Each request of the walk of the example refused in turn: the walk
    either completes or raises OutOfMemoryError, and nothing is left over."""
    _lib.lib.TamselMMRequests.restype = ctypes.c_int64
    data = example.read_bytes()
    expected = list(tamsel.walk(data))
    start = _lib.lib.TamselMMRequests()
    list(tamsel.walk(data))
    requests = _lib.lib.TamselMMRequests() - start
    assert requests > 50
    failures = 0
    for n in range(1, requests + 1, max(1, requests // 200)):
        fail_next_request(n)
        try:
            got = list(tamsel.walk(data))
        except tamsel.OutOfMemoryError as e:
            assert e.message == "Out of memory"
            failures += 1
        else:
            assert got == expected
        finally:
            fail_next_request(0)
    assert failures > 0
    no_leak()


def test_bad_use_of_objects_is_an_exception_not_a_crash(no_leak: Callable[[], None]) -> None:
    w = tamsel.walk(b'devok "a"\n')
    w.close()
    with pytest.raises(ValueError):
        w.next_statement()
    del w  # and with it the tables it made
    # The host closes the script or a table under an open walker.
    script = tamsel.Script.from_bytes(b'devok "a"\ndevok "b"\n')
    tables = tamsel.Tables()
    w = tamsel.walk(script, tables)
    assert next(w).command == b"a"
    script.close()
    with pytest.raises(tamsel.TamselError):
        next(w)
    w.close()
    del w, script, tables
    t = tamsel.Table({b"a": b"b"})
    t.close()
    with pytest.raises(tamsel.ClosedError):
        len(t)  # a closed table is refused, as a closed script is
    with pytest.raises(TypeError):
        tamsel.expand(123)  # type: ignore[arg-type]
    # Numbers beyond what the C surface takes are refused before the call
    # (ctypes would cut them to their low bits).
    for byte, count in ((256, 1), (2**40, 1), (-1, 1), (65, 65536), (65, 2**32 + 1)):
        with pytest.raises(ValueError):
            tamsel.repeat_byte(byte, count)
    with pytest.raises(ValueError):
        tamsel.Script.from_bytes(b"", fail_code=2**40)
    with pytest.raises(tamsel.InvalidArgumentError):
        _lib.check(_lib.lib.tamsel_text_release(None))
    with pytest.raises(tamsel.InvalidArgumentError):
        bogus = ctypes.c_void_p(12345)
        _lib.check(_lib.lib.tamsel_table_count(bogus, ctypes.byref(ctypes.c_size_t())))
    no_leak()
