#!/bin/sh
# The main job on a fresh Debian 12 machine: installs what is missing (as
# root; otherwise prints the exact apt-get line), builds the library and the
# nvorient command, and detects the orientation of the bundled sample pages.
#
#   scripts/run.sh [nvorient detect options...]
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build tools
build=${NVORIENT_RUN_BUILD_DIR:-build-run}  # apart from the test build, which has the tests on
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNVORIENT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target nvorient_command >/dev/null
echo "nvorient detect on samples/ (expected codes in samples/expected.txt):"
jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
status=0
for lang in jpn chi_sim; do
  files=$(ls samples/${lang}_*.tif 2>/dev/null || true)
  [ -n "$files" ] || continue
  # shellcheck disable=SC2086
  "$build/cli/nvorient" detect -j "$jobs" --lang "$lang" "$@" $files || status=$?
done
exit $status
