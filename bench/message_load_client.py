"""Whole-path message load: sets up users and rooms over the client protocol,
logs every user in on a connection of its own, and has every member post
short text messages into his room while every connection counts what it is
delivered. Measures the server process from outside (/proc): delivered
messages per second, post-to-delivery latency, server CPU time per delivered
message and resident memory.

  python3 message_load_client.py --port P --server-pid PID --admin NAME
      --admin-password SECRET [--rooms 100] [--members 10] [--processes 4]
      [--rates 500,4000,max] [--warmup 3] [--seconds 10] [--window 4]
      [--perf-data FILE]

A rate is in posts per second over all members; every post is delivered to
each connection of the room's members, the poster's own included, so one post
makes `members` deliveries. "max" is a closed loop: each connection keeps
`window` posts in flight and posts again when an answer comes, so the server
sets the pace. Only 127.0.0.1 is used; every loop is bounded in time.
"""

import argparse
import array
import asyncio
import multiprocessing
import os
import ssl
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake", "test_support"))
import halvet_client as hc  # noqa: E402
from bench_common import resident_kib  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
USER_PASSWORD = "Load-pass-1"
REMOVE_USER_FROM_PUBLIC_ROOM_REQUEST, REMOVE_USER_FROM_PUBLIC_ROOM_RESPONSE = 227, 228
SET_PUBLIC_ROOM_MODERATOR_REQUEST, SET_PUBLIC_ROOM_MODERATOR_RESPONSE = 194, 195
# The marker in a posted text, followed by the post time in nanoseconds of
# the monotonic clock (one clock for every process on the machine).
MARKER = b"LOADT"
TEXT_PADDING = "x" * 56  # with the marker and the time: an 80-byte text
HEADER = struct.Struct("<iI")


# ---------------------------------------------------------------- /proc

def process_cpu_seconds(pid):
    """utime + stime of the process, all its threads."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def process_rss_bytes(pid):
    return resident_kib(pid) * 1024


# ---------------------------------------------------------------- set-up

def reply_to(c, type_id, request_id, deadline):
    """The reply of that type to that request; everything else is skipped."""
    while True:
        if time.monotonic() > deadline:
            raise hc.ProtocolError("no reply of type %d to request %d" % (type_id, request_id))
        message = c.receive()
        if message.type_id == type_id and message.items[0][1] == request_id:
            return message
        if message.type_id == hc.SERVER_ERROR_EVENT:
            raise hc.ProtocolError("error event: %r" % message)


def pipelined(c, requests, type_id, timeout=300):
    """Sends the (request id, bytes) pairs in one go, then collects their
    replies of type_id: {request id: message}."""
    c.sock.sendall(b"".join(hc.frame(data) for _, data in requests))
    wanted = {request_id for request_id, _ in requests}
    replies = {}
    deadline = time.monotonic() + timeout
    while wanted:
        if time.monotonic() > deadline:
            raise hc.ProtocolError("%d replies of type %d missing" % (len(wanted), type_id))
        message = c.receive(timeout=timeout)
        if message.type_id == type_id and message.items[0][1] in wanted:
            wanted.discard(message.items[0][1])
            replies[message.items[0][1]] = message
        elif message.type_id == hc.SERVER_ERROR_EVENT:
            raise hc.ProtocolError("error event: %r" % message)
    return replies


def set_up(port, admin, admin_password, rooms, members, prefix):
    """Creates rooms * members users and the rooms, each member in one room;
    the administrator leaves every room he made. Returns [(room id, [user
    name])]."""
    c = hc.Connection("127.0.0.1", port, timeout=60)
    c.handshake(request_id=1)
    reply = c.login(2, admin, admin_password)
    if reply["status"] != hc.LOGIN_SUCCESS:
        raise hc.ProtocolError("administrator login: %r" % reply)
    admin_id = reply["user_id"]

    names = ["%s%04d" % (prefix, i) for i in range(rooms * members)]
    # The server hashes each new password on a bounded pool and answers
    # "busy" past it: those are asked again after a pause.
    user_id_by_name = {}
    next_id = 10
    waiting = list(names)
    for attempt in range(200):
        if not waiting:
            break
        if attempt:
            time.sleep(0.2)
        requests = [(next_id + i, hc.create_user_request(next_id + i, name, USER_PASSWORD))
                    for i, name in enumerate(waiting)]
        next_id += len(waiting)
        replies = pipelined(c, requests, hc.CREATE_USER_RESPONSE)
        busy = []
        for (request_id, _), name in zip(requests, waiting):
            message = replies[request_id]
            code, text = hc.parse_error(message.items[1][1])
            if code != 0 and "busy" in text:
                busy.append(name)
            elif code != 0:
                raise hc.ProtocolError("user not created: %s" % text)
            else:
                user_id_by_name[name] = hc.decode_args(message.items[2][1])[0][1]
        waiting = busy
    if waiting:
        raise hc.ProtocolError("%d users not created: the server stayed busy" % len(waiting))
    user_ids = [user_id_by_name[name] for name in names]

    base = next_id
    requests = [(base + r, hc.create_public_room_request(base + r, "Load room %d" % r)) for r in range(rooms)]
    replies = pipelined(c, requests, hc.CREATE_PUBLIC_ROOM_RESPONSE)
    room_ids = []
    for request_id, _ in requests:
        _, error, room_id = hc.parse_entity_id_response(replies[request_id])
        if error[0] != 0:
            raise hc.ProtocolError("room not created: %r" % (error,))
        room_ids.append(room_id)

    base += rooms
    requests = []
    for r, room_id in enumerate(room_ids):
        for m in range(members):
            request_id = base + len(requests)
            requests.append((request_id, hc.add_user_to_public_room_request(request_id, user_ids[r * members + m],
                                                                             room_id)))
    pipelined(c, requests, hc.ADD_USER_TO_PUBLIC_ROOM_RESPONSE)

    # The administrator made the rooms and moderates each; the first member
    # takes that over and the administrator leaves, so a room holds exactly
    # its members.
    base += len(requests)
    requests = [(base + r, hc.encode_message(SET_PUBLIC_ROOM_MODERATOR_REQUEST, [
        (hc.INT32, base + r), (hc.INT64, room_id), (hc.INT64, user_ids[r * members]), (hc.BOOL, True)]))
        for r, room_id in enumerate(room_ids)]
    pipelined(c, requests, SET_PUBLIC_ROOM_MODERATOR_RESPONSE)
    base += len(requests)
    requests = [(base + r, hc.encode_message(REMOVE_USER_FROM_PUBLIC_ROOM_REQUEST,
                                             [(hc.INT32, base + r), (hc.INT64, admin_id), (hc.INT64, room_id)]))
                for r, room_id in enumerate(room_ids)]
    for request_id, message in pipelined(c, requests, REMOVE_USER_FROM_PUBLIC_ROOM_RESPONSE).items():
        code, text = hc.parse_error(message.items[1][1])
        if code != 0:
            raise hc.ProtocolError("administrator not removed: %s" % text)
    c.close()
    return [(room_ids[r], names[r * members:(r + 1) * members]) for r in range(rooms)]


# ---------------------------------------------------------------- worker

class Member:
    """One logged-in connection: reads frames, counts deliveries, posts."""

    def __init__(self, reader, writer, room_id):
        self.reader = reader
        self.writer = writer
        self.room_id = room_id
        self.buffer = bytearray()
        self.request_id = 100
        self.in_flight = 0
        self.last_sent = time.monotonic()
        self.answered = asyncio.Event()

    async def next_message(self, timeout):
        """The next whole message (for the log-in); None on time-out."""
        deadline = time.monotonic() + timeout
        while True:
            payload = self.take_frame()
            if payload is not None:
                return hc.decode_message(payload)
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return None
            data = await asyncio.wait_for(self.reader.read(65536), remaining)
            if not data:
                raise hc.ProtocolError("closed by the server")
            self.buffer += data

    def take_frame(self):
        if len(self.buffer) < 16:
            return None
        if self.buffer[:8] != hc.SIGNATURE:
            raise hc.ProtocolError("stream out of step")
        length, _ = HEADER.unpack_from(self.buffer, 8)
        if len(self.buffer) < 16 + length:
            return None
        payload = bytes(self.buffer[16:16 + length])
        del self.buffer[:16 + length]
        return payload

    def send(self, data):
        self.writer.write(hc.frame(data))
        self.last_sent = time.monotonic()

    def post(self):
        self.request_id += 1
        text = "%s%019d %s" % (MARKER.decode(), time.monotonic_ns(), TEXT_PADDING)
        self.send(hc.create_text_message_request(self.request_id, self.room_id, text))
        self.in_flight += 1


class Counters:
    """What one worker saw inside the measured window."""

    def __init__(self):
        self.reset(0, 0)

    def reset(self, window_start, window_end):
        self.window_start = window_start
        self.window_end = window_end
        self.deliveries = 0
        self.deliveries_all = 0
        self.responses = 0
        self.refusals = 0
        self.posts = 0
        self.latencies_us = array.array("q")


async def read_loop(member, counters, closed_loop_step):
    """Counts deliveries (text-message-created events) and answers; in the
    closed loop an answer lets the member post again."""
    find = bytearray.find
    while True:
        data = await member.reader.read(262144)
        if not data:
            return
        now_ns = time.monotonic_ns()
        member.buffer += data
        buffer = member.buffer
        offset = 0
        end = len(buffer)
        while end - offset >= 18:
            length = HEADER.unpack_from(buffer, offset + 8)[0]
            if end - offset < 16 + length:
                break
            start = offset + 16
            type_id = buffer[start] | (buffer[start + 1] << 8)
            if type_id == hc.TEXT_MESSAGE_CREATED_EVENT:
                counters.deliveries_all += 1
                if counters.window_start <= now_ns < counters.window_end:
                    counters.deliveries += 1
                    at = find(buffer, MARKER, start, start + length)
                    if at >= 0:
                        counters.latencies_us.append((now_ns - int(buffer[at + 5:at + 24])) // 1000)
            elif type_id == hc.CREATE_TEXT_MESSAGE_RESPONSE:
                member.in_flight -= 1
                if counters.window_start <= now_ns < counters.window_end:
                    counters.responses += 1
                    # [u16 type][tag, i32 request id][tag, i32 length, error
                    # bytes]: NoError is the empty byte array.
                    if HEADER.unpack_from(buffer, start + 8)[0] > 0:
                        counters.refusals += 1
                if closed_loop_step[0] and now_ns < counters.window_end:
                    member.post()
                    counters.posts += 1
            offset = start + length
        del buffer[:offset]


def report_reader_end(task):
    """A reader ends only when the worker stops; anything else is told."""
    if not task.cancelled() and task.exception() is not None:
        print("reader failed: %r" % (task.exception(),), file=sys.stderr, flush=True)


async def log_in(port, context, gate, room_id, name):
    async with gate:
        reader, writer = await asyncio.open_connection("127.0.0.1", port, ssl=context, server_hostname="127.0.0.1")
        member = Member(reader, writer, room_id)
        member.send(hc.handshake_request(1, [hc.HANDSHAKE_REQUEST, hc.TCP_PING_REQUEST]))
        member.send(hc.login_request(2, name, USER_PASSWORD))
        while True:
            message = await member.next_message(60)
            if message is None:
                raise hc.ProtocolError("no login response for %s" % name)
            if message.type_id == hc.LOGIN_RESPONSE:
                reply = hc.parse_login_response(message)
                if reply["status"] != hc.LOGIN_SUCCESS:
                    raise hc.ProtocolError("login of %s: %r" % (name, reply))
                return member


async def keep_alive(members, stop):
    """The server drops a connection that stays silent for half a minute:
    members that have not sent for 10 s ping."""
    while not stop.is_set():
        await asyncio.sleep(1)
        now = time.monotonic()
        for member in members:
            if now - member.last_sent > 10:
                member.send(hc.ping_request(1))


async def open_loop(members, counters, rate, window_end_ns):
    """Posts at `rate` per second, spread over the members in turn."""
    started = time.monotonic()
    sent = 0
    turn = 0
    while time.monotonic_ns() < window_end_ns:
        due = int((time.monotonic() - started) * rate)
        while sent < due:
            members[turn].post()
            turn = (turn + 1) % len(members)
            sent += 1
            counters.posts += 1
        await asyncio.sleep(0.002)


async def worker_main(port, assignments, control, results):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    gate = asyncio.Semaphore(8)
    members = await asyncio.gather(*(log_in(port, context, gate, room_id, name) for room_id, name in assignments))
    counters = Counters()
    closed_loop_step = [False]
    readers = [asyncio.create_task(read_loop(m, counters, closed_loop_step)) for m in members]
    for task in readers:
        task.add_done_callback(report_reader_end)
    stop = asyncio.Event()
    pinger = asyncio.create_task(keep_alive(members, stop))
    results.put(("ready", len(members)))
    loop = asyncio.get_running_loop()
    while True:
        order = await loop.run_in_executor(None, control.get)
        if order[0] == "quit":
            break
        _, rate, window, start_ns, window_start_ns, window_end_ns = order
        while time.monotonic_ns() < start_ns:
            await asyncio.sleep(0.001)
        counters.reset(window_start_ns, window_end_ns)
        cpu_before = os.times()
        if rate == "max":
            closed_loop_step[0] = True
            for member in members:
                for _ in range(window):
                    member.post()
                    counters.posts += 1
            while time.monotonic_ns() < window_end_ns:
                await asyncio.sleep(0.05)
            closed_loop_step[0] = False
        else:
            await open_loop(members, counters, rate, window_end_ns)
        # Let what is in flight arrive before the next step.
        drain_until = time.monotonic() + 5
        while any(m.in_flight > 0 for m in members) and time.monotonic() < drain_until:
            await asyncio.sleep(0.05)
        cpu_after = os.times()
        results.put(("step", counters.deliveries, counters.responses, counters.refusals, counters.posts,
                     counters.latencies_us.tobytes(),
                     cpu_after.user + cpu_after.system - cpu_before.user - cpu_before.system,
                     sum(m.in_flight for m in members)))
    stop.set()
    await pinger
    for task in readers:
        task.cancel()
    for member in members:
        member.writer.close()


def worker(port, assignments, control, results, cpus):
    if cpus:
        os.sched_setaffinity(0, cpus)
    try:
        asyncio.run(worker_main(port, assignments, control, results))
    except Exception as error:  # reported to the parent, which stops
        results.put(("error", "%s: %s" % (type(error).__name__, error)))


# ---------------------------------------------------------------- main

def percentile(sorted_values, fraction):
    if not sorted_values:
        return float("nan")
    return sorted_values[min(len(sorted_values) - 1, int(fraction * len(sorted_values)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--server-pid", type=int, required=True)
    parser.add_argument("--admin", required=True)
    parser.add_argument("--admin-password", required=True)
    parser.add_argument("--rooms", type=int, default=100)
    parser.add_argument("--members", type=int, default=10)
    parser.add_argument("--processes", type=int, default=4)
    parser.add_argument("--cpus", default="", help="client CPUs, e.g. 4-7")
    parser.add_argument("--rates", default="500,4000,max")
    parser.add_argument("--warmup", type=float, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--window", type=int, default=4)
    parser.add_argument("--perf-data", default="", help="record the server with perf during the last step")
    parser.add_argument("--rooms-out", default="",
                        help="only set up, then write the rooms to this file (one line each: room id, member names)")
    args = parser.parse_args()

    cpus = set()
    for part in filter(None, args.cpus.split(",")):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    if cpus:
        os.sched_setaffinity(0, cpus)
    pid = args.server_pid
    started = time.monotonic()
    rooms = set_up(args.port, args.admin, args.admin_password, args.rooms, args.members, "load")
    print("set-up: %d users in %d rooms over the protocol in %.1f s" % (
        args.rooms * args.members, args.rooms, time.monotonic() - started), flush=True)
    if args.rooms_out:
        with open(args.rooms_out, "w") as f:
            for room_id, names in rooms:
                f.write("%d %s\n" % (room_id, " ".join(names)))
        return 0

    # Whole rooms per process: a post and its deliveries stay in one process.
    shares = [[] for _ in range(args.processes)]
    for index, (room_id, names) in enumerate(rooms):
        shares[index % args.processes].extend((room_id, name) for name in names)
    results = multiprocessing.Queue()
    controls = [multiprocessing.Queue() for _ in shares]
    procs = [multiprocessing.Process(target=worker, args=(args.port, share, control, results, cpus))
             for share, control in zip(shares, controls)]
    started = time.monotonic()
    for p in procs:
        p.start()
    logged_in = 0
    for _ in procs:
        message = results.get(timeout=600)
        if message[0] != "ready":
            raise SystemExit("worker failed: %s" % (message,))
        logged_in += message[1]
    print("log-in: %d connections in %.1f s" % (logged_in, time.monotonic() - started), flush=True)
    time.sleep(2)  # presence and data-sync notices of the log-ins settle

    print("%-6s %10s %12s %9s %9s %13s %10s %9s %9s" % (
        "rate", "posts/s", "deliveries/s", "p50 ms", "p99 ms", "us CPU/deliv", "server CPU", "client CPU",
        "RSS MiB"), flush=True)
    status = 0
    steps = args.rates.split(",")
    for index, step in enumerate(steps):
        rate = step if step == "max" else float(step)
        start_ns = time.monotonic_ns() + 200_000_000
        window_start_ns = start_ns + int(args.warmup * 1e9)
        window_end_ns = window_start_ns + int(args.seconds * 1e9)
        total = sum(len(share) for share in shares)
        for share, control in zip(shares, controls):
            # Each process posts its members' part of the rate.
            share_rate = rate if rate == "max" else rate * len(share) / total
            control.put(("step", share_rate, args.window, start_ns, window_start_ns, window_end_ns))
        while time.monotonic_ns() < window_start_ns:
            time.sleep(0.0005)
        cpu_before = process_cpu_seconds(pid)
        perf = None
        if args.perf_data and index == len(steps) - 1:
            perf = subprocess.Popen(["perf", "record", "-F", "999", "-g", "-p", str(pid), "-o", args.perf_data,
                                     "--", "sleep", str(max(1, int(args.seconds) - 1))],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while time.monotonic_ns() < window_end_ns:
            time.sleep(0.0005)
        cpu_after = process_cpu_seconds(pid)
        rss = process_rss_bytes(pid)
        if perf:
            perf.wait(timeout=60)
        deliveries = responses = refusals = posts = in_flight = 0
        client_cpu = 0.0
        latencies = array.array("q")
        for _ in procs:
            message = results.get(timeout=120)
            if message[0] != "step":
                raise SystemExit("worker failed: %s" % (message,))
            deliveries += message[1]
            responses += message[2]
            refusals += message[3]
            posts += message[4]
            latencies.frombytes(message[5])
            client_cpu += message[6]
            in_flight += message[7]
        ordered = sorted(latencies)
        seconds = args.seconds
        server_cpu = cpu_after - cpu_before
        step_seconds = (window_end_ns - start_ns) / 1e9
        print("%-6s %10.0f %12.0f %9.2f %9.2f %13.1f %9.2f %9.2f %9.1f" % (
            step, responses / seconds, deliveries / seconds, percentile(ordered, 0.5) / 1000,
            percentile(ordered, 0.99) / 1000, server_cpu * 1e6 / max(1, deliveries), server_cpu / seconds,
            client_cpu / step_seconds, rss / 1048576), flush=True)
        if refusals or in_flight:
            print("  %d posts refused, %d still unanswered after the step" % (refusals, in_flight), flush=True)
            status = 1
    print("columns: server CPU and client CPU in cores (client: all %d processes together); "
          "deliveries are text-message-created events received, the poster's own included" % args.processes)
    for control in controls:
        control.put(("quit",))
    for p in procs:
        p.join(timeout=60)
    return status


if __name__ == "__main__":
    sys.exit(main())
