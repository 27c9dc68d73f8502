#!/usr/bin/env bash
# The same exported calls through the Linux library and through TUXANW64.dll
# under Wine, where Wine's own private-profile functions answer. Each is timed
# inside its host process (bench_host), so start-up is not counted; prints the
# time per call of both and their ratio. No target: under Wine a call costs
# what Wine's GetPrivateProfileStringA and GetPrivateProfileIntA cost, which
# the DLL must use; the figures say what that is, not how good either build is.
#
#   bench/compare.sh [seconds per call, default 2]   (JOBS: build jobs, default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-2}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"
jobs="${JOBS:-4}"

linux_build=build/bench
win_build=build/bench-win64
cmake --preset bench >/dev/null
cmake --build "$linux_build" -j "$jobs" --target bench_host bench_generate TUXANW64 >/dev/null
cmake --preset win64 -B "$win_build" -DTUXAN_BENCH=ON -DTUXAN_TESTS=OFF >/dev/null
cmake --build "$win_build" -j "$jobs" --target bench_host TUXANW64 >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The Windows path of a Unix one, as Wine maps it (drive Z: is the root).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

calls=(LitTableResources LitNombreResources LitConfigSection)
status=0
printf '%-12s %-20s %14s %14s %12s\n' "records" "call" "linux (us)" "wine (us)" "wine/linux"
for shape in "5 1" "127 1"; do
  set -- $shape
  root="$scratch/lads$1"
  records=$("$linux_build/bench/bench_generate" "$root/lumentarvio/brelo/brelo.ini" "$1" "$2")
  # Older than the timestamp granularity, so the Linux reader may keep its parse.
  sleep 0.3
  linux=$("$linux_build/bench/bench_host" "$linux_build/libTUXANW64.so" "$root" "$seconds" "${calls[@]}")
  wine=$(wine "$win_build/bench/bench_host.exe" "$(winpath "$PWD/$win_build/TUXANW64.dll")" "$(winpath "$root")" \
           "$seconds" "${calls[@]}" | tr -d '\r')
  for call in "${calls[@]}"; do
    l=$(awk -v c="$call" '$1 == c { print $4 }' <<<"$linux")
    w=$(awk -v c="$call" '$1 == c { print $4 }' <<<"$wine")
    if [ -z "$l" ] || [ -z "$w" ]; then
      echo "no timing for $call" >&2
      status=1
      continue
    fi
    awk -v r="$records" -v c="$call" -v l="$l" -v w="$w" 'BEGIN {
      ratio = w / l
      printf "%-12s %-20s %14.1f %14.1f %12.0f\n", r, c, l / 1000, w / 1000, ratio
    }'
  done
done
exit $status
