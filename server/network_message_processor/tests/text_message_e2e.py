"""Two clients in one room post, edit, comment, mark as read and delete over
TLS against a running server; a third member who was not logged in then
catches up through the summary checksums, the pages, the id-to-last-modified
maps and the messages by id:

    python3 text_message_e2e.py HOST PORT ROOM_ID

The server holds the users "alice", "bob" and "carol" (passwords
"Alice-pass-1" and so on), all members of the room. Exits non-zero with the
reason on the first surprise."""

import hashlib
import struct
import sys

import halvet_client as hc

# Told when they happen, not in answer to a request: session information,
# presence changes, data-sync notices and the UDP key.
BACKGROUND_EVENTS = (16, 290, 292, hc.DATA_SYNC_REQUIRED_EVENT, hc.UDP_CRYPT_KEY_CHANGED_EVENT)


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def expect(condition, text):
    if not condition:
        fail(text)


def log_in(host, port, name):
    c = hc.Connection(host, port)
    c.handshake(request_id=1, types=(hc.HANDSHAKE_REQUEST, hc.TCP_PING_REQUEST) + hc.TEXT_MESSAGE_TYPES)
    c.send(hc.login_request(2, name, name.capitalize() + "-pass-1"))
    reply = hc.parse_login_response(c.expect(hc.LOGIN_RESPONSE))
    expect(reply["status"] == hc.LOGIN_SUCCESS, "%s logs in: %r" % (name, reply))
    c.user_id = reply["user_id"]
    return c


def until(c, type_id):
    """The messages up to and including the first of the type, background
    events left out."""
    seen = []
    while True:
        message = c.receive()
        if message.type_id in BACKGROUND_EVENTS:
            continue
        seen.append(message)
        if message.type_id == type_id:
            return seen


def answer_after_event(c, request, response_type, event_type):
    """Sends the request; checks that the sender's own event comes before the
    response; returns (event message, response message)."""
    c.send(request)
    seen = until(c, response_type)
    events = [m for m in seen if m.type_id == event_type]
    expect(len(events) == 1 and seen.index(events[0]) < len(seen) - 1,
           "the sender's event (type %d) precedes its response: %r" % (event_type, seen))
    return events[0], seen[-1]


def ping_marker(c, request_id):
    """Everything the server queued for the connection before now, background
    events left out."""
    c.send(hc.ping_request(request_id, 1))
    return [m for m in until(c, hc.TCP_PING_RESPONSE)[:-1]]


def main(host, port, room_id):
    alice = log_in(host, port, "alice")
    bob = log_in(host, port, "bob")
    ping_marker(alice, 90)
    ping_marker(bob, 91)

    # Alice posts; her event comes before her response, bob gets the event.
    event, response = answer_after_event(
        alice, hc.create_text_message_request(10, room_id, "hello bob"),
        hc.CREATE_TEXT_MESSAGE_RESPONSE, hc.TEXT_MESSAGE_CREATED_EVENT)
    request_id, error, message_id = hc.parse_entity_id_response(response)
    expect(request_id == 10 and error == (0, ""), "create answered: %r" % ((request_id, error),))
    posted = hc.parse_text_message_event(event)
    expect(posted["id"] == message_id and posted["text"] == "hello bob", "the event carries it: %r" % posted)
    expect(list(posted["read"]) == [alice.user_id], "read by its author alone: %r" % posted["read"])
    to_bob = hc.parse_text_message_event(bob.expect(hc.TEXT_MESSAGE_CREATED_EVENT))
    expect(to_bob["id"] == message_id and to_bob["user_id"] == alice.user_id, "bob sees it: %r" % to_bob)

    # Bob reads it; alice learns the new read state.
    bob.send(hc.set_text_messages_read_timestamps_request(11, [message_id], [to_bob["created"] + 5]))
    _, error = hc.parse_plain_response(until(bob, hc.SET_TEXT_MESSAGES_READ_TIMESTAMPS_RESPONSE)[-1])
    expect(error == (0, ""), "read mark accepted: %r" % (error,))
    read = hc.parse_text_message_event(until(alice, hc.TEXT_MESSAGE_UPDATED_EVENT)[-1])
    expect(bob.user_id in read["read"], "alice sees bob's read mark: %r" % read["read"])

    # Alice edits it: the read marks become hers alone.
    event, response = answer_after_event(
        alice, hc.update_text_message_request(12, message_id, "hello again"),
        hc.UPDATE_TEXT_MESSAGE_RESPONSE, hc.TEXT_MESSAGE_UPDATED_EVENT)
    expect(hc.parse_entity_id_response(response)[2] == message_id, "update answered with the id")
    edited = hc.parse_text_message_event(until(bob, hc.TEXT_MESSAGE_UPDATED_EVENT)[-1])
    expect(edited["text"] == "hello again" and list(edited["read"]) == [alice.user_id],
           "bob sees the edit with alice's read mark only: %r" % edited)

    # Bob comments; a comment under the comment is refused.
    event, response = answer_after_event(
        bob, hc.create_text_message_request(13, room_id, "a comment", parent_id=message_id),
        hc.CREATE_TEXT_MESSAGE_RESPONSE, hc.TEXT_MESSAGE_CREATED_EVENT)
    comment_id = hc.parse_entity_id_response(response)[2]
    comment = hc.parse_text_message_event(until(alice, hc.TEXT_MESSAGE_CREATED_EVENT)[-1])
    expect(comment["id"] == comment_id and comment["parent_id"] == message_id, "alice sees the comment: %r" % comment)
    bob.send(hc.create_text_message_request(14, room_id, "nested", parent_id=comment_id))
    seen = until(bob, hc.CREATE_TEXT_MESSAGE_RESPONSE)
    request_id, error, refused_id = hc.parse_entity_id_response(seen[-1])
    expect(len(seen) == 1 and error == (1, "TextMessage not found by textMessageId=%d." % comment_id)
           and refused_id == -1, "a comment under a comment is refused: %r" % ((seen, error),))

    # Alice posts and deletes; bob learns both.
    _, response = answer_after_event(
        alice, hc.create_text_message_request(15, room_id, "short-lived"),
        hc.CREATE_TEXT_MESSAGE_RESPONSE, hc.TEXT_MESSAGE_CREATED_EVENT)
    gone_id = hc.parse_entity_id_response(response)[2]
    event, response = answer_after_event(
        alice, hc.delete_text_message_request(16, gone_id), hc.DELETE_TEXT_MESSAGE_RESPONSE,
        hc.TEXT_MESSAGE_DELETED_EVENT)
    expect(event.items[0][1] == gone_id, "the deleted event names it: %r" % event)
    deleted = until(bob, hc.TEXT_MESSAGE_DELETED_EVENT)[-1]
    expect(deleted.items[0][1] == gone_id, "bob sees the deletion: %r" % deleted)

    # Carol was not logged in: nothing reached her. Now she catches up from an
    # empty copy: checksums, then pages, then the maps, then the messages.
    carol = log_in(host, port, "carol")
    expect(not any(m.type_id in (hc.TEXT_MESSAGE_CREATED_EVENT, hc.TEXT_MESSAGE_UPDATED_EVENT)
                   for m in ping_marker(carol, 92)), "nothing old is pushed to a new session")
    carol.send(hc.text_message_summary_checksums_request(20, 2))
    _, checksums = hc.parse_summary_checksums_response(until(carol, hc.TEXT_MESSAGE_SUMMARY_CHECKSUMS_RESPONSE)[-1])
    empty = hashlib.sha1(b"").digest()
    expect(checksums.get(room_id, empty) != empty, "the room differs from an empty copy: %r" % checksums)
    carol.send(hc.text_message_pages_request(21, room_id, 2))
    _, pages_room, pages = hc.parse_pages_response(until(carol, hc.TEXT_MESSAGE_PAGES_RESPONSE)[-1])
    expect(pages_room == room_id and pages, "pages of the room: %r" % pages)
    expect(hashlib.sha1(b"".join(p[2] for p in pages)).digest() == checksums[room_id],
           "the summary checksum is the SHA-1 of the page checksums")
    ids = []
    for index, (first, last, page_checksum) in enumerate(pages):
        carol.send(hc.text_message_id_to_last_modified_request(30 + index, room_id, first, last))
        _, _, entries = hc.parse_id_to_last_modified_response(
            until(carol, hc.TEXT_MESSAGE_ID_TO_LAST_MODIFIED_RESPONSE)[-1])
        digest = hashlib.sha1(b"".join(struct.pack("<qq", i, entries[i]) for i in sorted(entries))).digest()
        expect(digest == page_checksum, "the page checksum covers its entries: %r" % entries)
        ids.extend(sorted(entries))
    expect(ids == [message_id, comment_id], "the room holds the message and the comment: %r" % ids)
    carol.send(hc.text_messages_request(40, ids))
    _, messages = hc.parse_text_messages_response(until(carol, hc.TEXT_MESSAGES_RESPONSE)[-1])
    expect([(m["id"], m["text"]) for m in messages] == [(message_id, "hello again"), (comment_id, "a comment")],
           "carol reads the current state: %r" % messages)
    for c in (alice, bob, carol):
        c.close()
    print("text messages: ok", flush=True)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
