#!/usr/bin/env bash
# The test-data fill benchmark (bench/fill_bench.py) on the release server:
# 100 users, 1000 public rooms of 5 to 20 members, no private rooms, 1000000
# text messages unless told otherwise, e.g.
#
#   bench/run_fill_bench.sh --messages 200000
#
# Environment: BUILD_DIR (build/release), JOBS (4), PERF=1 to record the
# server with perf during the fill and print where its time goes.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build/release}"
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVET_BENCH=ON -DHALVET_TESTS=OFF \
  "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-4}" --target halvet_server >/dev/null

binary="$BUILD_DIR/server/server_app/halvet_server"
perf_args=()
if [ "${PERF:-0}" = 1 ]; then
  perf_data="$(mktemp --suffix=.perf.data)"
  perf_args=(--perf "$perf_data")
fi
python3 bench/fill_bench.py "$binary" "${perf_args[@]}" "$@"
if [ -n "${perf_data:-}" ] && [ -s "$perf_data" ]; then
  perf report -i "$perf_data" --no-children --percent-limit 2 --stdio 2>/dev/null | grep -v '^$' | head -60
  rm -f "$perf_data"
fi
