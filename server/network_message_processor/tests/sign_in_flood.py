"""A flood of wrong passwords against a server on 127.0.0.1, and what the
server still does for others meanwhile:

    python3 sign_in_flood.py PORT SECONDS THREADS CONNECTIONS [SERVER_PID]

The server holds "alice" ("Alice-pass-1"), "carol" ("Carol-pass-1") and
"user0" to "user49", and has seen no sign-in yet. Alice signs in first from
127.0.0.1; from then on a connection of hers that does not sign in pings
every 20 ms (a signed-in one would have its pings answered by its socket
worker, not by the main thread the sign-ins pass through). Given the
server's process id, a ping's wait is counted without the time the pinging
thread and the server's main thread stood ready for a CPU. THREADS threads each open
CONNECTIONS connections, every one from a loopback address of its own, and
send wrong passwords for those names and for unknown ones, keeping forty
unanswered on each, for SECONDS. Half-way through, alice signs in again from 127.0.0.1 (a place
she signed in from before) and carol from an address nobody used. Prints
"KEY=VALUE" lines; exits non-zero with the reason when a ping or a sign-in
is not answered, or a legitimate sign-in fails."""

import random
import select
import socket
import sys
import threading
import time

import halvet_client as hc


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def connect(port, source):
    connection = hc.Connection("127.0.0.1", port, timeout=30.0, source_address=(source, 0))
    connection.handshake()
    return connection


def signed_in(port, source, name, password):
    """Milliseconds from sending the login to its successful answer."""
    connection = connect(port, source)
    try:
        start = time.monotonic()
        reply = connection.login(1000, name, password)
        elapsed = (time.monotonic() - start) * 1000.0
    finally:
        connection.close()
    if reply["status"] != hc.LOGIN_SUCCESS:
        fail("%s from %s: status %r" % (name, source, reply["status"]))
    return elapsed


def main():
    port, seconds, threads, per_thread = (int(value) for value in sys.argv[1:5])
    queued = hc.RunQueueClock(int(sys.argv[5]) if len(sys.argv) > 5 else None)

    alice = connect(port, "127.0.0.1")
    if alice.login(2, "alice", "Alice-pass-1")["status"] != hc.LOGIN_SUCCESS:
        fail("alice's first sign-in")
    pinger = connect(port, "127.0.0.1")

    stop = threading.Event()
    errors = []
    counts = {"sent": 0, "answered": 0}
    lock = threading.Lock()

    def flood(index):
        rng = random.Random(index)
        connections = []
        try:
            for c in range(per_thread):
                connections.append(connect(port, "127.%d.%d.%d" % (10 + index, c // 200, c % 200 + 1)))
            by_socket = {connection.sock: connection for connection in connections}
            outstanding = {connection.sock: 0 for connection in connections}
            request_id = 10
            while not stop.is_set():
                # Keep forty answers outstanding on every connection: more
                # than the server lets one connection, or one address, have
                # pending, so many are refused at once and sent again.
                for connection in connections:
                    while outstanding[connection.sock] < 40:
                        request_id += 1
                        if rng.random() < 0.7:
                            name = "user%d" % rng.randrange(50)
                        else:
                            name = "ghost%d" % rng.randrange(10 ** 6)
                        connection.send(hc.login_request(request_id, name, "wrong-%d" % request_id))
                        outstanding[connection.sock] += 1
                        with lock:
                            counts["sent"] += 1
                ready = [sock for sock in by_socket if sock.pending()]
                if not ready:
                    ready = select.select(list(by_socket), [], [], 0.05)[0]
                for sock in ready:
                    data = sock.recv(65536)
                    if not data:
                        raise hc.ProtocolError("connection closed by the server")
                    for payload in by_socket[sock].reader.feed(data):
                        if hc.decode_message(payload).type_id == hc.LOGIN_RESPONSE:
                            outstanding[sock] -= 1
                            with lock:
                                counts["answered"] += 1
        except Exception as error:  # noqa: BLE001 - reported, then the run fails
            errors.append("flood %d: %r" % (index, error))
        finally:
            for connection in connections:
                connection.close()

    workers = [threading.Thread(target=flood, args=(i,)) for i in range(threads)]
    for worker in workers:
        worker.start()

    rounds = []
    round_trips = []
    legit = {}

    def legitimate():
        try:
            legit["alice"] = signed_in(port, "127.0.0.1", "alice", "Alice-pass-1")
            legit["carol"] = signed_in(port, "127.250.0.1", "carol", "Carol-pass-1")
        except Exception as error:  # noqa: BLE001
            errors.append("legitimate: %r" % error)

    started = time.monotonic()
    legitimate_thread = None
    request_id = 100
    while time.monotonic() - started < seconds:
        if legitimate_thread is None and time.monotonic() - started >= seconds / 2.0:
            legitimate_thread = threading.Thread(target=legitimate)
            legitimate_thread.start()
        request_id += 1
        queued_before = queued.now_ns()
        sent = time.monotonic()
        pinger.send(hc.ping_request(request_id, int(time.time() * 1000)))
        try:
            while True:
                message = pinger.receive(30.0)
                if message.type_id == hc.TCP_PING_RESPONSE and hc.parse_ping_response(message)["request_id"] == request_id:
                    break
        except socket.timeout:
            fail("a ping was not answered within 30 s")
        round_trip = (time.monotonic() - sent) * 1000.0
        round_trips.append(round_trip)
        rounds.append(round_trip - (queued.now_ns() - queued_before) / 1e6)
        time.sleep(0.02)

    stop.set()
    for worker in workers:
        worker.join(60)
    if legitimate_thread is not None:
        legitimate_thread.join(60)
    pinger.close()
    alice.close()
    if errors:
        fail("; ".join(errors[:5]))
    if "alice" not in legit or "carol" not in legit:
        fail("the legitimate sign-ins did not finish")
    rounds.sort()
    print("pings=%d" % len(rounds))
    print("max_ping_ms=%.1f" % rounds[-1])
    print("max_ping_round_trip_ms=%.1f" % max(round_trips))
    print("p99_ping_ms=%.1f" % rounds[int(len(rounds) * 0.99) - 1 if len(rounds) >= 100 else -1])
    print("flood_sent=%d" % counts["sent"])
    print("flood_answered=%d" % counts["answered"])
    print("known_place_sign_in_ms=%.1f" % legit["alice"])
    print("new_place_sign_in_ms=%.1f" % legit["carol"])


if __name__ == "__main__":
    main()
