"""End-to-end scenarios of the request side, driven by the scripted client
over TLS against a running server:

    python3 processor_e2e.py SCENARIO HOST PORT ADMIN_NAME ADMIN_PASSWORD

The server holds an administrator with that name and password, the active
user "bob" with the password "Bob-pass-1" and the suspended user "carl" with
the password "Carl-pass-1". Each scenario exits non-zero with the reason on
the first surprise."""

import socket
import sys

import halvet_client as hc

# Told when they happen, not in answer to a request: session information
# and presence changes.
BACKGROUND_EVENTS = (16, 290, 292)


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def expect(condition, text):
    if not condition:
        fail(text)
    LAST_CHECK[0] = text


# The last check passed, named in a failure that is no check (a time-out).
LAST_CHECK = ["none"]


def connect(host, port):
    c = hc.Connection(host, port)
    hs = hc.parse_handshake_response(c.handshake(request_id=1))
    expect(hs["error"] == b"", "handshake with version 21 succeeds: %r" % hs)
    return c


def next_skipping_session_info(c):
    """The next message that is no session-info event (administrators learn
    about every new session, their own among them)."""
    while True:
        message = c.receive()
        if message.type_id not in BACKGROUND_EVENTS:
            return message


def expect_type(c, type_id):
    message = next_skipping_session_info(c)
    expect(message.type_id == type_id, "expected type %d, got %r" % (type_id, message))
    return message


def ping(c, request_id):
    c.send(hc.ping_request(request_id, 1234))
    reply = hc.parse_ping_response(expect_type(c, hc.TCP_PING_RESPONSE))
    expect(reply["request_id"] == request_id and reply["client_timestamp"] == 1234, "ping: %r" % reply)
    return reply


def login_and_key(c, request_id, name, password, client_type=hc.CLIENT_LINUX_DESKTOP):
    """Logs in; checks the response comes first and the UDP key after it."""
    c.send(hc.login_request(request_id, name, password, client_type))
    first = c.receive()
    expect(first.type_id == hc.LOGIN_RESPONSE, "the login response comes first: %r" % first)
    reply = hc.parse_login_response(first)
    expect(reply["request_id"] == request_id and reply["status"] == hc.LOGIN_SUCCESS, "login ok: %r" % reply)
    expect(len(reply["session_id"]) == 32 and reply["user_id"] > 0, "session id and user id: %r" % reply)
    key = next_skipping_session_info(c)
    expect(key.type_id == hc.UDP_CRYPT_KEY_CHANGED_EVENT, "the UDP key follows the login: %r" % key)
    expect(len(key.items[0][1]) == 32, "a 32-byte key")
    return reply


def scenario_handshake(host, port, admin, password):
    c = hc.Connection(host, port)
    first = hc.parse_handshake_response(c.handshake(request_id=7))
    expect(first["request_id"] == 7 and first["error"] == b"", "version 21: %r" % first)
    expect((first["min_version"], first["max_version"]) == (21, 21), "range 21..21")
    expect(first["redirect"] == ("", 0), "no redirect: %r" % (first["redirect"],))
    expect(len(first["server_id"]) == 16, "a 16-byte server id")
    expect(0 in first["types"] and hc.COMPRESSION_MARK in first["types"], "types hold 0 and 0x7f00")
    expect(first["types"] == sorted(first["types"]), "types ascending")
    for version in (20, 22):
        c.send(hc.handshake_request(8, version=version))
        reply = hc.parse_handshake_response(c.expect(hc.HANDSHAKE_RESPONSE))
        code, text = hc.parse_error(reply["error"])
        expected = ("Unsupported protocol version provided by client: %d; while server expects protocol "
                    "version from 21 to 21" % version)
        expect(code == 1 and text == expected, "version %d: %r" % (version, (code, text)))
        expect(reply["server_id"] == first["server_id"] and reply["types"] == first["types"],
               "a refused version still gets every member")
    # A connection that refused a version still serves: the client decides.
    c.ping(9)
    print("ok")


def scenario_login(host, port, admin, password):
    c = connect(host, port)
    # Before a login only the login-free requests are served.
    c.send(hc.server_health_request(2))
    text = hc.parse_server_error_event(c.expect(hc.SERVER_ERROR_EVENT))
    expect(text.startswith("You need to login first to perform this action: ServerHealthRequest"),
           "health before login: %r" % text)
    for request_id, name, secret, status in [
        (3, "nobody", "whatever-1", hc.LOGIN_NO_SUCH_USER),
        (4, admin, password + "x", hc.LOGIN_INVALID_PASSWORD),
        (5, "carl", "Carl-pass-1", hc.LOGIN_ACCOUNT_IS_NOT_ACTIVE),
        (6, "carl", "wrong", hc.LOGIN_ACCOUNT_IS_NOT_ACTIVE),
    ]:
        reply = c.login(request_id, name, secret)
        expect(reply == {"request_id": request_id, "status": status, "session_id": b"", "user_id": -1,
                         "cloud": False}, "login %s: %r" % (name, reply))
    c.send(hc.server_health_request(7))
    expect(c.expect(hc.SERVER_ERROR_EVENT), "failed logins bind nothing")
    c.close()

    # The password, then its stored hash form (clients keep and send it).
    for secret in (password, hc.password_hash(password)):
        c = connect(host, port)
        login_and_key(c, 10, admin, secret)
        ping(c, 11)
        c.close()
    print("ok")


def scenario_session(host, port, admin, password):
    first = connect(host, port)
    reply = login_and_key(first, 2, admin, password)
    session_id, admin_id = reply["session_id"], reply["user_id"]

    # A second connection joins the session by its id.
    second = connect(host, port)
    second.send(hc.init_connection_request(3, b"\x01" * 32))
    expect(hc.parse_init_connection_response(expect_type(second, hc.INIT_CONNECTION_RESPONSE))["status"] == 1,
           "an unknown session id is refused")
    second.send(hc.init_connection_request(4, session_id))
    expect(hc.parse_init_connection_response(expect_type(second, hc.INIT_CONNECTION_RESPONSE)) ==
           {"request_id": 4, "status": 0}, "the session's id joins it")
    reply = ping(second, 5)
    expect(reply["server_timestamp"] > 0, "ping carries the server clock")

    # Health for the administrator, on the joined connection.
    second.send(hc.server_health_request(6))
    health = hc.parse_server_health_response(next_skipping_session_info(second))
    expect(health["request_id"] == 6 and (health["min_version"], health["max_version"]) == (21, 21),
           "health: %r" % health)
    expect(health["connections"] >= 2 and health["sessions"] >= 1 and health["uptime"] >= 0,
           "health counts: %r" % health)
    expect(health["version"] != "", "health names the version")

    # A plain user is refused, with the reason.
    bob = connect(host, port)
    bob_reply = login_and_key(bob, 7, "bob", "Bob-pass-1", hc.CLIENT_WINDOWS)
    bob.send(hc.server_health_request(8))
    text = hc.parse_server_error_event(next_skipping_session_info(bob))
    expect(text == "Permission denied: Admin rights required.", "health as a user: %r" % text)
    bob.send(hc.simulate_server_crash_request(9, 0))
    reply = next_skipping_session_info(bob)
    expect(reply.type_id == hc.SIMULATE_SERVER_CRASH_RESPONSE, "crash simulation refused in its own type")
    expect(hc.parse_error(reply.items[1][1]) == (1, "Permission denied: Admin rights required."),
           "crash simulation refusal: %r" % reply)

    # Remote input in the administrator's name is refused and reaches nobody.
    bob.send(hc.remote_user_input_event(1, admin_id, bob_reply["user_id"]))
    text = hc.parse_server_error_event(expect_type(bob, hc.SERVER_ERROR_EVENT))
    expect(text == "session->userId() != event.masterUserId()", "forged remote input: %r" % text)
    # Typing in another user's name likewise.
    bob.send(hc.typing_state_broadcast(admin_id, 1))
    text = hc.parse_server_error_event(expect_type(bob, hc.SERVER_ERROR_EVENT))
    expect(text == "Permission denied: The typing state names another user.", "forged typing state: %r" % text)

    # UDP pings belong to the UDP channel.
    bob.send(hc.udp_ping_request(10))
    reply = expect_type(bob, hc.UDP_PING_RESPONSE)
    expect(hc.parse_error(reply.items[1][1]) == (1, "Permission denied: Unsupported Protocol."),
           "UDP ping over TCP: %r" % reply)
    # A request without a handler yet, once granted.
    bob.send(hc.encode_message(248, [(hc.INT32, 11), (hc.INT64, 1), (hc.INT64, admin_id)]))
    text = hc.parse_server_error_event(expect_type(bob, hc.SERVER_ERROR_EVENT))
    expect(text == "Unhandled case: 248", "invite request: %r" % text)
    print("ok")


def main():
    scenario, host, port, admin, password = sys.argv[1:6]
    globals()["scenario_" + scenario](host, int(port), admin, password)


if __name__ == "__main__":
    try:
        main()
    except (hc.ProtocolError, socket.timeout, OSError) as error:
        fail("%s: %s (after: %s)" % (type(error).__name__, error, LAST_CHECK[0]))
