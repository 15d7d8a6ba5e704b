"""Memory of the server while peers announce large request bodies: a fresh
release server, then at once 100 TLS connections that stream 50 MB bodies
to the login route and 100 that send only the heads of 50 MB bodies to a
route that needs an account, without credentials. Samples the server's
resident memory (VmRSS) while they run and reports it before, at its peak
and after, with the bytes the server read from its sockets (rchar of
/proc/PID/io: TLS records included), the body bytes the peers handed to
their connections and the answers they got.

    body_memory_bench.py SERVER_BINARY [--connections 100] [--length 50000000]
                         [--seconds 10]
"""

import argparse
import collections
import os
import select
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

from bench_common import free_port, load_average, resident_kib, stop_server, wait_for_line


def read_bytes(pid):
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


def peers(port, path, count, length, stream, seconds, results):
    """COUNT connections on one thread: heads, then (stream) body pieces as
    fast as the connections take them for SECONDS, until the server answers
    or ends the connection; records what each got."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    head = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n"
            "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % (path, length)).encode()
    conns = []
    for _ in range(count):
        try:
            tls = context.wrap_socket(socket.create_connection(("127.0.0.1", port), timeout=30),
                                      server_hostname="127.0.0.1")
            tls.sendall(head)
            tls.setblocking(False)
            conns.append({"sock": tls, "start": time.monotonic(), "reply": b"", "millis": -1, "sent": 0,
                          "closed": False})
        except OSError:
            results["connect errors"] += 1
    piece = b"x" * 65536
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        live = [c for c in conns if not c["closed"]]
        if not live:
            break
        senders = [c["sock"] for c in live if stream and c["millis"] < 0 and c["sent"] < length]
        readable, writable, _ = select.select([c["sock"] for c in live], senders, [], 0.05)
        for c in live:
            if c["sock"] in readable or c["sock"].pending():
                try:
                    data = c["sock"].recv(65536)
                    if not data:
                        c["closed"] = True
                    c["reply"] += data
                    if c["millis"] < 0 and b"\r\n\r\n" in c["reply"]:
                        c["millis"] = int((time.monotonic() - c["start"]) * 1000)
                except (ssl.SSLWantReadError, ssl.SSLWantWriteError):
                    pass
                except OSError:
                    c["closed"] = True
            if not c["closed"] and c["sock"] in writable:
                try:
                    c["sent"] += c["sock"].send(piece[:length - c["sent"]])
                except (ssl.SSLWantReadError, ssl.SSLWantWriteError, BlockingIOError):
                    pass
                except OSError:
                    c["closed"] = True
    answered = [c["millis"] for c in conns if c["millis"] >= 0]
    for c in conns:
        status = c["reply"].split(b" ", 2)[1].decode() if c["reply"].startswith(b"HTTP/") else "none"
        results["status " + status] += 1
        results["body bytes sent"] += c["sent"]
        results["closed by server"] += 1 if c["closed"] else 0
        c["sock"].close()
    if answered:
        results["slowest answer ms"] = max(answered)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--connections", type=int, default=100)
    parser.add_argument("--length", type=int, default=50000000)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="body-memory-bench-")
    log_path = os.path.join(work, "server.log")
    port = free_port()
    server = subprocess.Popen([args.binary, "--listen", "127.0.0.1:%d" % port,
                               "--storage-dir", os.path.join(work, "storage")],
                              stdout=open(log_path, "wb"), stderr=subprocess.STDOUT)
    try:
        wait_for_line(log_path, "Serving client connections on", server, 120)
        time.sleep(2)
        before = resident_kib(server.pid)
        read_before = read_bytes(server.pid)
        print("== %s\n   load before: %s" % (args.binary, load_average()))
        login = collections.Counter()
        heads = collections.Counter()
        threads = [threading.Thread(target=peers, args=(port, "/api/v1/login", args.connections, args.length,
                                                         True, args.seconds, login)),
                   threading.Thread(target=peers, args=(port, "/api/v1/rooms/1/messages", args.connections,
                                                         args.length, False, args.seconds, heads))]
        for t in threads:
            t.start()
        peak = before
        while any(t.is_alive() for t in threads):
            peak = max(peak, resident_kib(server.pid))
            time.sleep(0.05)
        read_during = read_bytes(server.pid) - read_before
        time.sleep(3)
        after = resident_kib(server.pid)
        print("   load after: %s" % load_average())
        print("   RSS before %d KiB, peak %d KiB (+%d), 3 s after %d KiB (+%d)"
              % (before, peak, peak - before, after, after - before))
        print("   bytes the server read from its sockets: %d" % read_during)
        print("   login, %d connections streaming %d-byte bodies: %s"
              % (args.connections, args.length, dict(sorted(login.items()))))
        print("   account route, %d connections sending heads only: %s"
              % (args.connections, dict(sorted(heads.items()))))
    finally:
        stop_server(server)


if __name__ == "__main__":
    sys.exit(main())
