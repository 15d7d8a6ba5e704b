"""Load client: opens many client-protocol connections to one server, each
handshakes and pings once, holds them idle, then has every connection ping
in turn. Measures the server process from outside (/proc): resident memory
per idle connection and CPU time per ping round trip.

  python3 load_client.py --port P --server-pid PID [--connections 10000]
      [--processes 8] [--tls] [--pings 20] [--login]

With --login each connection also logs in as its own user ("bench1" ..
"benchN", password "bench", made by load_server --users N) as a desktop
client, so every idle connection carries a user session.

The connections are spread over worker processes, each an asyncio loop; at
most a few connects per process are in flight at once, so that TLS
handshakes queue in no socket's first-bytes limit. Only 127.0.0.1 is used.
"""

import argparse
import asyncio
import multiprocessing
import os
import ssl
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake", "test_support"))
import halvet_client as hc  # noqa: E402
from bench_common import resident_kib  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
RESPONSE_TYPES = {hc.HANDSHAKE_RESPONSE, hc.TCP_PING_RESPONSE, hc.LOGIN_RESPONSE}


def server_rss_bytes(pid):
    return resident_kib(pid) * 1024


def server_cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line.
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


class Client:
    def __init__(self, reader, writer):
        self.reader = reader
        self.writer = writer
        self.frames = hc.FrameReader()
        self.pending = []

    async def receive(self):
        while not self.pending:
            data = await self.reader.read(65536)
            if not data:
                raise hc.ProtocolError("closed by the server")
            self.pending.extend(self.frames.feed(data))
        return hc.decode_message(self.pending.pop(0))

    async def request(self, message_bytes, expected_type):
        self.writer.write(hc.frame(message_bytes))
        # A logged-in connection also hears events (its session's key and
        # info): they are skipped, responses are not.
        while True:
            reply = await self.receive()
            if reply.type_id == expected_type:
                return reply
            if reply.type_id in RESPONSE_TYPES:
                raise hc.ProtocolError("unexpected reply %r" % reply)


async def keep_alive(client, stop):
    # The server drops a connection silent for 31.5 s, as it would drop a
    # client that died: an idle client pings now and then.
    while True:
        try:
            await asyncio.wait_for(stop.wait(), 15)
            return
        except asyncio.TimeoutError:
            await client.request(hc.ping_request(1), hc.TCP_PING_RESPONSE)


async def open_client(port, context, gate, stop, keepers, user_index):
    async with gate:
        reader, writer = await asyncio.open_connection("127.0.0.1", port, ssl=context,
                                                       server_hostname="127.0.0.1" if context else None)
        client = Client(reader, writer)
        await client.request(hc.handshake_request(1, [hc.HANDSHAKE_REQUEST, hc.TCP_PING_REQUEST]),
                             hc.HANDSHAKE_RESPONSE)
        if user_index is not None:
            reply = hc.parse_login_response(await client.request(
                hc.login_request(3, "bench%d" % user_index, "bench"), hc.LOGIN_RESPONSE))
            if reply["status"] != hc.LOGIN_SUCCESS:
                raise hc.ProtocolError("login refused: %r" % reply)
        await client.request(hc.ping_request(2), hc.TCP_PING_RESPONSE)
        keepers.append(asyncio.create_task(keep_alive(client, stop)))
        return client


async def worker_main(port, count, first_user, tls, pings, ready, go, done, release):
    context = None
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
    gate = asyncio.Semaphore(4 if tls else 32)
    stop = asyncio.Event()
    keepers = []
    users = [None] * count if first_user is None else range(first_user, first_user + count)
    results = await asyncio.gather(*(open_client(port, context, gate, stop, keepers, u) for u in users),
                                   return_exceptions=True)
    clients = [r for r in results if isinstance(r, Client)]
    failures = len(results) - len(clients)
    ready.put((len(clients), failures, repr(next((r for r in results if not isinstance(r, Client)), None))))
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, go.wait)
    # No keep-alive ping may be in flight while the measured pings run.
    stop.set()
    kept = await asyncio.gather(*keepers, return_exceptions=True)
    lost = sum(1 for r in kept if isinstance(r, Exception))

    async def ping_loop(client):
        for i in range(pings):
            await client.request(hc.ping_request(100 + i), hc.TCP_PING_RESPONSE)

    ping_results = await asyncio.gather(*(ping_loop(c) for c in clients), return_exceptions=True)
    done.put(lost + sum(1 for r in ping_results if isinstance(r, Exception)))
    await loop.run_in_executor(None, release.wait)  # hold until the parent is done measuring
    for c in clients:
        c.writer.close()


def worker(port, count, first_user, tls, pings, ready, go, done, release):
    asyncio.run(worker_main(port, count, first_user, tls, pings, ready, go, done, release))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--server-pid", type=int, required=True)
    parser.add_argument("--connections", type=int, default=10000)
    parser.add_argument("--processes", type=int, default=8)
    parser.add_argument("--pings", type=int, default=20)
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--login", action="store_true")
    args = parser.parse_args()

    pid = args.server_pid
    rss_before = server_rss_bytes(pid)
    ready, done = multiprocessing.Queue(), multiprocessing.Queue()
    go, release = multiprocessing.Event(), multiprocessing.Event()
    shares = [args.connections // args.processes + (1 if i < args.connections % args.processes else 0)
              for i in range(args.processes)]
    started = time.monotonic()
    firsts = [1 + sum(shares[:i]) if args.login else None for i in range(len(shares))]
    procs = [multiprocessing.Process(target=worker,
                                     args=(args.port, n, first, args.tls, args.pings, ready, go, done, release))
             for n, first in zip(shares, firsts)]
    for p in procs:
        p.start()
    connected = failed = 0
    first_error = None
    for _ in procs:
        ok, bad, error = ready.get()
        connected += ok
        failed += bad
        if bad and first_error is None:
            first_error = error
    connect_seconds = time.monotonic() - started
    time.sleep(3)  # let the server settle: deferred deletions, timers
    rss_idle = server_rss_bytes(pid)

    cpu_before = server_cpu_seconds(pid)
    ping_started = time.monotonic()
    go.set()
    ping_failures = sum(done.get() for _ in procs)
    ping_seconds = time.monotonic() - ping_started
    cpu_after = server_cpu_seconds(pid)
    round_trips = connected * args.pings
    release.set()
    for p in procs:
        p.join(timeout=60)

    mode = ("TLS" if args.tls else "plain") + (", logged in" if args.login else "")
    print("mode=%s connections=%d failed=%d connect_time=%.1fs" % (mode, connected, failed, connect_seconds))
    if first_error:
        print("first connect error: %s" % first_error)
    print("server RSS before=%.1f MiB idle=%.1f MiB -> %.1f KiB per idle connection" % (
        rss_before / 1048576, rss_idle / 1048576, (rss_idle - rss_before) / max(1, connected) / 1024))
    print("pings: %d round trips in %.1fs (%.0f/s), %d failures; server CPU %.2fs -> %.1f us per round trip" % (
        round_trips, ping_seconds, round_trips / max(ping_seconds, 1e-9), ping_failures,
        cpu_after - cpu_before, (cpu_after - cpu_before) / max(1, round_trips) * 1e6))
    return 0 if failed == 0 and ping_failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
