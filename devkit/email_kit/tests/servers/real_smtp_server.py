#!/usr/bin/env python3
"""A real SMTP server for tests (aiosmtpd) on 127.0.0.1: STARTTLS required,
AUTH required over TLS, one account.

Usage: real_smtp_server.py OUTPUT_DIR CERT.pem KEY.pem USER PASSWORD [--no-plain]
                           [--implicit-tls | --plain-auth]

Prints "PORT <n>" on standard output once it accepts connections. Every
message it accepts is written to OUTPUT_DIR as <n>.eml (the content exactly
as received, after the dot-transparency is undone) beside <n>.json (the
envelope: sender and recipients); the .json file is written last. With
--no-plain the server offers AUTH LOGIN only. With --implicit-tls it speaks
TLS from the first byte (SMTPS) instead of offering STARTTLS; with
--plain-auth it offers no TLS at all and takes AUTH on the plain connection.
It runs until its standard input closes."""

import json
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class LoopbackController(Controller):
    """Listens on a port the system picks (port 0) and learns it before its
    start-up check connects."""

    def _trigger_server(self):
        self.port = self.server.sockets[0].getsockname()[1]
        if self.ssl_context is None:
            super()._trigger_server()
            return
        # The library's own check would wrap its client socket with the
        # server's context; greet through a client context instead.
        client = ssl.create_default_context()
        client.check_hostname = False
        client.verify_mode = ssl.CERT_NONE
        with socket.create_connection((self.hostname, self.port), 1.0) as raw:
            with client.wrap_socket(raw) as wrapped:
                wrapped.recv(1024)


class Recorder:
    def __init__(self, output_dir):
        self.output_dir = output_dir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.output_dir, str(self.count))
        with open(base + ".eml", "wb") as content_file:
            content_file.write(envelope.original_content)
        with open(base + ".json.tmp", "w", encoding="utf-8") as envelope_file:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, envelope_file)
        os.rename(base + ".json.tmp", base + ".json")
        return "250 Message accepted for delivery"


def main():
    output_dir, cert, key, user, password = sys.argv[1:6]
    no_plain = "--no-plain" in sys.argv[6:]
    implicit_tls = "--implicit-tls" in sys.argv[6:]
    plain_auth = "--plain-auth" in sys.argv[6:]

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (auth_data.login.decode("utf-8") == user and auth_data.password.decode("utf-8") == password)
        # handled=False: the server itself answers 235 or 535.
        return AuthResult(success=ok, handled=False)

    controller = LoopbackController(
        Recorder(output_dir),
        hostname="127.0.0.1",
        port=0,
        ready_timeout=60,
        server_hostname="smtp.test",
        tls_context=None if implicit_tls or plain_auth else context,
        ssl_context=context if implicit_tls else None,
        require_starttls=not (implicit_tls or plain_auth),
        auth_required=True,
        # The library counts only STARTTLS as encryption; SMTPS is TLS all along.
        auth_require_tls=not (plain_auth or implicit_tls),
        authenticator=authenticator,
        auth_exclude_mechanism=["PLAIN"] if no_plain else None,
    )
    controller.start()
    print("PORT %d" % controller.port, flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
