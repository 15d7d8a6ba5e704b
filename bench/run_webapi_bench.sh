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

source bench/bench_common.sh
ensure_release_server
prepare_measurement
"${lock[@]}" python3 bench/webapi_bench.py "$BINARY" --server-cpu "${SERVER_CPU:-2}" --wrk-cpus "${WRK_CPUS:-4,5}" \
  "${perf_args[@]}" "$@"
report_perf
