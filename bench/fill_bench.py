"""The test-data fill benchmark: writes a configuration (one small JPEG under
USERS names, text files of ~80-byte lines, public-room names), starts a fresh
release server with it and follows its log to "*** DONE ***", pinging it over
TLS all the while. Prints each populator's time and the whole fill's, text
messages per second, the server's peak resident memory, the database size,
the ping round trips, the filled server's stop and restart times, and the
reference rate of sqlite3 loading the same TEXT_MESSAGE rows into an empty
database of the same schema in one transaction.

    fill_bench.py SERVER_BINARY [--users 100] [--rooms 1000] [--min 5] [--max 20]
                  [--messages 1000000] [--server-cpu 3] [--pingers 4] [--keep DIR] [--perf FILE]

The server and the sqlite3 reference run pinned to the same one core
(taskset), so that both rates are one core's.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from bench_common import free_port, wait_for_line

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cmake", "test_support"))
import halvet_client as hc  # noqa: E402

STEPS = ["users", "private rooms", "public rooms", "text messages", "attachments"]
WORDS = ("alpha beta gamma delta release build review meeting notes server client message "
         "room thread issue deadline design draft report update question answer").split()

# A valid 1x1 JPEG, the picture of every character.
TINY_JPEG = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300080606070605080707070909080a0c140d0c0b0b0c1912130f14"
    "1d1a1f1e1d1a1c1c20242e2720222c231c1c2837292c30313434341f27393d38323c2e333432ffc0000b080001000101011100"
    "ffc4001f0000010501010101010100000000000000000102030405060708090a0bffc400b5100002010303020403050504040000"
    "017d01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a2526272829"
    "2a3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a929394"
    "95969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9"
    "eaf1f2f3f4f5f6f7f8f9faffda0008010100003f00fbd3ffd9")


def write_data(folder, args):
    names = ["%s_%s" % (WORDS[i % len(WORDS)].capitalize(), "T%d" % i) for i in range(100)]
    os.makedirs(os.path.join(folder, "characters"))
    for name in names:
        with open(os.path.join(folder, "characters", name + ".jpg"), "wb") as f:
            f.write(TINY_JPEG)
    os.makedirs(os.path.join(folder, "names"))
    with open(os.path.join(folder, "names", "rooms.txt"), "w") as f:
        for i in range(200):
            f.write("Room %s %d\n" % (WORDS[i % len(WORDS)], i))
    os.makedirs(os.path.join(folder, "texts"))
    for n in range(4):
        with open(os.path.join(folder, "texts", "t%d.txt" % n), "w") as f:
            for i in range(5000):
                line = " ".join(WORDS[(i * 7 + j * 3 + n) % len(WORDS)] for j in range(14))
                f.write(line[:80] + "\n")
    with open(os.path.join(folder, "fill.json"), "w") as f:
        f.write('{"characters_dirs":["characters"],"public_room_names_dirs":["names"],"texts_dirs":["texts"],'
                '"total_number_of_users":%d,"min_users_in_public_room":%d,"max_users_in_public_room":%d,'
                '"number_of_private_rooms_per_user":0,"total_number_of_public_rooms":%d,'
                '"total_number_of_text_messages":%d,"total_number_of_attachments":0}'
                % (args.users, args.min, args.max, args.rooms, args.messages))


class Pinger(threading.Thread):
    """Pings on one connection, the next 100 ms after the last reply;
    `delay` staggers the first so that several pingers hit the fill's steps
    at different points."""

    def __init__(self, port, delay):
        super().__init__(daemon=True)
        self.port = port
        self.delay = delay
        self.round_trips = []
        self.sent_at = []
        self.stop = threading.Event()
        self.error = None

    def run(self):
        try:
            c = hc.Connection("127.0.0.1", self.port, timeout=60.0)
            c.handshake(1)
            request_id = 2
            time.sleep(self.delay)
            while not self.stop.is_set():
                started = time.monotonic()
                c.ping(request_id)
                self.round_trips.append((time.monotonic() - started) * 1000.0)
                self.sent_at.append(started)
                request_id += 1
                time.sleep(max(0.0, 0.1 - (time.monotonic() - started)))
            c.close()
        except Exception as error:  # reported with the figures
            self.error = error


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else float("nan")


def peak_rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def pinned(cpu, command):
    return ["taskset", "-c", cpu] + command if cpu else command


def start(binary, storage, port, log_path, extra, cpu):
    log = open(log_path, "ab")
    return subprocess.Popen(pinned(cpu, [binary, "--listen", "127.0.0.1:%d" % port, "--storage-dir", storage] + extra),
                            stdout=log, stderr=subprocess.STDOUT)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--users", type=int, default=100)
    parser.add_argument("--rooms", type=int, default=1000)
    parser.add_argument("--min", type=int, default=5)
    parser.add_argument("--max", type=int, default=20)
    parser.add_argument("--messages", type=int, default=1000000)
    parser.add_argument("--server-cpu", default="3", help="the one core of the server and of sqlite3; empty: none")
    parser.add_argument("--pingers", type=int, default=4, help="concurrent ping connections")
    parser.add_argument("--keep")
    parser.add_argument("--perf", help="perf data file: records the server for 20 s of text messages")
    args = parser.parse_args()

    work = args.keep or tempfile.mkdtemp(prefix="fill-bench-")
    data = os.path.join(work, "data")
    storage = os.path.join(work, "storage")
    log_path = os.path.join(work, "server.log")
    write_data(data, args)
    port = free_port()
    print("== %d cores, server and sqlite3 pinned to CPU %s, load before %s"
          % (os.cpu_count(), args.server_cpu or "(none)", open("/proc/loadavg").read().split()[:3]))

    server = start(args.binary, storage, port, log_path, ["--test-data-filler-config", os.path.join(data, "fill.json")],
                   args.server_cpu)
    started = time.monotonic()
    wait_for_line(log_path, "Serving client connections on", server, 120)
    pingers = [Pinger(port, 0.25 * n) for n in range(args.pingers)]
    for pinger in pingers:
        pinger.start()
    marks = {}
    perf = None
    for step in STEPS:
        marks[step] = wait_for_line(log_path, "### Creating %s..." % step, server, 3600)
        if step == "text messages" and args.perf:
            # DWARF unwinding: the release build keeps no frame pointers.
            perf = subprocess.Popen(["perf", "record", "-F", "499", "--call-graph", "dwarf,16384", "-o", args.perf,
                                     "-p", str(server.pid), "--", "sleep", "20"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    done = wait_for_line(log_path, "*** DONE ***", server, 36000)
    for pinger in pingers:
        pinger.stop.set()
    for pinger in pingers:
        pinger.join(30)
    if perf:
        perf.wait(60)
    rss = peak_rss_mb(server.pid)

    print("== fill: %d users, %d public rooms of %d..%d members, %d text messages"
          % (args.users, args.rooms, args.min, args.max, args.messages))
    ends = [marks[s] for s in STEPS[1:]] + [done]
    for step, end in zip(STEPS, ends):
        print("  %-14s %8.2f s" % (step, end - marks[step]))
    fill_seconds = done - marks["users"]
    message_seconds = marks["attachments"] - marks["text messages"]
    message_rate = args.messages / message_seconds if message_seconds > 0 else float("nan")
    print("  whole fill     %8.2f s (from the start of the process: %.2f s)" % (fill_seconds, done - started))
    print("  text messages per second: %.0f" % message_rate)
    print("  peak RSS: %.1f MiB" % rss)
    round_trips = []
    for pinger in pingers:
        if pinger.error:
            print("  ping failed: %r" % (pinger.error,))
        round_trips += [(rtt, at) for rtt, at in zip(pinger.round_trips, pinger.sent_at) if at < done]
    values = [rtt for rtt, _ in round_trips]
    print("  pings during the fill (%d connections): %d, p50 %.1f ms, p99 %.1f ms, max %.1f ms" % (
        len(pingers), len(values), percentile(values, 0.5), percentile(values, 0.99),
        max(values) if values else float("nan")))
    slowest = sorted(round_trips, reverse=True)[:3]
    print("  slowest pings (ms, sent at s after the start of text messages): %s" % ", ".join(
        "%.0f at %.1f" % (rtt, at - marks["text messages"]) for rtt, at in slowest))

    stop_started = time.monotonic()
    server.send_signal(signal.SIGTERM)
    server.wait(600)
    print("  stop of the filled server: %.2f s (exit code %d)" % (time.monotonic() - stop_started, server.returncode))
    database = os.path.join(storage, "halvet_server_database_v9.db")
    size = sum(os.path.getsize(os.path.join(storage, f)) for f in os.listdir(storage)
               if f.startswith("halvet_server_database_v9.db"))
    print("  database size: %.1f MiB" % (size / 1048576.0))

    offset = os.path.getsize(log_path)
    restart_started = time.monotonic()
    server = start(args.binary, storage, port, log_path, [], args.server_cpu)
    serving = wait_for_line(log_path, "Serving client connections on", server, 600, offset)
    print("  restart until serving: %.2f s" % (serving - restart_started))
    server.send_signal(signal.SIGTERM)
    server.wait(600)

    # The reference: the same rows loaded by sqlite3 in one transaction.
    schema = subprocess.run(["sqlite3", database, ".schema"], capture_output=True, text=True,
                            check=True).stdout
    dump_path = os.path.join(work, "text_message.sql")
    with open(dump_path, "w") as dump:
        dump.write("PRAGMA foreign_keys=OFF;\nBEGIN;\n")
        dump.flush()
        subprocess.run(["sqlite3", database, ".mode insert TEXT_MESSAGE", "SELECT * FROM TEXT_MESSAGE;"],
                       stdout=dump, check=True)
        dump.write("COMMIT;\n")
    rows = int(subprocess.run(["sqlite3", database, "SELECT COUNT(*) FROM TEXT_MESSAGE"], capture_output=True,
                              text=True, check=True).stdout)
    reference = os.path.join(work, "reference.db")
    subprocess.run(["sqlite3", reference], input=schema, text=True, check=True)
    load_started = time.monotonic()
    with open(dump_path) as dump:
        subprocess.run(pinned(args.server_cpu, ["sqlite3", reference]), stdin=dump, check=True)
    load_seconds = time.monotonic() - load_started
    reference_rate = rows / load_seconds
    print("  sqlite3 reference: %d rows in %.2f s, %.0f rows/s" % (rows, load_seconds, reference_rate))
    print("  fill rate / reference rate: %.2f (goal >= 0.25)" % (message_rate / reference_rate))
    print("== load after %s" % open("/proc/loadavg").read().split()[:3])
    print("== warnings and critical lines of the server, by count")
    counts = {}
    for line in open(log_path, errors="replace"):
        if " WARNING " in line or " CRITICAL " in line:
            key = re.sub(r"[0-9]+", "N", line.split(" ", 1)[-1].strip())[:120]
            counts[key] = counts.get(key, 0) + 1
    for key, count in sorted(counts.items(), key=lambda kv: -kv[1])[:8]:
        print("  %6d %s" % (count, key))
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
