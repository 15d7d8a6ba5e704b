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

source bench/bench_common.sh
ensure_release_server
prepare_measurement
"${lock[@]}" python3 bench/fill_bench.py "$BINARY" --server-cpu "${SERVER_CPU:-3}" "${perf_args[@]}" "$@"
report_perf
