#!/bin/sh
# Builds nvorient.dll with mingw-w64, checks its export and import tables,
# runs the comparison program orient_compare under Wine and on Linux, and
# fails unless their output is the same line for line.
#
# Usage: scripts/windows-check.sh [options]
#   --cross-build DIR     cross build tree (default: build-windows/cross)
#   --linux-build DIR     Linux build tree that already holds
#                         windows/orient_compare, windows/orient_compare_linked
#                         and libnvorient.so.0 (default: configure and build
#                         build-windows/linux)
#   --only GROUP          run only this group of cases (repeatable)
#   --except GROUP        leave this group out (repeatable); groups are
#                         rotate, scripted, equal-area, synthetic
#   --keep DIR            keep the outputs of both runs in DIR
# Needs g++-mingw-w64-x86-64 and wine64 (scripts/install-deps.sh windows).
# Wine runs without a display, in a prefix of its own in a temporary folder
# that is removed afterwards.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cross=$root/build-windows/cross
linux=""
keep=""
groups=""
jobs=${NVORIENT_JOBS:-4}

while [ $# -gt 0 ]; do
  case "$1" in
    --cross-build) cross=$2; shift 2 ;;
    --linux-build) linux=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --only|--except) groups="$groups $1 $2"; shift 2 ;;
    *) echo "windows-check: unknown option '$1'" >&2; exit 2 ;;
  esac
done

for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || { echo "windows-check: $tool missing; run scripts/install-deps.sh windows" >&2; exit 1; }
done
wine=$(command -v wine64 || true)
[ -n "$wine" ] || { [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64; } || true
[ -n "$wine" ] || wine=$(command -v wine || true)
[ -n "$wine" ] || { echo "windows-check: Wine missing; run scripts/install-deps.sh windows" >&2; exit 1; }
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

step() { printf 'windows-check: %s\n' "$*"; }

# ---- the two builds -------------------------------------------------------
step "cross build in $cross"
cmake -S "$root" -B "$cross" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNVORIENT_BUILD_TESTS=OFF -DNVORIENT_BUILD_BENCH=OFF \
  -DNVORIENT_BUILD_TOOLS=OFF >/dev/null
cmake --build "$cross" -j "$jobs" --target nvorient orient_compare orient_compare_linked c_api_smoke >/dev/null

if [ -z "$linux" ]; then
  linux=$root/build-windows/linux
  step "Linux build in $linux"
  cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNVORIENT_BUILD_TESTS=OFF \
    -DNVORIENT_BUILD_BENCH=OFF -DNVORIENT_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$linux" -j "$jobs" --target nvorient orient_compare orient_compare_linked >/dev/null
fi
for f in "$linux/windows/orient_compare" "$linux/windows/orient_compare_linked" "$linux/libnvorient.so.0" \
         "$cross/nvorient.dll" "$cross/libnvorient.dll.a" "$cross/orient_compare.exe" "$cross/orient_compare_linked.exe" "$cross/c_api_smoke.exe"; do
  [ -e "$f" ] || { echo "windows-check: $f was not built" >&2; exit 1; }
done

# ---- the DLL's tables -----------------------------------------------------
step "export and import tables"
"$root/scripts/check-dll-exports.sh" "$cross/nvorient.dll"

# ---- the runs ---------------------------------------------------------------
out=$(mktemp -d)
WINEPREFIX=$(mktemp -d)
cleanup() {
  # Stops the server of this prefix only, then removes the prefix.
  WINEPREFIX=$WINEPREFIX "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$out"
}
trap cleanup EXIT INT TERM
# No display, no debug channels, no offer to install Mono or Gecko.
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

step "Linux runs"
# shellcheck disable=SC2086
"$linux/windows/orient_compare" $groups "$linux/libnvorient.so.0" >"$out/linux.txt"
# shellcheck disable=SC2086
"$linux/windows/orient_compare_linked" $groups >"$out/linux-linked.txt"

step "creating the Wine prefix ($wine)"
t0=$(date +%s.%N)
"$wine" wineboot --init >"$out/wineboot.log" 2>&1 || { cat "$out/wineboot.log" >&2; exit 1; }
t1=$(date +%s.%N)
step "Wine runs"
# The programs load nvorient.dll from their own folder.
# shellcheck disable=SC2086
(cd "$cross" && "$wine" ./orient_compare.exe $groups >"$out/wine.txt")
# shellcheck disable=SC2086
(cd "$cross" && "$wine" ./orient_compare_linked.exe $groups >"$out/wine-linked.txt")
# A C host of the DLL, through the import library.
(cd "$cross" && "$wine" ./c_api_smoke.exe)
t2=$(date +%s.%N)
step "$(awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN { printf "Wine prefix created in %.1f s, the Windows runs took %.1f s", b - a, c - b }')"

[ -z "$keep" ] || { mkdir -p "$keep"; cp "$out"/*.txt "$keep"/; }

# ---- the comparison ---------------------------------------------------------
fail=0
for other in linux-linked wine wine-linked; do
  if ! diff -u "$out/linux.txt" "$out/$other.txt" >"$out/diff.txt"; then
    echo "windows-check: the $other run differs from the Linux run:" >&2
    head -n 40 "$out/diff.txt" >&2
    fail=1
  fi
done
cases=$(wc -l <"$out/linux.txt" | tr -d ' ')
[ "$cases" -gt 0 ] || { echo "windows-check: the Linux run printed no case" >&2; fail=1; }
[ "$fail" = 0 ] || exit 1
step "$cases cases, identical on Linux and under Wine (loaded at run time and linked through the import library)"
