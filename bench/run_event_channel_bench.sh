#!/usr/bin/env bash
# The event-channel benchmark: one release server, 1000 users in 100 rooms of
# 10, the same stepped post rates delivered first to 1000 client-protocol
# connections and then to 1000 WebSocket clients of /api/v1/events (Web
# sign-in for the session cookie, then the upgrade on the same TLS port).
# Senders post over the client protocol in both cases. Prints per receiver
# kind and step: posts and deliveries per second, late deliveries, p50/p99
# post-to-event latency, server CPU microseconds per delivered message event
# (from /proc/PID/stat), server and client CPU, the server's resident memory,
# and the machine's load; per kind, how many deliveries never came. Then, on
# the same server, one large room: 5000 users in one room, both kinds side by
# side again, at 10 posts/s, on a fresh server. Then stops the server.
#
#   bench/run_event_channel_bench.sh [RATES=1000,5000,10000]
#
# Environment: ROOMS (100), MEMBERS (10), SERVER_CPUS (0-3), CLIENT_CPUS (4-7),
# PROCESSES (4 receiver processes; one more sends), STEP_SECONDS (10 per step,
# after a 3 s warm-up), KINDS (protocol,websocket), STORAGE_PARENT (/tmp),
# PERF=1 to record the server with perf during the last WebSocket step and
# print where its time goes (PERF_KIND=protocol for the other kind, PERF_RATE
# for another step, PERF_DATA=FILE to keep the recording; a rate of 0
# measures the connected receivers alone),
# SERVER_LOG=FILE to keep the server's log, SERVER_BINARY=PATH to run a server
# built elsewhere instead of building the release one here; LARGE_ROOM_MEMBERS
# (5000; 0 skips the large room), LARGE_ROOM_RATES (10), LARGE_ROOM_ONLY=1 to
# run the large room alone.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh

RATES="${1:-1000,5000,10000}"
SERVER_CPUS="${SERVER_CPUS:-0-3}"
CLIENT_CPUS="${CLIENT_CPUS:-4-7}"
BUILD_DIR="${BUILD_DIR:-build/release}"
ADMIN=benchadmin
ADMIN_PASSWORD=Bench-admin-1

ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

perf_args=()
if [ "${PERF:-0}" = 1 ]; then
  command -v perf >/dev/null || { echo "perf is not installed (Debian package linux-perf)" >&2; exit 1; }
  perf_data="${PERF_DATA:-$(mktemp --suffix=.perf.data)}"
  perf_args=(--perf-data "$perf_data" --perf-kind "${PERF_KIND:-websocket}" --perf-rate "${PERF_RATE:-}")
fi

server="${SERVER_BINARY:-$BUILD_DIR/server/server_app/halvet_server}"
if [ -z "${SERVER_BINARY:-}" ]; then
  build_release_targets . "$BUILD_DIR" "${JOBS:-4}" halvet_server
fi

log="$(mktemp)"
storage=""
cleanup() {
  if [ -n "${SERVER_LOG:-}" ] && [ -f "$log" ]; then cp "$log" "$SERVER_LOG"; fi
  stop_server
  rm -f "$log"
  if [ -n "${perf_data:-}" ] && [ -z "${PERF_DATA:-}" ]; then rm -f "$perf_data"; fi
}
trap cleanup EXIT

stop_server() {
  if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
  fi
  pid=""
  if [ -n "$storage" ]; then rm -rf "$storage"; fi
  storage=""
}

# A fresh server over an empty storage: the large room does not wait for the
# backlog a saturated step left.
start_server() {
  storage="$(mktemp -d -p "${STORAGE_PARENT:-/tmp}")"
  port="$(free_port)"
  taskset -c "$SERVER_CPUS" "$server" --listen "127.0.0.1:$port" \
    --storage-dir "$storage" --create-admin --username "$ADMIN" --password "$ADMIN_PASSWORD" >>"$log" 2>&1 &
  pid=$!
  wait_for_server "$port" "$pid" "$log"
}

start_server
echo "== $(nproc) cores, server $server on CPUs $SERVER_CPUS, ${PROCESSES:-4}+1 client processes on CPUs" \
  "$CLIENT_CPUS, storage in $(df --output=fstype "$storage" | tail -1); $(uptime)"
status=0
if [ "${LARGE_ROOM_ONLY:-0}" != 1 ]; then
  python3 bench/event_channel_load_client.py --port "$port" --server-pid "$pid" --admin "$ADMIN" \
    --admin-password "$ADMIN_PASSWORD" --processes "${PROCESSES:-4}" --cpus "$CLIENT_CPUS" --rates "$RATES" \
    --seconds "${STEP_SECONDS:-10}" --kinds "${KINDS:-protocol,websocket}" --rooms "${ROOMS:-100}" \
    --members "${MEMBERS:-10}" "${perf_args[@]}" || status=$?
fi
if [ "${LARGE_ROOM_MEMBERS:-5000}" != 0 ]; then
  if [ "${LARGE_ROOM_ONLY:-0}" != 1 ]; then
    stop_server
    start_server
  fi
  echo "== one room of ${LARGE_ROOM_MEMBERS:-5000} users, a fresh server; $(uptime)"
  python3 bench/event_channel_load_client.py --port "$port" --server-pid "$pid" --admin "$ADMIN" \
    --admin-password "$ADMIN_PASSWORD" --processes "${PROCESSES:-4}" --cpus "$CLIENT_CPUS" \
    --rates "${LARGE_ROOM_RATES:-10}" --seconds "${STEP_SECONDS:-10}" --kinds "${KINDS:-protocol,websocket}" \
    --rooms 1 --members "${LARGE_ROOM_MEMBERS:-5000}" --prefix evroom || status=$?
fi
echo "== after: $(uptime)"
print_server_warnings "$log"

if [ -n "${perf_data:-}" ] && [ -s "$perf_data" ]; then
  echo "== where the server's time goes in the ${PERF_KIND:-websocket} step ${PERF_RATE:-(the last)} (perf, self time by symbol)"
  perf report -i "$perf_data" --no-children --sort dso,symbol --percent-limit 0.7 --stdio -g none 2>/dev/null \
    | grep '%' | head -50 || true
  echo "== by thread"
  perf report -i "$perf_data" --no-children --sort comm --stdio -g none 2>/dev/null | grep '%' | head -12 || true
  echo "== with callees (children), by symbol"
  perf report -i "$perf_data" --children --sort symbol --percent-limit 3 --stdio -g none 2>/dev/null \
    | grep '%' | head -60 || true
fi
exit "$status"
