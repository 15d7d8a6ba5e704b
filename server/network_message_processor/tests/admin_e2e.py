"""End-to-end scenarios of the administration requests, driven by the
scripted client over TLS against a running server, as the administrator and
as plain users:

    python3 admin_e2e.py SCENARIO HOST PORT GENERAL_ROOM QUIET_ROOM PRIVATE_ROOM [EXTRA...]

The server holds the administrator "admin" ("Admin-pass-1") and the users
"bob" ("Bob-pass-1") and "carl" ("Carl-pass-1"). The public room GENERAL
has admin (moderator) and bob, the public room QUIET only admin, the private
room is bob's and carl's. Each scenario exits non-zero with the reason on
the first surprise, and prints what the test checks afterwards as "KEY=VALUE"
lines."""

import hashlib
import os
import re
import socket
import struct
import subprocess
import sys
import time

import halvet_client as hc

# Told when they happen, not in answer to a request: presence, session
# information and the UDP key.
BACKGROUND_EVENTS = (16, 290, 291, 292, hc.UDP_CRYPT_KEY_CHANGED_EVENT)
DATA_SYNC = hc.DATA_SYNC_REQUIRED_EVENT
ADMIN_RIGHTS_REQUIRED = (1, "Permission denied: Admin rights required.")

PASSWORDS = {"admin": "Admin-pass-1", "bob": "Bob-pass-1", "carl": "Carl-pass-1"}


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def expect(condition, text):
    if not condition:
        fail(text)


def report(key, value):
    print("%s=%s" % (key, value), flush=True)


class Client:
    """One logged-in connection and what it was sent besides the answers
    waited for."""

    def __init__(self, host, port, name, password=None, client_type=hc.CLIENT_LINUX_DESKTOP):
        self.c = hc.Connection(host, port)
        self.c.handshake(request_id=1)
        reply = self.c.login(2, name, PASSWORDS.get(name, "") if password is None else password, client_type)
        self.status = reply["status"]
        self.user_id = reply["user_id"]
        self.session_id = reply["session_id"]
        self.name = name
        self.next_id = 100
        self.seen = []

    def ok(self):
        return self.status == hc.LOGIN_SUCCESS

    def send(self, type_id, items=()):
        self.next_id += 1
        self.c.send(hc.request(type_id, self.next_id, items))
        return self.next_id

    def until(self, type_id, request_id=None):
        """The first message of the type (answering the request id, when
        given) among those kept, else read up to it; keeps what came before,
        background events left out."""
        for index, message in enumerate(self.seen):
            if message.type_id == type_id and (request_id is None or message.items[0][1] == request_id):
                return self.seen.pop(index)
        while True:
            message = self.c.receive()
            if message.type_id in BACKGROUND_EVENTS:
                continue
            if message.type_id == type_id and (request_id is None or message.items[0][1] == request_id):
                return message
            self.seen.append(message)

    def ask(self, type_id, items=()):
        """Sends a request and returns its response (its type id plus 1)."""
        return self.until(type_id + 1, self.send(type_id, items))

    def ask_plain(self, type_id, items=()):
        """(code, text) of a request whose response is a plain one."""
        return hc.parse_plain_response(self.ask(type_id, items))[1]

    def refusal(self, type_id, items=()):
        """The text of the ServerErrorEvent that refuses a request whose
        response carries no error."""
        self.send(type_id, items)
        return hc.parse_server_error_event(self.until(hc.SERVER_ERROR_EVENT))

    def drain(self):
        """Everything sent to this connection up to now (after the earlier
        kept messages), background events left out; clears the kept ones."""
        marker = self.send(hc.TCP_PING_REQUEST, [(hc.INT64, 1), (hc.INT16, 0)])
        self.until(hc.TCP_PING_RESPONSE, marker)
        seen, self.seen = self.seen, []
        return seen

    def count(self, type_id):
        return sum(1 for m in self.drain() if m.type_id == type_id)

    def close(self):
        self.c.close()


def rooms_of(client):
    """The rooms the client's user is a member of: the rooms of the summary
    checksums."""
    message = client.ask(hc.TEXT_MESSAGE_SUMMARY_CHECKSUMS_REQUEST, [(hc.INT32, 2)])
    return set(hc.parse_summary_checksums_response(message)[1])


def user_record(client, user_id):
    message = client.ask(99, [(hc.INT64_LIST, [user_id])])
    users = hc.parse_users_by_user_ids_response(message)
    expect(len(users) == 1, "one user %d: %r" % (user_id, users))
    return users[0]


def post(client, room_id, text, parent_id=0):
    message = client.ask(hc.CREATE_TEXT_MESSAGE_REQUEST, [
        (hc.INT64, room_id), (hc.INT64, parent_id), (hc.INT16, 0), (hc.INT8, hc.MARKUP_PLAIN), (hc.STRING, text),
        (hc.BYTE_ARRAY, b"")])
    _, error, message_id = hc.parse_entity_id_response(message)
    expect(error == (0, "") and message_id > 0, "%s posts: %r" % (client.name, error))
    return message_id


def latest_update(client, message_id):
    """The properties of the last update event of the message among what the
    client was sent."""
    updates = [hc.parse_text_message_event(m) for m in client.drain() if m.type_id == hc.TEXT_MESSAGE_UPDATED_EVENT]
    updates = [u for u in updates if u["id"] == message_id]
    expect(updates, "%s was told of the update of %d" % (client.name, message_id))
    return updates


# ---------------------------------------------------------------- scenarios

def scenario_import(host, port, general, quiet, private, extra):
    admin = Client(host, port, "admin")
    bob = Client(host, port, "bob")
    bob_web = Client(host, port, "bob")
    for client in (admin, bob, bob_web):
        client.drain()

    users = [
        hc.user_to_import("Bob", "Other-pass-1"),
        hc.user_to_import("  Dora ", "Dora-pass-1", rooms=[general, private], moderated_rooms=[general]),
        hc.user_to_import("DORA", "Dora-pass-2"),
        hc.user_to_import("   ", "x"),
        hc.user_to_import("Eve", "", rooms=[quiet, 987654]),
        hc.user_to_import("Finn", "Finn-pass-1", moderated_rooms=[private]),
        hc.user_to_import("gus grey", "Gus-pass-1"),
    ]
    admin.next_id += 1
    admin.c.send(hc.import_users_request(admin.next_id, users))
    reply = admin.until(363, admin.next_id)
    expect(hc.parse_plain_response(reply)[1] == (0, ""), "the import answers without error")
    # One notice for each connection of the users that existed before.
    for client in (admin, bob, bob_web):
        notices = client.count(DATA_SYNC)
        expect(notices == 1, "%s told once to synchronise: %d" % (client.name, notices))

    dora = Client(host, port, "dora", "Dora-pass-1")
    expect(dora.ok(), "the normalised name logs in with the first password")
    expect(rooms_of(dora) == {general, private}, "dora's rooms: %r" % rooms_of(dora))
    # A moderator of the room in both lists.
    expect(dora.ask_plain(184, [(hc.INT64, general), (hc.STRING, "general")]) == (0, ""), "dora moderates general")
    # The rename's own notice to the room's members, before the next count.
    for client in (admin, bob, bob_web, dora):
        client.until(DATA_SYNC)
    eve = Client(host, port, "eve", "")
    expect(not eve.ok(), "an empty password became one nobody knows: %r" % eve.status)
    finn = Client(host, port, "finn", "Finn-pass-1")
    expect(finn.ok() and rooms_of(finn) == set(), "a private room is no moderated room")
    expect(Client(host, port, "bob").ok(), "bob keeps his password")
    for name, password in (("Bob", "Other-pass-1"), ("dora", "Dora-pass-2"), ("gus grey", "Gus-pass-1")):
        expect(not Client(host, port, name, password).ok(), "%r was not imported" % name)

    # An import of nothing still tells everyone once.
    admin.next_id += 1
    admin.c.send(hc.import_users_request(admin.next_id, []))
    admin.until(363, admin.next_id)
    for client in (admin, bob, bob_web, dora, finn):
        notices = client.count(DATA_SYNC)
        expect(notices == 1, "%s told once after the empty import: %d" % (client.name, notices))

    # Not for users.
    bob.next_id += 1
    bob.c.send(hc.import_users_request(bob.next_id, [hc.user_to_import("hal", "Hal-pass-1")]))
    text = hc.parse_server_error_event(bob.until(hc.SERVER_ERROR_EVENT))
    expect(text == ADMIN_RIGHTS_REQUIRED[1], "bob may not import: %r" % text)
    report("dora", dora.user_id)
    report("finn", finn.user_id)
    print("import: ok", flush=True)


def scenario_rooms(host, port, general, quiet, private, extra):
    admin = Client(host, port, "admin")
    bob = Client(host, port, "bob")
    carl = Client(host, port, "carl")

    # Clones: the requester of the copy is its moderator; a non-member may
    # not clone.
    _, error, copy = hc.parse_entity_id_response(admin.ask(370, [(hc.INT64, general), (hc.STRING, "general 2")]))
    expect(error == (0, "") and copy > 0, "admin clones general: %r" % (error,))
    _, error, bobs_copy = hc.parse_entity_id_response(bob.ask(370, [(hc.INT64, general), (hc.STRING, "mine")]))
    expect(error == (0, "") and bobs_copy > 0, "bob clones general: %r" % (error,))
    expect(bob.ask_plain(184, [(hc.INT64, bobs_copy), (hc.STRING, "mine!")]) == (0, ""), "bob moderates his copy")
    expect(bob.ask_plain(184, [(hc.INT64, copy), (hc.STRING, "x")])[0] == 1, "bob does not moderate admin's copy")
    expect(rooms_of(carl) == {private}, "carl is in none of the copies")
    text = carl.refusal(370, [(hc.INT64, general), (hc.STRING, "x")])
    expect(text == "Permission denied: UserToRoomRelation not found by userId=%d and roomId=%d."
           % (carl.user_id, general), "a non-member may not clone: %r" % text)

    # Adding to rooms: the reply names the rooms joined; unknown and joined
    # rooms are refused.
    message = admin.ask(372, [(hc.INT64, carl.user_id), (hc.INT64_LIST, [quiet, general])])
    expect(hc.parse_plain_response(message)[1] == (0, "") and message.items[2][1] == sorted([quiet, general]),
           "carl added to quiet and general: %r" % message)
    expect(rooms_of(carl) == {private, quiet, general}, "carl's rooms now")
    carl.until(DATA_SYNC)
    for rooms, text in (([general], "Permission denied: User is already in Room."),
                        ([987654], "Permission denied.")):
        message = admin.ask(372, [(hc.INT64, carl.user_id), (hc.INT64_LIST, rooms)])
        expect(hc.parse_plain_response(message)[1] == (1, text) and message.items[2][1] == [],
               "refused: %r" % message)

    # A flag set twice: one change, one notice to the members.
    carl.drain()
    expect(admin.ask_plain(366, [(hc.INT64, quiet), (hc.BOOL, True)]) == (0, ""), "self-add on")
    carl.until(DATA_SYNC)
    expect(admin.ask_plain(366, [(hc.INT64, quiet), (hc.BOOL, True)]) == (0, ""), "self-add on again")
    expect(carl.c.receive_nothing(1.0), "no second notice")
    text = bob.refusal(364, [(hc.INT64, general), (hc.BOOL, True)])
    expect(text == "Permission denied: Moderator or admin rights required.", "bob may not moderate general: %r" % text)

    # Clearing history: the reply comes before the deletion, which the
    # members learn of as one notice to synchronise.
    message_id = post(bob, general, "to be cleared")
    admin.drain()
    now = int(time.time() * 1000)
    request_id = admin.send(360, [(hc.INT64, general), (hc.INT64, -1), (hc.INT64, 0), (hc.INT64, now + 1000)])
    order = []
    while len(order) < 2:
        m = admin.c.receive()
        if m.type_id == 361 and m.items[0][1] == request_id:
            expect(hc.parse_plain_response(m)[1] == (0, ""), "clear answered without error")
            order.append("reply")
        elif m.type_id == DATA_SYNC:
            order.append("cleared")
    expect(order == ["reply", "cleared"], "the reply precedes the clearing: %r" % order)
    _, found = hc.parse_text_messages_response(
        bob.ask(hc.TEXT_MESSAGES_REQUEST, [(hc.BYTE_ARRAY, struct.pack("<q", message_id))]))
    expect(found == [], "the message is gone: %r" % found)

    # Broadcasts are refused with a reason.
    error = admin.ask_plain(356, [(hc.BYTE_ARRAY, b""), (hc.INT16, 0), (hc.INT8, 1), (hc.STRING, "all"),
                                  (hc.BYTE_ARRAY, b"")])
    expect(error == (1, "Broadcast text messages are not sent by this server."), "broadcast refused: %r" % (error,))
    print("rooms: ok", flush=True)


def scenario_options(host, port, general, quiet, private, extra):
    pems = dict(item.split("=", 1) for item in extra)

    def pem(name):
        with open(pems[name]) as f:
            return f.read()

    admin = Client(host, port, "admin")
    bob = Client(host, port, "bob")

    # Defaults before anything is stored.
    expect(hc.decode_record(admin.ask(336))[1] == 587, "SMTP port 587 by default")
    expect(hc.decode_record(admin.ask(329)) == [True], "pushes on by default")
    directory = decode_args_of(admin.ask(319))
    expect(directory[2][1] == 636 and directory[3][1] is True, "directory on 636 with TLS by default")

    # The getters' secrets: SMTP gives its password back, the others never.
    smtp = hc.smtp_options("127.0.0.1", 2525, "mailer", "smtp-secret", "a@b.c", "A")
    expect(admin.ask_plain(338, [(hc.BYTE_ARRAY, smtp)]) == (0, ""), "SMTP stored")
    event = admin.until(340)
    expect(hc.decode_record(event, 0)[3] == "smtp-secret", "the SMTP event carries the password")
    expect(hc.decode_record(admin.ask(336))[3] == "smtp-secret", "the SMTP getter gives the password")
    expect(admin.ask_plain(338, [(hc.BYTE_ARRAY, smtp)]) == (0, ""), "SMTP stored again")
    expect(not any(m.type_id == 340 for m in admin.drain()), "an unchanged value announces nothing")

    directory[5] = (hc.STRING, "dir-secret")
    directory[1] = (hc.STRING, "127.0.0.1")
    expect(admin.ask_plain(321, [(hc.BYTE_ARRAY, hc.encode_args(directory)), (hc.BOOL, True)]) == (0, ""),
           "directory options stored with a password")
    expect(decode_args_of(admin.ask(319))[5][1] == "", "the directory getter blanks the password")
    directory[5] = (hc.STRING, "")
    directory[4] = (hc.STRING, "cn=admin")
    expect(admin.ask_plain(321, [(hc.BYTE_ARRAY, hc.encode_args(directory)), (hc.BOOL, False)]) == (0, ""),
           "directory options stored keeping the password")

    # SSL options: refusals first, nothing stored after any of them.
    rows = [
        (hc.ssl_options(True, "", pem("key1")), True, (1, "SSL Certificate is empty")),
        (hc.ssl_options(True, pem("cert1"), ""), True, (1, "SSL Private Key is empty")),
        (hc.ssl_options(True, pem("cert1"), pem("key2"), "pass-2"), True, "loader"),
        (hc.ssl_options(True, pem("cert2"), pem("key2"), "wrong"), True, "loader"),
        (hc.ssl_options(True, pem("cert2"), pem("key2")), False, "loader"),
    ]
    for record, change, wanted in rows:
        error = admin.ask_plain(326, [(hc.BYTE_ARRAY, record), (hc.BOOL, change)])
        if wanted == "loader":
            expect(error[0] == 1 and error[1], "the loader's lines: %r" % (error,))
        else:
            expect(error == wanted, "SSL refusal %r: %r" % (wanted, error))
    expect(hc.decode_record(admin.ask(324))[0] is False, "nothing stored by the refusals")
    expect(not any(m.type_id == 328 for m in admin.drain()), "no SSL event after refusals")

    # The encrypted pair with its pass phrase: stored, announced without it,
    # served on the same port from then on.
    expect(admin.ask_plain(326, [(hc.BYTE_ARRAY, hc.ssl_options(True, pem("cert2"), pem("key2"), "pass-2")),
                                 (hc.BOOL, True)]) == (0, ""), "the encrypted pair is stored")
    event = admin.until(328)
    expect(hc.decode_record(event, 0)[3] == "", "the SSL event has no pass phrase")
    stored = hc.decode_record(admin.ask(324))
    expect(stored[0] is True and stored[1] == pem("cert2") and stored[3] == "", "the getter: %r" % stored[:1])
    fresh = wait_for_certificate(host, port, pem("cert2"))
    expect(fresh, "a new connection is served the new certificate")
    # Another key with the same pass phrase, the stored one kept.
    expect(admin.ask_plain(326, [(hc.BYTE_ARRAY, hc.ssl_options(True, pem("cert3"), pem("key3"))),
                                 (hc.BOOL, False)]) == (0, ""), "the kept pass phrase opens the next key")
    expect(wait_for_certificate(host, port, pem("cert3")), "and its certificate is served")
    subject = subprocess.run(
        "openssl s_client -connect %s:%d </dev/null 2>/dev/null | openssl x509 -noout -subject" % (host, port),
        shell=True, capture_output=True, text=True, timeout=60).stdout.strip()
    expect(subject.replace(" ", "") == "subject=CN=halvet-test-3", "openssl s_client sees it: %r" % subject)

    # With the flag off any texts are stored as given.
    expect(admin.ask_plain(326, [(hc.BYTE_ARRAY, hc.ssl_options(False, "not a certificate", "nor a key")),
                                 (hc.BOOL, False)]) == (0, ""), "flag off: stored unchecked")

    # Test push: nobody here has a device token; answered all the same, and
    # an unknown target is all users.
    for target in (0, 1, 7):
        expect(admin.ask_plain(334, [(hc.INT32, target)]) == (0, ""), "test push %d answered" % target)

    # Not for users.
    for type_id in (336, 324, 319, 329, 343):
        expect(bob.refusal(type_id) == ADMIN_RIGHTS_REQUIRED[1], "bob refused %d" % type_id)
    print("options: ok", flush=True)


def decode_args_of(message, index=2):
    return hc.decode_args(message.items[index][1])


def wait_for_certificate(host, port, certificate_pem):
    """Whether a new connection is served the certificate within a bound;
    the listener restarts on the server's next turn."""
    import ssl
    wanted = ssl.PEM_cert_to_DER_cert(certificate_pem)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        try:
            c = hc.Connection(host, port)
            served = c.peer_certificate
            c.close()
            if served == wanted:
                return True
        except (OSError, hc.ProtocolError):
            pass
        time.sleep(0.1)
    return False


def scenario_permissions(host, port, general, quiet, private, extra):
    admin = Client(host, port, "admin")
    bob = Client(host, port, "bob")
    carl = Client(host, port, "carl")

    # The basic layers read back with Inherited as Granted; one event per
    # real change, to every session.
    for get, set_, changed, count in ((236, 238, 240, hc.GLOBAL_PERMISSION_COUNT),
                                      (293, 295, 297, hc.ROOM_PERMISSION_COUNT),
                                      (306, 308, 310, hc.ROOM_PERMISSION_COUNT)):
        _, states = hc.parse_permissions_response(bob.ask(get), count)
        expect(states == [hc.GRANTED] * count, "all Granted at first (%d): %r" % (get, states))
        stored = [hc.DENIED, hc.INHERITED] + [hc.GRANTED] * (count - 2)
        for _ in range(2):
            expect(admin.ask_plain(set_, [(hc.BYTE_ARRAY, hc.encode_permissions(stored))]) == (0, ""), "set %d" % set_)
        expect(bob.count(changed) == 1, "one changed event %d to bob" % changed)
        _, states = hc.parse_permissions_response(bob.ask(get), count)
        expect(states == [hc.DENIED] + [hc.GRANTED] * (count - 1), "read back (%d): %r" % (get, states))
        expect(admin.ask_plain(set_, [(hc.BYTE_ARRAY, hc.encode_permissions([hc.GRANTED] * count))]) == (0, ""),
               "reset %d" % set_)
    expect(bob.ask_plain(238, [(hc.BYTE_ARRAY, hc.encode_permissions([hc.GRANTED] * 7))]) == ADMIN_RIGHTS_REQUIRED,
           "bob may not set the basic layer")

    # The other layers and their not-found texts.
    room_states = [hc.INHERITED] * hc.ROOM_PERMISSION_COUNT
    for type_id, items, wanted in (
            (300, [(hc.INT64, 987654), (hc.BYTE_ARRAY, hc.encode_permissions([2] * 7))],
             (1, "User not found by userId=987654.")),
            (302, [(hc.INT64, carl.user_id), (hc.INT64, general), (hc.BYTE_ARRAY, hc.encode_permissions(room_states))],
             (1, "UserToRoomRelation not found by userId=%d and roomId=%d." % (carl.user_id, general))),
            (300, [(hc.INT64, bob.user_id), (hc.BYTE_ARRAY, hc.encode_permissions([2] * 7))], (0, "")),
            (298, [(hc.INT64, general), (hc.BYTE_ARRAY, hc.encode_permissions(room_states))], (0, "")),
            (302, [(hc.INT64, bob.user_id), (hc.INT64, general), (hc.BYTE_ARRAY, hc.encode_permissions(room_states))],
             (0, ""))):
        error = admin.ask_plain(type_id, items)
        expect(error == wanted, "%d answered %r, not %r" % (type_id, error, wanted))

    # A temporary password logs in and shows the forced flag.
    message = admin.ask(304, [(hc.INT64, bob.user_id)])
    items = message.items
    password = items[3][1]
    expect(hc.parse_error(items[1][1]) == (0, "") and items[2][1] == bob.user_id, "bob's password reset")
    expect(len(password) == 32 and all(ch in "0123456789abcdef" for ch in password), "32 hex digits: %r" % password)
    again = Client(host, port, "bob", password)
    expect(again.ok(), "the temporary password logs in")
    expect(user_record(again, bob.user_id)["forced_to_change_password"], "bob is forced to change it")
    expect(not Client(host, port, "bob", "Bob-pass-1").ok(), "the old password is gone")
    message = admin.ask(304, [(hc.INT64, 987654)])
    expect(hc.parse_error(message.items[1][1]) == (1, "User not found by userId=987654.")
           and message.items[3][1] == "", "unknown user refused")
    # Denying the password change clears every forced flag.
    global_states = [hc.GRANTED] * 7
    global_states[hc.CAN_CHANGE_PASSWORD] = hc.DENIED
    expect(admin.ask_plain(238, [(hc.BYTE_ARRAY, hc.encode_permissions(global_states))]) == (0, ""), "deny")
    expect(not user_record(again, bob.user_id)["forced_to_change_password"], "the forced flag is cleared")
    admin.ask_plain(238, [(hc.BYTE_ARRAY, hc.encode_permissions([hc.GRANTED] * 7))])

    # Web API tokens: two renewals, the second one counts; an unknown user
    # gets the not-found text and no token.
    tokens = []
    for _ in range(2):
        message = admin.ask(243, [(hc.INT64, carl.user_id), (hc.INT64, 0)])
        tokens.append(message.items[1][1])
        expect(len(tokens[-1]) == 16, "a 16-byte token")
    expect(tokens[0] != tokens[1], "two different tokens")
    report("token_user", carl.user_id)
    report("token_sha1", hashlib.sha1(tokens[1]).hexdigest())
    request_id = admin.send(243, [(hc.INT64, 987654), (hc.INT64, 0)])
    message = admin.until(244, request_id)
    expect(message.items[1][1] == b"", "no token for nobody")
    errors = [hc.parse_server_error_event(m) for m in admin.drain() if m.type_id == hc.SERVER_ERROR_EVENT]
    expect(errors == ["User not found by userId=987654."], "told why: %r" % errors)
    print("permissions: ok", flush=True)


def scenario_sessions(host, port, general, quiet, private, extra):
    admin = Client(host, port, "admin")
    bob = Client(host, port, "bob")
    bob_web = Client(host, port, "bob", client_type=hc.CLIENT_WINDOWS)
    carl = Client(host, port, "carl")

    def infos(client, user_id):
        _, error, listed_user, entries = hc.parse_user_session_infos_response(client.ask(286, [(hc.INT64, user_id)]))
        return error, listed_user, entries

    error, listed, entries = infos(bob, bob.user_id)
    expect(error == (0, "") and listed == bob.user_id and len(entries) == 2, "bob's two sessions: %r" % entries)
    expect(sorted(e[3] for e in entries) == [hc.CLIENT_WINDOWS, hc.CLIENT_LINUX_DESKTOP], "their client types")
    expect(all(e[2] == 0x7F000001 and len(e[0]) == 16 for e in entries), "loopback address, 16-byte hash")
    expect(infos(admin, bob.user_id)[2] == entries, "the administrator sees the same")
    text = carl.refusal(286, [(hc.INT64, bob.user_id)])
    expect(text == "Permission denied.", "carl may not look: %r" % text)

    web_hash = hashlib.sha1(bob_web.session_id).digest()[:16]
    expect(web_hash in [e[0] for e in entries], "the hash names the session")
    for client, hash_, wanted in ((carl, web_hash, (1, "Permission denied.")),
                                  (carl, b"\0" * 16, (0, "")),
                                  (bob, web_hash, (0, ""))):
        error = client.ask_plain(288, [(hc.BYTE_ARRAY, hash_)])
        expect(error == wanted, "delete by %s: %r" % (client.name, error))
    expect(bob_web.c.wait_closed(10) is not None, "the ended session's connection closes")
    expect(len(infos(bob, bob.user_id)[2]) == 1, "one session left")
    # The administrator ends bob's last one; bob's own connection closes.
    desktop_hash = hashlib.sha1(bob.session_id).digest()[:16]
    expect(admin.ask_plain(288, [(hc.BYTE_ARRAY, desktop_hash)]) == (0, ""), "admin ends bob's session")
    expect(bob.c.wait_closed(10) is not None, "bob's connection closes")
    print("sessions: ok", flush=True)


def scenario_properties(host, port, general, quiet, private, extra):
    admin = Client(host, port, "admin")
    bob = Client(host, port, "bob")
    carl = Client(host, port, "carl")
    message_id = post(bob, general, "plan")
    bob.drain()

    # Each change marks the message modified: bob's read mark goes, the
    # changer's is the only one; setting a value twice announces twice.
    rows = [
        (276, [(hc.INT16, 256)], lambda p: p["assignees"] == [admin.user_id]),
        (278, [(hc.INT8, 2)], lambda p: p["priority"] == 2),
        (278, [(hc.INT8, 2)], lambda p: p["priority"] == 2),
        (280, [(hc.INT8, 3)], lambda p: p["issue_type"] == 3),
        (282, [(hc.INT8, 4)], lambda p: p["issue_status"] == 4),
        (276, [(hc.INT16, 512)], lambda p: p["meeting"] is not None and p["meeting"][1] == 1800000
         and abs(p["meeting"][0] - time.time() * 1000) < 60000),
        (284, [(hc.BYTE_ARRAY, struct.pack("<qq", 1700000000000, 600000))],
         lambda p: p["meeting"] == (1700000000000, 600000)),
        (276, [(hc.INT16, 0)], lambda p: p["issue_type"] == 3 and p["assignees"] == [admin.user_id]),
    ]
    for type_id, items, check in rows:
        error = admin.ask_plain(type_id, [(hc.INT64, message_id)] + items)
        expect(error == (0, ""), "%d answered: %r" % (type_id, error))
        updates = latest_update(bob, message_id)
        expect(len(updates) == 1, "one update per request (%d)" % type_id)
        properties = hc.parse_text_message_properties(updates[-1]["properties"])
        expect(check(properties), "%d stored: %r" % (type_id, properties))
        expect(list(updates[-1]["read"]) == [admin.user_id], "read by the changer alone: %r" % updates[-1]["read"])

    for type_id, items in ((276, [(hc.INT16, 0)]), (278, [(hc.INT8, 1)]), (280, [(hc.INT8, 1)]),
                           (282, [(hc.INT8, 1)]), (284, [(hc.BYTE_ARRAY, struct.pack("<qq", 1700000000000, 600000))])):
        error = admin.ask_plain(type_id, [(hc.INT64, 424242)] + items)
        expect(error[0] == 1, "%d refused for a missing message: %r" % (type_id, error))

    # Reactions: the read marks stay; the same text again takes it back; a
    # non-member may not react.
    bob.ask(hc.SET_TEXT_MESSAGES_READ_TIMESTAMPS_REQUEST, [(hc.INT64_LIST, [message_id]), (hc.INT64_LIST, [])])
    bob.drain()
    for text, wanted in (("👍", {"👍": [bob.user_id]}), ("🎉", {"🎉": [bob.user_id]}), ("🎉", {}),
                         ("👍", {"👍": [bob.user_id]}), ("", {})):
        expect(bob.ask_plain(274, [(hc.INT64, message_id), (hc.STRING, text)]) == (0, ""), "reaction %r" % text)
        update = latest_update(bob, message_id)[-1]
        reactions = hc.parse_text_message_properties(update["properties"])["reactions"]
        expect({k: [u for u, _ in v] for k, v in reactions.items()} == wanted, "after %r: %r" % (text, reactions))
        expect(set(update["read"]) == {admin.user_id, bob.user_id}, "read marks kept: %r" % update["read"])
    error = carl.ask_plain(274, [(hc.INT64, message_id), (hc.STRING, "👀")])
    expect(error == (1, "Permission denied: UserToRoomRelation not found by userId=%d and roomId=%d."
                     % (carl.user_id, general)), "carl may not react: %r" % (error,))
    error = bob.ask_plain(274, [(hc.INT64, 424242), (hc.STRING, "👀")])
    expect(error == (1, "Permission denied: TextMessage not found by textMessageId=424242."), "missing: %r" % (error,))

    # Reacting in the main thread denied for bob alone; the discussion keeps
    # its own permission.
    room_states = [hc.INHERITED] * hc.ROOM_PERMISSION_COUNT
    room_states[hc.CAN_REACT_IN_MAIN_THREAD] = hc.DENIED
    expect(admin.ask_plain(302, [(hc.INT64, bob.user_id), (hc.INT64, general),
                                 (hc.BYTE_ARRAY, hc.encode_permissions(room_states))]) == (0, ""), "deny bob")
    expect(bob.ask_plain(274, [(hc.INT64, message_id), (hc.STRING, "👍")]) == (1, "Permission denied."),
           "bob may not react in the main thread")
    comment_id = post(admin, general, "a comment", parent_id=message_id)
    expect(bob.ask_plain(274, [(hc.INT64, comment_id), (hc.STRING, "👍")]) == (0, ""), "bob reacts in the discussion")
    print("properties: ok", flush=True)


def scenario_crash_reports(host, port, general, quiet, private, extra):
    folder = extra[0]
    admin = Client(host, port, "admin")
    bob = Client(host, port, "bob")

    def reports(limit):
        message = admin.ask(257, [(hc.INT32, limit)])
        return message.items[1][1]

    # Three reports written before the start, and older "old.log" and
    # "notes.txt", which is no report.
    listed = reports(2)
    names = [os.path.basename(r.split("\r\n", 1)[0][len("File: "):]) for r in listed]
    expect(names == ["crash-03-01-2024-10-00-03.log", "crash-02-01-2024-10-00-02.log"],
           "the two newest first: %r" % names)
    expect(listed[0] == "File: %s\r\n\r\nthird report" % os.path.join(folder, names[0]),
           "path, empty line, content: %r" % listed[0][:200])
    expect(reports(0) == [] and reports(-5) == [], "a limit of 0 or less lists nothing")
    if os.geteuid() != 0:
        newest = os.path.join(folder, "crash-03-01-2024-10-00-03.log")
        os.chmod(newest, 0)
        names = [r.split("\r\n", 1)[0] for r in reports(2)]
        expect(len(names) == 2 and all("crash-03" not in n for n in names), "the unreadable one is skipped: %r" % names)
        os.chmod(newest, 0o644)
    expect(bob.refusal(257, [(hc.INT32, 5)]) == ADMIN_RIGHTS_REQUIRED[1], "not for bob")

    expect(admin.ask_plain(259) == (0, ""), "deleted")
    expect(reports(5) == [], "nothing after the deletion")
    expect(os.path.exists(os.path.join(folder, "notes.txt")), "a file that is no report stays")
    expect(not os.path.exists(os.path.join(folder, "old.log")), "every listed file goes")

    # A report larger than a frame is cut to fit, and the reply arrives.
    big = os.path.join(folder, "crash-05-01-2024-10-00-05.log")
    with open(big, "w") as f:
        f.write(("x" * 1023 + "\n") * 10240)
    listed = reports(5)
    expect(len(listed) == 1, "the large report alone")
    size = len(listed[0].encode("utf-8"))
    expect(7000000 < size <= 7549747, "cut within the budget: %d" % size)
    header = ("File: %s\r\n\r\n" % big).encode("utf-8")
    note = re.search(r"\r\n\r\n\[The report is cut here: (\d+) of its 10485760 bytes are shown\.\]$", listed[0])
    expect(note is not None, "ends with the note: %r" % listed[0][-120:])
    shown = len(listed[0].encode("utf-8")) - len(header) - len(note.group(0).encode("utf-8"))
    expect(int(note.group(1)) == shown and listed[0].encode("utf-8").startswith(header), "the note counts %d" % shown)
    print("crash reports: ok", flush=True)


SCENARIOS = {
    "import": scenario_import,
    "rooms": scenario_rooms,
    "options": scenario_options,
    "permissions": scenario_permissions,
    "sessions": scenario_sessions,
    "properties": scenario_properties,
    "crash_reports": scenario_crash_reports,
}

if __name__ == "__main__":
    try:
        SCENARIOS[sys.argv[1]](sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]),
                               sys.argv[7:])
    except (socket.timeout, hc.ProtocolError) as error:
        import traceback
        traceback.print_exc(file=sys.stdout)
        fail("%s: %s" % (type(error).__name__, error))
