#!/usr/bin/env bash
# The load benchmark: builds the release server, then for plain and TLS,
# each with connections that only handshake and with connections that also
# log in (one user each), starts it, opens CONNECTIONS client connections on
# 127.0.0.1 (handshake and ping each), holds them idle and pings through all
# of them, and prints the server's resident memory per idle connection and
# CPU time per ping round trip. Repeat runs with RUNS.
#
#   bench/run_load_bench.sh [CONNECTIONS=10000] [RUNS=3]
set -euo pipefail
cd "$(dirname "$0")/.."

CONNECTIONS="${1:-10000}"
RUNS="${2:-3}"
BUILD_DIR="${BUILD_DIR:-build/release}"
# One descriptor per connection on each side, plus the server's own: as many
# as the hard limit allows, 65536 at most.
hard="$(ulimit -Hn)"
if [ "$hard" = unlimited ] || [ "$hard" -gt 65536 ]; then hard=65536; fi
ulimit -n "$hard"
if [ "$hard" -le "$CONNECTIONS" ]; then
  echo "open-file limit $hard is too low for $CONNECTIONS connections" >&2
  exit 1
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVET_BENCH=ON -DHALVET_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-4}" --target load_server >/dev/null

# One database for every run, made first: the server's RSA-4096 certificate
# (which takes a minute to make on a busy machine) and one user per
# connection for the runs that log in.
seed="$(mktemp -d)"
seed_out="$(mktemp)"
"$BUILD_DIR/bench/load_server" --storage "$seed" --users "$CONNECTIONS" --plain >"$seed_out" 2>/dev/null &
pid=$!
for _ in $(seq 1 3000); do grep -q LISTENING "$seed_out" && break; sleep 0.1; done
sleep 2  # the start-up writes are committed on an early turn of its loop
kill "$pid"; wait "$pid" 2>/dev/null || true
rm -f "$seed_out"

for mode in plain tls; do
 for login in no yes; do
  for run in $(seq 1 "$RUNS"); do
    storage="$(mktemp -d)"
    cp -a "$seed/." "$storage/"
    out="$(mktemp)"
    flags=()
    [ "$mode" = plain ] && flags=(--plain)
    client_flags=()
    if [ "$login" = yes ]; then client_flags+=(--login); fi
    "$BUILD_DIR/bench/load_server" --storage "$storage" "${flags[@]}" >"$out" 2>/dev/null &
    pid=$!
    for _ in $(seq 1 600); do grep -q LISTENING "$out" && break; sleep 0.1; done
    port="$(awk '/LISTENING/ {print $2}' "$out")"
    [ "$mode" = tls ] && client_flags+=(--tls)
    echo "== $mode, login $login, run $run, load $(cut -d' ' -f1-3 /proc/loadavg)"
    python3 bench/load_client.py --port "$port" --server-pid "$pid" --connections "$CONNECTIONS" \
      "${client_flags[@]}" || echo "(the run reported failures)"
    kill "$pid"; wait "$pid" 2>/dev/null || true
    rm -rf "$storage" "$out"
  done
 done
done
rm -rf "$seed"
