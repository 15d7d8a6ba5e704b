#!/usr/bin/env bash
# Installs what is missing, builds the release binary and starts the server
# on its default storage directory (./storage). Arguments go to the server as
# they are; when none of them names a listen address, the loopback address
# 127.0.0.1:45100 is added. Ctrl-C shuts it down in order.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

BUILD_DIR="${BUILD_DIR:-build/release}"
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD"
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
fi

# Configured once; later builds re-run CMake by themselves when a CMake file
# changes, so a second start only checks that the binary is up to date.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DHALVET_TESTS=OFF -DHALVET_BENCH=OFF "${LAUNCHER[@]}"
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target halvet_server

has_listen=no
for argument in "$@"; do
  case "$argument" in
    --listen | -listen | --listen=* | -listen=*) has_listen=yes ;;
  esac
done
if [ "$has_listen" = no ]; then
  set -- --listen 127.0.0.1:45100 "$@"
fi
exec "$BUILD_DIR/server/server_app/halvet_server" "$@"
