#!/usr/bin/env bash
# How long `./run.sh` takes on a built tree before the server itself runs:
# RUNS (10) calls of `./run.sh --help` after one that builds what is missing
# (not measured), and as many of each of its steps alone: the package check,
# the build's up-to-date check and the binary's help. Prints the minimum,
# median and maximum of each in seconds.
#
# Environment: BUILD_DIR (build/release), as run.sh takes it.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-10}"
BUILD_DIR="${BUILD_DIR:-build/release}"
export BUILD_DIR
./run.sh --help >/dev/null

# Runs the command RUNS times, its output discarded; prints the figures.
#   measure LABEL COMMAND...
measure() {
  local label="$1"
  shift
  local times=()
  for _ in $(seq 1 "$runs"); do
    local start="$EPOCHREALTIME"
    "$@" >/dev/null 2>&1
    local end="$EPOCHREALTIME"
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v label="$label" '
    { t[NR] = $1 }
    END { printf "%-28s min %.2f s  median %.2f s  max %.2f s  (%d runs)\n",
          label, t[1], t[int((NR + 1) / 2)], t[NR], NR }'
}

echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg), $(nproc) cores"
measure "./run.sh --help" ./run.sh --help
measure "package check" ./scripts/install-deps.sh
measure "build up-to-date check" cmake --build "$BUILD_DIR" -j "$(nproc)" --target halvet_server
measure "halvet_server --help" "$BUILD_DIR/server/server_app/halvet_server" --help
