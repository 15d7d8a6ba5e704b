"""What the Python benchmarks share: a free port for the server under
measurement and the wait for a line of its log."""

import socket
import time


def free_port():
    """A TCP port on 127.0.0.1 that was free a moment ago."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_for_line(log_path, text, process, limit, offset=0):
    """Waits until the log at log_path holds text after its first offset
    bytes and returns the time.monotonic() it was seen at; raises
    RuntimeError with the log's end when the server process ends first, or
    when limit seconds pass."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        with open(log_path, "rb") as f:
            f.seek(offset)
            if text.encode() in f.read():
                return time.monotonic()
        if process.poll() is not None:
            raise RuntimeError("server ended:\n" + open(log_path, errors="replace").read()[-3000:])
        time.sleep(0.02)
    raise RuntimeError("no %r within %d s" % (text, limit))


def load_average():
    """The machine's 1, 5 and 15 minute load averages, as text."""
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])
