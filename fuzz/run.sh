#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang, ASan + UBSan) and runs each
# for a bounded time on its seed corpus. Fails on any crash, leak, undefined
# behaviour or timeout; the input that caused it is kept under the work
# directory and named in the output.
#
#   FUZZ_SECONDS   seconds per target (default 30: all targets together stay
#                  within some eight minutes of CI)
#   FUZZ_BUILD_DIR build directory (default build/fuzz)
#   FUZZ_TARGETS   targets to run (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
build=${FUZZ_BUILD_DIR:-build/fuzz}
targets=${FUZZ_TARGETS:-"fuzz_xml_reader fuzz_xml_report fuzz_log4crc fuzz_profile fuzz_profile_rules fuzz_expand_env
  fuzz_trace_log fuzz_lint fuzz_lint_loader fuzz_conversions fuzz_escape fuzz_charset fuzz_lint_run fuzz_log_time
  fuzz_log_run"}

cmake --preset fuzz -B "$build" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --target $targets

# The library's own diagnostics stay off: they would only slow the runs.
unset SD_DEBUG SD_ERROR
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

work="$build/fuzz-work"
status=0
for target in $targets; do
  case $target in
    fuzz_xml_reader | fuzz_xml_report) max_len=32768 ;;
    fuzz_log4crc | fuzz_lint | fuzz_lint_loader | fuzz_lint_run) max_len=8192 ;;
    *) max_len=4096 ;;
  esac
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  dictionary=()
  [ -f "fuzz/$target.dict" ] && dictionary=(-dict="fuzz/$target.dict")
  echo "=== $target (${seconds} s)"
  # New inputs go to the work corpus; the seeds in fuzz/corpus stay as they are.
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -max_len="$max_len" "${dictionary[@]}" \
      -print_final_stats=1 -artifact_prefix="$work/$target/artifacts/" \
      "$work/$target/corpus" "fuzz/corpus/$target" >"$work/$target/log" 2>&1; then
    echo "FAILED: $target; last lines of $work/$target/log:"
    tail -n 40 "$work/$target/log"
    status=1
  else
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work/$target/log" || true
  fi
done
exit $status
