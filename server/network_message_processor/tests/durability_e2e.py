"""What the server acknowledged survives a SIGKILL of its process.

    python3 durability_e2e.py post HOST PORT ADMIN PASSWORD ACK_FILE SERVER_PID ROUND
    python3 durability_e2e.py verify HOST PORT ADMIN PASSWORD ACK_FILE

post: the administrator posts into the test room (created on the first
round) with several requests in flight; after a while it creates a user and
a room, sends more posts right behind them, and kills the server with
SIGKILL as soon as both creations are acknowledged, with posts still in
flight. Every acknowledgement that reaches the client, before or after the
kill, is appended to ACK_FILE at once.

verify (against the restarted server): every acknowledged message is there
with its text under its id (so no acknowledged id holds another message),
every acknowledged room takes a post, every acknowledged user signs in, and
a new post gets an id that was never acknowledged before.

Exits non-zero with the reason on the first surprise."""

import json
import os
import signal
import socket
import sys

import halvet_client as hc

IN_FLIGHT = 8
ACKS_BEFORE_THE_KILL = 120
USER_PASSWORD = "Durable-pass-1"


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def expect(condition, text):
    if not condition:
        fail(text)


def log_in(host, port, name, password):
    c = hc.Connection(host, port)
    c.handshake(request_id=1, types=(hc.HANDSHAKE_REQUEST, hc.TCP_PING_REQUEST) + hc.TEXT_MESSAGE_TYPES)
    reply = c.login(2, name, password)
    expect(reply["status"] == hc.LOGIN_SUCCESS, "%s signs in: %r" % (name, reply))
    return c


def read_acks(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


class AckLog:
    """Appends each acknowledgement as one line, on disk before the next is
    read."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)

    def add(self, **entry):
        os.write(self.fd, (json.dumps(entry) + "\n").encode())


def response_to(c, type_id, request_id):
    while True:
        message = c.receive()
        if message.type_id == type_id and message.items[0][1] == request_id:
            return message


def post(host, port, admin, password, ack_file, pid, round_number):
    pid = int(pid)
    acks = AckLog(ack_file)
    c = log_in(host, port, admin, password)
    rooms = [entry for entry in read_acks(ack_file) if entry["kind"] == "room"]
    if rooms:
        room_id = rooms[0]["id"]
    else:
        c.send(hc.create_public_room_request(3, "Durable talk"))
        _, error, room_id = hc.parse_entity_id_response(response_to(c, hc.CREATE_PUBLIC_ROOM_RESPONSE, 3))
        expect(error == (0, "") and room_id > 0, "the test room: %r" % (error,))
        acks.add(kind="room", id=room_id, name="Durable talk")

    texts = {}  # request id -> text of a post in flight
    next_request = [100]

    def send_post():
        request_id = next_request[0]
        next_request[0] += 1
        texts[request_id] = "round %s post %d" % (round_number, request_id)
        c.send(hc.create_text_message_request(request_id, room_id, texts[request_id]))

    user_name = "durable%s" % round_number
    room_name = "Durable room %s" % round_number
    waiting = {}  # request id -> what a creation is
    acknowledged = 0
    killed = False

    def handle(message):
        nonlocal acknowledged
        if message.type_id == hc.CREATE_TEXT_MESSAGE_RESPONSE:
            request_id, error, message_id = hc.parse_entity_id_response(message)
            text = texts.pop(request_id)
            if error == (0, "") and message_id > 0:
                acks.add(kind="message", id=message_id, text=text)
                acknowledged += 1
            return True
        if message.type_id in (hc.CREATE_PUBLIC_ROOM_RESPONSE, hc.CREATE_USER_RESPONSE):
            request_id = message.items[0][1]
            what = waiting.pop(request_id, None)
            if what is None:
                return False
            error = hc.parse_error(message.items[1][1])
            if error == (0, ""):
                if what == "room":
                    acks.add(kind="room", id=message.items[2][1], name=room_name)
                else:
                    acks.add(kind="user", name=user_name)
        return False

    try:
        for _ in range(IN_FLIGHT):
            send_post()
        while acknowledged < ACKS_BEFORE_THE_KILL:
            if handle(c.receive()):
                send_post()
        # The creations with posts right behind them, in one write: they are
        # handled in one go, and their answers come while the posts are still
        # being worked on.
        waiting[90] = "user"
        waiting[91] = "room"
        burst = [hc.create_user_request(90, user_name, USER_PASSWORD), hc.create_public_room_request(91, room_name)]
        for _ in range(IN_FLIGHT):
            request_id = next_request[0]
            next_request[0] += 1
            texts[request_id] = "round %s post %d" % (round_number, request_id)
            burst.append(hc.create_text_message_request(request_id, room_id, texts[request_id]))
        c.send_raw(b"".join(hc.frame(m) for m in burst))
        while waiting:
            if handle(c.receive()):
                send_post()
        os.kill(pid, signal.SIGKILL)
        killed = True
        # What was on its way before the kill still counts.
        while True:
            handle(c.receive(timeout=10))
    except (hc.ProtocolError, socket.timeout, OSError) as error:
        expect(killed, "the connection ended before the kill: %s" % error)
    print("round %s: %d posts acknowledged, %d in flight at the kill" % (round_number, acknowledged, len(texts)),
          flush=True)


def verify(host, port, admin, password, ack_file):
    entries = read_acks(ack_file)
    messages = {e["id"]: e["text"] for e in entries if e["kind"] == "message"}
    expect(len(messages) == len([e for e in entries if e["kind"] == "message"]),
           "an id was acknowledged twice")
    c = log_in(host, port, admin, password)
    ids = sorted(messages)
    found = {}
    for start in range(0, len(ids), 200):
        request_id = 1000 + start
        c.send(hc.text_messages_request(request_id, ids[start:start + 200]))
        _, stored = hc.parse_text_messages_response(response_to(c, hc.TEXT_MESSAGES_RESPONSE, request_id))
        found.update({m["id"]: m["text"] for m in stored})
    missing = [i for i in ids if i not in found]
    expect(not missing, "%d acknowledged messages are gone, ids %r" % (len(missing), missing[:20]))
    other = [(i, messages[i], found[i]) for i in ids if found[i] != messages[i]]
    expect(not other, "acknowledged ids hold other messages: %r" % other[:10])

    rooms = [e for e in entries if e["kind"] == "room"]
    for index, room in enumerate(rooms):
        request_id = 50 + index
        c.send(hc.create_text_message_request(request_id, room["id"], "still here"))
        _, error, new_id = hc.parse_entity_id_response(response_to(c, hc.CREATE_TEXT_MESSAGE_RESPONSE, request_id))
        expect(error == (0, ""), "room %s (%d) is gone: %r" % (room["name"], room["id"], error))
        expect(new_id not in messages, "the new post got the acknowledged id %d" % new_id)
    users = [e for e in entries if e["kind"] == "user"]
    for user in users:
        log_in(host, port, user["name"], USER_PASSWORD).close()
    print("verified %d messages, %d rooms, %d users" % (len(ids), len(rooms), len(users)), flush=True)


def main():
    phase, host, port, admin, password, ack_file = sys.argv[1:7]
    if phase == "post":
        post(host, int(port), admin, password, ack_file, *sys.argv[7:9])
    else:
        verify(host, int(port), admin, password, ack_file)


if __name__ == "__main__":
    main()
