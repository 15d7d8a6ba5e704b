"""Two users of one room call each other, see each other's camera and talk
on the intercom, against a running server:

    python3 calls_e2e.py HOST PORT ROOM_ID ALICE_ID BOB_ID UDP_CLIENT_DIR

The server holds the users "alice" and "bob" (passwords "Alice-pass-1" and
"Bob-pass-1", user ids as given), both members of the room. The calls and frames go over TLS;
the audio over the UDP media channel, with the datagram client found in
UDP_CLIENT_DIR. Exits non-zero with the reason on the first surprise."""

import socket
import sys

import halvet_client as hc

CALL_ID = bytes(range(16))


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def expect(condition, text):
    if not condition:
        fail(text)


def next_of(c, type_id, timeout=60):
    """The next message of the type; others on the way are left aside (the
    presence, session and summary events that come as they will)."""
    while True:
        try:
            message = c.receive(timeout)
        except socket.timeout:
            fail("no message of type %d in time" % type_id)
        if message.type_id == type_id:
            return message


def answered_ok(c, type_id):
    message = next_of(c, type_id)
    request_id, error = hc.parse_plain_response(message)
    expect(error == (0, ""), "type %d answered without error: %r" % (type_id, error))
    return message


def main(host, port, room_id, alice_user_id, bob_user_id, udp_client_dir):
    sys.path.insert(0, udp_client_dir)
    import udp_e2e as udp_client

    alice, alice_session, alice_key = udp_client.login(host, port, "alice", "Alice-pass-1")
    bob, bob_session, bob_key = udp_client.login(host, port, "bob", "Bob-pass-1")

    # Both listen, talk, watch and stream in the room.
    for request_id, c in ((10, alice), (11, bob)):
        c.send(hc.set_user_intercom_summary_request(request_id, [room_id], [room_id], [room_id], [room_id]))
        answered_ok(c, hc.SET_USER_INTERCOM_SUMMARY_RESPONSE)

    # Alice calls bob; bob accepts; alice hears of it.
    alice.send(hc.start_call_request(20, CALL_ID, room_id, bob_user_id))
    answered_ok(alice, hc.START_CALL_RESPONSE)
    ring = next_of(bob, hc.INCOMING_CALL_EVENT)
    expect(ring.items == [(hc.BYTE_ARRAY, CALL_ID), (hc.INT64, room_id), (hc.INT64, alice_user_id)],
           "the ring names the call, the room and the caller: %r" % ring)
    bob.send(hc.accept_call_request(21, CALL_ID))
    answered_ok(bob, hc.ACCEPT_CALL_RESPONSE)
    accepted = next_of(alice, hc.CALL_ACCEPTED_EVENT)
    expect(accepted.items[0] == (hc.BYTE_ARRAY, CALL_ID), "the accept names the call: %r" % accepted)

    # Alice's camera reaches bob, with her user id.
    alice.send(hc.transmit_video_frame_request(22))
    # Its response carries the request id only.
    expect(next_of(alice, hc.TRANSMIT_VIDEO_FRAME_RESPONSE).items == [(hc.INT32, 22)], "the frame answered")
    video = next_of(bob, hc.VIDEO_FRAME_EVENT)
    expect(video.items[0] == (hc.INT64, alice_user_id), "the frame is alice's: %r" % video)

    # The audio: bob makes himself known to the relay with a ping, alice
    # sends two frames, bob receives both from alice's channel.
    bob_udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    bob_udp.bind(("127.0.0.1", 0))
    bob_udp.settimeout(10)
    alice_udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    alice_udp.bind(("127.0.0.1", 0))
    bob_udp.sendto(udp_client.datagram(bob_session, bob_key, hc.udp_ping_request(30)), (host, port))
    pong = udp_client.open_datagram(bob_session, bob_key, bob_udp.recvfrom(65536)[0])
    expect(pong.type_id == hc.UDP_PING_RESPONSE, "bob's ping answered: %r" % pong)
    channels = set()
    for payload in (b"audio-1", b"audio-2"):
        alice_udp.sendto(udp_client.datagram(alice_session, alice_key, hc.transmit_audio_frame_command(payload)),
                         (host, port))
        try:
            heard = udp_client.open_datagram(bob_session, bob_key, bob_udp.recvfrom(65536)[0])
        except socket.timeout:
            fail("bob hears no audio frame")
        expect(heard.type_id == hc.AUDIO_FRAME_EVENT, "an audio frame event: %r" % heard)
        expect(heard.items[0] == (hc.INT64, alice_user_id), "from alice: %r" % heard)
        expect(heard.items[1][0] == hc.INT32, "with a channel id: %r" % heard)
        expect(heard.items[2] == (hc.BYTE_ARRAY, payload), "the frame unchanged: %r" % heard)
        channels.add(heard.items[1][1])
    expect(len(channels) == 1, "one channel for alice's frames: %r" % channels)

    # Alice hangs up: bob hears RemoteEnded.
    alice.send(hc.end_call_request(40, CALL_ID))
    answered_ok(alice, hc.END_CALL_RESPONSE)
    ended = next_of(bob, hc.CALL_ENDED_EVENT)
    expect(ended.items[0] == (hc.BYTE_ARRAY, CALL_ID) and ended.items[1] == (hc.INT8, hc.CALL_END_REMOTE_ENDED),
           "the call ended by the other side: %r" % ended)
    print("OK", flush=True)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
