#!/usr/bin/env python3
"""perturb.py -- real upright pages as a camera, a scanner's skew and a
small image give them.

Reads a folder of upright images with its MANIFEST.tsv (file, language,
writing, kind, ...: the form of ../shared/realpages) and writes, into a
new folder, variants of each page with a MANIFEST.tsv of the same form
(the file and size columns rewritten), so that eval/run.sh --realpages
reads them like any real set:

  small   short side 360-640 px, bilinear (pages already smaller than
          that are left out of this variant)
  tilt    turned 2-5 degrees either way, bicubic, the ground filled with
          the median grey of the page's border
  camera  Gaussian blur of 0.6-1.2 px, a dark gradient of 35-50 % from
          one side, saved as JPEG at quality 45

Every draw is seeded by the seed and the file's name, so one seed gives
the same set on every run and another seed other sizes, angles and blur.

  perturb.py [--src DIR] [--variants small,tilt,camera] [--seed N] OUT
"""
import argparse
import csv
import os
import random
import sys

from PIL import Image, ImageFilter, ImageOps

VARIANTS = ("small", "tilt", "camera")

SMALL_SIDE = (360, 640)   # short side of a small page, px
TILT_DEGREES = (2.0, 5.0)  # either way
BLUR_PX = (0.6, 1.2)       # Gaussian radius
DARKEN = (0.35, 0.5)       # how dark the gradient's dark end gets
JPEG_QUALITY = 45


def border_fill(im):
    """The median grey of the page's top row and left column (every 7th
    pixel), as the colour of the ground a turned page uncovers."""
    g = im.convert("L")
    px = [g.getpixel((x, 0)) for x in range(0, g.width, 7)]
    px += [g.getpixel((0, y)) for y in range(0, g.height, 7)]
    px.sort()
    v = px[len(px) // 2]
    return (v, v, v)


def small(im, rnd):
    """The page with its short side drawn from SMALL_SIDE; None when it is
    that small already (less than 5 % to take off)."""
    side = rnd.randint(*SMALL_SIDE)
    k = side / min(im.size)
    if k >= 0.95:
        return None
    size = (max(1, round(im.width * k)), max(1, round(im.height * k)))
    return im.resize(size, Image.BILINEAR)


def tilt(im, rnd):
    a = rnd.uniform(*TILT_DEGREES) * rnd.choice([-1, 1])
    return im.rotate(a, resample=Image.BICUBIC, expand=True, fillcolor=border_fill(im))


def camera(im, rnd):
    c = im.filter(ImageFilter.GaussianBlur(rnd.uniform(*BLUR_PX)))
    grad = Image.linear_gradient("L").resize(c.size).rotate(rnd.choice([0, 90, 180, 270]))
    k = rnd.uniform(*DARKEN)
    mask = grad.point(lambda v: int(v * k))
    return Image.composite(Image.new("RGB", c.size, (0, 0, 0)), c, mask)


MAKERS = {"small": (small, "png"), "tilt": (tilt, "png"), "camera": (camera, "jpg")}


def perturb(src, out, variants, seed):
    """Writes the variants of every page of `src` into `out`; returns the
    number of images written."""
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(src, "MANIFEST.tsv"), newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    if not rows:
        raise SystemExit(f"perturb.py: {src}/MANIFEST.tsv lists no page")
    written = 0
    with open(os.path.join(out, "MANIFEST.tsv"), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=list(rows[0].keys()), delimiter="\t",
                           lineterminator="\n")
        w.writeheader()
        for r in rows:
            name = r["file"]
            base = os.path.splitext(name)[0]
            with Image.open(os.path.join(src, name)) as opened:
                im = ImageOps.exif_transpose(opened).convert("RGB")
            # One generator per page, drawn by every variant in the order
            # of VARIANTS whatever is asked for, so that a variant is the
            # same alone or with others.
            rnd = random.Random(base if seed == 1 else f"{seed}:{base}")
            made = {v: MAKERS[v][0](im, rnd) for v in VARIANTS}
            for v in variants:
                img, ext = made[v], MAKERS[v][1]
                if img is None:
                    continue
                file = f"{base}_{v}.{ext}"
                path = os.path.join(out, file)
                if ext == "jpg":
                    img.save(path, quality=JPEG_QUALITY)
                else:
                    img.save(path)
                row = dict(r)
                row["file"] = file
                if "size" in row:
                    row["size"] = f"{img.width}x{img.height}"
                w.writerow(row)
                written += 1
    return written


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("out", help="folder to write the variants and their MANIFEST.tsv into")
    p.add_argument("--src", default=os.path.join(os.path.dirname(os.path.dirname(here)),
                                                 "shared", "realpages"),
                   help="folder of upright pages with MANIFEST.tsv (default ../shared/realpages)")
    p.add_argument("--variants", default=",".join(VARIANTS),
                   help="comma-separated, of: " + ", ".join(VARIANTS))
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args(argv)
    variants = [v for v in a.variants.split(",") if v]
    bad = [v for v in variants if v not in MAKERS]
    if bad or not variants:
        p.error(f"unknown variant(s): {', '.join(bad) or '(none)'}")
    n = perturb(a.src, a.out, variants, a.seed)
    print(f"perturb.py: {n} images in {a.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
