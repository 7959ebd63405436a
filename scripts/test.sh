#!/bin/sh
# Runs every test: installs what is missing (Debian 12), builds the library,
# the tests, the benchmarks and the tools, and runs them with CTest; then the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer with leak
# checking, the test of AutoOrient on many threads, the detector library
# on many threads and the host's model loading under ThreadSanitizer, and a
# short run of every fuzz target.
#
# NVORIENT_FUZZ_SECONDS (default 60) sets the fuzzing time per target.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh test tools windows fuzz eval python ocrmypdf
jobs=$(nproc)
build=${NVORIENT_BUILD_DIR:-build}

echo "== build and test"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNVORIENT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

echo "== the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
san=${build}-sanitize
cmake -S . -B "$san" -DCMAKE_BUILD_TYPE=Debug -DNVORIENT_SANITIZE=address,undefined >/dev/null
cmake --build "$san" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$san" --output-on-failure -j "$jobs" -LE "no-sanitize|windows"

echo "== AutoOrient on many threads under ThreadSanitizer"
tsan=${build}-thread
cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DNVORIENT_SANITIZE=thread -DNVORIENT_BUILD_TOOLS=OFF >/dev/null
cmake --build "$tsan" -j "$jobs" --target nvorient_thread_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir "$tsan" --output-on-failure -L threads

echo "== the detector library on many threads under ThreadSanitizer"
tsan=${build}-thread-tools
cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DNVORIENT_SANITIZE=thread >/dev/null
cmake --build "$tsan" -j "$jobs" --target nvorient_detect_tests nvorient_host_tests
OMP_THREAD_LIMIT=1 TSAN_OPTIONS=halt_on_error=1 "$tsan"/tests/detector/nvorient_detect_tests
# The host's models loading on threads of their own, two states at once.
OMP_THREAD_LIMIT=1 TSAN_OPTIONS=halt_on_error=1 "$tsan"/tests/host/nvorient_host_tests --gtest_filter='HostLoad.*:ReadAhead*:ReadingAhead*'

echo "== fuzzing"
scripts/fuzz.sh "${NVORIENT_FUZZ_SECONDS:-60}"
