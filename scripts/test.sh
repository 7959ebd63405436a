#!/bin/sh
# Runs every test: installs what is missing (Debian 12), builds the library,
# the tests and the tools, and runs them with CTest.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh test tools windows fuzz
build=${NVORIENT_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNVORIENT_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
