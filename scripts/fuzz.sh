#!/bin/sh
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a while.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60; 0 only replays
# the committed seeds and crash regressions)
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build fuzz
seconds=${1:-60}
build=${NVORIENT_FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNVORIENT_BUILD_FUZZERS=ON -DNVORIENT_BUILD_TESTS=OFF -DNVORIENT_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_rotate fuzz_auto_orient fuzz_image_load
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in fuzz_rotate fuzz_auto_orient fuzz_image_load; do
  seeds=fuzz/corpus/$target
  regressions=fuzz/regressions/$target
  mkdir -p "$seeds"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    "$build/fuzz/$target" -runs=0 "$regressions"
  fi
  if [ "$seconds" -gt 0 ]; then
    work=$(mktemp -d)
    # New inputs go to a scratch folder; the committed seeds are only read.
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/" -print_final_stats=1 "$work" "$seeds" 2>&1 | tail -n 12
    rm -rf "$work"
  else
    "$build/fuzz/$target" -runs=0 "$seeds"
  fi
done
