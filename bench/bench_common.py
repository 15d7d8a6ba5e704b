"""What the Python benchmarks share: a free port for the server under
measurement and the waits for a line of its log."""

import socket
import subprocess
import time


def free_port():
    """A TCP port on 127.0.0.1 that was free a moment ago."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def _watch_log(log_path, process, limit, find, what, offset=0):
    """Reads the log at log_path (from its first offset bytes) until
    find(bytes) gives something other than None and returns that; raises
    RuntimeError with the log's end when the server process ends first, or
    when limit seconds pass."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        with open(log_path, "rb") as f:
            f.seek(offset)
            found = find(f.read())
        if found is not None:
            return found
        if process.poll() is not None:
            raise RuntimeError("server ended:\n" + open(log_path, errors="replace").read()[-3000:])
        time.sleep(0.02)
    raise RuntimeError("no %r within %d s" % (what, limit))


def wait_for_line(log_path, text, process, limit, offset=0):
    """Waits until the log holds text after its first offset bytes and
    returns the time.monotonic() it was seen at."""
    wanted = text.encode()
    return _watch_log(log_path, process, limit,
                      lambda data: time.monotonic() if wanted in data else None, text, offset)


def logged_line(log_path, text, process, limit):
    """The first whole line of the log holding text, once there is one."""
    def find(data):
        for line in data.decode(errors="replace").splitlines(keepends=True):
            if text in line and line.endswith("\n"):
                return line
        return None
    return _watch_log(log_path, process, limit, find, text)


def load_average():
    """The machine's 1, 5 and 15 minute load averages, as text."""
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def resident_kib(pid):
    """The resident memory of process pid in KiB (VmRSS); 0 when it has none."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def stop_server(process, timeout=30):
    """Stops a server process with SIGTERM, as an operator would, and waits up
    to `timeout` seconds for it; kills it past that. Reaps it either way."""
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
