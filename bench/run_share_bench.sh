#!/usr/bin/env bash
# The share benchmark (bench/share_bench.py) on the release server: one file
# shared through the Web API into 20 rooms at once while a client without a
# session (whose pings the main thread answers) pings over the client
# protocol; the longest ping round trip during the share, e.g.
#
#   bench/run_share_bench.sh --rooms 20 --size 64 --runs 3
#
# and the server's CPU time for one upload of 64 MiB with its checksum:
#
#   bench/run_share_bench.sh --rooms 1 --size 64 --runs 5 --checksum --no-pings
#
# Environment: BUILD_DIR (build/release), JOBS (4); BINARY to measure a
# server built elsewhere (no build then); BENCH_LOCK, a file to hold with
# flock while measuring so that measurements on a shared machine do not
# overlap. --spool-dir DIR spools the uploads there (/dev/shm, for one,
# lies on another file system than the store).
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/bench_common.sh
ensure_release_server
prepare_measurement
"${lock[@]}" python3 bench/share_bench.py "$BINARY" --admin benchadmin --admin-password Bench-admin-1 "$@"
