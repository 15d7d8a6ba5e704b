#!/usr/bin/env bash
# The UDP relay benchmark: builds the release relay, starts it with SESSIONS
# sessions in rooms of five (one talker, four listeners each), pins its UDP
# thread (found by name under /proc/PID/task) to UDP_CPU, and runs the load
# clients in PROCESSES processes on CLIENT_CPUS, every talker sending
# 160-byte audio frames at the stepped rates (frames per second per talker,
# 50 being real time) until more than 1 % of the relayed datagrams are lost.
# Prints per step: frames in and datagrams out per second, the loss, the UDP
# thread's user and system CPU per relayed datagram (from its
# /proc/PID/task/TID/stat) and the clients' own CPU. Before the steps, on
# the same core: "openssl speed -evp aes-256-ctr -bytes 230" (the cipher
# limit for the relayed plaintext size) and a bare sendmsg loop (the
# kernel's cost of one datagram).
#
#   bench/run_udp_relay_bench.sh [RATES=50,100,200,400,800,1600,3200]
#
# Environment: SESSIONS (1000), UDP_CPU (1), SERVER_CPUS (0, the relay's
# other threads), CLIENT_CPUS (4-7), PROCESSES (4), STEP_SECONDS (10),
# NICE (e.g. -10: the run's priority on a shared machine; the figures say
# which was used), PERF=1 to profile the UDP thread during each step and show the last
# (linux-perf).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh

take_nice_session "$@"

RATES="${1:-50,100,200,400,800,1600,3200}"
SESSIONS="${SESSIONS:-1000}"
UDP_CPU="${UDP_CPU:-1}"
SERVER_CPUS="${SERVER_CPUS:-0}"
CLIENT_CPUS="${CLIENT_CPUS:-4-7}"
PROCESSES="${PROCESSES:-4}"
STEP_SECONDS="${STEP_SECONDS:-10}"
BUILD_DIR="${BUILD_DIR:-build/release}"
TICKS="$(getconf CLK_TCK)"

build_release_targets . "$BUILD_DIR" "${JOBS:-3}" udp_relay_server udp_load_client udp_sendmsg_reference

first_client_cpu="${CLIENT_CPUS%%[-,]*}"
echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg); UDP thread on CPU $UDP_CPU, clients on $CLIENT_CPUS" \
  "in $PROCESSES processes, $SESSIONS sessions, nice $NICE"

echo "== references on CPU $UDP_CPU"
openssl_line="$(nice -n "$NICE" taskset -c "$UDP_CPU" openssl speed -evp aes-256-ctr -bytes 230 -seconds 3 2>/dev/null \
  | grep -i '^aes-256-ctr' | tail -1)"
# The figure is in thousands of bytes per second for 230-byte blocks.
kbytes="$(echo "$openssl_line" | awk '{print $NF}' | tr -d k)"
cipher_per_second="$(awk -v k="$kbytes" 'BEGIN {printf "%.0f", k * 1000 / 230}')"
cipher_us="$(awk -v k="$kbytes" 'BEGIN {printf "%.4f", 230 / (k * 1000) * 1e6}')"
echo "openssl speed aes-256-ctr 230 bytes: $cipher_per_second encryptions/s, $cipher_us us each"
nice -n "$NICE" "$BUILD_DIR/bench/udp_sendmsg_reference" 3 "$UDP_CPU" "$first_client_cpu"

out="$(mktemp)"
nice -n "$NICE" taskset -c "$SERVER_CPUS" "$BUILD_DIR/bench/udp_relay_server" "$SESSIONS" >"$out" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 1 100); do grep -q LISTENING "$out" && break; sleep 0.1; done
port="$(awk '/LISTENING/ {print $2}' "$out")"
tid=""
for _ in $(seq 1 50); do
  for task in /proc/"$server"/task/*; do
    if [ "$(cat "$task/comm")" = "udp_datagram_pr" ]; then tid="${task##*/}"; fi
  done
  [ -n "$tid" ] && break
  sleep 0.1
done
[ -n "$tid" ] || { echo "no UDP thread found" >&2; exit 1; }
taskset -p -c "$UDP_CPU" "$tid" >/dev/null

thread_times() { awk '{print $14, $15}' "/proc/$server/task/$tid/stat"; }
# Datagrams the relay's socket dropped for want of room (the last field of
# its line in /proc/net/udp6, found by the port).
socket_drops() {
  awk -v p="$(printf ':%04X' "$port")" '$2 ~ p"$" {print $NF}' /proc/net/udp6 /proc/net/udp | head -1
}

printf '\n%-6s %10s %12s %8s %10s %10s %8s %12s\n' rate "frames/s" "datagrams/s" "loss %" "user us" "sys us" \
  "UDP CPU%" "client CPU %"
per_process=$(( SESSIONS / 5 / PROCESSES * 5 ))
IFS=',' read -r -a rates <<<"$RATES"
for index in "${!rates[@]}"; do
  rate="${rates[$index]}"
  read -r user0 sys0 < <(thread_times)
  drops0="$(socket_drops)"
  wall0="$(date +%s.%N)"
  perf_pid=""
  # Every step overwrites the profile: the one left is the last step run.
  if [ "${PERF:-0}" = 1 ]; then
    rm -f /tmp/udp_relay.perf.data
    perf record -g -t "$tid" -o /tmp/udp_relay.perf.data -- sleep "$STEP_SECONDS" >/dev/null 2>&1 &
    perf_pid=$!
  fi
  results="$(mktemp)"
  pids=()
  for p in $(seq 0 $(( PROCESSES - 1 ))); do
    nice -n "$NICE" taskset -c "$CLIENT_CPUS" "$BUILD_DIR/bench/udp_load_client" "$port" $(( p * per_process )) "$per_process" \
      "$rate" "$STEP_SECONDS" >>"$results" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  [ -n "$perf_pid" ] && wait "$perf_pid" || true
  read -r user1 sys1 < <(thread_times)
  drops1="$(socket_drops)"
  wall1="$(date +%s.%N)"
  awk -v u0="$user0" -v u1="$user1" -v s0="$sys0" -v s1="$sys1" -v hz="$TICKS" -v rate="$rate" \
      -v d0="${drops0:-0}" -v d1="${drops1:-0}" -v procs="$PROCESSES" \
      -v wall="$(awk -v a="$wall0" -v b="$wall1" 'BEGIN {print b - a}')" '
    /^RESULT/ {
      for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] += kv[2] }
      n++
    }
    END {
      secs = v["seconds"] / n
      loss = v["expected"] > 0 ? 100 * (1 - v["received"] / v["expected"]) : 100
      out = v["received"]
      printf "%-6s %10.0f %12.0f %8.2f %10.3f %10.3f %8.0f %12.0f   (relay socket drops %d, bad %d)\n", rate,
        (v["sent"] - (d1 - d0)) / secs, out / secs, loss,
        out ? (u1 - u0) / hz * 1e6 / out : 0, out ? (s1 - s0) / hz * 1e6 / out : 0,
        100 * ((u1 - u0) + (s1 - s0)) / hz / wall, 100 * (v["user"] + v["sys"]) / wall / procs,
        d1 - d0, v["bad"]
      if (loss > 1) exit 1
    }' "$results" || { rm -f "$results"; echo "== over 1 % lost at $rate frames/s per talker"; break; }
  rm -f "$results"
done
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "${PERF:-0}" = 1 ] && [ -f /tmp/udp_relay.perf.data ]; then
  # Without hardware counters (a virtual machine) the stat split of user
  # and system time is sampled at the tick; the profile's own samples give
  # the kernel's share too.
  echo "== UDP thread's samples by object (the last step)"
  perf report -i /tmp/udp_relay.perf.data --no-children -g none --sort=dso --stdio 2>/dev/null | grep '%' \
    | grep -v '^#' | head -8 || true
  echo "== where the UDP thread's time goes (the last step)"
  perf report -i /tmp/udp_relay.perf.data --no-children --stdio -g none 2>/dev/null | grep -v '^#' | grep '%' \
    | head -40 || true
fi
