"""One upload of many small parts beside another client's cheap requests, for
the Web API tests.

    many_parts.py HOST PORT BEARER ROOM PARTS [SERVER_PID]

A probe connection (TLS, keep-alive) asks GET /api/v1/status again and
again, 20 ms apart, and times each answer: first 40 times on a quiet server,
then for as long as an upload on a second connection is under way. The
upload is a POST /api/v1/share-files?rid=ROOM of one JSON part (a message
"parts") and PARTS file parts of one byte each. With SERVER_PID, each answer
time leaves out what the probe's thread and the server's main thread stood
ready for a CPU meanwhile: a loaded machine's scheduler is not the server.
Output lines:

    QUIET MEDIAN MAX       the probe's answer times in ms, before the upload
    BUSY COUNT MAX         the probe's answers while the upload ran, the longest
    UPLOAD STATUS MILLIS   the upload's status (0: none) and its time in ms
    BODY text              the upload's answer body, on one line
"""

import socket
import ssl
import sys
import threading
import time

import halvet_client as hc


def connect(host, port):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context.wrap_socket(socket.create_connection((host, port), timeout=120), server_hostname=host)


def read_answer(sock):
    """(status, body) of one answer with a Content-Length; (0, b"") when the
    server ends the connection first."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return 0, b""
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        body += chunk
    return int(head.split(b" ", 2)[1]), body


def main():
    host, port, bearer, room, parts = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
    queued = hc.RunQueueClock(int(sys.argv[6]) if len(sys.argv) > 6 else None)
    probe = connect(host, port)
    request = ("GET /api/v1/status HTTP/1.1\r\nHost: %s\r\nConnection: keep-alive\r\n"
               "Authorization: Bearer %s\r\n\r\n" % (host, bearer)).encode()

    def ask():
        queued_before = queued.now_ns()
        start = time.monotonic()
        probe.sendall(request)
        status, _ = read_answer(probe)
        if status != 200:
            raise RuntimeError("status answered %d" % status)
        return max(0.0, (time.monotonic() - start) * 1000 - (queued.now_ns() - queued_before) / 1e6)

    quiet = []
    for _ in range(40):
        quiet.append(ask())
        time.sleep(0.02)
    quiet.sort()
    print("QUIET %.1f %.1f" % (quiet[len(quiet) // 2], quiet[-1]), flush=True)

    boundary = "parts0123456789"
    body = [("--%s\r\nContent-Disposition: form-data; name=\"m\"\r\nContent-Type: application/json\r\n\r\n"
             "{\"content\":\"parts\"}\r\n" % boundary).encode()]
    for i in range(parts):
        body.append(("--%s\r\nContent-Disposition: form-data; name=\"f%d\"; filename=\"f%d.bin\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\nx\r\n" % (boundary, i, i)).encode())
    body.append(("--%s--\r\n" % boundary).encode())
    body = b"".join(body)
    head = ("POST /api/v1/share-files?rid=%s HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s\r\n"
            "Content-Type: multipart/form-data; boundary=%s\r\nContent-Length: %d\r\n\r\n"
            % (room, host, bearer, boundary, len(body))).encode()
    upload = connect(host, port)
    result = {}

    def send_upload():
        start = time.monotonic()
        upload.sendall(head + body)
        result["status"], result["body"] = read_answer(upload)
        result["millis"] = (time.monotonic() - start) * 1000

    sender = threading.Thread(target=send_upload)
    sender.start()
    busy = []
    while sender.is_alive():
        busy.append(ask())
        time.sleep(0.02)
    sender.join()
    print("BUSY %d %.1f" % (len(busy), max(busy) if busy else 0.0), flush=True)
    print("UPLOAD %d %d" % (result.get("status", 0), int(result.get("millis", -1))), flush=True)
    print("BODY " + result.get("body", b"").decode("utf-8", "replace").replace("\n", " "), flush=True)


if __name__ == "__main__":
    main()
