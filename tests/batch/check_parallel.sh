#!/bin/sh
# The GNU parallel recipe of the README ("Many machines"), run for real with
# local logins (":" in the login file is this machine, as an ssh login
# would be a node): batches of files per job, the JSON lines equal to one
# plain `nvorient detect --json` run, --resume running nothing twice, and
# --resume-failed rerunning only the batch that failed.
#
#   check_parallel.sh NVORIENT SAMPLES-DIR
set -eu
nvorient=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
samples=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "check_parallel: $*" >&2; exit 1; }

# 12 files: the eight Japanese samples, three again under other names, and
# one that is missing at first.
mkdir pages
for f in "$samples"/jpn_*.tif; do ln -s "$f" pages/; done
for f in "$samples"/jpn_h_1.tif "$samples"/jpn_v_2.tif "$samples"/jpn_h_3.tif; do
  ln -s "$f" "pages/again_$(basename "$f")"
done
ls "$PWD"/pages/*.tif > files.txt
echo "$PWD/pages/late.tif" >> files.txt   # not there yet: its batch fails
printf '1/:\n1/:\n' > nodes.txt           # two "nodes", one job each

recipe() {
  # The README's command, with the job log and resume option given.
  parallel --will-cite --sshloginfile nodes.txt --joblog jobs.log "$@" -N 4 \
    "$nvorient" detect --json --no-progress -j 1 {} :::: files.txt
}

recipe > results.jsonl && fail "a batch with a missing file should make parallel fail"
jobs=$(tail -n +2 jobs.log | wc -l)
[ "$jobs" -eq 3 ] || fail "$jobs jobs for 12 files in batches of 4, not 3"
failed=$(tail -n +2 jobs.log | awk -F'\t' '$7 != 0' | wc -l)
[ "$failed" -eq 1 ] || fail "$failed failed jobs, not 1"

# Answers as one plain run of the command over the same files.
# The clock's fields (seconds, timings) differ from run to run; the rest
# must not.
answers() {
  /usr/bin/python3 -c '
import json, sys
for line in sys.stdin:
    r = json.loads(line)
    r.pop("seconds", None)
    r.pop("timings", None)
    print(json.dumps(r, sort_keys=True))' | sort
}
grep -v '"error"' results.jsonl | answers > spread.txt
grep -v 'late.tif' files.txt | xargs "$nvorient" detect --json --no-progress -j 1 | answers > plain.txt
cmp -s spread.txt plain.txt || { diff spread.txt plain.txt >&2; fail "parallel and a plain run differ"; }
grep -q '"file": ".*late.tif", "error"' results.jsonl || fail "no error line for the missing file"

# --resume: every job is in the log, nothing runs again.
recipe --resume > again.jsonl || true
[ ! -s again.jsonl ] || fail "--resume ran jobs again"

# The file turns up; --resume-failed reruns its batch only.
ln -s "$samples/jpn_v_3.tif" pages/late.tif
recipe --resume-failed > rerun.jsonl || fail "the rerun failed"
lines=$(wc -l < rerun.jsonl)
[ "$lines" -eq 4 ] || fail "the rerun gave $lines lines, not the 4 of the failed batch"
tail -n 4 files.txt | while read -r f; do
  grep -q "\"file\": \"$f\"" rerun.jsonl || fail "the rerun left out $f"
done
grep -q '"file": ".*late.tif", "page": 1, "orientation": 3' rerun.jsonl || fail "late.tif: $(cat rerun.jsonl)"
echo "check_parallel: batches, resume and resume-failed as documented"
