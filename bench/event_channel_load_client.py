"""The same message load delivered two ways, in one run: first to client-
protocol connections, then to WebSocket clients of the JSON event channel.
Measures the server process from outside (/proc): server CPU per delivered
message event, late and lost deliveries and post-to-event latency, per receiver kind
and stepped post rate.

  python3 event_channel_load_client.py --port P --server-pid PID --admin NAME
      --admin-password SECRET [--rooms 100] [--members 10] [--processes 4]
      [--rates 100,500,1000] [--kinds protocol,websocket] [--warmup 3]
      [--seconds 10] [--perf-data FILE] [--perf-kind websocket] [--perf-rate R]

Set-up: rooms * members users, each member in one room (the protocol load
client's set-up). Senders: one client-protocol connection per room, a second
session of the room's first member, posting 80-byte texts in turn at the
step's rate (posts per second over all rooms). Receivers: every member on a
connection of its own, spread over several processes by whole rooms (member
by member when there are fewer rooms than processes):

  protocol   logs in over the client protocol and counts text-message-
             created events;
  websocket  signs in through the Web API login route, takes the session
             cookie it sets, upgrades GET /api/v1/events on the same TLS
             port and counts TextMessagesCreated JSON events.

Every post reaches each of its room's members once, so a post makes
`members` deliveries; the senders' own copies are not counted. Only one kind
of receiver is connected at a time. Only 127.0.0.1 is used; every wait is
bounded in time.
"""

import argparse
import array
import asyncio
import base64
import json
import multiprocessing
import os
import ssl
import subprocess
import sys
import time

import message_load_client as mlc
from message_load_client import hc

CREATED_TYPE = b'"TextMessagesCreated"'


def client_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


def cpu_of_this_process():
    times = os.times()
    return times.user + times.system


# ---------------------------------------------------------------- WebSocket

class WebSocketReceiver:
    """One event-channel client: reads frames, counts message events."""

    def __init__(self, reader, writer, buffer):
        self.reader = reader
        self.writer = writer
        self.buffer = buffer
        self.closed = None  # (code, reason) once the server closed


async def read_http_head(reader, deadline):
    """The response head and whatever followed it."""
    data = bytearray()
    while True:
        end = data.find(b"\r\n\r\n")
        if end >= 0:
            return bytes(data[:end]).decode("latin-1"), data[end + 4:]
        chunk = await asyncio.wait_for(reader.read(65536), max(0.1, deadline - time.monotonic()))
        if not chunk:
            raise hc.ProtocolError("closed before the response head: %r" % bytes(data[:200]))
        data += chunk


async def web_sign_in(port, context, name):
    """POST /api/v1/login with the member's name and password, as a browser
    does; returns the Cookie header value made of the session cookie it
    set."""
    deadline = time.monotonic() + 60
    body = json.dumps({"userName": name, "password": mlc.USER_PASSWORD}).encode()
    reader, writer = await asyncio.open_connection("127.0.0.1", port, ssl=context, server_hostname="127.0.0.1")
    try:
        writer.write(b"POST /api/v1/login HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\n"
                     b"Content-Length: %d\r\nConnection: close\r\n\r\n%s" % (port, len(body), body))
        head, _ = await read_http_head(reader, deadline)
    finally:
        writer.close()
    lines = head.split("\r\n")
    if " 200 " not in lines[0] + " ":
        raise hc.ProtocolError("Web sign-in of %s: %s" % (name, lines[0]))
    for line in lines[1:]:
        key, _, value = line.partition(":")
        if key.strip().lower() == "set-cookie":
            pair = value.strip().split(";", 1)[0]
            if pair.startswith("HalvetUserSessionId="):
                return pair
    raise hc.ProtocolError("Web sign-in of %s set no session cookie" % name)


async def open_event_channel(port, context, gate, name):
    async with gate:
        cookie = await web_sign_in(port, context, name)
        deadline = time.monotonic() + 60
        reader, writer = await asyncio.open_connection("127.0.0.1", port, ssl=context,
                                                       server_hostname="127.0.0.1")
        key = base64.b64encode(os.urandom(16))
        writer.write(b"GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                     b"Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
                     b"Cookie: %s\r\n\r\n" % (port, key, cookie.encode()))
        head, rest = await read_http_head(reader, deadline)
        if not head.startswith("HTTP/1.1 101"):
            raise hc.ProtocolError("upgrade of %s: %s" % (name, head.split("\r\n")[0]))
        return WebSocketReceiver(reader, writer, rest)


async def websocket_read_loop(receiver, counters):
    """Counts TextMessagesCreated frames and their latency; a close frame
    ends the loop (the receiver keeps its code and reason)."""
    buffer = receiver.buffer
    find = buffer.find
    while True:
        end = len(buffer)
        offset = 0
        now_ns = time.monotonic_ns()
        while end - offset >= 2:
            opcode = buffer[offset] & 0x0F
            length = buffer[offset + 1] & 0x7F
            start = offset + 2
            if length == 126:
                if end - offset < 4:
                    break
                length = int.from_bytes(buffer[offset + 2:offset + 4], "big")
                start = offset + 4
            elif length == 127:
                if end - offset < 10:
                    break
                length = int.from_bytes(buffer[offset + 2:offset + 10], "big")
                start = offset + 10
            stop = start + length
            if stop > end:
                break
            if opcode == 1:
                # The indented object ends with its "type" member (keys in
                # order): look at the tail only.
                if find(CREATED_TYPE, max(start, stop - 48), stop) >= 0:
                    counters.deliveries_all += 1
                    if counters.window_start <= now_ns < counters.window_end:
                        counters.deliveries += 1
                        at = find(mlc.MARKER, start, stop)
                        if at >= 0:
                            counters.latencies_us.append((now_ns - int(buffer[at + 5:at + 24])) // 1000)
                else:
                    counters.other_frames += 1
            elif opcode == 8:
                code = int.from_bytes(buffer[start:start + 2], "big") if length >= 2 else -1
                receiver.closed = (code, bytes(buffer[start + 2:stop]).decode("utf-8", "replace"))
                return
            offset = stop
        del buffer[:offset]
        data = await receiver.reader.read(262144)
        if not data:
            receiver.closed = receiver.closed or (-1, "connection ended")
            return
        buffer += data


# ---------------------------------------------------------------- receivers

class ReceiverCounters(mlc.Counters):
    def reset(self, window_start, window_end):
        super().reset(window_start, window_end)
        self.other_frames = 0


async def receiver_main(port, kind, share, control, results):
    context = client_context()
    gate = asyncio.Semaphore(8)
    counters = ReceiverCounters()
    stop = asyncio.Event()
    started = time.monotonic()
    if kind == "protocol":
        members = await asyncio.gather(*(mlc.log_in(port, context, gate, room_id, name) for room_id, name in share))
        readers = [asyncio.create_task(mlc.read_loop(m, counters, [False])) for m in members]
        pinger = asyncio.create_task(mlc.keep_alive(members, stop))
        writers = [m.writer for m in members]
    else:
        members = await asyncio.gather(*(open_event_channel(port, context, gate, name) for _, name in share))
        readers = [asyncio.create_task(websocket_read_loop(m, counters)) for m in members]
        pinger = None
        writers = [m.writer for m in members]
    for task in readers:
        task.add_done_callback(mlc.report_reader_end)
    results.put(("ready", len(members), time.monotonic() - started))
    loop = asyncio.get_running_loop()
    # Every delivery of every step, also those that came after their step's
    # report: what never arrived at all is told apart from what was late.
    total = 0
    while True:
        order = await loop.run_in_executor(None, control.get)
        if order[0] == "disconnect":
            break
        _, start_ns, window_start_ns, window_end_ns, quiet_until_ns = order
        while time.monotonic_ns() < start_ns:
            await asyncio.sleep(0.001)
        total += counters.deliveries_all
        counters.reset(window_start_ns, window_end_ns)
        cpu_before = cpu_of_this_process()
        # Until the senders have stopped and what they sent has arrived.
        while time.monotonic_ns() < quiet_until_ns:
            await asyncio.sleep(0.05)
        closed = sum(1 for task in readers if task.done())
        results.put(("step", counters.deliveries, counters.deliveries_all, counters.latencies_us.tobytes(),
                     cpu_of_this_process() - cpu_before, closed, counters.other_frames))
    # The last late deliveries: until none came for 2 s, at most 60 s.
    deadline = time.monotonic() + 60
    seen = -1
    while seen != counters.deliveries_all and time.monotonic() < deadline:
        seen = counters.deliveries_all
        await asyncio.sleep(2)
    total += counters.deliveries_all
    stop.set()
    if pinger:
        await pinger
    for task in readers:
        task.cancel()
    for writer in writers:
        writer.close()
    results.put(("gone", total))


def receiver(port, kind, share, control, results, cpus):
    if cpus:
        os.sched_setaffinity(0, cpus)
    try:
        asyncio.run(receiver_main(port, kind, share, control, results))
    except Exception as error:  # reported to the parent, which stops
        results.put(("error", "%s: %s" % (type(error).__name__, error)))


# ---------------------------------------------------------------- senders

async def sender_main(port, senders, control, results):
    context = client_context()
    gate = asyncio.Semaphore(8)
    members = await asyncio.gather(*(mlc.log_in(port, context, gate, room_id, name) for room_id, name in senders))
    # Their own copies of the posts are read and dropped; answers count.
    counters = mlc.Counters()
    readers = [asyncio.create_task(mlc.read_loop(m, counters, [False])) for m in members]
    for task in readers:
        task.add_done_callback(mlc.report_reader_end)
    stop = asyncio.Event()
    pinger = asyncio.create_task(mlc.keep_alive(members, stop))
    results.put(("ready", len(members), 0))
    loop = asyncio.get_running_loop()
    while True:
        order = await loop.run_in_executor(None, control.get)
        if order[0] == "quit":
            break
        _, rate, start_ns, window_start_ns, window_end_ns = order
        while time.monotonic_ns() < start_ns:
            await asyncio.sleep(0.001)
        # Answers are counted over the whole step, warm-up included, as the
        # deliveries they are compared with.
        counters.reset(start_ns, window_end_ns + 60_000_000_000)
        posts = mlc.Counters()
        cpu_before = cpu_of_this_process()
        await mlc.open_loop(members, posts, rate, window_end_ns)
        drain_until = time.monotonic() + 10
        while any(m.in_flight > 0 for m in members) and time.monotonic() < drain_until:
            await asyncio.sleep(0.05)
        results.put(("posted", posts.posts, counters.responses, counters.refusals,
                     sum(m.in_flight for m in members), cpu_of_this_process() - cpu_before))
    stop.set()
    await pinger
    for task in readers:
        task.cancel()
    for member in members:
        member.writer.close()


def sender(port, senders, control, results, cpus):
    if cpus:
        os.sched_setaffinity(0, cpus)
    try:
        asyncio.run(sender_main(port, senders, control, results))
    except Exception as error:
        results.put(("error", "%s: %s" % (type(error).__name__, error)))


# ---------------------------------------------------------------- main

def expect(queue, what, timeout):
    message = queue.get(timeout=timeout)
    if message[0] != what:
        raise SystemExit("a load process failed: %s" % (message,))
    return message


def run_kind(args, kind, rooms, sender_control, sender_results, cpus):
    """Connects every member as a receiver of that kind, runs the steps,
    disconnects them. Prints one line per step; returns False when a post
    was refused, left unanswered or a delivery was late."""
    shares = [[] for _ in range(args.processes)]
    if len(rooms) >= args.processes:
        for index, (room_id, names) in enumerate(rooms):
            shares[index % args.processes].extend((room_id, name) for name in names)
    else:
        # Fewer rooms than processes (one large room): its members are dealt
        # out one by one, so no single process reads them all.
        members = [(room_id, name) for room_id, names in rooms for name in names]
        for index, member in enumerate(members):
            shares[index % args.processes].append(member)
    results = multiprocessing.Queue()
    controls = [multiprocessing.Queue() for _ in shares]
    procs = [multiprocessing.Process(target=receiver, args=(args.port, kind, share, control, results, cpus))
             for share, control in zip(shares, controls)]
    started = time.monotonic()
    for p in procs:
        p.start()
    connected = sum(expect(results, "ready", 900)[1] for _ in procs)
    print("%s: %d receivers connected in %.1f s" % (kind, connected, time.monotonic() - started), flush=True)
    time.sleep(2)  # presence and data-sync notices of the log-ins settle

    sound = True
    receivers = sum(len(share) for share in shares)
    members_per_room = receivers // len(rooms)
    expected = 0
    steps = args.rates.split(",")
    # The last step of that rate: a rate given twice is measured once
    # without perf and once with it.
    perf_index = max(i for i, step in enumerate(steps) if step == (args.perf_rate or steps[-1]))
    for index, step in enumerate(steps):
        rate = float(step)
        load = os.getloadavg()
        start_ns = time.monotonic_ns() + 300_000_000
        window_start_ns = start_ns + int(args.warmup * 1e9)
        window_end_ns = window_start_ns + int(args.seconds * 1e9)
        quiet_until_ns = window_end_ns + int(args.drain * 1e9)
        sender_control.put(("step", rate, start_ns, window_start_ns, window_end_ns))
        for control in controls:
            control.put(("step", start_ns, window_start_ns, window_end_ns, quiet_until_ns))
        while time.monotonic_ns() < window_start_ns:
            time.sleep(0.0005)
        cpu_before = mlc.process_cpu_seconds(args.server_pid)
        perf = None
        if args.perf_data and kind == args.perf_kind and index == perf_index:
            perf = subprocess.Popen(["perf", "record", "-F", "999", "--call-graph", args.perf_call_graph, "-p",
                                     str(args.server_pid), "-o", args.perf_data, "--", "sleep",
                                     str(max(1, int(args.seconds) - 1))],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while time.monotonic_ns() < window_end_ns:
            time.sleep(0.0005)
        server_cpu = mlc.process_cpu_seconds(args.server_pid) - cpu_before
        rss = mlc.process_rss_bytes(args.server_pid)
        if perf:
            perf.wait(timeout=60)
        _, posts, answered, refused, unanswered, sender_cpu = expect(sender_results, "posted", 120)
        deliveries = deliveries_all = closed = other_frames = 0
        client_cpu = sender_cpu
        latencies = array.array("q")
        for _ in procs:
            message = expect(results, "step", 120)
            deliveries += message[1]
            deliveries_all += message[2]
            latencies.frombytes(message[3])
            client_cpu += message[4]
            closed += message[5]
            other_frames += message[6]
        expected += posts * members_per_room
        late = posts * members_per_room - deliveries_all
        ordered = sorted(latencies)
        step_seconds = (quiet_until_ns - start_ns) / 1e9
        # A step without posts shows what the connected receivers cost alone.
        per_delivery = "%.1f" % (server_cpu * 1e6 / deliveries) if deliveries else "-"
        print("%-9s %6s %8.0f %11.0f %7d %8.2f %8.2f %10s %7.2f %7.2f %8.1f %6.2f %s" % (
            kind, step, posts / (step_seconds - args.drain), deliveries / args.seconds, late,
            mlc.percentile(ordered, 0.5) / 1000, mlc.percentile(ordered, 0.99) / 1000,
            per_delivery, server_cpu / args.seconds, client_cpu / step_seconds,
            rss / 1048576, other_frames / max(1, deliveries_all), "%.2f/%.2f/%.2f" % load), flush=True)
        if refused or unanswered or late or closed:
            print("  %d posts refused, %d unanswered, %d deliveries late, %d receivers closed" % (
                refused, unanswered, late, closed), flush=True)
            sound = False
    for control in controls:
        control.put(("disconnect",))
    arrived = sum(expect(results, "gone", 120)[1] for _ in procs)
    print("  %s: %d of %d deliveries arrived in the end, %d never" % (kind, arrived, expected, expected - arrived),
          flush=True)
    sound = sound and arrived == expected
    for p in procs:
        p.join(timeout=60)
    time.sleep(2)  # the server sees the disconnections before the next kind
    return sound


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--server-pid", type=int, required=True)
    parser.add_argument("--admin", required=True)
    parser.add_argument("--admin-password", required=True)
    parser.add_argument("--rooms", type=int, default=100)
    parser.add_argument("--members", type=int, default=10)
    parser.add_argument("--prefix", default="evload", help="user names: the prefix and a number")
    parser.add_argument("--processes", type=int, default=4, help="receiver processes (one more sends)")
    parser.add_argument("--cpus", default="", help="client CPUs, e.g. 4-7")
    parser.add_argument("--rates", default="100,500,1000")
    parser.add_argument("--kinds", default="protocol,websocket")
    parser.add_argument("--warmup", type=float, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--drain", type=float, default=3, help="seconds after the window for the last events")
    parser.add_argument("--perf-data", default="", help="record the server with perf during the last step")
    parser.add_argument("--perf-kind", default="websocket")
    parser.add_argument("--perf-rate", default="", help="the rate to record, its last step (default: the last step)")
    parser.add_argument("--perf-call-graph", default="dwarf,16384",
                        help="perf's call-graph mode; a release build keeps no frame pointers")
    args = parser.parse_args()

    cpus = set()
    for part in filter(None, args.cpus.split(",")):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    if cpus:
        os.sched_setaffinity(0, cpus)
    started = time.monotonic()
    rooms = mlc.set_up(args.port, args.admin, args.admin_password, args.rooms, args.members, args.prefix)
    print("set-up: %d users in %d rooms over the protocol in %.1f s" % (
        args.rooms * args.members, args.rooms, time.monotonic() - started), flush=True)

    sender_control = multiprocessing.Queue()
    sender_results = multiprocessing.Queue()
    sending = multiprocessing.Process(target=sender, args=(
        args.port, [(room_id, names[0]) for room_id, names in rooms], sender_control, sender_results, cpus))
    sending.start()
    expect(sender_results, "ready", 600)

    print("%-9s %6s %8s %11s %7s %8s %8s %10s %7s %7s %8s %6s %s" % (
        "receivers", "rate", "posts/s", "delivered/s", "late", "p50 ms", "p99 ms", "us CPU/del", "server",
        "client", "RSS MiB", "other", "load 1/5/15 min"), flush=True)
    sound = True
    for kind in args.kinds.split(","):
        sound = run_kind(args, kind, rooms, sender_control, sender_results, cpus) and sound
    print("columns: rate and posts/s over all rooms; delivered/s = message events received in the measured "
          "window (each post reaches its %d room members; the senders' own copies not counted); late = not "
          "received %g s after the step's end; us CPU/del = server CPU (/proc/PID/stat) over the window / deliveries in it; server and "
          "client in cores (client: %d receiver processes and the sender together); other = further frames "
          "per delivery (RoomUpdated on the event channel)" % (args.members, args.drain, args.processes))
    sender_control.put(("quit",))
    sending.join(timeout=60)
    return 0 if sound else 1


if __name__ == "__main__":
    sys.exit(main())
