#!/usr/bin/python3
"""How right the votes that nvorient counts as evidence are, by how many
symbols a vote's best turn read: from the results of evaluation runs
(results.jsonl of evaluate.py), each page's votes as the command counts
them (each reading once: equal scores, or rectangles sharing half of what
the two cover together; Latin runs and their repeats left out), each vote
against the page's truth. Prints a Markdown table, one column per file.

    eval/vote_symbols.py DEV/results.jsonl SYN/results.jsonl [...]
"""
import json
import sys

BUCKETS = ((1, 1, "1"), (2, 2, "2"), (3, 3, "3"), (4, 5, "4-5"), (6, 10 ** 9, "6+"))


def _shared(a, b):
    """The share of what rectangles a and b cover together that both cover."""
    left, top = max(a[0], b[0]), max(a[1], b[1])
    right, bottom = min(a[2], b[2]), min(a[3], b[3])
    if right <= left or bottom <= top:
        return 0.0
    both = (right - left) * (bottom - top)
    either = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - both
    return both / either if either > 0 else 0.0


def _same(a, b):
    if a["scores"] == b["scores"]:
        return True
    return bool(a.get("rect") and b.get("rect")) and _shared(a["rect"], b["rect"]) >= 0.5


def best_turn(scores):
    return min(range(4), key=lambda i: (scores[i], i))


def evidence(samples):
    """The votes of one page's samples that the command counts, in order."""
    kept, runs = [], []
    for s in samples:
        if not s.get("vote"):
            continue
        if s.get("latin_run"):
            runs.append(s)
        if not any(_same(k, s) for k in kept):
            kept.append(s)
    return [k for k in kept if not any(_same(r, k) for r in runs)]


def votes(path):
    """(symbols read in the best turn, gap, right) of every counted vote."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            row = json.loads(line)
            obj = (row.get("runs", {}).get("nvorient") or {}).get("json") or {}
            for s in evidence(obj.get("samples") or []):
                sc = s["scores"]
                d = best_turn(sc)
                if not sc[d] < 255:
                    continue
                gap = min(sc[i] for i in range(4) if i != d) - sc[d]
                yield s["foreign"][d][1], gap, d == row["truth"]


def table(paths):
    counts = [[[0, 0] for _ in BUCKETS] for _ in paths]
    for p, path in enumerate(paths):
        for symbols, _gap, right in votes(path):
            for b, (low, high, _name) in enumerate(BUCKETS):
                if low <= max(symbols, 1) <= high:
                    counts[p][b][0 if right else 1] += 1
    head = "| symbols read in the vote's best turn | " + " | ".join(
        "%s: right / wrong" % path for path in paths) + " |"
    lines = [head, "|---|" + "---:|" * len(paths)]
    for b, (_low, _high, name) in enumerate(BUCKETS):
        lines.append("| %s | " % name + " | ".join(
            "%d / %d" % tuple(counts[p][b]) for p in range(len(paths))) + " |")
    return "\n".join(lines)


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    print(table(argv))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
