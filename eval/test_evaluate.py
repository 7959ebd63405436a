"""Checks of the evaluation's own logic that need neither Tesseract nor the
command: reading Tesseract's OSD output, checking the command's JSON, the
tally of how each answer came about, the figures of the report.

    /usr/bin/python3 -m unittest discover -s eval -p 'test_*.py'"""

import json
import math
import os
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import confidence  # noqa: E402
import evaluate  # noqa: E402
import losses  # noqa: E402
import make_corpus  # noqa: E402
import vote_symbols  # noqa: E402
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


class Answers(unittest.TestCase):
    def test_an_undecided_page_is_no_answer(self):
        cases = [("library", 2, 2), ("layout", 2, 2), ("ink", 0, 0), ("votes", 2, None), ("default", 0, None)]
        for by, printed, answer in cases:
            obj = json.loads(nv_line(orientation=printed, degrees=90 * printed, decided_by=by))
            self.assertEqual(evaluate.nvorient_answer(obj)[0], answer, by)
        obj = json.loads(nv_line(orientation=None, degrees=None, status=1, decided_by=None))
        self.assertEqual(evaluate.nvorient_answer(obj), (None, "status 1"))
        # The command's own word wins over the step's name.
        obj = json.loads(nv_line(decided_by="library", decided=False))
        self.assertIsNone(evaluate.nvorient_answer(obj)[0])

    def test_wrong_turns_and_no_answers_are_counted_apart(self):
        rows = [{"truth": t, "runs": {"nvorient": {"answer": a}}}
                for t, a in ((0, 0), (0, None), (1, 3), (2, 2), (3, None))]
        self.assertEqual({k: v for k, v in evaluate.accuracy(rows, "nvorient").items() if k != "percent"},
                         {"right": 2, "wrong": 1, "none": 2, "pages": 5})


class Confidence(unittest.TestCase):
    def test_right_answers_above_each_threshold_decided_and_undecided_apart(self):
        def row(truth, orientation, decided, conf, cls="real"):
            obj = json.loads(nv_line(orientation=orientation, degrees=90 * orientation,
                                     decided=decided, confidence=conf))
            return json.dumps({"class": cls, "truth": truth, "runs": {"nvorient": {"json": obj}}})
        rows = [row(0, 0, True, 0.95), row(1, 1, True, 0.6), row(2, 0, True, 0.2),
                row(3, 1, False, 0.9), row(0, 0, False, 0.1), row(0, 0, True, 0.99, cls="full")]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "results.jsonl")
            with open(path, "w") as f:
                f.write("\n".join(rows) + "\n")
            got = list(confidence.pages([path], {"real"}))
        self.assertEqual(len(got), 5)
        lines = {ln.split(" | ")[0].strip("| "): ln for ln in confidence.table(got).splitlines()[2:]}
        self.assertEqual(lines["0.00"], "| 0.00 | 3 | 66.7 % | 2 | 50.0 % |")
        self.assertEqual(lines["0.50"], "| 0.50 | 2 | 100.0 % | 1 | 0.0 % |")
        self.assertEqual(lines["0.99"], "| 0.99 | 0 | - | 0 | - |")


class VoteSymbols(unittest.TestCase):
    def test_votes_are_counted_once_by_the_symbols_of_their_best_turn(self):
        def sample(scores, rect, symbols, vote=True, latin=False):
            return {"scores": scores, "vote": vote, "rect": rect, "latin_run": latin,
                    "foreign": [[0, n, 0.0] for n in symbols]}
        samples = [
            sample([10, 80, 90, 95], [0, 0, 100, 40], [1, 7, 7, 7]),       # one glyph, right
            sample([10, 81, 90, 95], [5, 0, 105, 40], [1, 7, 7, 7]),       # the same glyph again
            sample([80, 12, 90, 95], [0, 100, 100, 140], [9, 2, 9, 9]),    # two symbols, wrong
            sample([70, 90, 20, 95], [0, 200, 300, 240], [0, 0, 8, 0]),    # a line, wrong
            sample([20, 90, 70, 95], [0, 300, 300, 340], [9, 9, 9, 9], vote=False),
            sample([15, 90, 70, 95], [0, 400, 300, 440], [6, 6, 6, 6], latin=True),
            sample([15, 91, 70, 95], [10, 400, 310, 440], [6, 6, 6, 6]),   # the run again
        ]
        row = {"truth": 0, "runs": {"nvorient": {"json": {"samples": samples}}}}
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "results.jsonl")
            with open(path, "w") as f:
                f.write(json.dumps(row) + "\n")
            got = list(vote_symbols.votes(path))
            lines = vote_symbols.table([path]).splitlines()[2:]
        self.assertEqual(got, [(1, 70, True), (2, 68, False), (8, 50, False)])
        self.assertEqual(lines, ["| 1 | 1 / 0 |", "| 2 | 0 / 1 |", "| 3 | 0 / 0 |", "| 4-5 | 0 / 0 |",
                                 "| 6+ | 0 / 1 |"])


class RealManifest(unittest.TestCase):
    def read(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False, encoding="utf-8") as f:
            f.write(text)
        try:
            return make_corpus.read_real_manifest(f.name)
        finally:
            os.remove(f.name)

    def test_rows_keep_their_columns(self):
        rows = self.read("# a comment\nfile\tlanguage\twriting\tkind\tsize\na.jpg\tjpn\tv\tbook\t9x9\n")
        self.assertEqual(rows, [{"file": "a.jpg", "language": "jpn", "writing": "v", "kind": "book", "size": "9x9"}])

    def test_bad_manifests_are_refused(self):
        head = "file\tlanguage\twriting\tkind\n"
        cases = {"no kind column": "file\tlanguage\twriting\na.jpg\tjpn\th\n",
                 "unknown writing": head + "a.jpg\tjpn\tdiagonal\tsign\n",
                 "a path, not a name": head + "../a.jpg\tjpn\th\tsign\n",
                 "not an image": head + "a.txt\tjpn\th\tsign\n",
                 "short row": head + "a.jpg\tjpn\th\n",
                 "empty": ""}
        for name, text in cases.items():
            with self.assertRaises(ValueError, msg=name):
                self.read(text)


class BookClasses(unittest.TestCase):
    """The classes of book pages: each drawn in its own language and
    writing, its turns quarter turns of one upright page, the same page
    from the same seed."""

    CLASSES = ("classical", "vnovel", "kordoc", "korvert")

    @classmethod
    def setUpClass(cls):
        make_corpus._init_worker()
        if not all(src.available() for src in make_corpus.TEXT.values()):
            raise unittest.SkipTest("no text (scripts/install-deps.sh eval)")

    def draw(self, out, index, cls, lang, writing, dpi, turns):
        return make_corpus.make_page((out, 1, index, lang, writing, cls, dpi, turns))

    def test_each_class_draws_its_language_and_writing(self):
        plan = make_corpus.plan(1, 64, False)
        for cls in self.CLASSES:
            drawn = {(p[1], p[2]) for p in plan if p[3] == cls}
            self.assertEqual(drawn, set(make_corpus.EXTRA_LANG_WRITING[cls]), cls)

    def test_turns_are_quarter_turns_of_one_page_and_the_seed_repeats_it(self):
        from PIL import Image
        with tempfile.TemporaryDirectory() as out, tempfile.TemporaryDirectory() as again:
            for k, cls in enumerate(self.CLASSES):
                lang, writing = make_corpus.EXTRA_LANG_WRITING[cls][0]
                recs = self.draw(out, 4000000 + k, cls, lang, writing, 200, [0, 1, 2, 3])
                self.assertEqual([r["truth"] for r in recs], [0, 1, 2, 3], cls)
                self.assertTrue(all(r["class"] == cls and r["lang"] == lang and r["writing"] == writing
                                    for r in recs), cls)
                upright = Image.open(os.path.join(out, recs[0]["file"]))
                upright.load()
                if upright.format == "JPEG":
                    self.assertEqual(recs[0]["dpi"], 0, cls)     # a scan without a resolution
                    self.assertNotIn("dpi", upright.info, cls)
                for r in recs[1:]:
                    with Image.open(os.path.join(out, r["file"])) as turned:
                        turned.load()
                    # Turning back by the truth stands the page upright.
                    back = turned.transpose(make_corpus.TURN[4 - r["truth"]])
                    self.assertEqual(back.size, upright.size, (cls, r["truth"]))
                    if upright.format != "JPEG":                 # a JPEG is coded again in each turn
                        self.assertEqual(back.tobytes(), upright.tobytes(), (cls, r["truth"]))
                same = self.draw(again, 4000000 + k, cls, lang, writing, 200, [0])
                self.assertEqual(self.bytes_of(out, recs[0]["file"]), self.bytes_of(again, same[0]["file"]), cls)

    @staticmethod
    def bytes_of(folder, name):
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()


class Outcomes(unittest.TestCase):
    def page(self, truth, answer, by):
        run = {"answer": answer, "wall": 1.0, "json": {"decided_by": by} if by else None}
        return {"truth": truth, "runs": {"nvorient": run}}

    def test_pages_are_counted_by_the_step_that_answered(self):
        rows = [self.page(0, 0, "library"), self.page(1, 3, "library"), self.page(2, 2, "ink"),
                self.page(3, 0, "default"), self.page(1, None, None), self.page(1, 1, "layout")]
        o = losses.outcome_stats(rows, "nvorient")
        self.assertEqual(o["pages"], 6)
        self.assertEqual(o["library"], [2, 1])
        self.assertEqual(o["ink"], [1, 1])
        self.assertEqual(o["layout"], [1, 1])
        self.assertEqual(o["default"], [1, 0])
        self.assertEqual(o["votes"], [0, 0])
        self.assertEqual(o["no answer"], [1, 0])
        self.assertEqual(losses.outcome_row("all", o),
                         "| all | 6 | 1 / 2 | 1 / 1 | 1 / 1 | 0 / 0 | 0 / 1 | 0 / 1 |")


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

    def test_pages_are_counted_by_kind_of_face_and_by_face(self):
        def page(truth, answers, font, kind=None):
            r = dict(self.page(truth, answers), font=font)
            return dict(r, font_kind=kind) if kind else r
        rows = [page(0, [0, 0, None], "IPAMincho"), page(1, [3, 1, 1], "NotoSansCJK-jpn"),
                page(2, [None, 2, 2], "KouzanBrush", "brush"), page(3, [3, 3, 0], "KouzanBrush", "brush")]
        old = evaluate.TOOLS
        try:
            evaluate.set_tools(["nvorient", "tesseract"])
            s = evaluate.summarise(rows, {})
            report = evaluate.markdown(s)
        finally:
            evaluate.TOOLS = old
        nv, osd = s["by_font_kind"]["nvorient"], s["by_font_kind"]["tesseract"]
        self.assertEqual(list(nv), ["ming", "gothic", "brush"])
        self.assertEqual([nv[k][f] for k in nv for f in ("right", "wrong", "none")], [1, 0, 0, 0, 1, 0, 1, 0, 1])
        self.assertEqual(osd["brush"], {"right": 1, "wrong": 1, "none": 0, "pages": 2, "percent": 50.0})
        self.assertEqual(s["by_font"]["nvorient"]["KouzanBrush (brush)"]["pages"], 2)
        self.assertIn("| brush | 2 | 50.0 % (1/2; 0 wrong, 1 none) | 50.0 % (1/2; 1 wrong, 0 none) |", report)

    def test_percentile(self):
        self.assertEqual(percentile([3, 1, 2], 50), 2)
        self.assertAlmostEqual(percentile(list(range(11)), 90), 9.0)
        self.assertIsNone(percentile([], 50))


if __name__ == "__main__":
    unittest.main()


class OtherFontsMissing(unittest.TestCase):
    def test_without_font_tools_the_other_pool_is_a_skip_naming_its_profile(self):
        import subprocess
        with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as out:
            os.makedirs(os.path.join(d, "fontTools"))
            with open(os.path.join(d, "fontTools", "__init__.py"), "w") as f:
                f.write("raise ImportError('fontTools left out by the test')\n")
            env = dict(os.environ, PYTHONPATH=d)
            r = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_corpus.py"),
                                "--small", "--fonts", "other", "--realpages", "none", "--pages", "none",
                                "--out", out, "-j", "1"], env=env, capture_output=True, text=True, timeout=120)
            if r.returncode == make_corpus.MISSING_PACKAGES and "eval profile" in r.stderr:
                self.skipTest("no corpus text or default fonts (scripts/install-deps.sh eval)")
            self.assertEqual(r.returncode, make_corpus.MISSING_PACKAGES, r.stderr)
            self.assertIn("eval-fonts", r.stderr)
            self.assertEqual([n for n in os.listdir(out) if n != "."], [])


class OtherFonts(unittest.TestCase):
    """The other pool of faces: a face is admitted to a language only with
    all its kana or hangul and nearly all its text, what an admitted face
    lacks is left out rather than drawn as a blank box, and every page of
    the pool is set in a face admitted to its language (needs the eval-fonts
    profile; skipped without it)."""

    @classmethod
    def setUpClass(cls):
        try:
            import fontTools  # noqa: F401
        except ImportError:
            raise unittest.SkipTest("no fontTools (scripts/install-deps.sh eval-fonts)")
        lacking = [p for p in make_corpus.render.other_files() if not os.path.exists(p)]
        if lacking:
            raise unittest.SkipTest("no %s (scripts/install-deps.sh eval-fonts)" % lacking[0])

    @staticmethod
    def face(lang, name):
        return next((p, i) for n, p, i, _, _ in make_corpus.render.OTHER[lang] if n == name)

    def test_faces_are_admitted_by_their_letters_and_their_text(self):
        from collections import Counter
        render = make_corpus.render
        cases = [  # language, face, text, characters needed besides, refused because
            ("jpn", ("chi_tra", "KaitiM-Big5"), "あいうえお国語", "", "lacks"),     # no kana
            ("kor", ("kor", "UnBatang"), "한국어 문서", "文書", None),
            ("kor", ("kor", "UnPilgi"), "한국어 문서", "文書", "lacks"),          # hangul, no Hanja
            ("chi_tra", ("kor", "UnPilgi"), "中華民國的語言與學習" * 3, "", "only"),
            ("chi_tra", ("chi_tra", "UMingTW"), "中華民國的語言與學習", "", None),
            ("jpn", ("jpn", "KouzanBrush"), "ひらがなとカタカナの文章", "", None),
            # SetoFont maps simplified characters it was never drawn for to
            # empty glyphs: mapped is not drawn.
            ("chi_sim", ("chi_sim", "SetoFont"), "翻译说明" * 3, "", "only"),
            ("kor", ("kor", "BaekmukHeadline"), "한국어 문서", "", None),
            ("kor", ("kor", "BaekmukHeadline"), "갂", "", "lacks"),           # beyond KS X 1001: empty
        ]
        for lang, (pool_lang, name), text, need, why in cases:
            path, index = self.face(pool_lang, name)
            got = render.coverage(path, index, lang, Counter(text), need)
            if why is None:
                self.assertIsNone(got, (lang, name))
            else:
                self.assertIn(why, got or "", (lang, name))

    def test_what_a_face_lacks_is_left_out_not_drawn(self):
        from PIL import Image, ImageDraw, ImageFont
        render = make_corpus.render
        path, index = self.face("kor", "UnPilgi")
        self.assertNotIn(ord("國"), render.cmap(path, index))      # the face really lacks it

        def drawn(font, text, vertical):
            page = Image.new("L", (400, 400), 255)
            wr = render.Writer(page, font)
            (wr.column if vertical else wr.line)(10, 10, text)
            return page.tobytes()
        covering = render.load_font(path, index, 40)
        plain = ImageFont.truetype(path, 40, index=index, layout_engine=ImageFont.Layout.RAQM)
        for vertical in (False, True):
            self.assertEqual(drawn(covering, "한국國어", vertical), drawn(covering, "한국어", vertical) if not vertical
                             else drawn(covering, "한국 어", vertical))
            self.assertNotEqual(drawn(plain, "한국國어", vertical), drawn(plain, "한국어", vertical))
        self.assertEqual(covering.getlength("國"), 0)

    def test_pages_of_the_pool_are_set_in_admitted_faces(self):
        make_corpus._init_worker()
        if not all(src.available() for src in make_corpus.TEXT.values()):
            raise unittest.SkipTest("no text (scripts/install-deps.sh eval)")
        admitted, refused = make_corpus.admit_other_faces()
        self.assertIn("UnPilgi/kor+hanja", refused)
        saved = dict(make_corpus.FONTS)
        try:
            make_corpus.FONTS.update(pool="other", admitted=admitted)
            kinds = set()
            for index in range(60):
                lang, writing = make_corpus.LANG_WRITING[index % len(make_corpus.LANG_WRITING)]
                cls = "kordoc" if lang == "kor" and index % 2 else "full"
                job = make_corpus.Job(1, index, lang, writing, cls, 300)
                faces = admitted[(lang, cls in make_corpus.HANJA_CLASSES)]
                self.assertIn((job.font_name, job.font_path, job.font_face), faces, (lang, cls))
                path, _ = job.heading_face()
                self.assertIn(path, make_corpus.render.other_files())
                kinds.add(job.font_kind)
        finally:
            make_corpus.FONTS.clear()
            make_corpus.FONTS.update(saved)
        self.assertLessEqual({"ming", "gothic", "kai", "brush", "hand"}, kinds)


def need_corpus_text():
    """Loads the generator's texts and fonts, or skips the test class that
    needs them when a language's text is not installed."""
    try:
        make_corpus._init_worker()
        missing = [lang for lang, src in make_corpus.TEXT.items() if not src.available()]
    except (OSError, ValueError) as e:
        raise unittest.SkipTest("no corpus text: %s" % e)
    if missing:
        raise unittest.SkipTest("no corpus text for %s" % ", ".join(missing))


class FewGlyphPages(unittest.TestCase):
    """The few-glyph class of the generator: two to six letters in one or
    two lines, scans at their page's resolution and photographs without one
    (needs the corpus's text packages and fonts; skipped without them)."""

    @classmethod
    def setUpClass(cls):
        need_corpus_text()

    def test_lines_are_two_to_six_letters(self):
        for index in range(40):
            lang, writing = make_corpus.LANG_WRITING[index % len(make_corpus.LANG_WRITING)]
            job = make_corpus.Job(1, 4000000 + index, lang, writing, "fewglyph", 300)
            lines = make_corpus.few_glyph_lines(job)
            self.assertIn(len(lines), (1, 2))
            self.assertTrue(2 <= sum(len(t) for t in lines) <= 6, lines)
            if len(lines) == 2:
                self.assertTrue(all(2 <= len(t) <= 3 for t in lines), lines)
            for text in lines:
                self.assertTrue(all(make_corpus.GLYPH.fullmatch(c) for c in text), text)

    def test_scans_and_photographs_are_written_as_such(self):
        media = set()
        with tempfile.TemporaryDirectory() as out:
            for index in range(10):
                lang, writing = make_corpus.LANG_WRITING[index % len(make_corpus.LANG_WRITING)]
                recs = make_corpus.make_page((out, 1, 4000000 + index, lang, writing, "fewglyph", 200, [0, 1]))
                self.assertEqual([r["truth"] for r in recs], [0, 1])
                r0, r1 = recs
                media.add(r0["medium"])
                self.assertEqual((r1["width"], r1["height"]), (r0["height"], r0["width"]))
                self.assertIn(r0["frame"], ("none", "box", "double", "rounded", "circle"))
                if r0["frame"] == "circle":
                    self.assertLessEqual(r0["glyphs"], 4)
                with make_corpus.Image.open(os.path.join(out, r0["file"])) as img:
                    if r0["medium"] == "scan":
                        self.assertTrue(r0["file"].endswith(".tif"))
                        self.assertEqual((img.mode, r0["dpi"]), ("1", 200))
                        self.assertEqual(round(img.info["dpi"][0]), 200)
                    else:
                        self.assertTrue(r0["file"].endswith(".jpg"))
                        self.assertEqual((img.mode, r0["dpi"]), ("RGB", 0))
                        self.assertTrue(300 <= min(img.size) <= 1000, img.size)
        self.assertEqual(media, {"scan", "photo"})


class SmallAndPhotographedPages(unittest.TestCase):
    """The thumbnail and camerapage classes of the generator: a page made
    small for a web page or a chat, a page photographed with a phone (needs
    the corpus's text packages and fonts; skipped without them)."""

    CLASSES = ("thumbnail", "camerapage")

    @classmethod
    def setUpClass(cls):
        need_corpus_text()

    @staticmethod
    def draw(out, index, cls, turns=(0, 1), seed=1, dpi=200):
        lang, writing = make_corpus.LANG_WRITING[index % len(make_corpus.LANG_WRITING)]
        return make_corpus.make_page((out, seed, 5000000 + index, lang, writing, cls, dpi, list(turns)))

    def test_the_classes_stay_out_of_the_default_cycle_and_cover_every_language(self):
        self.assertFalse(set(self.CLASSES) & set(make_corpus.CLASSES))
        plan = make_corpus.plan(1, 672, False)
        default = [p for p in plan if p[0] < 1000000]
        self.assertFalse({p[3] for p in default} & set(self.CLASSES))
        for cls in self.CLASSES:
            drawn = {(p[1], p[2], p[4]) for p in plan if p[3] == cls}
            self.assertEqual(drawn, {lw + (d,) for lw in make_corpus.LANG_WRITING for d in make_corpus.DPIS}, cls)

    def test_thumbnails_are_small_pictures_without_a_resolution(self):
        from PIL import Image
        exts, sources = set(), set()
        with tempfile.TemporaryDirectory() as out:
            for index in range(14):
                r0, r1 = self.draw(out, index, "thumbnail")
                self.assertEqual((r0["truth"], r1["truth"]), (0, 1))
                self.assertEqual((r1["width"], r1["height"]), (r0["height"], r0["width"]))
                self.assertEqual(r0["dpi"], 0)
                short = min(r0["width"], r0["height"])
                self.assertTrue(300 <= short <= 1000, (index, short))
                # Reduced from a picture drawn larger, in its proportions.
                full = r0["full_size"]
                self.assertLess(short, min(full))
                self.assertAlmostEqual(r0["scale"], short / min(full), delta=0.002)
                self.assertAlmostEqual(r0["width"] / r0["height"], full[0] / full[1], delta=0.01)
                ext = os.path.splitext(r0["file"])[1]
                exts.add(ext)
                sources.add(r0["source_class"])
                with Image.open(os.path.join(out, r0["file"])) as img:
                    self.assertNotIn("dpi", img.info, r0["file"])
                    self.assertEqual(img.format, {".png": "PNG", ".jpg": "JPEG"}[ext])
                    if ext == ".jpg":
                        self.assertTrue(55 <= r0["jpeg_quality"] <= 85)
        self.assertEqual(exts, {".png", ".jpg"})
        self.assertTrue(sources & set(make_corpus.THUMB_DOCUMENTS), sources)
        self.assertTrue(sources & set(make_corpus.THUMB_SIGNS), sources)

    def test_photographed_pages_are_tilted_blurred_darkened_low_quality_jpegs(self):
        from PIL import Image
        barcodes = set()
        with tempfile.TemporaryDirectory() as out:
            for index in range(8):
                r0, r1 = self.draw(out, index, "camerapage")
                self.assertEqual((r1["width"], r1["height"]), (r0["height"], r0["width"]))
                self.assertEqual(r0["dpi"], 0)
                self.assertIn(r0["source_class"], make_corpus.CAMERA_DOCUMENTS)
                self.assertTrue(1.0 <= abs(r0["skew"]) <= 5.0, r0["skew"])
                self.assertTrue(0.6 <= r0["blur"] <= 1.5 and 0.3 <= r0["darkening"] <= 0.55, r0)
                self.assertTrue(40 <= r0["jpeg_quality"] <= 60)
                barcodes.add(r0["barcode"])
                self.assertEqual(r0["barcode"] == "none", r0["barcode_side"] == "none")
                with Image.open(os.path.join(out, r0["file"])) as img:
                    img.load()
                    self.assertEqual((img.format, img.mode), ("JPEG", "RGB"))
                    self.assertNotIn("dpi", img.info)
                    self.assertTrue(700 <= min(img.size) <= 1800 * 1.17, img.size)
                    # Written at the quality the manifest gives: the same
                    # quantisation tables as a picture saved at it.
                    with tempfile.SpooledTemporaryFile() as probe:
                        Image.new("RGB", (16, 16)).save(probe, "JPEG", quality=r0["jpeg_quality"])
                        probe.seek(0)
                        with Image.open(probe) as ref:
                            self.assertEqual(img.quantization, ref.quantization, r0["file"])
                    # The paper darker toward the gradient's dark side: the
                    # median grey of the central part's third lying most that
                    # way below that of the third lying least.
                    grey = np.asarray(img.convert("L"), np.float32)
                    H, W = grey.shape
                    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
                    a = math.radians(r0["dark_toward"])
                    t = (xx / W - 0.5) * math.cos(a) + (yy / H - 0.5) * math.sin(a)
                    inner = (abs(xx / W - 0.5) < 0.3) & (abs(yy / H - 0.5) < 0.3)
                    lo, hi = np.quantile(t[inner], [1 / 3, 2 / 3])
                    near = np.median(grey[inner & (t <= lo)])
                    far = np.median(grey[inner & (t >= hi)])
                    self.assertLess(far, near - 20, (r0["file"], near, far))
        self.assertTrue(barcodes & {"upright", "lying"} and "none" in barcodes, barcodes)

    def test_a_seed_repeats_its_pages_and_another_seed_draws_others(self):
        with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b, \
                tempfile.TemporaryDirectory() as c:
            for cls in self.CLASSES:
                first = self.draw(a, 3, cls, turns=(0,))[0]
                again = self.draw(b, 3, cls, turns=(0,))[0]
                other = self.draw(c, 3, cls, turns=(0,), seed=2)[0]
                self.assertEqual(first, again, cls)
                self.assertEqual(BookClasses.bytes_of(a, first["file"]), BookClasses.bytes_of(b, again["file"]), cls)
                self.assertNotEqual(BookClasses.bytes_of(a, first["file"]), BookClasses.bytes_of(c, other["file"]), cls)


class Barcodes(unittest.TestCase):
    """The printed barcode of photographed pages and the strip that holds
    it beside the text."""

    def job(self, index):
        job = make_corpus.Job.__new__(make_corpus.Job)
        job.rng = make_corpus.random.Random("barcode/%d" % index)
        job.dpi = 300
        return job

    def test_bars_of_varied_widths_between_quiet_zones(self):
        for index in range(6):
            job = self.job(index)
            mask = np.asarray(make_corpus.barcode(job, 600, 150, None)) < 128
            self.assertTrue(mask[:, :30].sum() == 0 and mask[:, -30:].sum() == 0)   # quiet zones
            columns = mask.any(axis=0)
            self.assertTrue(all((mask[:, x].all() or not mask[:, x].any()) for x in range(600)))
            edges = np.flatnonzero(np.diff(columns.astype(np.int8)))
            runs = np.diff(edges)
            self.assertGreater(len(runs), 20)
            self.assertGreaterEqual(len(set(runs[::2].tolist())), 3, runs)      # bars of three widths or more

    def test_the_strip_is_added_beside_the_page_and_leaves_it_whole(self):
        from PIL import Image
        if not os.path.exists(make_corpus.render.NOTO_SANS):
            self.skipTest("no Noto CJK (scripts/install-deps.sh eval)")
        page = Image.new("L", (900, 1200), 255)
        page.paste(0, (100, 100, 800, 140))
        sides = set()
        for index in range(12):
            job = self.job(index)
            job.font = lambda pt: make_corpus.render.load_font(make_corpus.render.NOTO_SANS, 0, 30)
            out, (side, bars) = make_corpus.with_barcode(job, page)
            sides.add(side)
            self.assertIn(bars, ("upright", "lying"))
            grow = (out.width - page.width, out.height - page.height)
            self.assertEqual(grow[0] == 0, side in ("top", "bottom"), (side, grow))
            self.assertTrue(max(grow) > 0 and min(grow) == 0)
            at = (grow[0] if side == "left" else 0, grow[1] if side == "top" else 0)
            kept = out.crop((at[0], at[1], at[0] + page.width, at[1] + page.height))
            self.assertEqual(kept.tobytes(), page.tobytes(), side)
            self.assertGreater((np.asarray(out) < 128).sum(), (np.asarray(page) < 128).sum())
        self.assertEqual(sides, {"left", "right", "top", "bottom"})
