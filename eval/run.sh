#!/bin/sh
# Generates the evaluation corpus and runs nvorient and Tesseract's
# orientation detection on it; the report goes to OUT/report.
#
#   eval/run.sh [--small] [--out DIR] [--seed N] [--count N] [--pages DIR]
#               [--realpages DIR] [--real-only] [--tools LIST]
#               [--nvorient PATH] [-j N]
#
#   --small      a few pages (the CI slice) instead of the full corpus
#   --out        where the corpus and the report go (default eval/out)
#   --seed       the corpus's seed (default 1)
#   --count      synthetic pages, four turns each counted (default 672)
#   --pages      folder of the NDL scans (default ../shared/pages from the
#                project root; manifest eval/ndl_pages.tsv)
#   --realpages  folder of upright real images with their MANIFEST.tsv
#                (file, language, writing, kind; default ../shared/realpages)
#                A real set whose folder is absent is left out; 'none' too.
#   --real-only  only the real pages (no synthetic corpus)
#   --tools      the tools compared (default nvorient,tesseract; also
#                nvorient-layout)
#   --nvorient   the command (default build/cli/nvorient, else on PATH)
#   -j           parallel runs (default half the cores, at most 8)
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
    --seed|--count|--pages|--realpages) corpus_args="$corpus_args $1 $2"; shift ;;
    --real-only) corpus_args="$corpus_args --real-only" ;;
    --tools) eval_args="$eval_args --tools $2"; shift ;;
    --nvorient) eval_args="$eval_args --nvorient $2"; shift ;;
    -j) corpus_args="$corpus_args -j $2"; eval_args="$eval_args -j $2"; shift ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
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
