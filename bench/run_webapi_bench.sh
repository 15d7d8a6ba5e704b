#!/usr/bin/env bash
# The Web API route benchmark (bench/webapi_bench.py) on the release server:
# GET rooms/{id}/messages?limit=20 with a bearer session id against a static
# file of the same size from the web root, same server, same run, e.g.
#
#   bench/run_webapi_bench.sh --runs 5 --seconds 10
#
# Environment: BUILD_DIR (build/release), JOBS (4); BINARY to measure a
# server built elsewhere (no build then); SERVER_CPU (2) for the server's
# one core, WRK_CPUS (4,5) for wrk's; BENCH_LOCK, a file to hold with flock
# while measuring so that measurements on a shared machine do not overlap;
# PERF=1 to record the server with perf during one more JSON run and print
# where its time goes.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v wrk >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends wrk
fi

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
"${lock[@]}" python3 bench/webapi_bench.py "$BINARY" --server-cpu "${SERVER_CPU:-2}" --wrk-cpus "${WRK_CPUS:-4,5}" \
  "${perf_args[@]}" "$@"
if [ -n "${perf_data:-}" ] && [ -s "$perf_data" ]; then
  # Inclusive time by function first (where it is spent from), then self time.
  perf report -i "$perf_data" --children --no-call-graph --percent-limit 3 --stdio 2>/dev/null \
    | grep -v '^$' | grep -v '^#' | head -70
  perf report -i "$perf_data" --no-children --no-call-graph --percent-limit 1 --stdio 2>/dev/null \
    | grep -v '^$' | grep -v '^#' | head -30
  rm -f "$perf_data"
fi
