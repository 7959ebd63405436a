"""The throughput bench's scaling measure (bench/throughput.py) on made-up
calls: where a call's worker slots went (lead, tail, busy share), the order
a call's files are given in, and the scaling table whose three ratios must
multiply back to the wall-time ratio."""

import os
import sys
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
import throughput  # noqa: E402


def worker(first, last):
    return {"first": first, "last": last}


class CallTimeline(unittest.TestCase):
    # (what, W, pages, worker lives, expected lead, tail, busy share)
    # (what, W, pages, the call's end, worker lives, expected lead, tail,
    # busy share); every call starts at 0.
    CASES = [
        ("every slot busy to the end", 2, 10, 11, [worker(1, 11), worker(1, 11)], 1, 0, 20 / 22),
        ("one worker ends early", 2, 10, 11, [worker(1, 11), worker(1, 6)], 1, 5, 15 / 22),
        ("a crashed worker and its replacement share a slot", 2, 10, 11,
         [worker(1, 11), worker(1, 4), worker(4, 11)], 1, 0, 20 / 22),
        ("fewer files than workers: the empty slots count as idle", 4, 2, 10,
         [worker(0, 10), worker(0, 10)], 0, 0, 0.5),
    ]

    def test_cases(self):
        for what, w, pages, end, lives, lead, tail, share in self.CASES:
            with self.subTest(what):
                call = {"start": 0.0, "end": float(end), "pages": pages}
                got = throughput.call_timeline(call, lives, w)
                self.assertAlmostEqual(got["lead"], lead)
                self.assertAlmostEqual(got["tail"], tail)
                self.assertAlmostEqual(got["busy_share"], share)
                self.assertEqual(got["workers"], len(lives))

    def test_workers_of_other_calls_are_not_counted(self):
        call = {"start": 10.0, "end": 20.0, "pages": 4}
        got = throughput.call_timeline(call, [worker(2, 8), worker(11, 20), worker(11, 20)], 2)
        self.assertEqual(got["workers"], 2)
        self.assertAlmostEqual(got["busy_share"], 0.9)

    def test_one_worker_or_no_fork_has_no_slots(self):
        call = {"start": 0.0, "end": 5.0, "pages": 1}
        self.assertEqual(throughput.call_timeline(call, [], 4)["workers"], 0)
        self.assertEqual(throughput.call_timeline(call, [worker(0, 5)], 1)["workers"], 0)


class CallOrder(unittest.TestCase):
    PAGES = [{"path": "%s_r%d" % (stem, t), "truth": t} for stem in "ab" for t in range(4)]

    def test_turns_apart(self):
        a = types.SimpleNamespace(batch_order="turns")
        got = [p["path"] for p in throughput.call_order(a, self.PAGES)]
        self.assertEqual(got, ["a_r0", "b_r0", "a_r1", "b_r1", "a_r2", "b_r2", "a_r3", "b_r3"])

    def test_pages_as_made(self):
        a = types.SimpleNamespace(batch_order="pages")
        self.assertEqual(throughput.call_order(a, self.PAGES), self.PAGES)


class ScalingTable(unittest.TestCase):
    def batch(self, w, pages_per_s, busy_share, cores, pages_per_cpu_s):
        return {"set": "corpus", "workers": w, "tool": "nvorient", "calls": [10, 20],
                "readings_per_page": 12.0, "pages_per_s": pages_per_s, "busy_share": busy_share,
                "lead_s": 0.1 if w > 1 else None, "tail_s": 0.5 if w > 1 else None,
                "cores_per_worker": cores, "pages_per_cpu_s": pages_per_cpu_s, "load_avg": 3.0}

    def test_the_three_ratios_multiply_to_the_wall_ratio(self):
        # One worker: 30 pages in 10 s on 1.5 cores (15 processor-s). Four
        # workers: 30 pages in 4 s, busy 0.9 of 16 slot-seconds (14.4 s),
        # 18 processor-s.
        one = self.batch(1, 3.0, None, 1.5, 2.0)
        four = self.batch(4, 7.5, 0.9, 18 / 14.4, 30 / 18)
        rows = [r for r in throughput.scaling_table({"batch": [one, four]}) if r.startswith("| corpus | 4")]
        self.assertEqual(len(rows), 1)
        cells = [c.strip() for c in rows[0].strip("|").split("|")]
        wall, share, cores = float(cells[6]), float(cells[7]), float(cells[10])
        work = float(cells[11].split("(")[1].rstrip(")"))
        self.assertAlmostEqual(wall, 7.5 / (4 * 3.0), delta=0.006)
        self.assertAlmostEqual(share * cores * work, wall, delta=0.01)
        self.assertEqual(cells[8], "0.10 / 0.50")

    def test_no_row_without_a_one_worker_run(self):
        self.assertEqual(throughput.scaling_table({"batch": [self.batch(4, 7.5, 0.9, 1.2, 1.6)]}), [])


if __name__ == "__main__":
    unittest.main()
