#!/bin/sh
# Time per page: nvorient detect against Tesseract's own orientation
# detection (tesseract PAGE - --psm 0), side by side in one run, on the
# bundled sample pages.
#
#   host/compare_osd.sh [BUILD_DIR] [REPEATS]
#
# For every page and repeat, both commands run back to back as fresh
# processes (each loads its models: nvorient jpn + jpn_vert, Tesseract osd).
# Prints the median wall time of each per page, their ratio, and the median
# of nvorient's own per-page "seconds" (detection alone, models loaded) from
# one run over all pages.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
repeats=${2:-3}
nv="$build/cli/nvorient"
[ -x "$nv" ] || { echo "build nvorient first: cmake --build $build" >&2; exit 1; }
command -v tesseract >/dev/null || { echo "tesseract is not installed" >&2; exit 1; }
now() { date +%s.%N; }
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
grep -v '^#' samples/expected.txt | while read -r page lang code; do
  i=0
  while [ "$i" -lt "$repeats" ]; do
    t0=$(now); "$nv" detect --lang "$lang" "samples/$page" >/dev/null 2>&1 || true; t1=$(now)
    tesseract "samples/$page" - --psm 0 >/dev/null 2>&1 || true; t2=$(now)
    awk -v p="$page" -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {print p, b - a, c - b}' >>"$tmp"
    i=$((i + 1))
  done
done
median() { sort -n | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
nvm=$(awk '{print $2}' "$tmp" | median)
osm=$(awk '{print $3}' "$tmp" | median)
printf "pages: %d, runs per page: %d\n" "$(grep -vc '^#' samples/expected.txt)" "$repeats"
printf "median wall time per page, fresh process each:  nvorient detect %.3f s   tesseract --psm 0 %.3f s   ratio %.2f\n" \
  "$nvm" "$osm" "$(awk -v a="$nvm" -v b="$osm" 'BEGIN {print a / b}')"
for lang in jpn chi_sim; do
  ls samples/${lang}_*.tif >/dev/null 2>&1 || continue
  "$nv" detect --json --lang "$lang" samples/${lang}_*.tif 2>/dev/null
done | sed -n 's/.*"seconds": \([0-9.]*\).*/\1/p' | median | \
  xargs printf "median detection time per page inside one nvorient run (models loaded once): %.3f s\n"
