"""Clients that announce large request bodies, for the Web API tests.

    body_flood.py HOST PORT PATH LENGTH COUNT SECONDS [HEADER...]

Opens COUNT TLS connections (certificate not checked) and sends on each the
head of "POST PATH" with "Content-Length: LENGTH" and the extra header lines
given (with "Content-Type: application/json" unless they name a type). For
SECONDS (0: none) it then sends the body slowly, 64 KiB every 50 ms per
connection, until the server answers; whatever the server sends is
read all along. After its answer (or, without one, after SECONDS) a
connection is watched for the server's end for at most 5 seconds more. One line per connection on standard output
once all are done:

    REPLY i STATUS MILLIS SENT CLOSED

STATUS is the answer's status (0: none came), MILLIS the time from the end
of the head to the answer's head (-1: none), SENT the body bytes handed to
the connection, CLOSED 1 when the server ended the connection.
"""

import select
import socket
import ssl
import sys
import time

PIECE = b"x" * 65536
INTERVAL = 0.05
WATCH = 5.0


def main():
    host, port, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    length, count, seconds = int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
    extra = "".join(line + "\r\n" for line in sys.argv[7:])
    # A Content-Type among the extra lines is the only one sent.
    if not any(line.lower().startswith("content-type:") for line in sys.argv[7:]):
        extra = "Content-Type: application/json\r\n" + extra
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    head = ("POST %s HTTP/1.1\r\nHost: %s\r\nConnection: keep-alive\r\n"
            "Content-Length: %d\r\n%s\r\n" % (path, host, length, extra)).encode()
    conns = []
    for _ in range(count):
        raw = socket.create_connection((host, port), timeout=30)
        tls = context.wrap_socket(raw, server_hostname=host)
        tls.sendall(head)
        tls.setblocking(False)
        now = time.monotonic()
        conns.append({"sock": tls, "start": now, "next": now, "reply": b"", "status": 0, "millis": -1,
                      "answered": None, "sent": 0, "closed": False})
    body_end = time.monotonic() + seconds
    while True:
        now = time.monotonic()
        watched = [c for c in conns if not c["closed"]
                   and now < (body_end if c["answered"] is None else c["answered"]) + WATCH]
        if not watched:
            break
        readable, _, _ = select.select([c["sock"] for c in watched], [], [], INTERVAL / 5)
        for c in watched:
            if c["sock"] in readable or c["sock"].pending():
                try:
                    data = c["sock"].recv(65536)
                except (ssl.SSLWantReadError, ssl.SSLWantWriteError):
                    data = None
                except OSError:
                    data = b""
                if data == b"":
                    c["closed"] = True
                elif data:
                    c["reply"] += data
                    if not c["status"] and b"\r\n\r\n" in c["reply"]:
                        c["status"] = int(c["reply"].split(b" ", 2)[1])
                        c["answered"] = time.monotonic()
                        c["millis"] = int((c["answered"] - c["start"]) * 1000)
            sending = (not c["closed"] and c["answered"] is None and time.monotonic() < body_end
                       and c["sent"] < length and time.monotonic() >= c["next"])
            if sending:
                c["next"] += INTERVAL
                try:
                    c["sent"] += c["sock"].send(PIECE[:min(len(PIECE), length - c["sent"])])
                except (ssl.SSLWantReadError, ssl.SSLWantWriteError, BlockingIOError):
                    pass
                except OSError:
                    c["closed"] = True
    for i, c in enumerate(conns):
        print("REPLY", i, c["status"], c["millis"], c["sent"], 1 if c["closed"] else 0, flush=True)
        c["sock"].close()


if __name__ == "__main__":
    main()
