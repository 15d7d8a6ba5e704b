"""The share benchmark: a fresh release server, an administrator who owns
--rooms public rooms, and a client that pings over the client protocol
without pause, one ping in flight, without signing in: a signed-in
connection has its pings answered by its socket worker, one without a
session by the main thread, which the share must not hold. The
administrator shares one file of --size MiB into all the rooms at once
through the Web API (POST share-files, curl -F); the longest ping round
trip while the share runs is how long the main thread kept its clients
waiting. Prints, per run, the share's time, the server's CPU time for it
(user and system, from /proc/PID/stat: the server's own figure, whatever
else the machine runs) and the bytes it read (sockets and files, from
/proc/PID/io), the pings answered meanwhile, their longest and
p99 round trips beside those of the two seconds before (the same client,
no share), and the machine's load average.

    share_bench.py SERVER_BINARY --admin NAME --admin-password SECRET
                   [--rooms 20] [--size 64] [--runs 3] [--spool-dir DIR]
                   [--checksum] [--no-pings]

--spool-dir is where the server spools uploads (its TMPDIR): by default a
folder beside its storage, on the same file system. --checksum sends the
file's SHA-1 as its "Content-SHA1". --no-pings leaves the pinging client
out, so that the server's CPU time is the share's alone (--rooms 1: the
cost of one upload).
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from bench_common import free_port, load_average, stop_server, wait_for_line

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake", "test_support"))
import halvet_client as hc  # noqa: E402

def cpu_seconds(pid):
    """The process's user and system CPU time so far, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return int(fields[11]) / ticks, int(fields[12]) / ticks


def bytes_read(pid):
    """What the process has read so far through read calls (sockets and
    files alike), from /proc/PID/io; -1 when that cannot be read."""
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def percentile(ordered, fraction):
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else 0.0


def set_up(port, admin, admin_password, rooms):
    """Creates the rooms; their ids."""
    c = hc.Connection("127.0.0.1", port, timeout=60)
    c.handshake(request_id=1)
    reply = c.login(2, admin, admin_password)
    if reply["status"] != hc.LOGIN_SUCCESS:
        raise hc.ProtocolError("administrator login: %r" % reply)
    wanted = {}
    for r in range(rooms):
        c.send(hc.create_public_room_request(10 + r, "Share room %d" % r))
        wanted[10 + r] = hc.CREATE_PUBLIC_ROOM_RESPONSE
    room_ids = {}
    while wanted:
        message = c.receive(60)
        request_id = message.items[0][1] if message.items else None
        if request_id in wanted and message.type_id == wanted[request_id]:
            del wanted[request_id]
            if request_id >= 10:
                _, error, room_id = hc.parse_entity_id_response(message)
                if error[0] != 0:
                    raise hc.ProtocolError("room not created: %r" % (error,))
                room_ids[request_id] = room_id
    c.close()
    return [room_ids[k] for k in sorted(room_ids)]


class Pinger(threading.Thread):
    """A client without a session pinging without pause; each round trip
    with the time it was sent."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port = port
        self.trips = []
        self.ready = threading.Event()
        self.stop = threading.Event()
        self.error = None

    def run(self):
        try:
            c = hc.Connection("127.0.0.1", self.port, timeout=120)
            c.handshake(request_id=1)
            self.ready.set()
            request_id = 3
            while not self.stop.is_set():
                sent = time.monotonic()
                c.send(hc.ping_request(request_id))
                # Events may come first; the round trip ends with the answer.
                while c.receive().type_id != hc.TCP_PING_RESPONSE:
                    pass
                self.trips.append((sent, time.monotonic() - sent))
                request_id += 1
                time.sleep(0.002)
            c.close()
        except Exception as e:  # reported by the main thread
            self.error = e
            self.ready.set()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--admin", required=True)
    parser.add_argument("--admin-password", required=True)
    parser.add_argument("--rooms", type=int, default=20)
    parser.add_argument("--size", type=int, default=64, help="MiB")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--spool-dir")
    parser.add_argument("--checksum", action="store_true")
    parser.add_argument("--no-pings", action="store_true")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="share-bench-")
    spool = tempfile.mkdtemp(prefix="share-bench-spool-", dir=args.spool_dir or work)
    log_path = os.path.join(work, "server.log")
    upload = os.path.join(work, "shared.bin")
    digest = hashlib.sha1()
    with open(upload, "wb") as f:
        for _ in range(args.size):
            block = os.urandom(1024 * 1024)
            digest.update(block)
            f.write(block)
    file_form = "f=@" + upload + (';headers="Content-SHA1: %s"' % digest.hexdigest() if args.checksum else "")
    port = free_port()
    server = subprocess.Popen([args.binary, "--listen", "127.0.0.1:%d" % port,
                               "--storage-dir", os.path.join(work, "storage"),
                               "--create-admin", "--username", args.admin, "--password", args.admin_password],
                              stdout=open(log_path, "wb"), stderr=subprocess.STDOUT,
                              env=dict(os.environ, TMPDIR=spool))
    pinger = None
    try:
        wait_for_line(log_path, "Serving client connections on", server, 120)
        room_ids = set_up(port, args.admin, args.admin_password, args.rooms)
        login = subprocess.run(["curl", "-k", "-s", "-S", "--data-binary",
                                json.dumps({"userName": args.admin, "password": args.admin_password}),
                                "https://127.0.0.1:%d/api/v1/login" % port], capture_output=True, check=True)
        session = json.loads(login.stdout)["userSessionId"]
        same = os.stat(spool).st_dev == os.stat(work).st_dev
        print("== %d rooms, a %d MiB file%s, spooled on %s file system as the store, %d cores"
              % (len(room_ids), args.size, " with its Content-SHA1" if args.checksum else "",
                 "the same" if same else "another", os.cpu_count()))

        if not args.no_pings:
            pinger = Pinger(port)
            pinger.start()
            pinger.ready.wait(60)
            if pinger.error:
                raise SystemExit("ping client failed: %r" % pinger.error)
        query = "&".join("roomId=%d" % r for r in room_ids)
        longest = []
        cpu = []
        for run in range(args.runs):
            # The same pings with nothing else to do: what the machine's
            # load alone costs them.
            idle_start = time.monotonic()
            time.sleep(2.0)
            idle = sorted(rtt for sent, rtt in list(pinger.trips) if sent >= idle_start) if pinger else []
            load = load_average()
            user_before, system_before = cpu_seconds(server.pid)
            read_before = bytes_read(server.pid)
            start = time.monotonic()
            share = subprocess.run(["curl", "-k", "-s", "-S", "--max-time", "600",
                                    "-H", "Authorization: Bearer " + session,
                                    "-F", 'm={"content":"shared"};type=application/json',
                                    "-F", file_form,
                                    "https://127.0.0.1:%d/api/v1/share-files?%s" % (port, query)],
                                   capture_output=True)
            end = time.monotonic()
            user_after, system_after = cpu_seconds(server.pid)
            read_mib = (bytes_read(server.pid) - read_before) / 1048576 if read_before >= 0 else -1
            user, system = user_after - user_before, system_after - system_before
            cpu.append(user + system)
            reply = json.loads(share.stdout or b"{}")
            if reply.get("httpStatusCode") != 200:
                raise SystemExit("share failed: %r %r" % (share.stdout[:300], share.stderr[:300]))
            if pinger and pinger.error:
                raise SystemExit("ping client failed: %r" % pinger.error)
            trips = sorted(rtt for sent, rtt in list(pinger.trips) if start <= sent <= end) if pinger else []
            p99 = percentile(trips, 0.99)
            longest.append(trips[-1] if trips else 0.0)
            print("  run %d: share %.2f s, server CPU %.2f s (user %.2f, system %.2f), read %.0f MiB, "
                  "%d pings meanwhile, longest round trip %.1f ms, p99 %.1f ms (idle before: %d pings, "
                  "longest %.1f ms, p99 %.1f ms), load %s"
                  % (run + 1, end - start, user + system, user, system, read_mib, len(trips), longest[-1] * 1000,
                     p99 * 1000, len(idle), percentile(idle, 1.0) * 1000, percentile(idle, 0.99) * 1000, load))
        print("== longest round trip of all runs %.1f ms; server CPU per share: median %.2f s, least %.2f s; "
              "load after %s" % (max(longest) * 1000, sorted(cpu)[len(cpu) // 2], min(cpu), load_average()))
    finally:
        if pinger:
            pinger.stop.set()
            pinger.join(10)
        stop_server(server, 60)
        critical = [line for line in open(log_path, errors="replace") if " CRITICAL " in line]
        if critical:
            print("== %d critical lines of the server, the first: %s" % (len(critical), critical[0].strip()))
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(spool, ignore_errors=True)


if __name__ == "__main__":
    main()
