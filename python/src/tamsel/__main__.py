"""``python3 -m tamsel``: the tamsel command, run by the tool library.

Every subcommand, option, message and exit status is the command's own
(``python3 -m tamsel --help``): the arguments go to ``tamsel_tool_run`` as
they are, with this process's standard streams.  Streams that have a file
descriptor are handed over as descriptors (what is already buffered on the
Python side is written out first); others, such as the objects a test puts
in their place, through callbacks.
"""

from __future__ import annotations

import os
import sys

TYPE_CHECKING = False  # typing is not imported at run time
if TYPE_CHECKING:
    from typing import IO, Any, List, Optional, Sequence

from . import _tool


def _descriptor(stream: Optional[IO[Any]]) -> Optional[int]:
    try:
        return stream.fileno() if stream is not None else None
    except (AttributeError, OSError, ValueError):
        return None


def _binary(stream: Optional[IO[Any]]) -> Any:
    return getattr(stream, "buffer", stream)


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the tamsel command with `argv` (default: this process's arguments)
    and returns its exit status."""
    args = list(sys.argv[1:] if argv is None else argv)
    encoded = [b"tamsel"] + [os.fsencode(a) for a in args]
    for s in (sys.stdout, sys.stderr):
        try:
            if s is not None:
                s.flush()
        except (OSError, ValueError):
            pass  # the command meets the same stream and says so
    fds = [_descriptor(sys.stdin), _descriptor(sys.stdout), _descriptor(sys.stderr)]
    if None not in fds:
        return _tool.run(encoded, *fds)  # type: ignore[arg-type]
    return _run_with_callbacks(encoded, fds)


def _run_with_callbacks(encoded: List[bytes], fds: List[Optional[int]]) -> int:
    # The run where a stream has no descriptor: the command reads and writes
    # it through callbacks of ctypes.
    import ctypes

    c_argv = (ctypes.c_char_p * (len(encoded) + 1))(*encoded, None)
    lib = _tool.tool()
    streams = _tool.ToolStreams()
    streams.input, streams.output, streams.errors = (-1 if fd is None else fd for fd in fds)
    keep: List[Any] = []  # the callbacks live as long as the call
    if fds[0] is None:
        streams.read = _tool.ToolRead(_reader(sys.stdin))
        keep.append(streams.read)
    if fds[1] is None or fds[2] is None:
        streams.write = _tool.ToolWrite(_writer(sys.stdout, sys.stderr))
        keep.append(streams.write)
        streams.output_terminal = int(_terminal(sys.stdout))
        streams.errors_terminal = int(_terminal(sys.stderr))
    status = int(lib.tamsel_tool_run(len(encoded), c_argv, ctypes.byref(streams)))
    del keep
    return status


def _terminal(stream: Optional[IO[Any]]) -> bool:
    try:
        return stream is not None and stream.isatty()
    except (AttributeError, OSError, ValueError):
        return False


def _reader(stream: Optional[IO[Any]]) -> Any:
    import ctypes

    source = _binary(stream)

    def read(_context: Any, buffer: int, size: int) -> int:
        try:
            if source is None:
                return 0
            data = source.read1(size) if hasattr(source, "read1") else source.read(size)
            if isinstance(data, str):
                data = data.encode()
            ctypes.memmove(buffer, data, len(data))
            return len(data)
        except OSError as e:
            return -(e.errno or 5)
        except Exception:
            return -5

    return read


def _writer(out: Optional[IO[Any]], err: Optional[IO[Any]]) -> Any:
    import ctypes

    targets = {1: _binary(out), 2: _binary(err)}

    def write(_context: Any, stream: int, data: int, size: int) -> int:
        target = targets.get(stream)
        try:
            if target is None:
                return 0
            target.write(ctypes.string_at(data, size))
            target.flush()
            return 0
        except OSError as e:
            return e.errno or -1
        except Exception:
            return -1

    return write


if __name__ == "__main__":
    # The signals do to this process what they do to the tamsel program: an
    # interrupt ends it at once (Python would wait for the call to return),
    # and a pipe closed behind the output ends it silently.
    # (_signal is the module behind signal, without its enum's import time.)
    try:
        import _signal as signals  # type: ignore[import]
    except ImportError:  # pragma: no cover - an interpreter without it
        import signal as signals
    for name in ("SIGINT", "SIGPIPE"):
        if hasattr(signals, name):
            signals.signal(getattr(signals, name), signals.SIG_DFL)
    status = main()
    # All the command made is written; what Python itself still holds is
    # written out here, and the interpreter's teardown, which has nothing
    # left to do for the command, is skipped.
    for s in (sys.stdout, sys.stderr):
        try:
            if s is not None:
                s.flush()
        except (OSError, ValueError):
            pass
    os._exit(status)
