"""An office behind one address signing in all at once, against a server on
127.0.0.1:

    python3 office_sign_in.py PORT CLIENTS WEB_LOGINS [TYPISTSxTYPOS]

The server holds "office0" ... "officeN-1" (N = CLIENTS + WEB_LOGINS), each
with the password "Office-pass-" and its number. With TYPISTSxTYPOS (say
3x2), "office0" and the next TYPISTS-1 users first mistype their passwords
TYPOS times each from 127.0.0.1, one after another, each answered as a wrong
password. Then CLIENTS client-protocol
connections are opened from 127.0.0.1 (TLS and handshake done); then every
one sends its user's right password at the same moment, and so do
WEB_LOGINS Web API logins from there. A connection closed before any
answer (not a refusal: the loaded machine kept it idle or unfinished too
long) is opened again. Prints "KEY=VALUE" lines; exits non-zero with
the reasons when any sign-in is not answered Success (HTTP 200)."""

import http.client
import json
import ssl
import sys
import threading
import time

import halvet_client as hc

ANSWER_TIMEOUT = 120.0


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def typos(port, typists, each):
    """Wrong passwords of the first typists, each answered as wrong."""
    connection = hc.Connection("127.0.0.1", port, timeout=ANSWER_TIMEOUT)
    try:
        connection.handshake()
        request_id = 10
        for index in range(typists):
            for _ in range(each):
                request_id += 1
                status = connection.login(request_id, "office%d" % index, "Mistyped-%d" % request_id)["status"]
                if status != hc.LOGIN_INVALID_PASSWORD:
                    fail("a typo of office%d was answered with status %r" % (index, status))
    finally:
        connection.close()
    print("typos=%d" % (typists * each))


def main():
    port, clients, web_logins = (int(value) for value in sys.argv[1:4])
    if len(sys.argv) > 4:
        typists, each = (int(value) for value in sys.argv[4].split("x"))
        typos(port, typists, each)
    total = clients + web_logins
    start_together = threading.Barrier(total + 1)
    results = [None] * total
    errors = []

    def connect(index):
        """A connection past its handshake; tried again while the loaded
        machine keeps the server from finishing a TLS handshake in time."""
        for attempt in range(5):
            try:
                connection = hc.Connection("127.0.0.1", port, timeout=ANSWER_TIMEOUT)
                connection.handshake()
                return connection
            except (OSError, hc.ProtocolError) as error:
                last = error
                time.sleep(0.5)
        raise last

    def client_protocol(index):
        connection = None
        try:
            connection = connect(index)
        except Exception as error:  # noqa: BLE001 - reported, then the run fails
            errors.append("client %d could not connect: %r" % (index, error))
        start_together.wait()
        if connection is None:
            return
        started = time.monotonic()
        for attempt in range(3):
            try:
                reply = connection.login(100 + index, "office%d" % index, "Office-pass-%d" % index)
                results[index] = (reply["status"] == hc.LOGIN_SUCCESS, "status %r" % reply["status"],
                                  (time.monotonic() - started) * 1000.0)
                break
            except (OSError, hc.ProtocolError) as error:
                # Closed before any answer: a connection left idle too long
                # while the others were being opened; never a refusal.
                results[index] = (False, repr(error), 0.0)
                connection.close()
                try:
                    connection = connect(index)
                except Exception as again:  # noqa: BLE001
                    results[index] = (False, repr(again), 0.0)
                    break
        connection.close()

    def web(index):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        body = json.dumps({"userName": "office%d" % index, "password": "Office-pass-%d" % index})
        start_together.wait()
        started = time.monotonic()
        for attempt in range(3):
            connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=ANSWER_TIMEOUT, context=context)
            try:
                connection.request("POST", "/api/v1/login", body=body, headers={"Content-Type": "application/json"})
                response = connection.getresponse()
                text = response.read().decode("utf-8", "replace")
                results[index] = (response.status == 200, "HTTP %d %s" % (response.status, text.strip()),
                                  (time.monotonic() - started) * 1000.0)
                break
            except (OSError, http.client.HTTPException) as error:
                # No answer at all (the TLS handshake not done in time on a
                # loaded machine): tried again; never a refusal.
                results[index] = (False, repr(error), 0.0)
            finally:
                connection.close()

    threads = [threading.Thread(target=client_protocol, args=(i,)) for i in range(clients)]
    threads += [threading.Thread(target=web, args=(i,)) for i in range(clients, total)]
    for thread in threads:
        thread.start()
    start_together.wait()
    for thread in threads:
        thread.join(ANSWER_TIMEOUT + 30)
    if errors:
        fail("; ".join(errors[:5]))
    refused = ["office%d: %s" % (i, result[1]) for i, result in enumerate(results) if result and not result[0]]
    missing = [i for i, result in enumerate(results) if result is None]
    signed_in = [result for result in results if result and result[0]]
    print("client_protocol_signed_in=%d" % sum(1 for result in results[:clients] if result and result[0]))
    print("web_signed_in=%d" % sum(1 for result in results[clients:] if result and result[0]))
    if signed_in:
        print("slowest_sign_in_ms=%.1f" % max(result[2] for result in signed_in))
    if refused or missing:
        fail("%d refused (%s), %d unanswered" % (len(refused), "; ".join(refused[:5]), len(missing)))


if __name__ == "__main__":
    main()
