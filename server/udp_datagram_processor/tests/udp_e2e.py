"""End-to-end check of the UDP media channel of a running server, as a
client sees it:

    python3 udp_e2e.py HOST PORT USER_NAME PASSWORD

Logs in over TLS, takes the session's UDP key from the event that follows
the login, and pings the server over UDP on the TCP port number, sent to
127.0.0.1 and to 127.0.0.2: each answer must carry the ping's request id and
NoError and come from the address the ping was sent to. A text-message
request sent over UDP must get no answer, over UDP or TCP. Then two
sessions of the user talk in a room of theirs: a copy of one's audio frame,
sent again from another port and from its own, is not heard again and does
not take the session's address. Exits non-zero with the reason on the first
surprise.

The datagram form, from the client's side:
- to the server: an ArgList [ByteArray hash, ByteArray IV + ciphertext],
  the hash being the first 16 bytes of the SHA-1 of the session id;
- inside, both ways: AES-256-CTR under the session's key of the ArgList
  [ByteArray session id, ByteArray message];
- from the server: the IV and the ciphertext alone, with the receiving
  session's id inside."""

import hashlib
import os
import socket
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

import halvet_client as hc

BACKGROUND_EVENTS = (16, 69, 290, 292)


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def expect(condition, text):
    if not condition:
        fail(text)


def session_hash(session_id):
    return hashlib.sha1(session_id).digest()[:16]


def aes_ctr(key, iv, data):
    cipher = Cipher(algorithms.AES(key), modes.CTR(iv)).encryptor()
    return cipher.update(data) + cipher.finalize()


def datagram(session_id, key, message_bytes):
    inner = hc.encode_args([(hc.BYTE_ARRAY, session_id), (hc.BYTE_ARRAY, message_bytes)])
    iv = os.urandom(16)
    return hc.encode_args([(hc.BYTE_ARRAY, session_hash(session_id)), (hc.BYTE_ARRAY, iv + aes_ctr(key, iv, inner))])


def open_datagram(session_id, key, payload):
    expect(len(payload) > 16, "an answer longer than its IV: %r" % payload)
    items = hc.decode_args(aes_ctr(key, payload[:16], payload[16:]))
    expect(len(items) >= 2 and items[0] == (hc.BYTE_ARRAY, session_id),
           "the answer names our session inside: %r" % items[:1])
    return hc.decode_message(items[1][1])


def login(host, port, name, password):
    c = hc.Connection(host, port)
    c.handshake()
    reply = c.login(2, name, password)
    expect(reply["status"] == hc.LOGIN_SUCCESS, "login: %r" % reply)
    while True:
        message = c.receive()
        if message.type_id == hc.UDP_CRYPT_KEY_CHANGED_EVENT:
            key = message.items[0][1]
            expect(len(key) == 32, "a 32-byte key")
            return c, reply["session_id"], key
        expect(message.type_id in BACKGROUND_EVENTS, "the key event follows the login: %r" % message)


def next_of(c, type_id, timeout=60):
    """The next message of the type over TCP; others on the way are left
    aside."""
    while True:
        try:
            message = c.receive(timeout)
        except socket.timeout:
            fail("no message of type %d in time" % type_id)
        if message.type_id == type_id:
            return message


def udp_socket(timeout=30):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(timeout)
    return s


def receive_message(udp, session_id, key, what):
    try:
        payload = udp.recvfrom(65536)[0]
    except socket.timeout:
        fail("nothing came: " + what)
    return open_datagram(session_id, key, payload)


def expect_silence(udp, what):
    udp.settimeout(0.5)
    try:
        udp.recvfrom(65536)
        fail("a datagram came: " + what)
    except socket.timeout:
        pass
    udp.settimeout(30)


def replayed_frames(host, port, name, password):
    """Two sessions of one user listen and talk in a new room; a copy of the
    first one's frame changes nothing."""
    first, first_session, first_key = login(host, port, name, password)
    first.send(hc.create_public_room_request(30, "udp replay"))
    _, error, room_id = hc.parse_entity_id_response(next_of(first, hc.CREATE_PUBLIC_ROOM_RESPONSE))
    expect(error == (0, ""), "the room is made: %r" % (error,))
    second, second_session, second_key = login(host, port, name, password)
    for request_id, c in ((31, first), (32, second)):
        c.send(hc.set_user_intercom_summary_request(request_id, [room_id], [room_id], [], []))
        _, error = hc.parse_plain_response(next_of(c, hc.SET_USER_INTERCOM_SUMMARY_RESPONSE))
        expect(error == (0, ""), "the summary is taken: %r" % (error,))

    first_udp, second_udp, replayer = udp_socket(), udp_socket(), udp_socket()
    for request_id, udp, session_id, key in ((33, first_udp, first_session, first_key),
                                             (34, second_udp, second_session, second_key)):
        udp.sendto(datagram(session_id, key, hc.udp_ping_request(request_id)), (host, port))
        message = receive_message(udp, session_id, key, "the ping's answer")
        expect(message.type_id == hc.UDP_PING_RESPONSE, "a ping response: %r" % message)

    captured = datagram(first_session, first_key, hc.transmit_audio_frame_command(b"frame-1"))
    first_udp.sendto(captured, (host, port))
    heard = receive_message(second_udp, second_session, second_key, "the frame")
    expect(heard.type_id == hc.AUDIO_FRAME_EVENT and heard.items[2] == (hc.BYTE_ARRAY, b"frame-1"),
           "the frame is heard: %r" % heard)
    replayer.sendto(captured, (host, port))
    first_udp.sendto(captured, (host, port))
    # Datagrams are handled in turn: the ping's answer comes first only if
    # the copies played nothing.
    second_udp.sendto(datagram(second_session, second_key, hc.udp_ping_request(35)), (host, port))
    message = receive_message(second_udp, second_session, second_key, "the ping's answer")
    expect(message.type_id == hc.UDP_PING_RESPONSE and message.items[0] == (hc.INT32, 35),
           "the frame is not heard again: %r" % message)

    # The first session's address is still its own.
    second_udp.sendto(datagram(second_session, second_key, hc.transmit_audio_frame_command(b"frame-2")),
                      (host, port))
    heard = receive_message(first_udp, first_session, first_key, "the answer frame at the talker's port")
    expect(heard.type_id == hc.AUDIO_FRAME_EVENT and heard.items[2] == (hc.BYTE_ARRAY, b"frame-2"),
           "the answer frame is heard: %r" % heard)
    expect_silence(replayer, "to the port the copy came from")
    expect_silence(second_udp, "to the listener after the copies")
    print("copies of a frame play nothing and move nobody", flush=True)


def main():
    host, port, name, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    c, session_id, key = login(host, port, name, password)

    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", 0))
    udp.settimeout(30)
    for request_id, target in ((11, "127.0.0.1"), (12, "127.0.0.2")):
        udp.sendto(datagram(session_id, key, hc.udp_ping_request(request_id)), (target, port))
        try:
            payload, sender = udp.recvfrom(65536)
        except socket.timeout:
            fail("no answer to the ping sent to %s" % target)
        expect(sender == (target, port), "the answer comes from %s:%d, not %r" % (target, port, sender))
        message = open_datagram(session_id, key, payload)
        expect(message.type_id == hc.UDP_PING_RESPONSE, "a ping response: %r" % message)
        request, error = hc.parse_plain_response(message)
        expect(request == request_id and error == (0, ""), "request id and NoError: %r" % message)
        print("ping via %s answered from %s:%d" % (target, sender[0], sender[1]), flush=True)

    # A text-message request over UDP is read and dropped: the ping after it
    # is the first and only answer, and nothing comes over TCP.
    request = hc.create_text_message_request(21, 1, "over UDP")
    udp.sendto(datagram(session_id, key, request), ("127.0.0.1", port))
    udp.sendto(datagram(session_id, key, hc.udp_ping_request(22)), ("127.0.0.1", port))
    message = open_datagram(session_id, key, udp.recvfrom(65536)[0])
    expect(message.type_id == hc.UDP_PING_RESPONSE and message.items[0][1] == 22,
           "only the ping is answered: %r" % message)
    udp.settimeout(0.5)
    try:
        payload, sender = udp.recvfrom(65536)
        fail("a second answer: %r" % open_datagram(session_id, key, payload))
    except socket.timeout:
        pass
    try:
        while True:
            message = c.receive(timeout=0.5)
            expect(message.type_id in BACKGROUND_EVENTS, "nothing over TCP: %r" % message)
    except socket.timeout:
        pass
    replayed_frames(host, port, name, password)
    print("OK", flush=True)


if __name__ == "__main__":
    main()
