#!/usr/bin/python3
"""Calibration of the host's distance mapping from nvorient_calibrate output.

    build/host/nvorient_calibrate jpn h samples/jpn_h_0.tif 0 > jpn_h.txt
    ...
    host/calibrate.py jpn_h.txt jpn_v.txt ...

For every mapping it scores each reading (mean distance, as the library
does), judges each piece's four scores by the library's low threshold set,
and prints how many pieces became a vote for the right turn, how many a vote
for a wrong one, and the distribution of the scores of right and wrong
turns (turn 0 of every piece is the right one).
"""
import sys


def load(path):
    pieces = {}
    for line in open(path):
        if line.startswith("#"):
            continue
        f = line.split()
        piece, turn = int(f[0]), int(f[1])
        w, h = (int(v) for v in f[5].split("x"))
        syms = []
        for item in f[6:]:
            cp, conf, word, edge, choice = item.split(":")
            syms.append((int(cp), float(conf), float(word), int(edge), float(choice)))
        pieces.setdefault(piece, {})[turn] = dict(ms=float(f[3]), vertical=int(f[2]), w=w, h=h, syms=syms)
    return [p for p in pieces.values() if len(p) == 4]


LOW = (28, 20, 50)
HIGH = (70, 50, 130)


def judge(s, thresholds=LOW):
    """The library's judgement of four scores in a sampling pass: the index
    voted for, or None."""
    direct, margin, spread = thresholds
    best = min([255.0] + s)
    bi = s.index(best) if best < 255 else 0
    if sum(1 for x in s if x > 254.9) > 1:
        return None
    if best <= direct:
        second = min([255.0] + [x for i, x in enumerate(s) if i != bi])
        return bi if second - best > margin else None
    t = sorted(s)[:3]
    return bi if (t[1] - t[0]) - (t[2] - t[1]) >= margin and t[0] <= spread else None


def clamp(x):
    return max(1, min(254, int(round(x))))


def expected_symbols(r):
    along, across = (r["h"], r["w"]) if r["vertical"] else (r["w"], r["h"])
    return along / max(1, across)


def score(reading, mapping):
    syms = reading["syms"]
    if not syms:
        return 255.0
    ds = [mapping(s, reading) for s in syms]
    return sum(ds) / len(ds)


def symbol_distance(k, cap):
    return lambda s, r: clamp(min(cap, k * (100 - s[1])))


def with_count_penalty(base, ratio):
    """base, raised for a reading with fewer symbols than ratio times the
    glyphs that fit its length."""
    def m(s, r):
        want = ratio * expected_symbols(r)
        n = len(r["syms"])
        factor = want / n if n < want else 1.0
        return clamp(base(s, r) * factor)
    return m


def is_cjk(cp):
    return (0x3000 <= cp <= 0x9FFF or 0xAC00 <= cp <= 0xD7AF or 0xF900 <= cp <= 0xFAFF
            or 0xFF00 <= cp <= 0xFFEF)


MAPPINGS = {
    "symbol x4": symbol_distance(4, 254),
    "symbol x8": symbol_distance(8, 254),
    "symbol x8, cap 100": symbol_distance(8, 100),
    "symbol x8, cap 100, count 0.6": with_count_penalty(symbol_distance(8, 100), 0.6),
    "symbol x8, cap 100, count 0.8": with_count_penalty(symbol_distance(8, 100), 0.8),
    "symbol x8, cap 100, non-CJK +40": lambda s, r: clamp(min(100, 8 * (100 - s[1])) + (0 if is_cjk(s[0]) else 40)),
    "choice x8, cap 100": lambda s, r: clamp(min(100, 8 * (100 - s[4]))),
    "word x1": lambda s, r: clamp(100 - s[2]),
    "word x1, cap 100, count 0.6": with_count_penalty(lambda s, r: clamp(100 - s[2]), 0.6),
}


def quantiles(xs):
    xs = sorted(xs)
    q = lambda f: xs[int(f * (len(xs) - 1))]
    return "min %5.1f  p10 %5.1f  median %5.1f  p90 %5.1f  max %5.1f" % (xs[0], q(.1), q(.5), q(.9), xs[-1])


def main():
    pieces = [p for path in sys.argv[1:] for p in load(path)]
    print("%d pieces, %d readings" % (len(pieces), 4 * len(pieces)))
    for name, mapping in MAPPINGS.items():
        votes = {LOW: [0, 0], HIGH: [0, 0]}
        right, wrong = [], []
        for p in pieces:
            s = [score(p[t], mapping) for t in range(4)]
            right.append(s[0])
            wrong.extend(s[1:])
            for t in votes:
                v = judge(s, t)
                if v == 0:
                    votes[t][0] += 1
                elif v is not None:
                    votes[t][1] += 1
        print("\n%s: low set: right votes %d (%.0f%%), wrong votes %d; high set: right %d (%.0f%%), wrong %d" %
              (name, votes[LOW][0], 100.0 * votes[LOW][0] / len(pieces), votes[LOW][1],
               votes[HIGH][0], 100.0 * votes[HIGH][0] / len(pieces), votes[HIGH][1]))
        print("  right turn  " + quantiles(right))
        print("  wrong turns " + quantiles(wrong))
    ms = sorted(r["ms"] for p in pieces for r in p.values())
    print("\nmilliseconds per reading: median %.1f, p90 %.1f" % (ms[len(ms) // 2], ms[int(.9 * (len(ms) - 1))]))


if __name__ == "__main__":
    main()
