#!/usr/bin/env bash
# Memory of the release server while peers announce large bodies
# (bench/body_memory_bench.py): 100 connections streaming 50 MB bodies to
# the login route and 100 sending only heads to a route that needs an
# account; prints RSS before, at the peak and after, the bytes the server
# read from its sockets, and what the peers got.
#
#   bench/run_body_memory_bench.sh [--connections 100] [--length 50000000] [--seconds 10]
#
# Environment: BUILD_DIR (build/release), JOBS (4); BINARY to measure a
# server built elsewhere (no build then); BENCH_LOCK, a file to hold with
# flock while measuring.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh
ensure_release_server
prepare_measurement
"${lock[@]}" python3 bench/body_memory_bench.py "$BINARY" "$@"
