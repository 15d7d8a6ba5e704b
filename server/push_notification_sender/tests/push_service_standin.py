"""Local stand-ins for the three services the push sender talks to, on
127.0.0.1 with TLS:

    python3 push_service_standin.py CERT KEY

- two HTTP/2-only services in the manner of APNs, production and sandbox
  (ALPN offers "h2" and nothing else, so a client that gets an answer did
  speak HTTP/2);
- an HTTPS (HTTP/1.1) JSON service that serves both the push-token path and
  the FCM send path.

Prints "READY <production port> <sandbox port> <https port>" once all listen,
then one JSON object per line for every event: {"event": "request",
"service": "apns-production" | "apns-sandbox" | "fcm" | "token" | "other",
"method", "path", "headers": [[name, value], ...] in the
order received (pseudo-headers included for HTTP/2), "body"} and
{"event": "closed", "service": "token"} when a token-service connection
closes.

Replies. APNs and FCM answer 200 unless the device token is "status400"
(400 with a JSON reason) or "status410" (410 with a JSON reason). The token
service answers what the last command on standard input set, one JSON object
per line: {"token": {"status": 200, "body": "..."}} or {"token": {"hang":
true}} (read the request, never answer). Each command is acknowledged with
{"event": "ok"}. The default token reply is 200 with an empty JSON object."""

import json
import socket
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import h2.config
import h2.connection
import h2.events

OUT_LOCK = threading.Lock()
STATE_LOCK = threading.Lock()
TOKEN_REPLY = {"status": 200, "body": "{}"}

APNS_REASONS = {"status400": (400, "BadDeviceToken"), "status410": (410, "Unregistered")}


def emit(obj):
    with OUT_LOCK:
        sys.stdout.write(json.dumps(obj) + "\n")
        sys.stdout.flush()


def text(value):
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else value


# ---- HTTP/2 (APNs) ----------------------------------------------------------

def serve_h2_connection(raw, context, service):
    try:
        sock = context.wrap_socket(raw, server_side=True)
    except (ssl.SSLError, OSError):
        raw.close()
        return
    if sock.selected_alpn_protocol() != "h2":
        sock.close()
        return
    conn = h2.connection.H2Connection(config=h2.config.H2Configuration(client_side=False))
    conn.initiate_connection()
    sock.sendall(conn.data_to_send())
    streams = {}
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                break
            for event in conn.receive_data(data):
                if isinstance(event, h2.events.RequestReceived):
                    streams[event.stream_id] = {"headers": [[text(n), text(v)] for n, v in event.headers],
                                                "body": b""}
                elif isinstance(event, h2.events.DataReceived):
                    streams[event.stream_id]["body"] += event.data
                    conn.acknowledge_received_data(event.flow_controlled_length, event.stream_id)
                elif isinstance(event, h2.events.StreamEnded):
                    answer_h2(conn, event.stream_id, streams.pop(event.stream_id), service)
            out = conn.data_to_send()
            if out:
                sock.sendall(out)
    except (ssl.SSLError, OSError):
        pass
    finally:
        sock.close()


def answer_h2(conn, stream_id, stream, service):
    headers = dict((n, v) for n, v in stream["headers"])
    path = headers.get(":path", "")
    emit({"event": "request", "service": service, "method": headers.get(":method"), "path": path,
          "headers": stream["headers"], "body": stream["body"].decode("utf-8", "replace")})
    device_token = path.rsplit("/", 1)[-1]
    status, reason = APNS_REASONS.get(device_token, (200, None))
    body = b"" if reason is None else json.dumps({"reason": reason}).encode()
    response_headers = [(":status", str(status)), ("apns-id", headers.get("apns-id", ""))]
    if body:
        response_headers.append(("content-type", "application/json"))
        response_headers.append(("content-length", str(len(body))))
    conn.send_headers(stream_id, response_headers, end_stream=not body)
    if body:
        conn.send_data(stream_id, body, end_stream=True)


def run_h2(listener, context, service):
    while True:
        raw, _ = listener.accept()
        threading.Thread(target=serve_h2_connection, args=(raw, context, service), daemon=True).start()


def h2_listener():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    return listener


# ---- HTTPS JSON (token service and FCM) -----------------------------------

class JsonHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def finish(self):
        try:
            super().finish()
        finally:
            if getattr(self, "is_token_connection", False):
                emit({"event": "closed", "service": "token"})

    def record(self, service, body):
        emit({"event": "request", "service": service, "method": self.command, "path": self.path,
              "headers": [[n, v] for n, v in self.headers.items()], "body": body.decode("utf-8", "replace")})

    def reply(self, status, body):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if not self.path.startswith("/pushtoken/api/v1/push_tokens"):
            self.record("other", b"")
            self.reply(404, "{}")
            return
        self.is_token_connection = True
        self.record("token", b"")
        with STATE_LOCK:
            reply = dict(TOKEN_REPLY)
        if reply.get("hang"):
            # Keeps the connection open and silent until the client gives up.
            while self.connection.recv(4096):
                pass
            self.close_connection = True
            return
        self.reply(reply["status"], reply["body"])

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if not self.path.endswith("/messages:send"):
            self.record("other", body)
            self.reply(404, "{}")
            return
        self.record("fcm", body)
        try:
            token = json.loads(body)["message"]["token"]
        except (ValueError, KeyError, TypeError):
            token = ""
        if token in APNS_REASONS:
            status, reason = APNS_REASONS[token]
            self.reply(status, json.dumps({"error": {"code": status, "message": reason, "status": reason}}))
        else:
            self.reply(200, json.dumps({"name": "projects/halvet-messenger/messages/1"}))


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, context):
        self.context = context
        super().__init__(address, handler)

    def get_request(self):
        raw, address = self.socket.accept()
        return raw, address

    def finish_request(self, request, client_address):
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            request.close()
            return
        self.RequestHandlerClass(tls, client_address, self)


def read_commands():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        command = json.loads(line)
        if "token" in command:
            with STATE_LOCK:
                TOKEN_REPLY.clear()
                TOKEN_REPLY.update(command["token"])
        emit({"event": "ok"})


def main(cert, key):
    h2_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    h2_context.load_cert_chain(cert, key)
    h2_context.set_alpn_protocols(["h2"])
    production = h2_listener()
    sandbox = h2_listener()

    https_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    https_context.load_cert_chain(cert, key)
    https_context.set_alpn_protocols(["http/1.1"])
    https = TlsServer(("127.0.0.1", 0), JsonHandler, https_context)

    threading.Thread(target=run_h2, args=(production, h2_context, "apns-production"), daemon=True).start()
    threading.Thread(target=run_h2, args=(sandbox, h2_context, "apns-sandbox"), daemon=True).start()
    threading.Thread(target=https.serve_forever, daemon=True).start()
    with OUT_LOCK:
        sys.stdout.write("READY %d %d %d\n" % (production.getsockname()[1], sandbox.getsockname()[1],
                                               https.server_address[1]))
        sys.stdout.flush()
    # Ends with the test: its standard input closes.
    read_commands()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
