#!/usr/bin/env bash
# Builds and tests every preset: the Linux library, the same under ASan+UBSan,
# and TUXANW64.dll with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")"
export WINEDEBUG=-all
jobs=$(nproc 2>/dev/null || echo 2)
# One Wine server for the whole Windows run: left to itself it exits a few
# seconds after its last client, and a program that connects just then is
# cut off ("recvmsg: Connection reset by peer"). Its services (services.exe,
# winedevice.exe, ...) are started here, away from any test's output: they
# live as long as the server, and a test whose pipes they held would never end.
wine_server_up=""
stop_wine_server() { [ -z "$wine_server_up" ] || wineserver -k 2>/dev/null || true; }
trap stop_wine_server EXIT
for preset in linux linux-asan win64; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = win64 ] && command -v wineserver >/dev/null; then
    # A server still running from earlier may exit at any moment: ours replaces it.
    wineserver -k 2>/dev/null || true
    wineserver -p && wine_server_up=1
    WINEDLLOVERRIDES="mscoree=;mshtml=" wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  fi
  ctest --preset "$preset"
done
stop_wine_server
wine_server_up=""

# ThreadSanitizer over the same tests (the robustness tests trace from many threads).
echo "=== linux-tsan"
cmake --preset linux-tsan >/dev/null
cmake --build --preset linux-tsan -j "$jobs"
ctest --preset linux-tsan

# The fuzz targets, each for a bounded time on its corpus (FUZZ_SECONDS, default 30).
echo "=== fuzz"
fuzz/run.sh
