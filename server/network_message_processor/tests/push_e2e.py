"""Message pushes to an iOS device end to end, driven from the test:

    python3 push_e2e.py HOST PORT ROOM_ID STEP

The server holds "alice" (desktop) and "bob", both members of the room,
passwords "Alice-pass-1" and "Bob-pass-1". Steps:

- "first": bob logs in from iOS with the device token "ios-device-1" and
  stays connected; alice posts one message; then she posts a second one,
  which bob reads at once, before its push is due.
- "post": alice posts one message (bob's mobile session lives on without a
  connection, as it has a device token).

Exits non-zero with the reason on the first surprise."""

import sys

import halvet_client as hc

BACKGROUND_EVENTS = (16, 290, 292, hc.DATA_SYNC_REQUIRED_EVENT, hc.UDP_CRYPT_KEY_CHANGED_EVENT)


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def expect(condition, text):
    if not condition:
        fail(text)


def log_in(host, port, name, client_type=hc.CLIENT_LINUX_DESKTOP, device_token=""):
    c = hc.Connection(host, port)
    c.handshake(request_id=1, types=(hc.HANDSHAKE_REQUEST, hc.TCP_PING_REQUEST) + hc.TEXT_MESSAGE_TYPES)
    c.send(hc.login_request(2, name, name.capitalize() + "-pass-1", client_type, device_token))
    reply = hc.parse_login_response(c.expect(hc.LOGIN_RESPONSE))
    expect(reply["status"] == hc.LOGIN_SUCCESS, "%s logs in: %r" % (name, reply))
    c.user_id = reply["user_id"]
    return c


def until(c, type_id):
    while True:
        message = c.receive()
        if message.type_id in BACKGROUND_EVENTS:
            continue
        if message.type_id == type_id:
            return message


def post(c, request_id, room_id, text):
    c.send(hc.create_text_message_request(request_id, room_id, text))
    _, error, message_id = hc.parse_entity_id_response(until(c, hc.CREATE_TEXT_MESSAGE_RESPONSE))
    expect(error == (0, ""), "message posted: %r" % (error,))
    return message_id


def main(host, port, room_id, step):
    if step == "first":
        bob = log_in(host, port, "bob", hc.CLIENT_IOS, "ios-device-1")
        alice = log_in(host, port, "alice")
        post(alice, 10, room_id, "the first one")
        second_id = post(alice, 11, room_id, "read at once")
        created = hc.parse_text_message_event(until(bob, hc.TEXT_MESSAGE_CREATED_EVENT))
        while created["id"] != second_id:
            created = hc.parse_text_message_event(until(bob, hc.TEXT_MESSAGE_CREATED_EVENT))
        bob.send(hc.set_text_messages_read_timestamps_request(12, [second_id], [created["created"] + 1]))
        _, error = hc.parse_plain_response(until(bob, hc.SET_TEXT_MESSAGES_READ_TIMESTAMPS_RESPONSE))
        expect(error == (0, ""), "read mark accepted: %r" % (error,))
    elif step == "post":
        alice = log_in(host, port, "alice")
        post(alice, 10, room_id, "one more")
    else:
        fail("unknown step " + step)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
