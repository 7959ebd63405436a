#!/usr/bin/python3
"""How far the library's own samples of a page spread: the number of
distinct sample rectangles among the tests of its random sampling, per page.

    eval/sample_spread.py --corpus DIR [--nvorient PATH] [--turns 0,1,2,3]
                          [--class C,...] [-j N] [--out FILE]

For every page of DIR/manifest.jsonl (make_corpus.py) in the given turns it
runs `nvorient detect --json --blocks none --debug-image TMP` (random
sampling only; the debug image makes the command locate every sample in the
page) and counts, over the tests that were not layout items of the
library's fallback pass, the tests and the distinct rectangles. It prints
the median of both per class of page, how many pages tested one rectangle
several times and nothing else, and the share of tests that repeat a
rectangle already tested on the page; --out keeps the figures per page
(JSON lines)."""

import argparse
import concurrent.futures
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import evaluate  # noqa: E402
import losses  # noqa: E402
from stats import percentile  # noqa: E402


def measure(exe, corpus, page, tmp, timeout):
    debug = os.path.join(tmp, os.path.splitext(page["file"])[0] + ".png")
    argv = [exe, "detect", "--json", "--blocks", "none", "--lang", page["lang"], "--debug-image", debug,
            os.path.join(corpus, page["file"])]
    rc, out, err, wall = evaluate.run_process(argv, timeout)
    if os.path.exists(debug):
        os.remove(debug)
    lines = [ln for ln in out.splitlines() if ln.strip()]
    obj, why = evaluate.check_nvorient_json(lines[0]) if len(lines) == 1 else (None, "no output")
    if why:
        return {"file": page["file"], "class": page["class"], "fault": why + " " + err[-300:]}
    tests, distinct = losses.distinct_samples({"json": obj})
    located = sum(1 for s in obj["samples"] if not s.get("layout") and s.get("rect"))
    return {"file": page["file"], "class": page["class"], "tests": tests, "distinct": distinct,
            "located": located}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--nvorient", default=None)
    ap.add_argument("--turns", default="0,1,2,3")
    ap.add_argument("--class", dest="classes", default=None, help="only these classes (comma-separated)")
    ap.add_argument("-j", "--jobs", type=int, default=4)
    ap.add_argument("--timeout", type=float, default=300.0)
    ap.add_argument("--out", default=None)
    a = ap.parse_args()
    exe = a.nvorient or evaluate.find_nvorient()
    turns = {int(t) for t in a.turns.split(",")}
    with open(os.path.join(a.corpus, "manifest.jsonl"), encoding="utf-8") as f:
        pages = [json.loads(ln) for ln in f if ln.strip()]
    pages = [p for p in pages if p["truth"] in turns and (not a.classes or p["class"] in a.classes.split(","))]
    with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        rows = list(pool.map(lambda p: measure(exe, a.corpus, p, tmp, a.timeout), pages))
    faults = [r for r in rows if "fault" in r]
    for r in faults:
        print("sample_spread: %s: %s" % (r["file"], r["fault"]), file=sys.stderr)
    rows = [r for r in rows if "fault" not in r]
    if a.out:
        with open(a.out, "w", encoding="utf-8") as f:
            for r in rows:
                f.write(json.dumps(r) + "\n")
    by = evaluate.group(rows, lambda r: r["class"])
    by["all"] = rows
    print("| class | pages | tests median | distinct median | one rectangle, many tests | repeats |")
    print("|---|---:|---:|---:|---:|---:|")
    for cls, rs in by.items():
        rs = [r for r in rs if r["tests"]]
        if not rs:
            continue
        one = sum(1 for r in rs if r["tests"] > 1 and r["distinct"] == 1)
        rep = 1 - sum(r["distinct"] for r in rs) / sum(r["tests"] for r in rs)
        print("| %s | %d | %g | %g | %d | %.0f %% |" % (
            cls, len(rs), percentile([r["tests"] for r in rs], 50),
            percentile([r["distinct"] for r in rs], 50), one, 100 * rep))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
