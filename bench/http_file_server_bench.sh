#!/usr/bin/env bash
# Requests per second (1 KiB file) and MB/s (64 MiB file) of the HTTP server
# core's file server against nginx, both on one pinned core with one worker,
# under wrk with keep-alive. Only loopback traffic; every run is bounded.
#
#     bench/http_file_server_bench.sh [build dir] [runs] [seconds]
#
# The build dir is a Release build with -DHALVET_BENCH=ON (default
# build/release-bench, configured and built here when missing). nginx and wrk
# come from Debian and are installed when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${1:-build/release-bench}"
RUNS="${2:-5}"
SECONDS_PER_RUN="${3:-10}"
SERVER_CPU="${SERVER_CPU:-2}"
WRK_CPUS="${WRK_CPUS:-4,5}"
OUR_PORT="${OUR_PORT:-18631}"
NGINX_PORT="${NGINX_PORT:-18632}"

for tool in nginx wrk; do
  if ! command -v "$tool" >/dev/null; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nginx wrk
    break
  fi
done

if [ ! -x "$BUILD_DIR/bench/http_file_server" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVET_TESTS=OFF -DHALVET_BENCH=ON >/dev/null
  cmake --build "$BUILD_DIR" -j 4 --target http_file_server >/dev/null
fi

WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/root" "$WORK/nginx"
head -c 1024 /dev/urandom > "$WORK/root/1k.bin"
head -c $((64 * 1024 * 1024)) /dev/urandom > "$WORK/root/64m.bin"
# nginx's worker gives up root: it must be able to read the files.
chmod -R a+rX "$WORK"

cat > "$WORK/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    client_body_temp_path $WORK/nginx/body;
    proxy_temp_path $WORK/nginx/proxy;
    fastcgi_temp_path $WORK/nginx/fastcgi;
    uwsgi_temp_path $WORK/nginx/uwsgi;
    scgi_temp_path $WORK/nginx/scgi;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$NGINX_PORT;
        root $WORK/root;
    }
}
CONF

taskset -c "$SERVER_CPU" "$BUILD_DIR/bench/http_file_server" "$OUR_PORT" "$WORK/root" &
PIDS+=($!)
taskset -c "$SERVER_CPU" nginx -c "$WORK/nginx/nginx.conf" &
PIDS+=($!)
for port in "$OUR_PORT" "$NGINX_PORT"; do
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/1k.bin" && break
    sleep 0.1
  done
done

# One wrk run: prints requests per second and transfer MB/s.
measure() {
  local url="$1" connections="$2"
  taskset -c "$WRK_CPUS" wrk -t2 -c"$connections" -d"${SECONDS_PER_RUN}s" -H "Connection: keep-alive" "$url" \
    | tee -a "$WORK/wrk.log" | awk '/^Requests\/sec:/ { rps = $2 }
           /^Transfer\/sec:/ { v = $2; u = substr(v, length(v) - 1); v = substr(v, 1, length(v) - 2) + 0;
                               if (u == "GB") v *= 1024; else if (u == "KB") v /= 1024; else if (u != "MB") v /= 1048576;
                               mbs = v }
           END { printf "%.0f %.1f\n", rps, mbs }'
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); $RUNS runs of ${SECONDS_PER_RUN}s each, server on CPU $SERVER_CPU, wrk on $WRK_CPUS"
# The two servers take turns, so a change in the machine's load falls on both.
declare -A SMALL LARGE
for run in $(seq "$RUNS"); do
  for name in ours nginx; do
    port=$OUR_PORT; [ "$name" = nginx ] && port=$NGINX_PORT
    SMALL[$name]+="$(measure "http://127.0.0.1:$port/1k.bin" 32 | cut -d' ' -f1) "
    LARGE[$name]+="$(measure "http://127.0.0.1:$port/64m.bin" 4 | cut -d' ' -f2) "
  done
done
declare -A RPS MBS
for name in ours nginx; do
  RPS[$name]="$(printf '%s\n' ${SMALL[$name]} | median)"
  MBS[$name]="$(printf '%s\n' ${LARGE[$name]} | median)"
  echo "$name: 1 KiB runs (req/s): ${SMALL[$name]}; 64 MiB runs (MB/s): ${LARGE[$name]}"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
if grep -E "Socket errors|Non-2xx" "$WORK/wrk.log" >/dev/null; then
  echo "wrk reported errors, the figures do not count:"; grep -E "^Running|Socket errors|Non-2xx" "$WORK/wrk.log"
  exit 1
fi
awk -v o="${RPS[ours]}" -v n="${RPS[nginx]}" \
  'BEGIN { printf "1 KiB file, requests/s (median): ours %s, nginx %s, ratio %.2f\n", o, n, o / n }'
awk -v o="${MBS[ours]}" -v n="${MBS[nginx]}" \
  'BEGIN { printf "64 MiB file, MB/s (median): ours %s, nginx %s, ratio %.2f\n", o, n, o / n }'
