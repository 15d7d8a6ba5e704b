"""Pings a running server over one TLS connection at a steady pace and
prints the round trips: "pings=<n> max_ms=<x> p99_ms=<y> p50_ms=<z>".

Usage: ping_probe.py HOST PORT SECONDS [INTERVAL_MS]

Exits 1 when the connection fails or a ping gets no answer in 30 s.
"""

import os
import sys
import time

sys.path.insert(0, os.environ.get("HALVET_TEST_CLIENT_DIR", ""))
import halvet_client as hc  # noqa: E402


def percentile(values, fraction):
    ordered = sorted(values)
    index = min(len(ordered) - 1, int(fraction * len(ordered)))
    return ordered[index]


def main():
    host, port, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    interval = (float(sys.argv[4]) if len(sys.argv) > 4 else 100.0) / 1000.0
    connection = hc.Connection(host, port, timeout=30.0)
    connection.handshake(1)
    round_trips = []
    request_id = 2
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        started = time.monotonic()
        connection.ping(request_id)
        round_trips.append((time.monotonic() - started) * 1000.0)
        request_id += 1
        time.sleep(max(0.0, interval - (time.monotonic() - started)))
    connection.close()
    print("pings=%d max_ms=%.1f p99_ms=%.1f p50_ms=%.1f" % (
        len(round_trips), max(round_trips), percentile(round_trips, 0.99), percentile(round_trips, 0.5)))


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # the test reads the reason from the output
        print("ping probe failed: %r" % (error,))
        sys.exit(1)
