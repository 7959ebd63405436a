#!/bin/sh
# Builds the nvorient command and the timing shim (Release, in build/ unless
# NVORIENT_BUILD_DIR says otherwise) and runs bench/throughput.py with the
# arguments given; the tables go to bench/out/throughput.md and .json.
#
#   bench/throughput.sh [throughput.py's arguments]    (--help lists them)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NVORIENT_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNVORIENT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${NVORIENT_BUILD_JOBS:-6}" --target nvorient_command nvorient_split_shim >/dev/null
exec /usr/bin/python3 "$root/bench/throughput.py" --nvorient "$build/cli/nvorient" \
  --shim "$build/bench/libnvorient_split_shim.so" "$@"
