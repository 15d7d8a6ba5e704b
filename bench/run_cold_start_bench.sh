#!/usr/bin/env bash
# The cold-start benchmark: builds the release cold_start_server, seeds one
# world (1000 users in 1000 rooms, each user in 10 to 100 of them, 1,000,000
# messages with read stamps), then for each way of asking starts the server
# on a fresh copy of it, without the cache snapshot, has every user ask for
# his unread summary at once while one client pings, and prints: time until
# all were answered, the longest ask on the main thread, the ping round trips
# (the main thread's stalls) and the peak resident memory, with the load.
#
#   bench/run_cold_start_bench.sh
#
# Environment: ASKS ("direct wait": direct is the per-user query of earlier
# versions, wait the one-pass rebuild the readers wait for), CHECKSUMS ("no
# yes": whether each user also takes the summary checksums of his rooms,
# and then every room its discussion chart),
# USERS, ROOMS, MESSAGES, SEED_DIR (keeps the seeded world between runs),
# STORAGE_PARENT (where the copies go, /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."

ASKS="${ASKS:-direct wait}"
CHECKSUMS="${CHECKSUMS:-no yes}"
USERS="${USERS:-1000}"
ROOMS="${ROOMS:-1000}"
MESSAGES="${MESSAGES:-1000000}"
BUILD_DIR="${BUILD_DIR:-build/release}"
STORAGE_PARENT="${STORAGE_PARENT:-/tmp}"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVET_BENCH=ON -DHALVET_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-4}" --target cold_start_server >/dev/null
server="$BUILD_DIR/bench/cold_start_server"

seed="${SEED_DIR:-}"
if [ -z "$seed" ]; then
  seed="$(mktemp -d -p "$STORAGE_PARENT")"
  trap 'rm -rf "$seed"' EXIT
fi
if [ ! -f "$seed/halvet_server_database_v9.db" ]; then
  echo "== seeding $USERS users, $ROOMS rooms, $MESSAGES messages"
  "$server" --seed --storage "$seed" --users "$USERS" --rooms "$ROOMS" --messages "$MESSAGES"
fi
echo "== database $(du -h "$seed/halvet_server_database_v9.db" | cut -f1), $(nproc) cores"

for ask in $ASKS; do
  for checksums in $CHECKSUMS; do
    storage="$(mktemp -d -p "$STORAGE_PARENT")"
    cp -a "$seed/." "$storage/"
    # Written out now: the server's first commit would flush the copy.
    sync "$storage"/*
    flags=()
    [ "$checksums" = yes ] && flags=(--checksums --charts)
    python3 bench/cold_start_client.py --server "$server" --storage "$storage" --ask "$ask" "${flags[@]}" \
      || echo "(ask=$ask checksums=$checksums failed)"
    rm -rf "$storage"
  done
done
