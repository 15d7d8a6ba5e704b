"""Cold-start client: starts cold_start_server on a seeded storage folder
(no cache snapshot in it), connects one client over the plain listener and
pings it without pause (one ping in flight), then has every user of the
database ask for his unread summary at once and waits until the server says
all were answered. Measures the main thread's stalls as the ping round
trips (the handshake counts as one), and the server's peak resident memory
(VmHWM) from /proc.

  python3 cold_start_client.py --server BIN --storage DIR [--ask wait|direct]
      [--checksums] [--charts] [--timeout 3600]

Prints one line of figures; see run_cold_start_bench.sh. Only 127.0.0.1.
"""

import argparse
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake", "test_support"))
import halvet_client as hc  # noqa: E402


def proc_status_kib(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


class Pinger(threading.Thread):
    def __init__(self, port):
        super().__init__(daemon=True)
        self.port = port
        self.round_trips = []
        self.handshake_round_trip = 0.0
        self.sent_at = []
        self.disconnects = 0
        self.connected = threading.Event()
        self.stop = threading.Event()
        self.error = None

    def connect(self):
        c = hc.Connection("127.0.0.1", self.port, tls=False, timeout=3600)
        c.handshake()
        return c

    def run(self):
        try:
            start = time.monotonic()
            c = self.connect()
            self.handshake_round_trip = time.monotonic() - start
            self.round_trips.append(self.handshake_round_trip)
            self.connected.set()
            request_id = 2
            while not self.stop.is_set():
                sent = time.monotonic()
                try:
                    c.ping(request_id)
                except (hc.ProtocolError, OSError):
                    # Closed by the server (its ping time-out fired after a
                    # freeze): the round trip lasts until a new connection
                    # is through its handshake.
                    self.disconnects += 1
                    c.close()
                    c = self.connect()
                self.round_trips.append(time.monotonic() - sent)
                self.sent_at.append(sent)
                request_id += 1
                time.sleep(0.005)
            c.close()
        except Exception as e:  # reported by the main thread
            self.error = e
            self.connected.set()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--storage", required=True)
    parser.add_argument("--ask", default="wait", choices=("wait", "direct"))
    parser.add_argument("--checksums", action="store_true")
    parser.add_argument("--charts", action="store_true")
    parser.add_argument("--timeout", type=float, default=3600)
    args = parser.parse_args()

    command = [args.server, "--storage", args.storage, "--ask", args.ask] + (["--checksums"] if args.checksums else [])
    command += ["--charts"] if args.charts else []
    load = " ".join(open("/proc/loadavg").read().split()[:3])
    started = time.monotonic()
    server = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    try:
        line = server.stdout.readline()
        if not line.startswith("LISTENING"):
            raise SystemExit("server did not start: %r" % line)
        _, port, listening_ms = line.split()
        pinger = Pinger(int(port))
        pinger.start()
        pinger.connected.wait(args.timeout)
        if pinger.error:
            raise SystemExit("ping client failed: %r" % pinger.error)
        server.stdin.write("GO\n")
        server.stdin.flush()
        deadline = time.monotonic() + args.timeout
        answered = None
        rebuilt_ms = "-"
        charts = None
        while time.monotonic() < deadline:
            line = server.stdout.readline()
            if not line:
                break
            if line.startswith("REBUILT"):
                rebuilt_ms = line.split()[1]
            if line.startswith("ANSWERED"):
                answered = line.split()
                if not args.charts:
                    break
            if line.startswith("CHARTS"):
                charts = line.split()
                break
        # A few more round trips after the last answer, then the figures.
        time.sleep(0.5)
        pinger.stop.set()
        pinger.join(10)
        peak_kib = proc_status_kib(server.pid, "VmHWM")
        if answered is None:
            raise SystemExit("the server did not answer every user in time")
        if pinger.error:
            raise SystemExit("ping client failed: %r" % pinger.error)
        _, asks, since_go_ms, since_start_ms, longest_ask_ms, all_asks_ms = answered
        trips = pinger.round_trips
        print("ask=%s checksums=%s asks=%s listening=%sms rebuilt=%sms answered=%.1fs after GO (%.1fs after start) "
              "longest answer=%sms answers=%.1fs pings=%d max ping round trip=%.0fms p99=%.0fms (handshake %.0fms) "
              "disconnects=%d peak RSS=%.0fMiB load=%s"
              % (args.ask, "yes" if args.checksums else "no", asks, listening_ms, rebuilt_ms, int(since_go_ms) / 1000,
                 int(since_start_ms) / 1000, longest_ask_ms, float(all_asks_ms) / 1000, len(trips),
                 max(trips[1:] or [0]) * 1000, percentile(trips[1:], 0.99) * 1000,
                 pinger.handshake_round_trip * 1000, pinger.disconnects, peak_kib / 1024, load))
        if charts:
            print("  discussion charts of %s rooms, cold: longest %sms, all %.1fs"
                  % (charts[1], charts[2], float(charts[3]) / 1000))
        slowest = sorted(zip(trips[1:], pinger.sent_at), reverse=True)[:3]
        print("  slowest pings: " + ", ".join("%.0fms at %.1fs" % (rtt * 1000, at - started) for rtt, at in slowest))
    finally:
        server.kill()
        server.wait()


if __name__ == "__main__":
    main()
