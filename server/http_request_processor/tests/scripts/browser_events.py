"""A real browser on the event channel, driven over the DevTools protocol.

    browser_events.py PORT USER PASSWORD POSTER POSTER_PASSWORD ROOM_ID

Starts headless Chromium with a temporary profile and:
1. loads https://127.0.0.1:PORT/events.html (a page of the web root), logs
   in with fetch, reads document.cookie, opens a wss socket, lets a
   client-protocol user post to the room and waits for the JSON event, then
   logs out with fetch and waits for the close;
2. loads the same page from https://localhost:PORT (another site), where the
   browser withholds the SameSite=Strict cookie from the socket to
   127.0.0.1, and waits for that socket's close.
Prints one "KEY value" line per result; the browser is always stopped.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

try:
    import websocket
except ImportError:  # an interpreter outside the system's, without its packages
    sys.path.append("/usr/lib/python3/dist-packages")
    import websocket

import halvet_client as hc


def say(key, value):
    sys.stdout.write("%s %s\n" % (key, value))
    sys.stdout.flush()


class Page:
    def __init__(self, debugger_url):
        self.ws = websocket.create_connection(debugger_url, timeout=60, suppress_origin=True)
        self.next_id = 0

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(self.ws.recv())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %r" % (method, reply["error"]))
                return reply["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True,
                           timeout=30000)
        if "exceptionDetails" in result:
            raise RuntimeError("evaluation failed: %r" % result["exceptionDetails"])
        return result["result"].get("value")

    def load(self, url):
        self.call("Page.enable")
        self.call("Page.navigate", url=url)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.evaluate("document.readyState") == "complete" and \
                    self.evaluate("location.href") == url:
                return
            time.sleep(0.1)
        raise RuntimeError("page did not load: " + url)


def start_browser(profile):
    arguments = [
        "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--ignore-certificate-errors", "--user-data-dir=" + profile, "--remote-debugging-port=0",
        "about:blank",
    ]
    browser = subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    active_port = os.path.join(profile, "DevToolsActivePort")
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if os.path.exists(active_port):
            lines = open(active_port).read().split("\n")
            if lines and lines[0].strip():
                return browser, int(lines[0])
        time.sleep(0.1)
    raise RuntimeError("the browser did not start")


def new_page(devtools_port):
    request = urllib.request.Request("http://127.0.0.1:%d/json/new?about:blank" % devtools_port, method="PUT")
    with urllib.request.urlopen(request, timeout=30) as reply:
        return Page(json.loads(reply.read())["webSocketDebuggerUrl"])


OPEN_SOCKET = """
new Promise((resolve) => {
    window.events = [];
    window.closeInfo = null;
    const socket = new WebSocket('wss://127.0.0.1:%d/api/v1/events');
    window.socket = socket;
    socket.onmessage = (m) => window.events.push(JSON.parse(m.data));
    socket.onclose = (e) => { window.closeInfo = e.code + ' ' + e.reason; resolve('closed'); };
    socket.onopen = () => resolve('open');
})
"""

WAIT_FOR = """
new Promise((resolve) => {
    const started = Date.now();
    const check = () => {
        const value = (%s);
        if (value || Date.now() - started > 20000) resolve(value || null); else setTimeout(check, 50);
    };
    check();
})
"""


def main():
    port, user, password, poster, poster_password, room_id = sys.argv[1:7]
    port = int(port)
    profile = tempfile.mkdtemp(prefix="halvet-browser-")
    browser = None
    try:
        browser, devtools_port = start_browser(profile)
        page = new_page(devtools_port)
        page.load("https://127.0.0.1:%d/events.html" % port)
        status = page.evaluate(
            "fetch('/api/v1/login', {method: 'POST', headers: {'Content-Type': 'application/json'},"
            " body: JSON.stringify({userName: %s, password: %s})}).then((r) => r.status)"
            % (json.dumps(user), json.dumps(password)))
        say("LOGIN", status)
        say("COOKIE", json.dumps(page.evaluate("document.cookie")))
        say("SOCKET", page.evaluate(OPEN_SOCKET % port))

        c = hc.Connection("127.0.0.1", port)
        c.handshake(request_id=1)
        c.login(2, poster, poster_password)
        c.send(hc.create_text_message_request(3, int(room_id), "from the desktop"))
        event = page.evaluate(WAIT_FOR % "window.events.find((e) => e.type === 'TextMessagesCreated')")
        say("EVENT", json.dumps(event["data"]["messages"][0]["text"] if event else None))
        c.close()

        page.evaluate("fetch('/api/v1/logout', {method: 'POST'}).then((r) => r.status)")
        say("LOGOUT_CLOSE", json.dumps(page.evaluate(WAIT_FOR % "window.closeInfo")))

        # Log in again, so that a cookie exists for the other site to withhold.
        page.evaluate(
            "fetch('/api/v1/login', {method: 'POST', body: JSON.stringify({userName: %s, password: %s})})"
            ".then((r) => r.status)" % (json.dumps(user), json.dumps(password)))
        other = new_page(devtools_port)
        other.load("https://localhost:%d/events.html" % port)
        say("CROSS_SITE", json.dumps(other.evaluate(OPEN_SOCKET % port + ".then(() => " + (
            WAIT_FOR % "window.closeInfo").strip() + ")")))
    finally:
        if browser is not None:
            browser.terminate()
            try:
                browser.wait(timeout=20)
            except subprocess.TimeoutExpired:
                browser.kill()
                browser.wait()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
