#!/usr/bin/env bash
# Regenerates the CA bundle built into the server from the Mozilla set of
# Debian's ca-certificates package: every certificate of
# /usr/share/ca-certificates/mozilla, in the byte order of the file names, so
# that one version of the package always gives the same file. Commit the
# result; the build reads only the committed file, never the store of the
# machine it runs on (whose local CAs would otherwise travel in every binary).
set -euo pipefail
cd "$(dirname "$0")/.."

SOURCE_DIR=/usr/share/ca-certificates/mozilla
OUT=devkit/qtaux/qtaux_network/src/resources/ca_certificates_bundle.crt

if ! version="$(dpkg-query -W -f='${Version}' ca-certificates 2>/dev/null)" || [ ! -d "$SOURCE_DIR" ]; then
  echo "Debian's ca-certificates package is not installed (apt-get install ca-certificates)" >&2
  exit 1
fi

mapfile -d '' files < <(find "$SOURCE_DIR" -maxdepth 1 -type f -name '*.crt' -print0 | LC_ALL=C sort -z)
if [ "${#files[@]}" -eq 0 ]; then
  echo "No certificates in $SOURCE_DIR" >&2
  exit 1
fi

tmp="$(mktemp "$OUT.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
{
  echo "# Public certificate authorities: the Mozilla set of Debian's ca-certificates $version."
  echo "# Made by scripts/refresh-ca-bundle.sh; regenerate it instead of editing it."
  for file in "${files[@]}"; do
    # Each entry must be exactly one certificate in PEM.
    if [ "$(grep -c -- '-----BEGIN CERTIFICATE-----' "$file")" -ne 1 ] \
        || ! openssl x509 -in "$file" -noout 2>/dev/null; then
      echo "Not one PEM certificate: $file" >&2
      exit 1
    fi
    echo
    echo "# $(basename "$file" .crt)"
    # Line ends as LF only, and a final one even where the file lacks it.
    tr -d '\r' < "$file" | sed -e '$a\'
  done
} > "$tmp"
chmod 644 "$tmp"
mv "$tmp" "$OUT"
trap - EXIT
echo "$OUT: ${#files[@]} certificates from ca-certificates $version"
