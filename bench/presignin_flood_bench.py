"""The flood of compressed frames before sign-in: a fresh release server
with an administrator, whose client (signed in) asks the main thread for its
own presence every 20 ms, one request in flight; then CONNECTIONS clients
that never sign in, each after its handshake, send compressed logins of
about 8 KiB that inflate to just under the 8 MiB message bound (half of
them announcing that, half announcing 1000 bytes), reconnecting 0.25 s after
the server closes them, for --seconds. Prints, per count of connections:
the server's resident memory before and at its peak, the frames sent and
answered, and the 50th and 99th percentile and longest round trip of the
administrator's requests before and during the flood, as the clock shows
them and less the time the server's main thread and the client stood ready
without a CPU (a shared machine adds that).

    presignin_flood_bench.py SERVER_BINARY --admin NAME --admin-password SECRET
                             [--connections 4,40] [--seconds 10]
"""

import argparse
import os
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

from bench_common import free_port, load_average, resident_kib, stop_server, wait_for_line

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake", "test_support"))
import halvet_client as hc  # noqa: E402


def run_queue_wait_seconds(pid, tid):
    try:
        with open("/proc/%d/task/%d/schedstat" % (pid, tid)) as stat:
            return int(stat.read().split()[1]) / 1e9
    except (OSError, IndexError, ValueError):
        return 0.0


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * fraction))] if ordered else 0.0


class Probe:
    """The administrator's client: presence requests the main thread
    answers (a signed-in connection's pings are answered by its worker)."""

    def __init__(self, port, admin, password, server_pid):
        self.c = hc.Connection("127.0.0.1", port, timeout=60)
        self.c.handshake(request_id=1)
        reply = self.c.login(2, admin, password)
        if reply["status"] != hc.LOGIN_SUCCESS:
            raise SystemExit("administrator login: %r" % reply)
        self.user_id = reply["user_id"]
        self.server_pid = server_pid
        self.request_id = 100
        self.thread_id = threading.get_native_id()

    def waited(self):
        return (run_queue_wait_seconds(self.server_pid, self.server_pid)
                + run_queue_wait_seconds(os.getpid(), self.thread_id))

    def round_trip(self):
        self.request_id += 1
        waited = self.waited()
        started = time.monotonic()
        self.c.send(hc.presence_statuses_request(self.request_id, [self.user_id]))
        while True:
            message = self.c.receive(60)
            if (message.type_id == hc.PRESENCE_STATUSES_RESPONSE and message.items
                    and message.items[0][1] == self.request_id):
                break
        seconds = time.monotonic() - started
        return seconds, max(0.0, seconds - (self.waited() - waited))

    def trips(self, seconds):
        result = []
        ends = time.monotonic() + seconds
        while time.monotonic() < ends:
            result.append(self.round_trip())
            time.sleep(0.02)
        return result


def flood(port, connections, seconds, probe, server_pid):
    body = hc.login_request(7, "n" * ((8 << 20) - 4096), "secret")[2:]
    compressed = zlib.compress(body, 9)
    mark = struct.pack("<HH", hc.COMPRESSION_MARK, hc.LOGIN_REQUEST)
    bombs = [hc.frame(mark + struct.pack(">I", len(body)) + compressed),
             hc.frame(mark + struct.pack(">I", 1000) + compressed)]
    before = resident_kib(server_pid)
    stop = threading.Event()
    counts = {"frames": 0, "answered": 0, "connections": 0}
    lock = threading.Lock()

    def attack(index):
        while not stop.is_set():
            c = None
            try:
                c = hc.Connection("127.0.0.1", port, timeout=10.0)
                c.handshake(compression=True)
                with lock:
                    counts["connections"] += 1
                while not stop.is_set():
                    c.send_raw(bombs[index % 2])
                    with lock:
                        counts["frames"] += 1
                    c.receive(10.0)
                    with lock:
                        counts["answered"] += 1
            except (OSError, ssl.SSLError, hc.ProtocolError, socket.timeout):
                pass
            finally:
                if c is not None:
                    c.close()
            time.sleep(0.25)

    peak = [before]

    def watch():
        while not stop.is_set():
            peak[0] = max(peak[0], resident_kib(server_pid))
            time.sleep(0.01)

    threads = [threading.Thread(target=attack, args=(i,), daemon=True) for i in range(connections)]
    threads.append(threading.Thread(target=watch, daemon=True))
    for thread in threads:
        thread.start()
    try:
        during = probe.trips(seconds)
    finally:
        stop.set()
        for thread in threads:
            thread.join(30)
    return before, peak[0], counts, during


def describe(trips):
    wall = [t[0] * 1000 for t in trips]
    own = [t[1] * 1000 for t in trips]
    return "p50 %.1f / p99 %.1f / max %.1f ms (without the waits for a CPU: p99 %.1f / max %.1f ms)" % (
        percentile(wall, 0.5), percentile(wall, 0.99), max(wall), percentile(own, 0.99), max(own))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--admin", required=True)
    parser.add_argument("--admin-password", required=True)
    parser.add_argument("--connections", default="4,40")
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()

    for connections in [int(n) for n in args.connections.split(",")]:
        work = tempfile.mkdtemp(prefix="presignin-flood-bench-")
        log_path = os.path.join(work, "server.log")
        port = free_port()
        server = subprocess.Popen([args.binary, "--listen", "127.0.0.1:%d" % port,
                                   "--storage-dir", os.path.join(work, "storage"),
                                   "--create-admin", "--username", args.admin,
                                   "--password", args.admin_password],
                                  stdout=open(log_path, "wb"), stderr=subprocess.STDOUT)
        try:
            wait_for_line(log_path, "Serving client connections on", server, 120)
            probe = Probe(port, args.admin, args.admin_password, server.pid)
            baseline = probe.trips(2.0)
            before, peak, counts, during = flood(port, connections, args.seconds, probe, server.pid)
            print("== %d connections, %d cores, load %s" % (connections, os.cpu_count(), load_average()))
            print("RSS %d MiB before, peak %d MiB: growth %d MiB" % (before // 1024, peak // 1024,
                                                                    (peak - before) // 1024))
            print("%d frames on %d connections, %d answered" % (counts["frames"], counts["connections"],
                                                                counts["answered"]))
            print("main thread round trips before: %s" % describe(baseline))
            print("main thread round trips during: %s" % describe(during))
            sys.stdout.flush()
        finally:
            stop_server(server)
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
