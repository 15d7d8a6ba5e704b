#!/usr/bin/env bash
# The sign-in benchmark: builds the release server (bench/load_server: the
# server core and the request processor over a database) and the C++ load
# client, seeds a database with SIGNINS users (password "bench", stored
# salted where the server knows that form), starts the server pinned to
# SERVER_CPUS and signs every user in once over CONNECTIONS TLS connections
# that are already past their handshake, then once more; a probe that does
# not log in (the main thread answers its pings) pings every 20 ms during
# each pass. Per pass: sign-ins per second, the server's
# CPU and its main thread's CPU per sign-in, the probe's round trips. The
# first pass checks every password afresh (the hash's cost on the
# workers); the second finds them checked lately. Repeat runs with RUNS.
#
#   bench/run_signin_bench.sh [SIGNINS=10000] [RUNS=3]
#
# ONE_ADDRESS=1 signs everyone in from 127.0.0.1: with CONNECTIONS equal to
# SIGNINS (say 1000 and 1000), the pass time is how long an office of that
# many behind one address takes to get in, all at once.
#
# Environment: SERVER_CPUS (0-3), CLIENT_CPUS (4-7), PROCESSES (4),
# CONNECTIONS (64), ONE_ADDRESS (0), SERVER_SOURCE=DIR to build and measure the server of
# another source tree with this tree's client, PERF=FILE to record the
# server (call graphs) during the last run.
set -euo pipefail
cd "$(dirname "$0")/.."

SIGNINS="${1:-10000}"
RUNS="${2:-3}"
BUILD_DIR="${BUILD_DIR:-build/release}"
SERVER_SOURCE="${SERVER_SOURCE:-.}"
SERVER_CPUS="${SERVER_CPUS:-0-3}"
CLIENT_CPUS="${CLIENT_CPUS:-4-7}"
PROCESSES="${PROCESSES:-4}"
CONNECTIONS="${CONNECTIONS:-64}"
ONE_ADDRESS_ARG=()
if [ "${ONE_ADDRESS:-0}" = 1 ]; then ONE_ADDRESS_ARG=(--one-address); fi

LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVET_BENCH=ON -DHALVET_TESTS=OFF \
  "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-4}" --target halvet_load_client >/dev/null
cmake -S "$SERVER_SOURCE" -B "$SERVER_SOURCE/$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVET_BENCH=ON \
  -DHALVET_TESTS=OFF "${LAUNCHER[@]}" >/dev/null
cmake --build "$SERVER_SOURCE/$BUILD_DIR" -j "${JOBS:-4}" --target load_server >/dev/null
SERVER="$SERVER_SOURCE/$BUILD_DIR/bench/load_server"
CLIENT="$BUILD_DIR/bench/halvet_load_client"

# One database for every run, made first: the server's RSA-4096 certificate
# and one user per sign-in.
salted=()
# An older server stores only the unsalted form and knows no --salted.
if grep -q -- '"salted"' "$SERVER_SOURCE/bench/load_server.cpp"; then salted=(--salted); fi
seed="$(mktemp -d)"
seed_out="$(mktemp)"
"$SERVER" --storage "$seed" --users "$SIGNINS" "${salted[@]}" --plain >"$seed_out" 2>/dev/null &
pid=$!
for _ in $(seq 1 3000); do grep -q LISTENING "$seed_out" && break; sleep 0.1; done
sleep 2  # the start-up writes are committed on an early turn of its loop
kill "$pid"; wait "$pid" 2>/dev/null || true
rm -f "$seed_out"

echo "== $(nproc) cores, server on CPUs $SERVER_CPUS, client on CPUs $CLIENT_CPUS ($PROCESSES processes)," \
  "passwords stored ${salted[*]:-unsalted}"
for r in $(seq 1 "$RUNS"); do
  storage="$(mktemp -d)"
  cp -a "$seed/." "$storage/"
  out="$(mktemp)"
  taskset -c "$SERVER_CPUS" "$SERVER" --storage "$storage" >"$out" 2>/dev/null &
  pid=$!
  for _ in $(seq 1 600); do grep -q LISTENING "$out" && break; sleep 0.1; done
  port="$(awk '/LISTENING/ {print $2}' "$out")"
  perf_pid=""
  if [ -n "${PERF:-}" ] && [ "$r" = "$RUNS" ]; then
    perf record --call-graph dwarf,16384 -F 999 -o "$PERF" -p "$pid" >/dev/null 2>&1 &
    perf_pid=$!
  fi
  echo "== run $r, load $(cut -d' ' -f1-3 /proc/loadavg)"
  "$CLIENT" signins --port "$port" --server-pid "$pid" --tls --signins "$SIGNINS" \
    --connections "$CONNECTIONS" --processes "$PROCESSES" --cpus "$CLIENT_CPUS" "${ONE_ADDRESS_ARG[@]}" || echo "(the run reported failures)"
  if [ -n "$perf_pid" ]; then kill -INT "$perf_pid"; wait "$perf_pid" 2>/dev/null || true; fi
  kill "$pid"; wait "$pid" 2>/dev/null || true
  rm -rf "$storage" "$out"
done
rm -rf "$seed"
