#!/usr/bin/env python3
"""A scripted SMTP peer for tests: it says exactly what the script says and
records exactly what it receives, byte for byte.

Usage: scripted_smtp_server.py SCRIPT.json [CERT.pem KEY.pem]

The script is {"connections": [[step, ...], ...]}: one list of steps per
connection, accepted one after another on 127.0.0.1 (the port is printed as
"PORT <n>" on standard output). Steps:
  {"send": text}        write the text (Latin-1) in one piece
  {"recv": "line"}      read one line, up to and including its LF
  {"recv": "data"}      read lines up to and including the "." line
  {"starttls": true}    take the TLS handshake as the server
  {"close": true}       close the connection at once
After the last step of a connection everything up to the client's close is
read and recorded too. When the last scripted connection has ended, the
transcript is printed as one JSON line, {"connections": [[text, ...], ...]},
each text being one received line (or DATA block) as Latin-1, and the
server exits. Every read gives up after 60 s so that a broken test ends."""

import json
import socket
import ssl
import sys

TIMEOUT_SECONDS = 60


def read_line(stream):
    return stream.readline()


def run_connection(connection, steps, tls_context, received):
    stream = connection.makefile("rb")
    closed = False
    for step in steps:
        if "send" in step:
            connection.sendall(step["send"].encode("latin-1"))
        elif step.get("recv") == "line":
            line = read_line(stream)
            if not line:
                received.append("<EOF>")
                closed = True
                break
            received.append(line.decode("latin-1"))
        elif step.get("recv") == "data":
            block = b""
            while True:
                line = read_line(stream)
                if not line:
                    break
                block += line
                if line == b".\r\n":
                    break
            received.append(block.decode("latin-1"))
        elif step.get("starttls"):
            connection = tls_context.wrap_socket(connection, server_side=True)
            stream = connection.makefile("rb")
        elif step.get("close"):
            closed = True
            break
    if not closed:
        while True:
            try:
                line = read_line(stream)
            except (OSError, ssl.SSLError):
                break
            if not line:
                break
            received.append(line.decode("latin-1"))
        received.append("<EOF>")
    try:
        connection.close()
    except OSError:
        pass


def main():
    with open(sys.argv[1], encoding="utf-8") as script_file:
        script = json.load(script_file)
    tls_context = None
    if len(sys.argv) >= 4:
        tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_context.load_cert_chain(sys.argv[2], sys.argv[3])

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    listener.settimeout(TIMEOUT_SECONDS)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    transcript = []
    for steps in script["connections"]:
        received = []
        transcript.append(received)
        try:
            connection, _ = listener.accept()
        except socket.timeout:
            received.append("<NO CONNECTION>")
            break
        connection.settimeout(TIMEOUT_SECONDS)
        try:
            run_connection(connection, steps, tls_context, received)
        except (OSError, ssl.SSLError) as error:
            received.append("<ERROR %s>" % type(error).__name__)
    listener.close()
    print(json.dumps({"connections": transcript}), flush=True)


if __name__ == "__main__":
    main()
