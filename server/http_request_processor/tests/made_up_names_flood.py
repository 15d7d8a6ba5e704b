"""Wrong passwords for made-up names from many addresses at once, then a right
password from an address nobody used, against a server on 127.0.0.1 that
has seen no sign-in yet:

    python3 made_up_names_flood.py PORT HOLD

The server holds "alice" ("Alice-pass-1") and "bob" ("Bob-pass-1"). From 40
loopback addresses, 9 connections each (TLS and handshake done first) send
4 logins each for names nobody has, all at the same moment; with HOLD
"close" the flood's connections close 0.3 s later, with "open" they stay
open to the end. Then alice signs in over the client protocol and bob
over the Web API, each from a fresh address, while the flood is still
pending. Prints "KEY=VALUE" lines; exits non-zero with the reason when
either is not let in."""

import http.client
import json
import ssl
import sys
import threading
import time

import halvet_client as hc

ADDRESSES = 40
CONNECTIONS_PER_ADDRESS = 9
LOGINS_PER_CONNECTION = 4


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def main():
    port = int(sys.argv[1])
    hold_open = sys.argv[2] == "open"

    connections = []
    for a in range(ADDRESSES):
        for _ in range(CONNECTIONS_PER_ADDRESS):
            connection = hc.Connection("127.0.0.1", port, timeout=60.0, source_address=("127.60.%d.1" % a, 0))
            connection.handshake()
            connections.append(connection)

    # Every login of the flood leaves at once: first the bytes of all, then
    # nothing until the legitimate sign-ins.
    request_id = 1000
    batches = []
    for index, connection in enumerate(connections):
        batch = b""
        for _ in range(LOGINS_PER_CONNECTION):
            request_id += 1
            batch += hc.frame(hc.login_request(request_id, "ghost-%d-%d" % (index, request_id), "wrong-%d" % request_id))
        batches.append(batch)
    for connection, batch in zip(connections, batches):
        connection.send_raw(batch)
    sent_at = time.monotonic()
    print("flood_sent=%d" % (len(connections) * LOGINS_PER_CONNECTION))

    if not hold_open:
        time.sleep(max(0.0, 0.3 - (time.monotonic() - sent_at)))
        for connection in connections:
            connection.close()

    result = {}

    def alice():
        connection = hc.Connection("127.0.0.1", port, timeout=120.0, source_address=("127.61.0.1", 0))
        try:
            connection.handshake()
            started = time.monotonic()
            reply = connection.login(7, "alice", "Alice-pass-1")
            result["alice"] = (reply["status"], (time.monotonic() - started) * 1000.0)
        finally:
            connection.close()

    def bob():
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=120.0, context=context,
                                                 source_address=("127.62.0.1", 0))
        try:
            started = time.monotonic()
            connection.request("POST", "/api/v1/login",
                               body=json.dumps({"userName": "bob", "password": "Bob-pass-1"}),
                               headers={"Content-Type": "application/json"})
            response = connection.getresponse()
            text = response.read().decode("utf-8", "replace").strip()
            result["bob"] = (response.status, text, (time.monotonic() - started) * 1000.0)
        finally:
            connection.close()

    errors = []

    def guarded(target):
        try:
            target()
        except Exception as error:  # noqa: BLE001 - reported, then the run fails
            errors.append("%s: %r" % (target.__name__, error))

    threads = [threading.Thread(target=guarded, args=(target,)) for target in (alice, bob)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(150)
    if hold_open:
        for connection in connections:
            connection.close()
    if errors:
        fail("; ".join(errors))
    if "alice" not in result or "bob" not in result:
        fail("a legitimate sign-in did not finish")
    if result["alice"][0] != hc.LOGIN_SUCCESS:
        fail("alice over the client protocol: status %r" % (result["alice"][0],))
    if result["bob"][0] != 200:
        fail("bob over the Web API: HTTP %d %s" % (result["bob"][0], result["bob"][1]))
    print("client_protocol_sign_in_ms=%.1f" % result["alice"][1])
    print("web_sign_in_ms=%.1f" % result["bob"][2])


if __name__ == "__main__":
    main()
