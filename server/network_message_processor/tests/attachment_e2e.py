"""Alice uploads a file in chunks over TLS against a running server; bob, a
member of the same room, sees the upload and the verification advance, then
downloads the file and gets it byte for byte. A second upload declares a
wrong checksum and ends in the mismatch state:

    python3 attachment_e2e.py HOST PORT ROOM_ID WORK_DIR

The server holds the users "alice" and "bob" (passwords "Alice-pass-1" and
"Bob-pass-1"), both members of the room. The checksums come from sha1sum
over files written in WORK_DIR. Prints "mismatch: ID" for the second
attachment's id. Exits non-zero with the reason on the first surprise."""

import os
import random
import subprocess
import sys

import halvet_client as hc

BACKGROUND_EVENTS = (16, 290, 292, hc.DATA_SYNC_REQUIRED_EVENT, hc.UDP_CRYPT_KEY_CHANGED_EVENT,
                     hc.TEXT_MESSAGE_CREATED_EVENT, hc.TEXT_MESSAGE_UPDATED_EVENT, hc.ATTACHMENT_CREATED_EVENT)
CHUNK = 256 * 1024


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def expect(condition, text):
    if not condition:
        fail(text)


def log_in(host, port, name, compression):
    c = hc.Connection(host, port, timeout=60.0)
    c.handshake(request_id=1, compression=compression)
    c.send(hc.login_request(2, name, name.capitalize() + "-pass-1"))
    reply = hc.parse_login_response(c.expect(hc.LOGIN_RESPONSE))
    expect(reply["status"] == hc.LOGIN_SUCCESS, "%s logs in: %r" % (name, reply))
    return c


def answer(c, request, response_type):
    """Sends the request; its response, the other messages met on the way
    kept in c.seen."""
    c.send(request)
    while True:
        message = c.receive()
        if message.type_id == response_type:
            return message
        if message.type_id not in BACKGROUND_EVENTS:
            c.seen.append(message)


def sha1sum(work_dir, name, content):
    path = os.path.join(work_dir, name)
    with open(path, "wb") as f:
        f.write(content)
    digest = subprocess.run(["sha1sum", path], check=True, capture_output=True, text=True).stdout.split()[0]
    return bytes.fromhex(digest)


def new_attachment(alice, room_id, request_id, name, size):
    """An empty-text message carrying one new attachment: its id."""
    response = answer(alice, hc.create_text_message_request(request_id, room_id, ""), hc.CREATE_TEXT_MESSAGE_RESPONSE)
    _, error, message_id = hc.parse_entity_id_response(response)
    expect(error == (0, ""), "a message to carry the file: %r" % (error,))
    response = answer(alice, hc.create_attachment_request(request_id + 1, room_id, message_id, name, size),
                      hc.CREATE_ATTACHMENT_RESPONSE)
    _, error, attachment = hc.parse_create_attachment_response(response)
    expect(error == (0, "") and attachment and attachment["state"] == hc.ATTACHMENT_INITIAL
           and attachment["file_size"] == size and attachment["text_message_id"] == message_id,
           "the attachment is created: %r" % ((error, attachment),))
    return attachment["id"]


def upload(alice, attachment_id, content, checksum, first_request_id):
    response = answer(alice, hc.set_attachment_file_checksum_request(first_request_id, attachment_id, checksum),
                      hc.SET_ATTACHMENT_FILE_CHECKSUM_RESPONSE)
    expect(hc.parse_plain_response(response)[1] == (0, ""), "the checksum is declared")
    request_id = first_request_id
    for offset in range(0, len(content), CHUNK):
        request_id += 1
        response = answer(alice, hc.append_attachment_chunk_request(request_id, attachment_id, offset,
                                                                    content[offset:offset + CHUNK]),
                          hc.APPEND_ATTACHMENT_CHUNK_RESPONSE)
        expect(hc.parse_append_attachment_chunk_response(response) == (request_id, attachment_id, hc.CHUNK_OK),
               "chunk at %d appended: %r" % (offset, response))


def watch_until_state(c, attachment_id, final_states):
    """Progress byte counts and states of the attachment that c sees until
    one of the final states."""
    progress, states = [], []
    pending, c.seen = c.seen, []
    while True:
        message = pending.pop(0) if pending else c.receive()
        if message.type_id == hc.ATTACHMENT_UPLOAD_PROGRESS_EVENT:
            event_id, done = hc.parse_upload_progress_event(message)
            if event_id == attachment_id:
                progress.append(done)
        elif message.type_id == hc.ATTACHMENT_UPDATED_EVENT:
            attachment = hc.parse_attachment_event(message)
            if attachment["id"] == attachment_id:
                states.append(attachment["state"])
                if attachment["state"] in final_states:
                    return progress, states


def main(host, port, room_id, work_dir):
    alice = log_in(host, port, "alice", compression=False)
    bob = log_in(host, port, "bob", compression=True)
    alice.seen, bob.seen = [], []

    content = random.Random(41).randbytes(3 * 1024 * 1024 + 12345)
    checksum = sha1sum(work_dir, "original.bin", content)
    attachment_id = new_attachment(alice, room_id, 10, "report.bin", len(content))

    response = answer(bob, hc.attachment_file_info_request(20, attachment_id), hc.ATTACHMENT_FILE_INFO_RESPONSE)
    expect(hc.parse_attachment_file_info_response(response) == (20, attachment_id, False, 0),
           "nothing is there before the upload: %r" % response)
    # A client cannot declare its own upload verified.
    response = answer(alice, hc.update_attachment_state_request(21, attachment_id, hc.ATTACHMENT_READY),
                      hc.UPDATE_ATTACHMENT_STATE_RESPONSE)
    expect(hc.parse_plain_response(response)[1]
           == (1, "AttachmentState ReadyForDownloadFromServerToClient cannot be set by a client."),
           "state 15 is refused: %r" % response)

    upload(alice, attachment_id, content, checksum, 100)
    progress, states = watch_until_state(bob, attachment_id, (hc.ATTACHMENT_READY, hc.ATTACHMENT_CHECKSUM_MISMATCH))
    expect(states[-2:] == [hc.ATTACHMENT_VERIFICATION_IN_PROGRESS, hc.ATTACHMENT_READY],
           "bob sees the verification begin and succeed: %r" % states)
    upload_part = progress[:progress.index(len(content)) + 1]
    expect(upload_part and upload_part == sorted(upload_part) and upload_part[0] <= CHUNK,
           "bob sees the upload advance to its end: %r" % progress)
    expect(progress[-1] == len(content) and len(progress) > len(upload_part),
           "and then the verification, to the end again: %r" % progress)

    response = answer(bob, hc.attachment_file_info_request(22, attachment_id), hc.ATTACHMENT_FILE_INFO_RESPONSE)
    expect(hc.parse_attachment_file_info_response(response) == (22, attachment_id, True, len(content)),
           "the whole file is there: %r" % response)

    downloaded = bytearray()
    request_id = 200
    while True:
        request_id += 1
        response = answer(bob, hc.attachment_chunk_request(request_id, attachment_id, len(downloaded), 1024000),
                          hc.ATTACHMENT_CHUNK_RESPONSE)
        got_id, error, chunk_attachment, offset, data = hc.parse_attachment_chunk_response(response)
        expect(got_id == request_id and error == (0, "") and chunk_attachment == attachment_id
               and offset == len(downloaded), "chunk answered: %r" % ((got_id, error, offset),))
        if not data:
            break
        downloaded += data
    expect(bytes(downloaded) == content, "bob's copy equals the original (%d of %d bytes)"
           % (len(downloaded), len(content)))
    expect(sha1sum(work_dir, "downloaded.bin", bytes(downloaded)) == checksum, "and so does its sha1sum")

    # A wrong declared checksum: the file arrives, the verification fails.
    wrong = bytes(20)
    mismatch_id = new_attachment(alice, room_id, 300, "wrong.bin", 1000)
    upload(alice, mismatch_id, content[:1000], wrong, 400)
    _, states = watch_until_state(alice, mismatch_id, (hc.ATTACHMENT_READY, hc.ATTACHMENT_CHECKSUM_MISMATCH))
    expect(states[-1] == hc.ATTACHMENT_CHECKSUM_MISMATCH, "the mismatch is told: %r" % states)
    print("mismatch: %d" % mismatch_id, flush=True)

    for c in (alice, bob):
        c.close()
    print("attachments: ok", flush=True)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
