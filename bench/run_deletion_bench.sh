#!/usr/bin/env bash
# The large-deletion benchmark (bench/deletion_bench.py) on the release
# server: a room of 200000 messages unless told otherwise deleted, half its
# history cleared, its author deleted, 100 rooms sharing them deleted one
# after another, each while a client pings, e.g.
#
#   bench/run_deletion_bench.sh --messages 600000 --actions delete_room
#
# Environment: BUILD_DIR (build/release), JOBS (4); BINARY to measure a
# server built elsewhere (no build then), such as an earlier version for a
# before-and-after figure; SERVER_CPU (3), the one core of the server;
# BENCH_LOCK, a file to hold with flock while measuring.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/bench_common.sh
ensure_release_server
prepare_measurement
"${lock[@]}" python3 bench/deletion_bench.py "$BINARY" --server-cpu "${SERVER_CPU:-3}" "$@"
