#!/usr/bin/env python3
"""A scripted LDAP peer for the client tests: replies that a real directory
server seldom gives on demand (controls, referrals, unknown result codes,
junk bytes, stale replies, oversized frames).

Usage: ldap_script_server.py SCENARIO
Listens on 127.0.0.1 on a free port, prints the port on the first line of
standard output, serves connections one after another and ends when standard
input closes or after 120 seconds.
"""
import select
import socket
import sys
import threading
import time


def length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def tlv(tag, content):
    return bytes([tag]) + length(len(content)) + content


def integer(tag, value):
    body = value.to_bytes(max(1, (value.bit_length() + 8) // 8), "big", signed=True)
    return tlv(tag, body)


def message(message_id, op, extra=b""):
    return tlv(0x30, integer(0x02, message_id) + op + extra)


def result(code, matched=b"", text=b"", tail=b""):
    return integer(0x0A, code) + tlv(0x04, matched) + tlv(0x04, text) + tail


def entry(dn, attrs):
    items = b"".join(
        tlv(0x30, tlv(0x04, name) + tlv(0x31, b"".join(tlv(0x04, v) for v in values)))
        for name, values in attrs)
    return tlv(0x64, tlv(0x04, dn) + tlv(0x30, items))


CONTROLS = tlv(0xA0, tlv(0x30, tlv(0x04, b"1.2.840.113556.1.4.319")
                     + tlv(0x04, tlv(0x30, integer(0x02, 0) + tlv(0x04, b"")))))
REFERRAL = tlv(0xA3, tlv(0x04, b"ldap://other.example/dc=example,dc=com"))
ALICE = entry(b"uid=alice,dc=example,dc=com", [(b"uid", [b"alice"]), (b"cn", [b"Alice"])])
BOB = entry(b"uid=bob,dc=example,dc=com", [(b"uid", [b"bob"]), (b"mail", [b"b@x", b"bob@x"])])


def read_messages(buffer):
    """Cuts whole (message id, operation tag) pairs from the head."""
    out = []
    while len(buffer) >= 2 and buffer[0] == 0x30:
        first = buffer[1]
        if first < 0x80:
            size, head = first, 2
        else:
            n = first & 0x7F
            if len(buffer) < 2 + n:
                break
            size, head = int.from_bytes(buffer[2:2 + n], "big"), 2 + n
        if len(buffer) < head + size:
            break
        content = bytes(buffer[head:head + size])
        del buffer[:head + size]
        id_len = content[1]
        message_id = int.from_bytes(content[2:2 + id_len], "big", signed=True)
        out.append((message_id, content[2 + id_len]))
    return out


class Scenario:
    """Reply for each request; `connection` counts accepted connections."""

    def __init__(self, name):
        self.name = name
        self.connection = 0

    def reply(self, message_id, op):
        n = self.name
        bind_ok = message(message_id, tlv(0x61, result(0)))
        if op == 0x60:
            if n == "controls":
                return message(message_id, tlv(0x61, result(0)), CONTROLS)
            if n == "junk":
                return b"\x01\x02\x03" + bind_ok
            if n == "stale":
                if self.connection == 1:
                    # Half a success reply, then the connection ends.
                    return bind_ok[:6] + b"CLOSE"
                return (message(1, tlv(0x61, result(0)))
                        + message(message_id, tlv(0x61, result(49, text=b"wrong password"))))
            return bind_ok
        if op == 0x63:  # search
            if n == "controls":
                return (message(message_id, ALICE) + message(message_id, tlv(0x65, result(0)), CONTROLS))
            if n == "referral":
                reference = tlv(0x73, tlv(0x04, b"ldap://other.example/ou=x,dc=example,dc=com"))
                return (message(message_id, ALICE) + message(message_id, reference)
                        + message(message_id, BOB) + message(message_id, tlv(0x65, result(0))))
            if n == "code118":
                return message(message_id, ALICE) + message(message_id, tlv(0x65, result(118, text=b"canceled")))
            if n == "junk":
                data = (b"\xff\xfe" + message(message_id, ALICE) + message(message_id, BOB)
                        + message(message_id, tlv(0x65, result(0))))
                return [data[i:i + 3] for i in range(0, len(data), 3)]
            if n == "oversize":
                return message(message_id, ALICE) + b"\x30\x84\x01\x00\x00\x01" + b"\x02\x01" * 64
            if n == "closeafter":
                return (message(message_id, ALICE) + message(message_id, BOB)
                        + message(message_id, tlv(0x65, result(0))) + b"CLOSE")
            if n == "indefinite":
                return message(message_id, ALICE) + b"\x30\x80\x02\x01\x01" + b"\x00" * 200
            return message(message_id, tlv(0x65, result(0)))
        if op in (0x66, 0x68, 0x4A, 0x6C, 0x6E):  # modify, add, delete, modify DN, compare
            response = {0x66: 0x67, 0x68: 0x69, 0x4A: 0x6B, 0x6C: 0x6D, 0x6E: 0x6F}[op]
            if n == "controls":
                return message(message_id, tlv(response, result(0)), CONTROLS)
            if n == "referral":
                return message(message_id, tlv(response, result(10, text=b"go elsewhere", tail=REFERRAL)))
            if n == "code118":
                return message(message_id, tlv(response, result(118)))
            return message(message_id, tlv(response, result(0)))
        return b""


def serve(scenario, listener):
    while True:
        conn, _ = listener.accept()
        scenario.connection += 1
        buffer = bytearray()
        with conn:
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                buffer += data
                closing = False
                for message_id, op in read_messages(buffer):
                    reply = scenario.reply(message_id, op)
                    chunks = reply if isinstance(reply, list) else [reply]
                    for chunk in chunks:
                        if chunk.endswith(b"CLOSE"):
                            chunk, closing = chunk[:-5], True
                        conn.sendall(chunk)
                        if len(chunks) > 1:
                            time.sleep(0.002)
                if closing:
                    break


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print(listener.getsockname()[1], flush=True)
    threading.Thread(target=serve, args=(Scenario(sys.argv[1]), listener), daemon=True).start()
    # Ends with the test: when its standard input closes, or at the latest
    # after two minutes.
    select.select([sys.stdin], [], [], 120)


if __name__ == "__main__":
    main()
