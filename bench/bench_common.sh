# Shared by the benchmark scripts that measure one Release server binary;
# sourced from the repository's root.

# Sets BINARY to the Release server, building it first unless BINARY names
# one already (BUILD_DIR, JOBS as the scripts document).
ensure_release_server() {
  if [ -n "${BINARY:-}" ]; then
    return
  fi
  BUILD_DIR="${BUILD_DIR:-build/release}"
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVET_BENCH=ON -DHALVET_TESTS=OFF \
    "${launcher[@]}" >/dev/null
  cmake --build "$BUILD_DIR" -j "${JOBS:-4}" --target halvet_server >/dev/null
  BINARY="$BUILD_DIR/server/server_app/halvet_server"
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
