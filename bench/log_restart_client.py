"""The restart after a kill -9 with the write-ahead log at a given size.

Watches the log of a server that is being written to (the wal-index header in
the "-shm" file gives the frames the log holds), kills the server with SIGKILL
once the log holds --log-mib, starts it again on the same storage folder and
port with the given command, and signs in as the administrator until that
works. Prints the log's size at the kill, and the times from the kill to the
open port and to the first sign-in.

  python3 log_restart_client.py --pid PID --storage DIR --port P --admin NAME
      --admin-password SECRET --log-mib 15 --limit 600 --log FILE -- SERVER ARGS...
"""

import argparse
import os
import signal
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake", "test_support"))
import halvet_client as hc  # noqa: E402

DATABASE = "halvet_server_database_v9.db"


def log_bytes(storage):
    """The bytes of the frames the log holds now (0 when unreadable)."""
    try:
        with open(os.path.join(storage, DATABASE + "-shm"), "rb") as f:
            header = f.read(48)
    except OSError:
        return 0
    if len(header) < 20:
        return 0
    # The header is in the machine's byte order: page size (16 bits, 1 for
    # 65536) at 14, the frames the log holds at 16.
    page = struct.unpack_from("=H", header, 14)[0]
    page = 65536 if page == 1 else page
    frames = struct.unpack_from("=I", header, 16)[0]
    return frames * (page + 24)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--storage", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--admin", required=True)
    parser.add_argument("--admin-password", required=True)
    parser.add_argument("--log-mib", type=float, default=15)
    parser.add_argument("--limit", type=float, default=600)
    parser.add_argument("--log", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    wanted = int(args.log_mib * 1048576)
    deadline = time.monotonic() + args.limit
    largest = 0
    while True:
        size = log_bytes(args.storage)
        largest = max(largest, size)
        if size >= wanted:
            break
        if time.monotonic() > deadline:
            print("the log never held %.1f MiB (largest %.1f MiB)" % (args.log_mib, largest / 1048576.0))
            return 1
        time.sleep(0.005)
    file_size = os.path.getsize(os.path.join(args.storage, DATABASE + "-wal"))
    killed = time.monotonic()
    os.kill(args.pid, signal.SIGKILL)
    while True:
        try:
            os.kill(args.pid, 0)
        except ProcessLookupError:
            break
        time.sleep(0.001)
    with open(args.log, "ab") as log:
        server = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)
    port_open = None
    signed_in = None
    try:
        while time.monotonic() - killed < 120:
            try:
                c = hc.Connection("127.0.0.1", args.port, timeout=30)
            except OSError:
                time.sleep(0.005)
                continue
            if port_open is None:
                port_open = time.monotonic()
            try:
                c.handshake(request_id=1)
                reply = c.login(2, args.admin, args.admin_password)
                c.close()
            except (OSError, hc.ProtocolError):
                time.sleep(0.005)
                continue
            if reply["status"] == hc.LOGIN_SUCCESS:
                signed_in = time.monotonic()
                break
            time.sleep(0.005)
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait(60)
    print("log at the kill: %.1f MiB in frames (file %.1f MiB)" % (size / 1048576.0, file_size / 1048576.0))
    if port_open is None or signed_in is None:
        print("no sign-in within 120 s of the kill")
        return 1
    print("kill -9 to the open port: %.2f s; to the first sign-in: %.2f s"
          % (port_open - killed, signed_in - killed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
