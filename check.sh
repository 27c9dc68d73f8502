#!/usr/bin/env bash
# Builds and tests every preset: the Linux library, the same under ASan+UBSan,
# TUXANW64.dll with its tests under Wine, the same tests under ThreadSanitizer
# (the robustness tests trace from many threads), then the fuzz targets.
#
#   JOBS (or CMAKE_BUILD_PARALLEL_LEVEL)  jobs for the builds and the tests
#                  (default: every core for the builds, the presets' own for the tests)
#   STEPS          what to run, in order (default: linux linux-asan win64 linux-tsan fuzz)
#
# The Windows build and its tests run in a Wine prefix of this script's own: a
# private directory made here, with its own Wine server, both gone at exit. The
# caller's WINEPREFIX, its server and the programs it runs are left alone.
set -euo pipefail
cd "$(dirname "$0")"
export WINEDEBUG=-all

jobs=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-}}
test_jobs=()
if [ -n "$jobs" ]; then
  [[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "check.sh: JOBS must be a number of jobs, not '$jobs'" >&2; exit 2; }
  test_jobs=(-j "$jobs")
else
  jobs=$(nproc 2>/dev/null || echo 2)
fi
# fuzz/run.sh and any other cmake --build below take the same.
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

# The private prefix, made when the Windows build starts and written out whole
# (its server saves the registry only as it ends), then served by a persistent
# server: left to itself a server exits a few seconds after its last client,
# and a program that connects just then is cut off ("recvmsg: Connection reset
# by peer"). Its services (services.exe, winedevice.exe, ...) are started here,
# away from any build step's or test's output: they live as long as the server,
# and a step whose pipes they held would never end.
wine_prefix=""
remove_wine_prefix() {
  [ -n "$wine_prefix" ] || return 0
  WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$wine_prefix wineserver -w 2>/dev/null || true
  rm -rf "$wine_prefix"
  wine_prefix=""
  unset WINEPREFIX
}
trap remove_wine_prefix EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
start_wine_prefix() {
  command -v wineserver >/dev/null || return 0
  # mktemp -d: a new directory of an unpredictable name that only its owner may enter.
  wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/tuxan-wine.XXXXXXXXXX")
  export WINEPREFIX=$wine_prefix
  WINEDLLOVERRIDES="mscoree=;mshtml=" wineboot --init </dev/null >/dev/null 2>&1 || true
  wineserver -w
  wineserver -p
  WINEDLLOVERRIDES="mscoree=;mshtml=" wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

for step in ${STEPS:-linux linux-asan win64 linux-tsan fuzz}; do
  echo "=== $step"
  case $step in
  linux | linux-asan | linux-tsan | win64)
    # The cross build runs its documents' writer under Wine: the prefix is there first.
    [ "$step" != win64 ] || start_wine_prefix
    cmake --preset "$step" >/dev/null
    cmake --build --preset "$step" -j "$jobs"
    ctest --preset "$step" "${test_jobs[@]}"
    [ "$step" != win64 ] || remove_wine_prefix
    ;;
  fuzz)
    # The fuzz targets, each for a bounded time on its corpus (FUZZ_SECONDS, default 30).
    fuzz/run.sh
    ;;
  *)
    echo "check.sh: unknown step '$step' (steps: linux linux-asan win64 linux-tsan fuzz)" >&2
    exit 2
    ;;
  esac
done
