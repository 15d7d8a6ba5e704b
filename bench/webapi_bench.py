"""The Web API route benchmark: a fresh release server (its default content:
bob is a plain member of the public room "Welcome!") pinned to one core,
wrk on other cores over TLS with keep-alive. bob signs in through the Web
API, fills the room with messages, and then wrk measures, alternately and
against the same server, GET rooms/{id}/messages?limit=20 with bob's bearer
session id and a static file of the same byte size from the web root.
Prints requests per second, p50/p99 latency and the server's CPU use of
each run, then the median of the runs and the ratio of the two rates.

    webapi_bench.py SERVER_BINARY [--server-cpu 2] [--wrk-cpus 4,5]
                    [--threads 2] [--connections 32] [--seconds 10] [--runs 3]
                    [--messages 200] [--perf FILE]
"""

import argparse
import http.client
import json
import os
import re
import shutil
import ssl
import statistics
import subprocess
import sys
import tempfile
import time

from bench_common import free_port, logged_line, stop_server, wait_for_line

WORDS = ("alpha beta gamma delta release build review meeting notes server client message "
         "room thread issue deadline design draft report update question answer").split()


class Api:
    """One keep-alive TLS connection to the Web API."""

    def __init__(self, port):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        self.connection = http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=60)
        self.headers = {"Connection": "keep-alive"}

    def call(self, method, path, body=None):
        self.connection.request(method, path, body=body, headers=self.headers)
        response = self.connection.getresponse()
        data = response.read()
        if response.status != 200:
            raise RuntimeError("%s %s: %d %r" % (method, path, response.status, data[:300]))
        return data


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def to_ms(text):
    value, unit = re.match(r"([0-9.]+)(us|ms|s)", text).groups()
    return float(value) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[unit]


def run_wrk(args, url, headers, server_pid):
    command = ["taskset", "-c", args.wrk_cpus, "wrk", "-t", str(args.threads), "-c", str(args.connections),
               "-d", "%ds" % args.seconds, "--latency", "-H", "Connection: keep-alive"]
    for header in headers:
        command += ["-H", header]
    cpu_before = cpu_seconds(server_pid)
    wall_before = time.monotonic()
    output = subprocess.run(command + [url], capture_output=True, text=True, check=True).stdout
    cpu = (cpu_seconds(server_pid) - cpu_before) / (time.monotonic() - wall_before)
    rate = float(re.search(r"Requests/sec:\s+([0-9.]+)", output).group(1))
    p50 = to_ms(re.search(r"\s50%\s+(\S+)", output).group(1))
    p99 = to_ms(re.search(r"\s99%\s+(\S+)", output).group(1))
    bad = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", output)
    errors = re.search(r"Socket errors:.*", output)
    return {"rate": rate, "p50": p50, "p99": p99, "cpu": cpu, "non2xx": int(bad.group(1)) if bad else 0,
            "socket_errors": errors.group(0) if errors else ""}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--server-cpu", default="2")
    parser.add_argument("--wrk-cpus", default="4,5")
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--connections", type=int, default=32)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--messages", type=int, default=200)
    parser.add_argument("--perf", help="perf data file: records the server during one more JSON run")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="webapi-bench-")
    web_root = os.path.join(work, "web")
    os.makedirs(web_root)
    log_path = os.path.join(work, "server.log")
    port = free_port()
    server = subprocess.Popen(["taskset", "-c", args.server_cpu, args.binary, "--listen", "127.0.0.1:%d" % port,
                               "--storage-dir", os.path.join(work, "storage"), "--web-root-dir", web_root],
                              stdout=open(log_path, "wb"), stderr=subprocess.STDOUT)
    try:
        wait_for_line(log_path, "Serving client connections on", server, 120)
        # The default accounts get passwords of their own at the first start,
        # logged once; bob's is read from that line.
        try:
            line = logged_line(log_path, 'Password of the default account "bob"', server, 20)
            password = re.search(r'Password of the default account "bob" is "([^"]+)"', line).group(1)
        except RuntimeError:
            # A server from before the random default passwords (for the
            # figures before a change) gave bob a fixed one.
            password = "qzx"
        api = Api(port)
        # The default content has been written by the time the server
        # answers a sign-in of one of its accounts; retry until then.
        deadline = time.monotonic() + 60
        while True:
            try:
                session = json.loads(api.call("POST", "/api/v1/login",
                                              json.dumps({"userName": "bob", "password": password})))["userSessionId"]
                break
            except RuntimeError:
                if time.monotonic() > deadline:
                    raise
                api = Api(port)
                time.sleep(0.2)
        api.headers["Authorization"] = "Bearer " + session
        rooms = json.loads(api.call("GET", "/api/v1/rooms"))["rooms"]
        room_id = next(r["roomId"] for r in rooms if r["displayName"] == "Welcome!")
        for i in range(args.messages):
            lines = [" ".join(WORDS[(i * 5 + k * 3 + j) % len(WORDS)] for j in range(12))[:80] for k in range(2)]
            api.call("POST", "/api/v1/rooms/%d/messages" % room_id, json.dumps({"content": "\n".join(lines)}))
        route = "/api/v1/rooms/%d/messages?limit=20" % room_id
        page = api.call("GET", route)
        count = len(json.loads(page)["messages"])
        with open(os.path.join(web_root, "page.js"), "wb") as f:
            f.write(b"/" * len(page))
        static = api.call("GET", "/page.js")
        assert len(static) == len(page), (len(static), len(page))

        base = "https://127.0.0.1:%d" % port
        print("== server pinned to CPU %s, wrk (%d threads, %d connections, %d s) on CPUs %s"
              % (args.server_cpu, args.threads, args.connections, args.seconds, args.wrk_cpus))
        print("== room %d: %d messages posted; the page holds %d messages, %d bytes; static file %d bytes"
              % (room_id, args.messages, count, len(page), len(static)))
        print("== load before %s" % open("/proc/loadavg").read().split()[:3])
        bearer = ["Authorization: Bearer " + session]
        runs = {"json": [], "static": []}
        for n in range(args.runs):
            for kind, url, headers in (("json", base + route, bearer), ("static", base + "/page.js", [])):
                result = run_wrk(args, url, headers, server.pid)
                runs[kind].append(result)
                print("  run %d %-6s %9.0f req/s  p50 %7.2f ms  p99 %7.2f ms  server CPU %3.0f%%  non-2xx %d %s"
                      % (n + 1, kind, result["rate"], result["p50"], result["p99"], 100 * result["cpu"],
                         result["non2xx"], result["socket_errors"]))
        print("== load after %s" % open("/proc/loadavg").read().split()[:3])
        medians = {kind: (statistics.median(r["rate"] for r in results),
                          statistics.median(r["p99"] for r in results)) for kind, results in runs.items()}
        for kind in ("json", "static"):
            print("  median %-6s %9.0f req/s  p99 %7.2f ms" % (kind, medians[kind][0], medians[kind][1]))
        print("  json / static rate: %.2f (goal >= 0.50)" % (medians["json"][0] / medians["static"][0]))

        if args.perf:
            # DWARF unwinding: the release build keeps no frame pointers.
            perf = subprocess.Popen(["perf", "record", "-F", "499", "--call-graph", "dwarf,16384", "-o", args.perf,
                                     "-p", str(server.pid), "--",
                                     "sleep", str(args.seconds)], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            time.sleep(0.5)
            result = run_wrk(args, base + route, bearer, server.pid)
            perf.wait(60)
            print("  perf run json %9.0f req/s (recorded)" % result["rate"])
    finally:
        stop_server(server, 60)
        warnings = [line for line in open(log_path, errors="replace") if " WARNING " in line or " CRITICAL " in line]
        if warnings:
            print("== %d warning/critical lines of the server, the first: %s" % (len(warnings), warnings[0].strip()))
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
