# Shared by the benchmark scripts that measure one Release server binary;
# sourced from the repository's root.

# Sets BINARY to the Release server, building it first unless BINARY names
# one already (BUILD_DIR, JOBS as the scripts document).
ensure_release_server() {
  if [ -n "${BINARY:-}" ]; then
    return
  fi
  BUILD_DIR="${BUILD_DIR:-build/release}"
  build_release_targets . "$BUILD_DIR" "${JOBS:-4}" halvet_server
  BINARY="$BUILD_DIR/server/server_app/halvet_server"
}

# Configures the Release build of the source tree SOURCE in DIR with the
# benchmarks and without the tests, through ccache when it is installed, and
# builds the TARGETS there with JOBS jobs; prints nothing unless it fails.
#   build_release_targets SOURCE DIR JOBS TARGET...
build_release_targets() {
  local source="$1" dir="$2" jobs="$3"
  shift 3
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVET_BENCH=ON -DHALVET_TESTS=OFF \
    "${launcher[@]}" >/dev/null
  nice cmake --build "$dir" -j "$jobs" --target "$@" >/dev/null
}

# NICE (e.g. -10) raises the measured processes over other work on a shared
# machine. Where the scheduler groups processes by session (autogroup), a
# nice value counts only inside the group, so the script runs again in a
# session of its own and gives its group that value. Call it first, with the
# script's arguments; sets NICE (0 by default).
take_nice_session() {
  NICE="${NICE:-0}"
  if [ "$NICE" != 0 ] && [ -w /proc/self/autogroup ] && [ -z "${HALVET_BENCH_OWN_SESSION:-}" ]; then
    export HALVET_BENCH_OWN_SESSION=1
    exec setsid --wait "$0" "$@"
  fi
  if [ "$NICE" != 0 ] && [ -w /proc/self/autogroup ]; then
    echo "$NICE" >/proc/self/autogroup || true
  fi
}

# Prints a TCP port on 127.0.0.1 that was free a moment ago.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits up to a minute for PORT on 127.0.0.1 to take connections; when the
# server PID ends first, prints its LOG and ends the script with status 1.
#   wait_for_server PORT PID LOG
wait_for_server() {
  local port="$1" pid="$2" log="$3"
  for _ in $(seq 1 600); do
    if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; then
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || { cat "$log"; exit 1; }
    sleep 0.1
  done
}

# The warning and critical lines of the server's LOG, counted by their text
# with every number as N, the ten most frequent.
print_server_warnings() {
  echo "== the server's warnings and critical lines, by count"
  grep -E ' (WARNING|CRITICAL) ' "$1" | sed -E 's/^[0-9:]+ //; s/[0-9]+/N/g' | sort | uniq -c | sort -rn | head -10 || true
}

# Sets perf_args (a file for the benchmark to record into, with PERF=1) and
# lock (flock on BENCH_LOCK, when given) for the measured command.
prepare_measurement() {
  perf_args=()
  perf_data=""
  if [ "${PERF:-0}" = 1 ]; then
    perf_data="$(mktemp --suffix=.perf.data)"
    perf_args=(--perf "$perf_data")
  fi
  lock=()
  if [ -n "${BENCH_LOCK:-}" ]; then
    lock=(flock "$BENCH_LOCK")
  fi
}

# Prints where the recorded server's time went: inclusive time by function
# first (where it is spent from), then self time; removes the recording.
report_perf() {
  if [ -n "${perf_data:-}" ] && [ -s "$perf_data" ]; then
    perf report -i "$perf_data" --children --no-call-graph --percent-limit 3 --stdio 2>/dev/null \
      | grep -v '^$' | grep -v '^#' | head -70
    perf report -i "$perf_data" --no-children --no-call-graph --percent-limit 1 --stdio 2>/dev/null \
      | grep -v '^$' | grep -v '^#' | head -30
  fi
  rm -f "${perf_data:-}"
}
