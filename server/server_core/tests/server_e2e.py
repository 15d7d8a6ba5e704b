"""End-to-end scenarios of the server's transport, driven by the scripted
client: python3 server_e2e.py SCENARIO HOST PORT. Each scenario checks what
it sees and exits non-zero with the reason on the first surprise; durations
are printed for the reader, never checked against a clock."""

import os
import socket
import ssl
import struct
import sys
import threading
import time

import halvet_client as hc


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def expect(condition, text):
    if not condition:
        fail(text)


def tls_socket(host, port):
    raw = socket.create_connection((host, port), timeout=10)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context.wrap_socket(raw, server_hostname=host)


def scenario_exchange(host, port):
    c = hc.Connection(host, port)
    reply = c.handshake(request_id=1, compression=False)
    expect(not reply.compressed, "a handshake without the mark gets an uncompressed response")
    hs = hc.parse_handshake_response(reply)
    expect(hs["request_id"] == 1 and hs["error"] == b"", "handshake response: %r" % hs)
    expect((hs["min_version"], hs["max_version"]) == (21, 21), "versions: %r" % hs)
    expect(0 in hs["types"] and hc.COMPRESSION_MARK in hs["types"], "type list holds 0 and the mark")
    c.ping(2)

    reply = c.handshake(request_id=3, compression=True)
    expect(reply.compressed, "the response to a handshake with the mark is compressed already")
    expect(hc.parse_handshake_response(reply)["request_id"] == 3, "compressed response parses")
    c.ping(4)

    reply = c.handshake(request_id=5, compression=False)
    expect(not reply.compressed, "a later handshake without the mark switches compression off")

    # Two frames in one write: two answers, in order.
    c.send_raw(hc.frame(hc.ping_request(10)) + hc.frame(hc.ping_request(11)))
    ids = [hc.parse_ping_response(c.receive())["request_id"] for _ in range(2)]
    expect(ids == [10, 11], "pipelined pings answered in order: %r" % ids)

    # A frame in single bytes.
    for b in hc.frame(hc.ping_request(12)):
        c.send_raw(bytes([b]))
    expect(hc.parse_ping_response(c.receive())["request_id"] == 12, "a frame sent byte by byte")

    # A damaged frame and a good one in one write: the good one is answered.
    bad = hc.frame(hc.ping_request(13), check=12345)
    c.send_raw(bad + hc.frame(hc.ping_request(14)))
    expect(hc.parse_ping_response(c.receive())["request_id"] == 14, "the frame behind a damaged one")

    # A payload that is no message is skipped; the connection stays.
    c.send_raw(hc.frame(b"\xff\xff garbage") + hc.frame(hc.ping_request(15)))
    expect(hc.parse_ping_response(c.receive())["request_id"] == 15, "the frame behind a non-message")
    c.close()
    print("ok")


def scenario_limits(host, port):
    results = {}

    def watch(name, opener, timeout=45):
        start = time.monotonic()
        try:
            conn = hc.Connection.__new__(hc.Connection)
            conn.sock = opener()
            elapsed = conn.wait_closed(timeout)
            results[name] = None if elapsed is None else time.monotonic() - start
        except Exception as error:  # reported, then judged below
            results[name] = "error: %r" % error

    def silent_tls():
        return tls_socket(host, port)

    def silent_tcp():
        return socket.create_connection((host, port), timeout=10)

    def short_prefix():
        s = tls_socket(host, port)
        s.sendall(b"GE")
        return s

    def handshake_then_silence():
        c = hc.Connection(host, port)
        c.handshake()
        return c.sock

    def garbage():
        s = tls_socket(host, port)
        chunk = bytes(b if b != ord("Z") else 0 for b in os.urandom(1 << 20))
        try:
            for _ in range(10):
                s.sendall(chunk)
        except OSError:
            pass
        return s

    def oversized():
        s = tls_socket(host, port)
        try:
            s.sendall(hc.frame(b"", length=hc.MAX_PAYLOAD + 1, check=0))
            for _ in range(10):
                s.sendall(b"\0" * (1 << 20))
        except OSError:
            pass
        return s

    kept = {}

    def pinging():
        c = hc.Connection(host, port)
        c.handshake()
        # Four pings 10 s apart: more than the ping time-out in all, never
        # that long apart.
        try:
            for i in range(4):
                time.sleep(10)
                c.ping(100 + i)
            kept["pinging"] = True
        except Exception as error:
            kept["pinging"] = "error: %r" % error
        c.close()

    openers = {
        "silent TLS socket": silent_tls,
        "silent TCP socket (no TLS handshake)": silent_tcp,
        "two bytes of a method word": short_prefix,
        "handshake, then silence": handshake_then_silence,
        "10 MiB without a frame": garbage,
        "a frame announcing 8388609 bytes": oversized,
    }
    threads = [threading.Thread(target=watch, args=(name, opener)) for name, opener in openers.items()]
    threads.append(threading.Thread(target=pinging))
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for name in openers:
        value = results.get(name)
        shown = "%.1f s" % value if isinstance(value, float) else repr(value)
        print("%-40s closed after %s" % (name, shown), flush=True)
    for name in openers:
        expect(isinstance(results.get(name), float), "%s: the server closed it (%r)" % (name, results.get(name)))
    # Undecided sockets end by the 10 s first-bytes limit, not sooner and not
    # by the 31.5 s silence limit of a connection, which ends the other.
    # Wide margins: only which limit acted is judged.
    limits = {
        "silent TLS socket": (9.0, 25.0),
        "silent TCP socket (no TLS handshake)": (9.0, 25.0),
        "two bytes of a method word": (9.0, 25.0),
        "handshake, then silence": (31.0, 45.0),
    }
    for name, (low, high) in limits.items():
        value = results[name]
        expect(low <= value < high, "%s: closed after %.1f s, expected %g to %g s" % (name, value, low, high))
    expect(kept.get("pinging") is True, "a client pinging every 10 s stays connected: %r" % kept.get("pinging"))
    print("ok")


def read_until_closed(sock, limit=10.0):
    data = b""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            sock.settimeout(max(0.05, deadline - time.monotonic()))
            chunk = sock.recv(65536)
        except socket.timeout:
            break
        except (ssl.SSLError, OSError):
            break
        if not chunk:
            break
        data += chunk
    return data


def scenario_routing(host, port):
    # A lower-case method word is no HTTP: the socket goes to the client
    # protocol, which drops the text and answers the handshake behind it.
    c = hc.Connection(host, port)
    c.send_raw(b"get / HTTP/1.1\r\n\r\n")
    reply = c.handshake(request_id=7)
    expect(hc.parse_handshake_response(reply)["request_id"] == 7, "lower-case get went to the client protocol")
    c.close()

    s = tls_socket(host, port)
    s.sendall(b"GET / HTTP/1.1\r\nHost: test\r\n\r\n")
    answer = read_until_closed(s)
    expect(answer.startswith(b"HTTP/1.1 503 "), "GET gets the Web entry's answer: %r" % answer[:80])
    expect(b"Web API is not available" in answer, "the answer says why: %r" % answer)

    # The beginning of a method word waits for the rest.
    s = tls_socket(host, port)
    s.sendall(b"GE")
    time.sleep(1.5)
    s.sendall(b"T / HTTP/1.1\r\nHost: test\r\n\r\n")
    answer = read_until_closed(s)
    expect(answer.startswith(b"HTTP/1.1 503 "), "GE + T... is HTTP: %r" % answer[:80])

    s = tls_socket(host, port)
    s.sendall(b"HEAD / HTTP/1.1\r\nHost: test\r\n\r\n")
    answer = read_until_closed(s)
    expect(answer.startswith(b"HTTP/1.1 503 ") and answer.endswith(b"\r\n\r\n"), "HEAD gets no body: %r" % answer)
    print("ok")


def scenario_pings(host, port):
    """Pings for two seconds, one ping in flight, and prints how many were
    answered and the longest round trip (the handshake counts as one)."""
    start = time.monotonic()
    c = hc.Connection(host, port)
    c.handshake(request_id=1)
    longest = time.monotonic() - start
    count = 0
    while time.monotonic() - start < 2.0:
        sent = time.monotonic()
        c.ping(count + 2)
        longest = max(longest, time.monotonic() - sent)
        count += 1
    c.close()
    print("pings %d longest_ms %d" % (count, int(longest * 1000)))


SCENARIOS = {
    "exchange": scenario_exchange,
    "pings": scenario_pings,
    "limits": scenario_limits,
    "routing": scenario_routing,
}

if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in SCENARIOS:
        print("usage: server_e2e.py {%s} HOST PORT" % ",".join(SCENARIOS))
        sys.exit(2)
    SCENARIOS[sys.argv[1]](sys.argv[2], int(sys.argv[3]))
