#!/bin/sh
# Generates the evaluation corpus and runs nvorient and Tesseract's
# orientation detection on it; the report goes to OUT/report.
#
#   eval/run.sh [--small] [--out DIR] [--seed N] [--count N] [--pages DIR]
#               [--nvorient PATH] [-j N]
#
#   --small     a few pages (the CI slice) instead of the full corpus
#   --out       where the corpus and the report go (default eval/out)
#   --seed      the corpus's seed (default 1)
#   --count     synthetic pages, four turns each counted (default 504)
#   --pages     folder of real scans (default ../shared/pages from the
#               project root; the class is left out when it is absent)
#   --nvorient  the command (default build/cli/nvorient, else on PATH)
#   -j          parallel runs (default half the cores, at most 8)
#
# Needs the packages of scripts/install-deps.sh eval, tesseract, and a built
# nvorient command. Exits 77 (a skipped test) when one of them is missing,
# 1 when nvorient crashed or printed malformed output, 0 otherwise; the
# accuracy never fails the run.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
py=/usr/bin/python3
out=$root/eval/out
corpus_args=""
eval_args=""
while [ $# -gt 0 ]; do
  case "$1" in
    --small) corpus_args="$corpus_args --small" ;;
    --out) out=$2; shift ;;
    --seed|--count|--pages) corpus_args="$corpus_args $1 $2"; shift ;;
    --nvorient) eval_args="$eval_args --nvorient $2"; shift ;;
    -j) corpus_args="$corpus_args -j $2"; eval_args="$eval_args -j $2"; shift ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done

if ! $py -c 'import PIL, numpy, matplotlib' 2>/dev/null; then
  echo "run.sh: Python modules missing; install them with: scripts/install-deps.sh eval" >&2
  exit 77
fi
if ! command -v tesseract >/dev/null 2>&1; then
  echo "run.sh: tesseract missing; install it with: scripts/install-deps.sh eval" >&2
  exit 77
fi

# shellcheck disable=SC2086
$py "$here/make_corpus.py" --out "$out/corpus" $corpus_args
# shellcheck disable=SC2086
$py "$here/evaluate.py" --corpus "$out/corpus" --out "$out/report" $eval_args
