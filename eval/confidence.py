#!/usr/bin/python3
"""What nvorient's "confidence" means in right answers: from the results of
one or more evaluation runs (results.jsonl of evaluate.py), the share of
right answers among the pages at or above each confidence, for the decided
pages (what a caller acts on) and, apart, for the undecided ones (the votes'
plurality that --force would turn by). Prints a Markdown table.

    eval/confidence.py OUT/report/results.jsonl [...] [--classes real]
"""
import argparse
import json
import sys

THRESHOLDS = (0.0, 0.3, 0.5, 0.7, 0.8, 0.9, 0.95, 0.99)


def pages(paths, classes):
    """(decided, right, confidence) of every nvorient run with a status-0
    answer and a confidence in its JSON."""
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for line in f:
                row = json.loads(line)
                if classes and row.get("class") not in classes:
                    continue
                run = row.get("runs", {}).get("nvorient") or {}
                obj = run.get("json") or {}
                if obj.get("status") != 0 or "confidence" not in obj:
                    continue
                yield bool(obj.get("decided")), obj["orientation"] == row["truth"], float(obj["confidence"])


def table(rows):
    lines = ["| confidence at least | decided: answers | decided: right | undecided: answers | undecided: right |",
             "|---:|---:|---:|---:|---:|"]
    for t in THRESHOLDS:
        cells = ["%.2f" % t]
        for decided in (True, False):
            sel = [r for r in rows if r[0] == decided and r[2] >= t]
            right = sum(1 for r in sel if r[1])
            cells += [str(len(sel)), "%.1f %%" % (100.0 * right / len(sel)) if sel else "-"]
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("results", nargs="+")
    ap.add_argument("--classes", default="", help="comma-separated classes (default all)")
    a = ap.parse_args(argv)
    classes = set(c for c in a.classes.split(",") if c)
    rows = list(pages(a.results, classes))
    if not rows:
        print("confidence.py: no nvorient answers with a confidence", file=sys.stderr)
        return 1
    print(table(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
