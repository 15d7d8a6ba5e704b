"""WebSocket clients of the event channel for the Web API tests.

    ws_client.py URL COUNT [COOKIE_HEADER] [--no-read]

Opens COUNT WebSockets to URL over TLS (certificate not checked), each with
the Cookie header given ("-" or none: no Cookie header), and reports on
standard output, one line each, flushed at once:

    OPEN i                    the handshake of socket i completed
    HTTP i STATUS             the server answered the upgrade without one
    FAIL i TEXT               anything else that kept socket i from opening
    MSG i JSON                a text message, its JSON on one line
    CLOSE i CODE REASON       a close frame (CODE -1 when none came)

With --no-read the sockets never read after the handshake. With --send SIZE
each open socket sends binary messages of SIZE bytes, one after another, for
as long as it runs. It ends when every socket is closed or its standard input closes.
"""

import json
import os
import select
import socket
import ssl
import struct
import sys
import threading
import time

try:
    import websocket
except ImportError:  # an interpreter outside the system's, without its packages
    sys.path.append("/usr/lib/python3/dist-packages")
    import websocket


def say(*items):
    sys.stdout.write(" ".join(str(item) for item in items) + "\n")
    sys.stdout.flush()


def open_socket(index, url, cookie):
    headers = {}
    try:
        ws = websocket.create_connection(
            url, sslopt={"cert_reqs": ssl.CERT_NONE, "check_hostname": False},
            cookie=cookie, header=headers, timeout=30,
            # The library checks UTF-8 byte by byte in Python, seconds per
            # large event; decoding each text below checks it as well.
            skip_utf8_validation=True)
    except websocket.WebSocketBadStatusException as error:
        say("HTTP", index, error.status_code)
        return None
    except Exception as error:  # noqa: BLE001 - reported to the test
        say("FAIL", index, repr(error).replace("\n", " "))
        return None
    say("OPEN", index)
    return ws


def read_frames(index, ws):
    """Reads what one readable socket holds; False once it is closed."""
    while True:
        try:
            opcode, frame = ws.recv_data_frame(True)
        except Exception:  # noqa: BLE001 - the peer went without a close frame
            say("CLOSE", index, -1, "")
            return False
        if opcode == websocket.ABNF.OPCODE_TEXT:
            say("MSG", index, json.dumps(json.loads(frame.data.decode("utf-8")), separators=(",", ":")))
        elif opcode == websocket.ABNF.OPCODE_CLOSE:
            code = struct.unpack("!H", frame.data[:2])[0] if len(frame.data) >= 2 else -1
            say("CLOSE", index, code, frame.data[2:].decode("utf-8"))
            try:
                ws.send_close(websocket.STATUS_NORMAL if code == -1 else code)
            except Exception:  # noqa: BLE001
                pass
            ws.shutdown()
            return False
        ssl_sock = ws.sock
        if not (isinstance(ssl_sock, ssl.SSLSocket) and ssl_sock.pending()):
            return True


def main():
    url, count = sys.argv[1], int(sys.argv[2])
    cookie = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] != "-" else None
    no_read = "--no-read" in sys.argv
    send_size = int(sys.argv[sys.argv.index("--send") + 1]) if "--send" in sys.argv else 0
    sockets = {}
    for index in range(count):
        ws = open_socket(index, url, cookie)
        if ws is not None:
            sockets[index] = ws
    if send_size > 0:
        payload = b"s" * send_size

        def send_on(ws):
            try:
                while True:
                    ws.send_binary(payload)
            except Exception:  # noqa: BLE001 - the socket closed
                pass

        for ws in sockets.values():
            threading.Thread(target=send_on, args=(ws,), daemon=True).start()
    if no_read:
        # A small receive window, so the server's side of the backlog shows
        # soon; then nothing is read until standard input closes.
        for ws in sockets.values():
            ws.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        while os.read(sys.stdin.fileno(), 4096):
            pass
        return
    stdin = sys.stdin.fileno()
    while sockets:
        readable, _, _ = select.select([stdin] + [ws.sock for ws in sockets.values()], [], [], 0.2)
        if stdin in readable and not os.read(stdin, 4096):
            break
        for index, ws in list(sockets.items()):
            if ws.sock in readable and not read_frames(index, ws):
                del sockets[index]
    for ws in sockets.values():
        try:
            ws.sock.close()
        except Exception:  # noqa: BLE001
            pass


if __name__ == "__main__":
    main()
