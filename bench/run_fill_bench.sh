#!/usr/bin/env bash
# The test-data fill benchmark (bench/fill_bench.py) on the release server:
# 100 users, 1000 public rooms of 5 to 20 members, no private rooms, 1000000
# text messages unless told otherwise, e.g.
#
#   bench/run_fill_bench.sh --messages 200000
#
# Environment: BUILD_DIR (build/release), JOBS (4); BINARY to measure a
# server built elsewhere (no build then); SERVER_CPU (3), the one core of the
# server and of the sqlite3 reference; BENCH_LOCK, a file to hold with flock
# while measuring so that measurements on a shared machine do not overlap;
# PERF=1 to record the server with perf during the fill and print where its
# time goes.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${BINARY:-}" ]; then
  BUILD_DIR="${BUILD_DIR:-build/release}"
  LAUNCHER=()
  if command -v ccache >/dev/null; then
    LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVET_BENCH=ON -DHALVET_TESTS=OFF \
    "${LAUNCHER[@]}" >/dev/null
  cmake --build "$BUILD_DIR" -j "${JOBS:-4}" --target halvet_server >/dev/null
  BINARY="$BUILD_DIR/server/server_app/halvet_server"
fi
perf_args=()
if [ "${PERF:-0}" = 1 ]; then
  perf_data="$(mktemp --suffix=.perf.data)"
  perf_args=(--perf "$perf_data")
fi
lock=()
if [ -n "${BENCH_LOCK:-}" ]; then
  lock=(flock "$BENCH_LOCK")
fi
"${lock[@]}" python3 bench/fill_bench.py "$BINARY" --server-cpu "${SERVER_CPU:-3}" "${perf_args[@]}" "$@"
if [ -n "${perf_data:-}" ] && [ -s "$perf_data" ]; then
  # Inclusive time by function first (where it is spent from), then self time.
  perf report -i "$perf_data" --children --no-call-graph --percent-limit 3 --stdio 2>/dev/null \
    | grep -v '^$' | grep -v '^#' | head -70
  perf report -i "$perf_data" --no-children --no-call-graph --percent-limit 1 --stdio 2>/dev/null \
    | grep -v '^$' | grep -v '^#' | head -30
  rm -f "$perf_data"
fi
