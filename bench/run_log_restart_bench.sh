#!/usr/bin/env bash
# A kill -9 while posts stream in, with the database's write-ahead log at a
# given size, and the restart: builds the release server, sets up ROOMS rooms
# of MEMBERS users over the client protocol, has them post at RATE posts per
# second (halvet_load_client), kills the server with SIGKILL once the log
# holds LOG_MIB, starts it again on the same folder and prints the log's size
# at the kill and the times from the kill to the open port and to the first
# sign-in.
#
#   bench/run_log_restart_bench.sh
#
# Environment: RATE (2000), LOG_MIB (15: the log is started over at 16),
# LIMIT (seconds to wait for the log to get there, 600), ROOMS (20), MEMBERS
# (10), SERVER_CPUS (0-3), CLIENT_CPUS (4-7), STORAGE_PARENT (/tmp),
# SERVER_SOURCE=DIR to build and measure the server of another source tree.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh

RATE="${RATE:-2000}"
LOG_MIB="${LOG_MIB:-15}"
SERVER_CPUS="${SERVER_CPUS:-0-3}"
CLIENT_CPUS="${CLIENT_CPUS:-4-7}"
BUILD_DIR="${BUILD_DIR:-build/release}"
ADMIN=benchadmin
ADMIN_PASSWORD=Bench-admin-1

SERVER_SOURCE="${SERVER_SOURCE:-.}"
build_release_targets . "$BUILD_DIR" "${JOBS:-4}" halvet_load_client
build_release_targets "$SERVER_SOURCE" "$SERVER_SOURCE/$BUILD_DIR" "${JOBS:-4}" halvet_server
server="$SERVER_SOURCE/$BUILD_DIR/server/server_app/halvet_server"

storage="$(mktemp -d -p "${STORAGE_PARENT:-/tmp}")"
log="$(mktemp)"
rooms_file="$(mktemp)"
port="$(free_port)"
cleanup() {
  if [ -n "${load:-}" ]; then kill "$load" 2>/dev/null || true; fi
  if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$storage" "$log" "$rooms_file"
}
trap cleanup EXIT

taskset -c "$SERVER_CPUS" "$server" --listen "127.0.0.1:$port" --storage-dir "$storage" \
  --create-admin --username "$ADMIN" --password "$ADMIN_PASSWORD" >"$log" 2>&1 &
pid=$!
# Its end by SIGKILL is the point: not reported as a job that died.
disown "$pid"
wait_for_server "$port" "$pid" "$log"
python3 bench/message_load_client.py --port "$port" --server-pid "$pid" --admin "$ADMIN" \
  --admin-password "$ADMIN_PASSWORD" --rooms "${ROOMS:-20}" --members "${MEMBERS:-10}" \
  --rooms-out "$rooms_file" >/dev/null
"$BUILD_DIR/bench/halvet_load_client" messages --port "$port" --server-pid "$pid" \
  --rooms-file "$rooms_file" --processes 2 --cpus "$CLIENT_CPUS" --rates "$RATE" \
  --seconds "${LIMIT:-600}" >/dev/null 2>&1 &
load=$!
status=0
echo "== $(nproc) cores, server on CPUs $SERVER_CPUS, $RATE posts/s, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 bench/log_restart_client.py --pid "$pid" --storage "$storage" --port "$port" --admin "$ADMIN" \
  --admin-password "$ADMIN_PASSWORD" --log-mib "$LOG_MIB" --limit "${LIMIT:-600}" --log "$log" -- \
  taskset -c "$SERVER_CPUS" "$server" --listen "127.0.0.1:$port" --storage-dir "$storage" || status=$?
pid=""
kill "$load" 2>/dev/null || true
wait "$load" 2>/dev/null || true
load=""
exit "$status"
