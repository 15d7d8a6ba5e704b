"""The large-deletion benchmark: a fresh release server gets its administrator,
the user "bob", a public room of both and one message in a room of its own
(the model of the properties), then sqlite3 writes MESSAGES main-thread
messages of bob (message i created at time i) straight into its database; the restarted server is asked, over TLS, to delete the
room, to clear the older half of its history, to delete bob, or to delete
100 rooms that share the messages (sent one after another without waiting
for answers), while
another connection pings it every 10 ms. Prints, per request, the time to
its answer, the time until the rows are gone, the ping round trips (longest,
99th percentile, how many over 50 and 100 ms) and the server's own "Freeze
for N millis" lines (the main thread's event loop held longer than its
limit).

    deletion_bench.py SERVER_BINARY [--messages 200000]
                      [--actions delete_room,clear_history,delete_user,delete_rooms]
                      [--server-cpu 3] [--keep DIR]

The end of a deletion is the server's "Background deletion done:" line when
the server says it went on in the background, else its answer (a server
that deletes in the request's turn answers after the last row); a history
clear of such a server is followed for --settle seconds after its answer.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cmake", "test_support"))
import halvet_client as hc  # noqa: E402
from fill_bench import free_port, percentile, start, wait_for_line  # noqa: E402

ADMIN, PASSWORD = "admin", "Bench-pass-1"
DELETE_ROOM, SET_USER_STATUS, CLEAR_CHAT_HISTORY = 182, 178, 360
# The rooms of the delete_rooms action, which share the messages.
ROOMS = 100


class Pinger(threading.Thread):
    """Pings on its own connection, one ping in flight, 10 ms apart."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port = port
        self.round_trips = []
        self.stop = threading.Event()
        self.error = None

    def run(self):
        try:
            c = hc.Connection("127.0.0.1", self.port, timeout=120.0)
            c.handshake(1)
            request_id = 2
            while not self.stop.is_set():
                started = time.monotonic()
                c.ping(request_id)
                self.round_trips.append((time.monotonic() - started) * 1000.0)
                request_id += 1
                time.sleep(0.01)
            c.close()
        except Exception as error:  # reported with the figures
            self.error = error


def sqlite(database, sql):
    return subprocess.run(["sqlite3", database], input=sql.encode(), check=True,
                          capture_output=True).stdout.decode().strip()


def answer(connection, message, response_type):
    connection.send(message)
    while True:
        reply = connection.receive()
        if reply.type_id == response_type:
            return reply


def seed(port, database):
    """Through the server: bob, the public room "large" of admin, and one
    message of admin in a room of its own, whose properties are the model of those sqlite3
    writes (a blob the server cannot read would be logged at every read)."""
    admin = hc.Connection("127.0.0.1", port, timeout=60.0)
    admin.handshake(1)
    if admin.login(2, ADMIN, PASSWORD)["status"] != hc.LOGIN_SUCCESS:
        raise RuntimeError("cannot log in as " + ADMIN)
    answer(admin, hc.create_user_request(3, "bob", PASSWORD), hc.CREATE_USER_RESPONSE)
    answer(admin, hc.create_public_room_request(4, "large"), hc.CREATE_PUBLIC_ROOM_RESPONSE)
    answer(admin, hc.create_public_room_request(5, "model"), hc.CREATE_PUBLIC_ROOM_RESPONSE)
    for i in range(ROOMS):
        answer(admin, hc.create_public_room_request(100 + i, "pile%d" % i), hc.CREATE_PUBLIC_ROOM_RESPONSE)
    model_room_id = int(sqlite(database, "SELECT ROOM_ID FROM ROOM WHERE ROOM_NAME = 'model';"))
    answer(admin, hc.create_text_message_request(6, model_room_id, "model"), hc.CREATE_TEXT_MESSAGE_RESPONSE)
    return admin


def fill(database, messages, rooms="'large'"):
    """Messages of bob with the model's properties, message i created at time i, in one
    transaction of sqlite3, spread over the rooms named (an SQL list of
    names) in turn; the id counter moved past them. Returns the rooms' ids
    (one id for one room) and bob's."""
    room_ids = [int(n) for n in sqlite(
        database, "SELECT ROOM_ID FROM ROOM WHERE ROOM_NAME IN (%s) ORDER BY ROOM_ID;" % rooms).split()]
    bob_id = int(sqlite(database, "SELECT USER_ID FROM USER WHERE USER_NAME = 'bob';"))
    for index, room_id in enumerate(room_ids):
        share = messages // len(room_ids) + (1 if index < messages % len(room_ids) else 0)
        fill_room(database, room_id, bob_id, share)
    return (room_ids[0] if len(room_ids) == 1 else room_ids), bob_id


def fill_room(database, room_id, bob_id, messages):
    sqlite(database, """
PRAGMA foreign_keys = ON;
BEGIN;
INSERT INTO USER_TO_ROOM_RELATION SELECT %(bob)d, ROOM_ID, PROPERTIES FROM USER_TO_ROOM_RELATION
    WHERE ROOM_ID = %(room)d;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %(messages)d)
INSERT INTO TEXT_MESSAGE SELECT (SELECT NEXT_ENTITY_ID FROM ID_COUNTER WHERE ENTITY_TYPE = 3) + i, %(bob)d,
    %(room)d, 0, 0, 1, CAST('message ' || i AS BLOB),
    (SELECT PROPERTIES FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_TEXT = CAST('model' AS BLOB)), i, i FROM n;
INSERT OR REPLACE INTO ID_COUNTER VALUES (3, (SELECT MAX(TEXT_MESSAGE_ID) + 1 FROM TEXT_MESSAGE));
COMMIT;
""" % {"bob": bob_id, "room": room_id, "messages": messages})


def request(action, messages, room_id, bob_id):
    if action == "delete_room":
        return DELETE_ROOM, [(hc.INT64, room_id)]
    if action == "clear_history":
        return CLEAR_CHAT_HISTORY, [(hc.INT64, room_id), (hc.INT64, -1), (hc.INT64, 0),
                                    (hc.INT64, messages // 2 + 1)]
    return SET_USER_STATUS, [(hc.INT64, bob_id), (hc.INT8, 2)]


def wait_for_end(args, action, server, log_path, offset, answered):
    """When the deletion's rows are gone, by the server's log."""
    # The server's log may trail its answer, and a user's deletion starts
    # a second after its status is set: a deletion that goes on in the
    # background says so within a few seconds.
    try:
        wait_for_line(log_path, "Deletion goes on in the background:", server, 5, offset)
        return wait_for_line(log_path, "Background deletion done:", server, 3600, offset)
    except RuntimeError:
        if action == "delete_user":
            return wait_for_line(log_path, "User deleted successfully", server, 3600, offset)
        if action == "clear_history":
            # An earlier server may clear in the request's turn or after
            # it; its pings are followed a while longer.
            time.sleep(args.settle)
        return answered


def run(args, action):
    folder = tempfile.mkdtemp(prefix="halvet-deletion-bench-")
    storage = os.path.join(folder, "storage")
    log_path = os.path.join(folder, "server.log")
    port = free_port()
    try:
        server = start(args.binary, storage, port, log_path,
                       ["--create-admin", "--username", ADMIN, "--password", PASSWORD], args.server_cpu)
        wait_for_line(log_path, "Serving client connections on", server, 120)
        seed(port, os.path.join(storage, "halvet_server_database_v9.db")).close()
        server.send_signal(signal.SIGTERM)
        server.wait(120)
        room_id, bob_id = fill(os.path.join(storage, "halvet_server_database_v9.db"), args.messages,
                               ",".join("'pile%d'" % i for i in range(ROOMS)) if action == "delete_rooms"
                               else "'large'")
        offset = os.path.getsize(log_path)
        server = start(args.binary, storage, port, log_path, [], args.server_cpu)
        wait_for_line(log_path, "Serving client connections on", server, 120, offset)

        c = hc.Connection("127.0.0.1", port, timeout=600.0)
        c.handshake(1)
        if c.login(2, ADMIN, PASSWORD)["status"] != hc.LOGIN_SUCCESS:
            raise RuntimeError("cannot log in")
        if action == "clear_history":
            # A clear before the first message deletes nothing but loads the
            # room's discussion chart, a cost of the room's first use after
            # a start without the cache's snapshot (this fill), not of the
            # deletion; timed apart.
            answer(c, hc.encode_message(CLEAR_CHAT_HISTORY, [(hc.INT32, 3), (hc.INT64, room_id), (hc.INT64, -1),
                                                             (hc.INT64, 0), (hc.INT64, 0)]), CLEAR_CHAT_HISTORY + 1)
            # The clear runs 100 ms after its answer; a ping sent 50 ms
            # later waits for the chart's load.
            time.sleep(0.15)
            warm = time.monotonic()
            answer(c, hc.ping_request(5), hc.TCP_PING_RESPONSE)
            print("%-14s the room's chart, loaded by an empty clear, held a ping %.0f ms" % (
                action, (time.monotonic() - warm) * 1000.0), flush=True)
        pinger = Pinger(port)
        pinger.start()
        time.sleep(0.5)
        # Freeze lines from here on: the start's own (its caches filled
        # without a snapshot) are not the deletion's.
        sent_offset = os.path.getsize(log_path)
        sent = time.monotonic()
        if action == "delete_rooms":
            # One after another without waiting: each deletion is answered
            # at once and goes on in slices, all of them at the same time.
            for i, each in enumerate(room_id):
                c.send(hc.encode_message(DELETE_ROOM, [(hc.INT32, 10 + i), (hc.INT64, each)]))
            answers = 0
            while answers < len(room_id):
                answers += c.receive().type_id == DELETE_ROOM + 1
        else:
            type_id, items = request(action, args.messages, room_id, bob_id)
            c.send(hc.encode_message(type_id, [(hc.INT32, 4)] + items))
            while c.receive().type_id != type_id + 1:
                pass
        answered = time.monotonic()
        if action == "delete_rooms":
            # The last of them is done when no room of the pile is left.
            while sqlite(os.path.join(storage, "halvet_server_database_v9.db"),
                         "SELECT COUNT(*) FROM ROOM WHERE ROOM_NAME LIKE 'pile%';") != "0":
                time.sleep(0.05)
            done = time.monotonic()
        else:
            done = wait_for_end(args, action, server, log_path, offset, answered)
        time.sleep(0.3)
        pinger.stop.set()
        pinger.join(120)
        c.close()
        text = open(log_path).read()[sent_offset:]
        freezes = [int(n) for n in re.findall(r"Freeze for (\d+) millis", text)]
        trips = pinger.round_trips
        print("%-14s answered in %6.0f ms, rows gone after %7.0f ms; pings %5d: longest %6.1f ms, p99 %5.1f ms, "
              "over 50 ms %3d, over 100 ms %3d; freeze lines %d (longest %s ms)%s" % (
                  action, (answered - sent) * 1000.0, (done - sent) * 1000.0, len(trips),
                  max(trips) if trips else float("nan"), percentile(trips, 0.99),
                  sum(1 for t in trips if t > 50), sum(1 for t in trips if t > 100), len(freezes),
                  max(freezes) if freezes else "-", " (pinger: %s)" % pinger.error if pinger.error else ""),
              flush=True)
        server.send_signal(signal.SIGTERM)
        server.wait(300)
    finally:
        if args.keep:
            print("kept " + folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--messages", type=int, default=200000)
    parser.add_argument("--actions", default="delete_room,clear_history,delete_user,delete_rooms")
    parser.add_argument("--server-cpu", default="3")
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    print("%d messages in the room; load average %s" % (args.messages, open("/proc/loadavg").read().split()[0]))
    for action in args.actions.split(","):
        run(args, action)


if __name__ == "__main__":
    main()
