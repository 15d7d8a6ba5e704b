"""Password guessing over the Web API, against a server on 127.0.0.1:

    python3 web_api_guessing.py WAY PORT

WAY is "login" (POST /api/v1/login with a JSON body) or "basic" (Basic
credentials on a path that passes authentication only to miss every route).
The server holds the active users "alice" ("alice-pass") and "bob"
("bob-pass") and nobody else, and has seen no sign-in yet. Exits non-zero
with the reason on the first surprise."""

import base64
import http.client
import json
import ssl
import sys
import threading
import time


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def expect(condition, text):
    if not condition:
        fail(text)
    LAST_CHECK[0] = text


# The last check passed, named in a failure that is no check (a dropped
# connection, a time-out).
LAST_CHECK = ["none"]


class Client:
    """One kept-alive HTTPS connection from a loopback address of its own
    choosing, so that each client counts as a place of its own."""

    def __init__(self, port, source):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        self.connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=60, context=context,
                                                      source_address=(source, 0))
        self.connection.connect()

    def sign_in(self, way, name, password):
        """(signed in, the reply's error text)."""
        # The server keeps a connection only when asked to.
        headers = {"Connection": "keep-alive"}
        if way == "login":
            body = json.dumps({"userName": name, "password": password})
            headers["Content-Type"] = "application/json"
            self.connection.request("POST", "/api/v1/login", body=body, headers=headers)
        else:
            pair = base64.b64encode(("%s:%s" % (name, password)).encode()).decode()
            headers["Authorization"] = "Basic " + pair
            self.connection.request("GET", "/api/v1/no-such-route", headers=headers)
        reply = self.connection.getresponse()
        data = json.loads(reply.read() or b"{}")
        text = data.get("errorText", "")
        if way == "login":
            return reply.status == 200 and len(data.get("userSessionId", "")) == 64, text
        # Past authentication, only the route is missing.
        return reply.status == 400 and text == "Wrong request path", text

    def close(self):
        self.connection.close()


def six_failures(client, way, name_of, password):
    """Six failing sign-ins one after the other. Returns whether the fifth
    and sixth were held back, and when the fourth was sent: an attempt is let
    through half a second (fifth) and a second (sixth) after the one before
    it, so counted from sending the fourth they are answered no earlier than
    0.5 s and 1.5 s later, however long each check takes."""
    sent, answered = [], []
    for attempt in range(6):
        sent.append(time.monotonic())
        ok, text = client.sign_in(way, name_of(attempt), password)
        answered.append(time.monotonic())
        expect(not ok, "attempt %d refused: %r" % (attempt, text))
    print("answers %s s after the sends" % ["%.3f" % (a - s) for s, a in zip(sent, answered)], flush=True)
    held = answered[4] - sent[3] >= 0.45 and answered[5] - sent[3] >= 1.45
    return held, sent[3]


def main():
    way, port = sys.argv[1], int(sys.argv[2])

    # bob signs in from the guesser's address first, which makes that pair
    # a known one: the address's failures then do not slow him there.
    bob_here = Client(port, "127.0.0.1")
    ok, text = bob_here.sign_in(way, "bob", "bob-pass")
    expect(ok, "bob signs in: %r" % text)

    guesser = Client(port, "127.0.0.1")
    held, fourth_sent = six_failures(guesser, way, lambda attempt: "alice", "wrong-guess")
    expect(held, "six wrong passwords for one name: the fifth and sixth wait half a second and a second")

    # The owner's right password waits its turn (two seconds now); bob signs
    # in meanwhile, where he signed in before and from elsewhere.
    owner = {}

    def owner_signs_in():
        owner["result"] = guesser.sign_in(way, "alice", "alice-pass")
        owner["answered"] = time.monotonic()

    started = time.monotonic()
    thread = threading.Thread(target=owner_signs_in)
    thread.start()
    others = {}
    for name, client in (("bob here", bob_here), ("bob elsewhere", Client(port, "127.0.0.2"))):
        ok, text = client.sign_in(way, "bob", "bob-pass")
        expect(ok, "%s signs in meanwhile: %r" % (name, text))
        others[name] = time.monotonic()
        client.close()
    thread.join()
    ok, text = owner["result"]
    expect(ok, "the right password after the wait: %r" % text)
    # Let through two seconds after the sixth guess, so 3.5 s after the
    # fourth was sent, whatever each check took.
    waited = owner["answered"] - fourth_sent
    print("the right password came %.3f s after the fourth guess was sent; bob after %s s" %
          (waited, ["%.3f" % (t - started) for t in others.values()]), flush=True)
    expect(waited >= 3.45, "the right password came %.3f s after the fourth guess was sent" % waited)
    expect(all(t < owner["answered"] for t in others.values()), "bob was held up behind the owner's wait")
    guesser.close()

    # Many names from one address: the address counts.
    sprayer = Client(port, "127.0.0.3")
    held, _ = six_failures(sprayer, way, lambda attempt: "ghost%d" % attempt, "whatever")
    expect(held, "six names from one address: the fifth and sixth wait half a second and a second")
    sprayer.close()
    print("ok", flush=True)


if __name__ == "__main__":
    try:
        main()
    except (OSError, http.client.HTTPException, ValueError) as error:
        fail("%s: %s (after: %s)" % (type(error).__name__, error, LAST_CHECK[0]))
