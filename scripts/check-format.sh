#!/usr/bin/env bash
# Fails when a C++ file that git tracks is not formatted as .clang-format
# says, naming the files; `scripts/check-format.sh --fix` formats them.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 clang-format -i
  exit 0
fi
# Each batch reports the files clang-format would change, one short line
# each, so the parallel batches do not mix their output.
unformatted="$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 sh -c \
  'clang-format --dry-run "$@" 2>&1 | sed -n "s/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p" | sort -u' sh \
  | sort -u)"
if [ -n "$unformatted" ]; then
  echo "Not formatted as .clang-format says (scripts/check-format.sh --fix formats them):" >&2
  echo "$unformatted" >&2
  exit 1
fi
