"""Checks of the evaluation's own logic that need neither Tesseract nor the
command: reading Tesseract's OSD output, checking the command's JSON, the
replay of the library's decision rules, the figures of the report.

    /usr/bin/python3 -m unittest discover -s eval -p 'test_*.py'"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import evaluate  # noqa: E402
import losses  # noqa: E402
from stats import percentile  # noqa: E402

# Tesseract 5.3's answer for a page drawn with its top edge on the left
# (code 1): it must be turned 90 degrees clockwise to stand upright.
OSD_CODE_1 = """Page number: 0
Orientation in degrees: 270
Rotate: 90
Orientation confidence: 48.25
Script: Japanese
Script confidence: 3.68
"""


def nv_line(**over):
    obj = {"file": "p.tif", "page": 1, "orientation": 2, "degrees": 180, "status": 0,
           "votes": [[80.0, 70.0, 10.0, 90.0]], "seconds": 0.2, "samples": []}
    obj.update(over)
    return json.dumps(obj)


class TesseractOutput(unittest.TestCase):
    def test_rotate_is_the_clockwise_turn(self):
        m = evaluate.ROTATE.search(OSD_CODE_1)
        self.assertEqual(evaluate.tesseract_code(int(m.group(1))), 1)
        self.assertEqual([evaluate.tesseract_code(r) for r in (0, 90, 180, 270)], [0, 1, 2, 3])

    def test_confidence_and_degrees_are_read(self):
        self.assertEqual(float(evaluate.ORIENT_CONF.search(OSD_CODE_1).group(1)), 48.25)
        self.assertEqual(int(evaluate.ORIENT_DEG.search(OSD_CODE_1).group(1)), 270)


class CommandJson(unittest.TestCase):
    def test_well_formed_lines_pass(self):
        for line in (nv_line(), nv_line(orientation=None, degrees=None, status=1, votes=[])):
            obj, why = evaluate.check_nvorient_json(line)
            self.assertIsNone(why, line)
            self.assertIsNotNone(obj)

    def test_malformed_lines_are_caught(self):
        cases = {
            "not json": "orientation 2",
            "not an object": "[1, 2]",
            "error line": json.dumps({"file": "p.tif", "error": "cannot read"}),
            "missing field": json.dumps({k: v for k, v in json.loads(nv_line()).items() if k != "status"}),
            "code out of range": nv_line(orientation=4, degrees=360),
            "degrees disagree": nv_line(degrees=90),
            "boolean for a number": nv_line(status=False),
            "answer with a failure status": nv_line(status=1),
            "no answer with status 0": nv_line(orientation=None, degrees=None),
            "vote of three scores": nv_line(votes=[[1.0, 2.0, 3.0]]),
        }
        for name, line in cases.items():
            obj, why = evaluate.check_nvorient_json(line)
            self.assertIsNotNone(why, name)


class DecisionReplay(unittest.TestCase):
    """The library's documented cases of its two rules."""

    def test_ranking_of_ties(self):
        self.assertEqual(losses._rank([30, 30, 50, 60]), [1, 0, 2])
        self.assertEqual(losses._rank([50, 60, 30, 30]), [2, 3, 0])

    def test_pair_needs_different_whole_best_scores(self):
        votes = [[90, 90, 20.4, 90], [90, 90, 20.9, 90], [90, 15.0, 90, 90]]
        self.assertIsNone(losses.check_agreement(votes))
        votes[1][2] = 21.2
        self.assertEqual(losses.check_agreement(votes), 2)

    def test_ratio_rule_among_four(self):
        votes = [[10, 12, 90, 95], [95, 90, 10, 12], [40, 10, 60, 65], [12, 95, 90, 10]]
        self.assertEqual(losses.check_agreement(votes), 1)

    def test_ratio_rule_drops_the_fourth_score(self):
        self.assertIsNone(losses.check_agreement([[10, 20, 40, 41]] * 4))

    def test_final_decision(self):
        self.assertEqual(losses.decide([[255, 255, 255, 40]], True), 3)
        self.assertIsNone(losses.decide([[255, 255, 255, 40]], False))
        self.assertIsNone(losses.decide([[12, 85, 70, 99], [30, 90, 95, 20]], False))
        self.assertIsNone(losses.decide([[10.7, 10.3, 50, 60], [40, 11, 50, 60]], True))
        self.assertEqual(losses.decide([[60, 20, 70, 80]] * 3, True), 1)
        self.assertIsNone(losses.decide([[60, 20, 70, 80]] * 2 + [[60, 20, 70, 81]], True))

    def test_identical_votes_without_blocks_leave_the_default(self):
        self.assertEqual(losses.replay([[83.6, 52.8, 62.0, 4.2]] * 3, False), ("default", None))
        self.assertEqual(losses.replay([], False), ("no vote", None))
        self.assertEqual(losses.plurality([[83.6, 52.8, 62.0, 4.2]] * 3), 3)
        self.assertIsNone(losses.plurality([[1, 90, 90, 90], [90, 1, 90, 90]]))


class Figures(unittest.TestCase):
    def page(self, truth, answers):
        return {"file": "p", "class": "full", "lang": "jpn", "writing": "h", "dpi": 300, "truth": truth,
                "runs": {t: {"answer": a, "wall": 1.0, "reason": None if a is not None else "x"}
                         for t, a in zip(evaluate.TOOLS, answers)}}

    def test_confusion_counts_no_answer_apart(self):
        rows = [self.page(1, [1, 3, None]), self.page(2, [2, 2, 2])]
        m = evaluate.confusion(rows, "tesseract")
        self.assertEqual(m["1"][evaluate.NO_ANSWER], 1)
        self.assertEqual(m["2"]["2"], 1)
        self.assertEqual(sum(sum(r.values()) for r in m.values()), 2)
        self.assertEqual(evaluate.accuracy(rows, "nvorient-layout")["right"], 1)

    def test_percentile(self):
        self.assertEqual(percentile([3, 1, 2], 50), 2)
        self.assertAlmostEqual(percentile(list(range(11)), 90), 9.0)
        self.assertIsNone(percentile([], 50))


if __name__ == "__main__":
    unittest.main()
