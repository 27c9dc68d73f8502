#!/usr/bin/env bash
# Builds the Linux library and shows what its nine calls answer for
# examples/brelo.ini (or the brelo.ini given as the first argument), placed
# where the library looks for it: %ALLUSERSPROFILE%\lumentarvio\brelo\.
set -euo pipefail
cd "$(dirname "$0")"
ini=$(realpath "${1:-examples/brelo.ini}")
cmake --preset linux >/dev/null
cmake --build --preset linux --target TUXANW64 tuxan_host >/dev/null
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/lumentarvio/brelo"
cp "$ini" "$root/lumentarvio/brelo/brelo.ini"
ALLUSERSPROFILE="$root" build/linux/tests/config/tuxan_host build/linux/libTUXANW64.so \
  Bri_LireVersion LitConfigSection LitCheminExe \
  LitNombreResources LitTableResources=26010 \
  LitNombreProtocoles LitTableProtocoles=2620 \
  DonneNombreRessources DonneTableRessources=254
