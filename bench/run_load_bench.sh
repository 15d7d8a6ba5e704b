#!/usr/bin/env bash
# The load benchmark: builds the release server (bench/load_server: the
# server core and the request processor over a database) and the C++ load
# client, then for plain and TLS, each with connections that only handshake
# and with connections that also log in (one user each), starts the server
# pinned to SERVER_CPUS, opens CONNECTIONS client connections on 127.0.0.1
# (handshake and ping each), holds them idle and pings through all of them,
# and prints the connect time with the server's CPU for it, the server's
# resident memory per idle connection, its CPU time per ping round trip and
# its main thread's longest turn in the run.
# The TLS runs that log in also measure, while the connections are made, the
# ping round trips of one client connected before (a probe pinging every
# 20 ms without logging in, so that the main thread answers it), and
# afterwards reconnect every client with its TLS session
# (resumed sessions and the server's CPU per reconnect). Then IDLE_CONNECTIONS
# logged-in TLS clients that ping every 15 s for IDLE_SECONDS give the
# server's idle CPU share (and its CPU per ping). Last, one logged-in TLS
# client pipelines FLOOD_REQUESTS user searches without reading the replies
# for 10 s, then reads them: the server's resident memory, the replies in
# order, and the round trips of a logged-in client's and a handshake-only
# client's pings meanwhile. Repeat runs with RUNS.
#
#   bench/run_load_bench.sh [CONNECTIONS=10000] [RUNS=3]
#
# Environment: SERVER_CPUS (0-3), CLIENT_CPUS (4-7), PROCESSES (8),
# IDLE_CONNECTIONS (5000), IDLE_SECONDS (60, 0 skips), FLOOD_REQUESTS (20000,
# 0 skips), MODES ("plain tls"; empty for none),
# SERVER_SOURCE=DIR to build and measure the server of another source tree
# with this tree's client.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh

CONNECTIONS="${1:-10000}"
RUNS="${2:-3}"
BUILD_DIR="${BUILD_DIR:-build/release}"
SERVER_SOURCE="${SERVER_SOURCE:-.}"
SERVER_CPUS="${SERVER_CPUS:-0-3}"
CLIENT_CPUS="${CLIENT_CPUS:-4-7}"
PROCESSES="${PROCESSES:-8}"
IDLE_CONNECTIONS="${IDLE_CONNECTIONS:-5000}"
IDLE_SECONDS="${IDLE_SECONDS:-60}"
FLOOD_REQUESTS="${FLOOD_REQUESTS:-20000}"
MODES="${MODES-plain tls}"
# One descriptor per connection on each side, plus the server's own: as many
# as the hard limit allows, 65536 at most.
hard="$(ulimit -Hn)"
if [ "$hard" = unlimited ] || [ "$hard" -gt 65536 ]; then hard=65536; fi
ulimit -n "$hard"
if [ "$hard" -le "$((CONNECTIONS + 16))" ]; then
  echo "open-file limit $hard is too low for $CONNECTIONS connections" >&2
  exit 1
fi

build_release_targets . "$BUILD_DIR" "${JOBS:-4}" halvet_load_client
build_release_targets "$SERVER_SOURCE" "$SERVER_SOURCE/$BUILD_DIR" "${JOBS:-4}" load_server
SERVER="$SERVER_SOURCE/$BUILD_DIR/bench/load_server"
CLIENT="$BUILD_DIR/bench/halvet_load_client"

# One database for every run, made first: the server's RSA-4096 certificate
# (which takes a minute to make on a busy machine) and one user per
# connection for the runs that log in.
seed="$(mktemp -d)"
seed_out="$(mktemp)"
"$SERVER" --storage "$seed" --users "$CONNECTIONS" --plain >"$seed_out" 2>/dev/null &
pid=$!
for _ in $(seq 1 3000); do grep -q LISTENING "$seed_out" && break; sleep 0.1; done
sleep 2  # the start-up writes are committed on an early turn of its loop
kill "$pid"; wait "$pid" 2>/dev/null || true
rm -f "$seed_out"

# run <label> <server flags> -- <client flags>
run() {
  local label="$1"; shift
  local server_flags=() client_flags=()
  while [ "$1" != -- ]; do server_flags+=("$1"); shift; done
  shift
  client_flags=("$@")
  local storage out
  storage="$(mktemp -d)"
  cp -a "$seed/." "$storage/"
  out="$(mktemp)"
  taskset -c "$SERVER_CPUS" "$SERVER" --storage "$storage" "${server_flags[@]}" >"$out" 2>/dev/null &
  pid=$!
  for _ in $(seq 1 600); do grep -q LISTENING "$out" && break; sleep 0.1; done
  local port
  port="$(awk '/LISTENING/ {print $2}' "$out")"
  echo "== $label, load $(cut -d' ' -f1-3 /proc/loadavg)"
  "$CLIENT" "${CLIENT_MODE:-idle}" --port "$port" --server-pid "$pid" --processes "$PROCESSES" --cpus "$CLIENT_CPUS" \
    "${client_flags[@]}" || echo "(the run reported failures)"
  # The clients' connections end with them: their ends (and logouts) are
  # served, and measured, before the server stops.
  sleep 3
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "longest main-thread turn (lateness of a 10 ms timer, over 20 ms): $(awk '/LONGEST_TURN_MS/ {n = $2} END {print (n ? n " ms" : "none")}' "$out")"
  rm -rf "$storage" "$out"
}

echo "== $(nproc) cores, server on CPUs $SERVER_CPUS, client on CPUs $CLIENT_CPUS ($PROCESSES processes)"
for mode in $MODES; do
  for login in no yes; do
    for r in $(seq 1 "$RUNS"); do
      server_flags=()
      client_flags=(--connections "$CONNECTIONS")
      if [ "$mode" = plain ]; then server_flags+=(--plain); client_flags+=(--plain); else client_flags+=(--tls); fi
      if [ "$login" = yes ]; then client_flags+=(--login); fi
      if [ "$mode" = tls ] && [ "$login" = yes ]; then client_flags+=(--probe --reconnect); fi
      run "$mode, login $login, run $r" "${server_flags[@]}" -- "${client_flags[@]}"
    done
  done
done
if [ "$IDLE_SECONDS" != 0 ]; then
  for r in $(seq 1 "$RUNS"); do
    run "TLS, logged in, $IDLE_CONNECTIONS idle clients pinging every 15 s, run $r" -- \
      --tls --login --connections "$IDLE_CONNECTIONS" --idle-seconds "$IDLE_SECONDS" --ping-interval 15 --pings 0
  done
fi
if [ "$FLOOD_REQUESTS" != 0 ]; then
  for r in $(seq 1 "$RUNS"); do
    CLIENT_MODE=flood run "TLS, one client pipelining $FLOOD_REQUESTS user searches, run $r" -- \
      --tls --requests "$FLOOD_REQUESTS" --hold-seconds 10
  done
fi
rm -rf "$seed"
