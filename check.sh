#!/usr/bin/env bash
# Builds and tests every preset: the Linux library, the same under ASan+UBSan,
# and TUXANW64.dll with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")"
export WINEDEBUG=-all
jobs=$(nproc 2>/dev/null || echo 2)
for preset in linux linux-asan win64; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset"
done

# ThreadSanitizer over the same tests (the robustness tests trace from many threads).
echo "=== linux-tsan"
cmake --preset linux-tsan >/dev/null
cmake --build --preset linux-tsan -j "$jobs"
ctest --preset linux-tsan

# The fuzz targets, each for a bounded time on its corpus (FUZZ_SECONDS, default 40).
echo "=== fuzz"
fuzz/run.sh
