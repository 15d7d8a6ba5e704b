"""The owner of a name guessed from 256 addresses, against the release server:
how long his sign-in from the place he signed in from before takes, over
the client protocol and the Web API, before and after a restart.

  python3 guessed_owner_bench.py --server BIN --storage DIR [--samples 5]
      [--cpus 0-3] [--port 0]

Starts the server on an empty storage folder with the owner's account
("admin", --create-admin), signs him in once from 127.0.0.1 over both ways,
then has 256 loopback addresses guess his password (one wrong password in
flight each, sent again as soon as answered; 0.25 s after a "busy" answer)
until his name has failed eight times (its next guess waits 8 s), and signs
him in again from 127.0.0.1 SAMPLES times, a second apart. Then
stops the server with SIGTERM, starts it again on the same folder, and does
the same without the first sign-in. Prints one line per phase with the
waits (median and largest, ms) and the guessing's counts. Only 127.0.0.1.
"""

import argparse
import os
import signal
import socket
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake", "test_support"))
import name_guessing  # noqa: E402

OWNER = "admin"
PASSWORD = "Owner-pass-1"
RUNNING = "Serving client connections on"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Server:
    def __init__(self, binary, storage, port, cpus, first):
        command = [binary, "--listen", "127.0.0.1:%d" % port, "--storage-dir", storage]
        if first:
            command += ["--create-admin", "--username", OWNER, "--password", PASSWORD]
        if cpus:
            command = ["taskset", "-c", cpus] + command
        self.log = open(os.path.join(storage, "..", "server-%d.log" % port), "wb")
        self.process = subprocess.Popen(command, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            with open(self.log.name, "rb") as f:
                if RUNNING.encode() in f.read():
                    return
            if self.process.poll() is not None:
                raise RuntimeError("the server ended at its start")
            time.sleep(0.1)
        raise RuntimeError("the server did not start")

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(120)
        self.log.close()


def phase(port, samples, first):
    if first:
        for way, (ok, _, detail) in name_guessing.owner_signs_in(port, OWNER, PASSWORD).items():
            if not ok:
                raise RuntimeError("the first sign-in over %s: %s" % (way, detail))
    attack = name_guessing.Attack(port, OWNER, 256)
    started = time.monotonic()
    attack.start()
    connected = time.monotonic() - started
    waits = {"client_protocol": [], "web": []}
    try:
        if not attack.wait_guessing(refused=8):
            raise RuntimeError("the guessing did not get going: %s" % attack.error)
        for _ in range(samples):
            for way, (ok, millis, detail) in name_guessing.owner_signs_in(port, OWNER, PASSWORD).items():
                waits[way].append(millis if ok else detail)
            time.sleep(1.0)
    finally:
        attack.stop()
    return waits, attack, connected


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--storage", required=True)
    parser.add_argument("--samples", type=int, default=5)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    port = args.port or free_port()
    for name, first in (("before the restart", True), ("after the restart", False)):
        server = Server(args.server, args.storage, port, args.cpus, first)
        try:
            waits, attack, connected = phase(port, args.samples, first)
        finally:
            server.stop()
        line = []
        for way in ("client_protocol", "web"):
            times = [wait for wait in waits[way] if isinstance(wait, float)]
            refusals = [wait for wait in waits[way] if not isinstance(wait, float)]
            text = "%s median %.1f ms, largest %.1f ms" % (way, statistics.median(times), max(times)) \
                if times else "%s never let in" % way
            if refusals:
                text += " (%d not let in: %s)" % (len(refusals), refusals[0])
            line.append(text)
        print("%s: %s; guesses %d sent, %d refused, %d busy; 256 connections in %.1f s"
              % (name, "; ".join(line), attack.sent, attack.refused, attack.busy, connected), flush=True)


if __name__ == "__main__":
    main()
