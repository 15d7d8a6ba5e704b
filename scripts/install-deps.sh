#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those
# that are missing, so that a machine that already has them is not touched.
set -euo pipefail

PACKAGES=(
  cmake ninja-build ccache g++ clang libclang-rt-14-dev lld clang-format pkg-config
  qt6-base-dev qt6-websockets-dev qt6-5compat-dev libqt6sql6-sqlite
  libqt6gui6 imagemagick
  libsqlite3-dev sqlite3 libssl-dev openssl ca-certificates
  libmd4c-dev libmd4c-html0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libdw-dev zlib1g-dev
  python3 procps coreutils iproute2
  slapd ldap-utils
  python3-aiosmtpd python3-h2 python3-cryptography
  curl shared-mime-info
  python3-websocket chromium
)

# One query for all of them: a package that is not installed, or that dpkg
# does not know at all, is missing.
installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null \
  | awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' || true)"
# Looked up in the shell itself: a grep per package costs a second on a busy
# machine, and every ./run.sh pays it.
declare -A is_installed=()
while read -r p; do
  [ -n "$p" ] && is_installed["$p"]=1
done <<<"$installed"
missing=()
for p in "${PACKAGES[@]}"; do
  if [ -z "${is_installed[$p]:-}" ]; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  # The directory tests start their own slapd on a free port: the package
  # must install without a question, without a configuration of its own and
  # without starting a system slapd on port 389.
  policy_added=""
  if printf '%s\n' "${missing[@]}" | grep -qx slapd; then
    echo "slapd slapd/no_configuration boolean true" | $SUDO debconf-set-selections
    if [ ! -e /usr/sbin/policy-rc.d ]; then
      printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
      $SUDO chmod 755 /usr/sbin/policy-rc.d
      policy_added=yes
    fi
  fi
  status=0
  $SUDO apt-get update -qq && \
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
  if [ -n "$policy_added" ]; then $SUDO rm -f /usr/sbin/policy-rc.d; fi
  exit "$status"
fi
