"""test_perturb.py -- checks of eval/perturb.py, the maker of degraded real
pages: its manifest, each variant's geometry and the seeding."""
import csv
import math
import os
import tempfile
import unittest

from PIL import Image, ImageDraw

import perturb


def bar_page(width, height):
    """A white page with one thick black bar across its middle, the width
    of the page less margins: what a tilt turns measurably."""
    im = Image.new("RGB", (width, height), (255, 255, 255))
    d = ImageDraw.Draw(im)
    d.rectangle([width // 10, height // 2 - 6, width - width // 10, height // 2 + 6], fill=(0, 0, 0))
    return im


def bar_angle(im):
    """Degrees the bar of bar_page is turned, from the centre of its dark
    pixels in its left and right quarters."""
    g = im.convert("L")
    w, h = g.size
    px = g.load()

    def centre(x0, x1):
        ys = [y for x in range(x0, x1) for y in range(h) if px[x, y] < 100]
        xs = [x for x in range(x0, x1) for y in range(h) if px[x, y] < 100]
        return sum(xs) / len(xs), sum(ys) / len(ys)

    (xa, ya), (xb, yb) = centre(w // 4, w // 4 + 20), centre(3 * w // 4 - 20, 3 * w // 4)
    return math.degrees(math.atan2(yb - ya, xb - xa))


class PerturbTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.src = os.path.join(self.tmp.name, "src")
        os.makedirs(self.src)
        bar_page(1200, 900).save(os.path.join(self.src, "big.png"))
        bar_page(500, 380).save(os.path.join(self.src, "little.png"))  # short side 380: small already?
        with open(os.path.join(self.src, "MANIFEST.tsv"), "w") as f:
            f.write("file\tlanguage\twriting\tkind\tsize\n")
            f.write("big.png\tjpn\th\tbook\t1200x900\n")
            f.write("little.png\tkor\tv\tsign\t500x380\n")

    def tearDown(self):
        self.tmp.cleanup()

    def run_perturb(self, name, variants=perturb.VARIANTS, seed=1):
        out = os.path.join(self.tmp.name, name)
        n = perturb.perturb(self.src, out, list(variants), seed)
        with open(os.path.join(out, "MANIFEST.tsv")) as f:
            rows = list(csv.DictReader(f, delimiter="\t"))
        self.assertEqual(n, len(rows))
        return out, rows

    def test_manifest_keeps_columns_and_names_every_image(self):
        out, rows = self.run_perturb("all")
        for r in rows:
            base = os.path.splitext(r["file"])[0]
            page, variant = base.rsplit("_", 1)
            self.assertIn(variant, perturb.VARIANTS)
            want = {"big": ("jpn", "h", "book"), "little": ("kor", "v", "sign")}[page]
            self.assertEqual((r["language"], r["writing"], r["kind"]), want)
            with Image.open(os.path.join(out, r["file"])) as im:
                self.assertEqual(r["size"], f"{im.width}x{im.height}")
                self.assertEqual(im.format, "JPEG" if variant == "camera" else "PNG")

    def test_each_variant_within_its_range(self):
        out, rows = self.run_perturb("all")
        files = {r["file"] for r in rows}
        with Image.open(os.path.join(out, "big_small.png")) as im:
            self.assertTrue(perturb.SMALL_SIDE[0] <= min(im.size) <= perturb.SMALL_SIDE[1])
            self.assertAlmostEqual(im.width / im.height, 1200 / 900, delta=0.01)
        for page in ("big", "little"):
            with Image.open(os.path.join(out, f"{page}_tilt.png")) as im:
                a = abs(bar_angle(im))
                self.assertTrue(perturb.TILT_DEGREES[0] - 0.3 <= a <= perturb.TILT_DEGREES[1] + 0.3, a)
                # Turned with the frame grown, the ground in the page's own white.
                self.assertGreater(im.width, {"big": 1200, "little": 500}[page])
                self.assertEqual(im.getpixel((0, 0)), (255, 255, 255))
            with Image.open(os.path.join(out, f"{page}_camera.jpg")) as im:
                values = sorted(im.convert("L").getdata())
                # The gradient darkens the white ground from one side: a
                # tenth of the page by a third of the range or more, while
                # its other side stays white.
                self.assertLess(values[len(values) // 10], 175)
                self.assertGreater(values[-1], 245)
        # The small variant of a page whose short side is within 5 % of the
        # draw is left out, or it is the page reduced.
        if "little_small.png" in files:
            with Image.open(os.path.join(out, "little_small.png")) as im:
                self.assertLess(min(im.size), 380 * 0.95)

    def test_seeded_same_images_and_other_seed_other_images(self):
        one, _ = self.run_perturb("one")
        again, _ = self.run_perturb("again")
        other, _ = self.run_perturb("other", seed=2)
        alone, rows = self.run_perturb("alone", variants=["tilt"])
        self.assertEqual([r["file"] for r in rows], ["big_tilt.png", "little_tilt.png"])

        def data(folder, name):
            with open(os.path.join(folder, name), "rb") as f:
                return f.read()

        for name in os.listdir(one):
            self.assertEqual(data(one, name), data(again, name), name)
        # A variant asked for alone is the one made with the others.
        self.assertEqual(data(one, "big_tilt.png"), data(alone, "big_tilt.png"))
        self.assertNotEqual(data(one, "big_tilt.png"), data(other, "big_tilt.png"))
        self.assertNotEqual(data(one, "big_camera.jpg"), data(other, "big_camera.jpg"))

    def test_unknown_variant_refused(self):
        with self.assertRaises(SystemExit):
            perturb.main(["--src", self.src, "--variants", "small,fog", os.path.join(self.tmp.name, "x")])


if __name__ == "__main__":
    unittest.main()
