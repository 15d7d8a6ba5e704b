"""Someone guessing one user's password from many loopback addresses, and
the owner of that name signing in meanwhile: for the tests and the
benchmark that measure how long the owner waits.

    attack = Attack(port, "alice", addresses=256)
    attack.start()          # connects (TLS, handshake), then keeps guessing
    attack.wait_guessing()  # until the name has had its failures
    ...
    attack.stop()

Every address (127.77.A.B) holds one client-protocol connection with one
wrong password for the name in flight at a time, sent again as soon as it is
answered; a "busy" answer (not checked) is sent again after RESEND_AFTER_BUSY
seconds. Only 127.0.0.1 and the loopback network.
"""

import http.client
import json
import select
import ssl
import threading
import time

import halvet_client as hc

RESEND_AFTER_BUSY = 0.25


def address_of(index):
    return "127.77.%d.%d" % (index // 250, index % 250 + 1)


class Attack:
    def __init__(self, port, name, addresses=256):
        self.port = port
        self.name = name
        self.addresses = addresses
        self.connections = []
        self.sent = 0
        self.refused = 0
        self.busy = 0
        self.closed = 0
        self.error = None
        self._stop = threading.Event()
        self._thread = None

    def start(self):
        for index in range(self.addresses):
            connection = hc.Connection("127.0.0.1", self.port, timeout=120.0,
                                       source_address=(address_of(index), 0))
            connection.handshake()
            self.connections.append(connection)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def wait_guessing(self, refused=8, timeout=120.0):
        """Until `refused` guesses were answered as wrong: the name is past
        its free failures and its queue holds the rest."""
        deadline = time.monotonic() + timeout
        while self.refused < refused and time.monotonic() < deadline and self.error is None:
            time.sleep(0.05)
        return self.refused >= refused

    def stop(self):
        self._stop.set()
        if self._thread:
            self._thread.join(30)
        for connection in self.connections:
            connection.close()

    def _send(self, index, request_id):
        connection = self.connections[index]
        connection.send_raw(hc.frame(hc.login_request(request_id, self.name, "wrong-%d" % request_id)))
        self.sent += 1

    def _run(self):
        try:
            request_id = 1000
            resend_at = {}
            for index in range(len(self.connections)):
                request_id += 1
                self._send(index, request_id)
            by_socket = {connection.sock: index for index, connection in enumerate(self.connections)}
            while not self._stop.is_set() and by_socket:
                now = time.monotonic()
                for index, when in list(resend_at.items()):
                    if when <= now:
                        del resend_at[index]
                        request_id += 1
                        self._send(index, request_id)
                ready = [sock for sock in by_socket if sock.pending()]
                if not ready:
                    ready = select.select(list(by_socket), [], [], 0.05)[0]
                for sock in ready:
                    index = by_socket[sock]
                    data = sock.recv(65536)
                    if not data:
                        self.closed += 1
                        del by_socket[sock]
                        continue
                    for payload in self.connections[index].reader.feed(data):
                        message = hc.decode_message(payload)
                        if message.type_id != hc.LOGIN_RESPONSE:
                            continue
                        if hc.parse_login_response(message)["status"] == hc.LOGIN_INVALID_PASSWORD:
                            self.refused += 1
                            request_id += 1
                            self._send(index, request_id)
                        else:
                            self.busy += 1
                            resend_at[index] = time.monotonic() + RESEND_AFTER_BUSY
        except Exception as error:  # noqa: BLE001 - reported by the caller
            self.error = repr(error)


def owner_signs_in(port, name, password, source="127.0.0.1"):
    """The owner over the client protocol and over the Web API at the same
    moment, from `source`: {"client_protocol": (ok, ms, detail), "web": ...}."""
    results = {}

    def client_protocol():
        connection = hc.Connection("127.0.0.1", port, timeout=120.0, source_address=(source, 0))
        try:
            connection.handshake()
            started = time.monotonic()
            reply = connection.login(7, name, password)
            results["client_protocol"] = (reply["status"] == hc.LOGIN_SUCCESS,
                                          (time.monotonic() - started) * 1000.0, "status %r" % reply["status"])
        finally:
            connection.close()

    def web():
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=120.0, context=context,
                                                 source_address=(source, 0))
        try:
            # The TLS handshake first, so that only the sign-in is timed.
            connection.connect()
            started = time.monotonic()
            connection.request("POST", "/api/v1/login", body=json.dumps({"userName": name, "password": password}),
                               headers={"Content-Type": "application/json"})
            response = connection.getresponse()
            text = response.read().decode("utf-8", "replace").strip()
            results["web"] = (response.status == 200, (time.monotonic() - started) * 1000.0,
                              "HTTP %d %s" % (response.status, text))
        finally:
            connection.close()

    errors = []

    def guarded(target):
        try:
            target()
        except Exception as error:  # noqa: BLE001 - reported below
            errors.append("%s: %r" % (target.__name__, error))

    threads = [threading.Thread(target=guarded, args=(target,)) for target in (client_protocol, web)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(150)
    for way, error in ((way, "no answer") for way in ("client_protocol", "web") if way not in results):
        results[way] = (False, 0.0, "; ".join(errors) or error)
    return results
