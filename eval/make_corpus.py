#!/usr/bin/python3
"""Renders the evaluation corpus: pages of real Japanese, Chinese and Korean
text from Debian's translated documentation, set with Debian's CJK fonts,
each page turned 0, 90, 180 and 270 degrees, with the truth in a manifest.

    eval/make_corpus.py [--seed N] [--out DIR] [--count N | --small]
                        [--pages DIR] [--realpages DIR] [--real-only]
                        [--classes C,...] [--fonts default|other] [-j N]

--fonts other sets the same pages in Debian's other CJK faces (Ming, Kai,
Hei and Gothic, brush, hand-written, rounded, display; eval/render.py says
which, and how a face is admitted to a language); the default corpus needs
none of them. The manifest then gives each page's font_kind besides its font.

Classes of page (the "class" of the manifest):
  full     a heading and running text to the bottom of the page
           (horizontal: one or two columns of lines; vertical: one or two
           tiers of columns, right to left)
  sparse   a heading and two to five short lines
  table    text with ruled lines: a ruled table and underlined lines
           (horizontal), or columns between vertical rules in a frame, with
           side lines (vertical)
  noisy    text with salt-and-pepper noise, turned a little (up to 1 degree)
  picture  text around a grey picture block (grey PNG)
  label    one or two short lines: a slide title, a label
  mixed    running text with runs of English words, numbers, model names
           and URLs in it (vertical writing: set sideways along the column)
  scene    a photographed sign or card: a panel of one to three large lines
           (and now and then a Latin run) among a blurred scene, light print
           on a dark ground, dark on colour or on white, under uneven light,
           tilted up to 5 degrees, short side 300 to 1000 pixels; a colour
           JPEG without a resolution
  signboard  (drawn only when --classes names it) a shop sign photographed
           from below: one line of two to five glyphs a fifth to a third of
           the picture's short side high and a line of smaller ones, light
           print on a dark or bright colour, bars of a ceiling or a frame
           across the scene, tilted up to 5 degrees, short side 300 to 800
           pixels; a colour JPEG without a resolution
  lightbox  (drawn only when --classes names it) a lit sign box or a banner
           photographed under a ceiling of tiles and strip lights: pale
           print on a light colour lit from inside (brightest at one point,
           dimmer to the ends), glyphs drawn as outlines, or a banner of
           large glyphs set close enough to touch; two to five glyphs a
           sixth to two fifths of the short side high and a line of smaller
           ones, tilted up to 5 degrees, short side 400 to 1000 pixels; a
           colour JPEG without a resolution
  streetsign  (drawn only when --classes names it) a street sign in one
           corner of a photograph, off the diagonal from its top-left to
           its bottom-right: one to three lines of glyphs a fourteenth to a
           seventh of the short side high on a panel a third to a half of
           the picture across, the rest of the frame sky, a facade of
           windows and foliage; light print on dark green, blue or brown,
           or dark print on white, tilted up to 5 degrees, short side 400
           to 1000 pixels; a colour JPEG without a resolution
  fewglyph  (drawn only when --classes names it) a label, a heading, a
           stamp or a name card of two to six glyphs in one or two lines
           (a line of two or three glyphs each), 14 to 60 points, now and
           then in a frame (a rectangle, a double or rounded one, or a
           stamp's circle): half of them scans (1-bit G4 TIFF at the
           page's resolution, some with a little noise and skew), half
           photographs of the card (a colour JPEG without a resolution,
           short side 300 to 1000 pixels, on a blurred scene, under uneven
           light, tilted up to 5 degrees)
  classical  (drawn only when --classes names it; Traditional Chinese,
           vertical) a leaf of a block-printed classical book: columns
           between ruled lines in a frame of a thick and a thin line, small
           commentary in two half-width columns inside the main ones, a
           whole leaf with the fold column (fish-tail marks, the book's
           title and the leaf's number) between its halves or a half leaf
           with half of it at the edge; the strokes swollen and broken a
           little, on yellowed, stained paper with the other side showing
           through, scanned small (the em 14 to 42 pixels), tilted up to
           1.5 degrees, or a detail of two to four columns cut out of a
           larger scan (the em 40 to 100 pixels); a colour JPEG without a
           resolution
  vnovel   (drawn only when --classes names it; Japanese, vertical) a page
           of a novel in a pocket or hardback book: columns with ruby
           (small kana beside kanji), two-digit numbers across their cell,
           English words set sideways, a horizontal running head and a page
           number; a 1-bit TIFF, a grey scan as a JPEG without a
           resolution, or the book opened flat and photographed (two pages
           and the shadow of the fold, tilted up to 3 degrees)
  kordoc   (drawn only when --classes names it; Korean, horizontal) Korean
           print with Hanja and English in parentheses after words: running
           text, dense small print in one or two columns, or a form of
           ruled rows with labels; a 1-bit TIFF, or a colour scan as a JPEG
           without a resolution
  korvert  (drawn only when --classes names it; Korean, vertical) a leaf of
           an old Korean book set vertically, Sino-Korean words in Hanja,
           between ruled lines in a frame, on old paper, as classical
  shopfront  (drawn only when --classes names it) a shop front
           photographed: two or three signs of different colours and sizes
           on one facade, each of one line of two to six glyphs, one of
           them running off the edge of the frame by a tenth to a third of
           its length (a photograph crops what it does not aim at), some lit
           brighter at one end than the other; short side 400 to 1000
           pixels; a colour JPEG without a resolution
  thumbnail  (drawn only when --classes names it) a page as a web page or
           a chat shows it: a document (full, sparse, table, mixed or label
           page; now and then in RGB, as a screenshot) or, three in ten, a
           photographed sign (scene, streetsign, signboard or shopfront,
           drawn with a short side of 1200 to 2000 pixels) reduced to a
           short side of 300 to 1000 pixels (Lanczos, bicubic, bilinear or
           box), so that the body glyphs of an A4 page are 4 to 20 pixels
           high (about 8 at a short side of 500); a PNG or a JPEG (quality 55 to 85) without a resolution.
           The manifest gives source_class, drawn_dpi, full_size, scale,
           resampling
  camerapage  (drawn only when --classes names it) a document page (full,
           table, sparse or mixed) photographed with a phone: on paper of a
           white or cream tint with a desk around it, half of them with a
           printed barcode (bars of one to four widths, digits under them
           or not, upright or lying) in a strip beside the text on one
           side, as on labels, tickets and forms; tilted 1 to 5 degrees
           either way, a Gaussian blur of 0.6 to 1.5 pixels, a dark
           gradient from one side (30 to 55 percent darker at its far end),
           noise; short side of the page 700 to 1800 pixels; a JPEG of
           quality 40 to 60 without a resolution. The manifest gives
           source_class, drawn_dpi, barcode (none, upright, lying),
           barcode_side, skew, blur, darkening, dark_toward (the degrees of
           the direction that darkens, x right, y down), jpeg_quality
  real     real images, upright, each with a manifest (tab-separated:
           file, language, writing h/v/mixed, kind, and any other columns):
           the NDL scans of --pages (default ../shared/pages from the
           project root; manifest eval/ndl_pages.tsv, pages of the National
           Diet Library Digital Collections, licence CC BY 4.0) and the
           photographs and scans of --realpages (default ../shared/realpages,
           manifest MANIFEST.tsv in that folder). A set whose folder is
           absent is left out. Each is written as PNG in its four turns,
           with its colours and the resolution of its file (if any) as they
           are; the manifest records carry set, kind and file_dpi besides.
Languages jpn, chi_sim, chi_tra (horizontal and vertical writing) and kor
(horizontal); 200, 300 and 400 dpi. Every combination of language and
writing, class and resolution is drawn once in a cycle of 168 pages; --count
(default 672 turned pages, that is every combination in all four turns) runs
through the cycle in an order fixed by the seed.

The truth code of a page is the number of clockwise quarter turns that make
it upright: the upright page is turned counter-clockwise by that many quarter
turns before it is written. Synthetic pages are 1-bit G4 TIFF (picture pages
8-bit grey PNG), both with their resolution in the file.

The manifest is DIR/manifest.jsonl, one JSON object a page with the fields
file (relative to DIR), class, lang, writing (h or v), dpi (0: none in the
file), truth, upright (the id shared by the four turns of a page), font,
source (the text's file), width, height. DIR/corpus.json records the seed,
the arguments and the versions of the packages the text and fonts come from.
The same seed and the same packages give the same pages."""

import argparse
import collections
import json
import math
import multiprocessing
import os
import random
import re
import sys

import numpy as np
from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus_text  # noqa: E402
import render  # noqa: E402

LANG_WRITING = [("jpn", "h"), ("jpn", "v"), ("chi_sim", "h"), ("chi_sim", "v"),
                ("chi_tra", "h"), ("chi_tra", "v"), ("kor", "h")]
CLASSES = ["full", "sparse", "table", "noisy", "picture", "label", "mixed", "scene"]
# Classes outside the cycle of the default corpus (which they would
# reshuffle): drawn only when --classes names them, as many pages as one
# class of the cycle gets, each from a cycle of its own.
EXTRA_CLASSES = ["signboard", "lightbox", "streetsign", "shopfront", "fewglyph", "classical", "vnovel", "kordoc", "korvert",
                 "thumbnail", "camerapage"]
# The languages and writings of an extra class drawn for fewer than all.
EXTRA_LANG_WRITING = {"classical": [("chi_tra", "v")], "vnovel": [("jpn", "v")],
                      "kordoc": [("kor", "h")], "korvert": [("kor", "v")]}
DPIS = [200, 300, 400]
A4 = (8.27, 11.69)            # inches
A6 = (4.13, 5.83)
SLIDE = (10.0, 5.625)         # a 16:9 slide

# Exit status when a package the corpus needs is missing (a skipped test).
MISSING_PACKAGES = 77

TURN = [None, Image.Transpose.ROTATE_90, Image.Transpose.ROTATE_180, Image.Transpose.ROTATE_270]


def mm(v, dpi):
    return round(v / 25.4 * dpi)


def blank(size_in, dpi, landscape=False):
    w, h = (round(size_in[0] * dpi), round(size_in[1] * dpi))
    if landscape:
        w, h = h, w
    return Image.new("L", (w, h), 255)


class Job:
    """One upright page: its random generator and its text."""

    def __init__(self, seed, index, lang, writing, cls, dpi):
        self.rng = random.Random("%d/%d" % (seed, index))
        self.np_rng = np.random.default_rng(self.rng.getrandbits(64))
        self.index, self.lang, self.writing, self.cls, self.dpi = index, lang, writing, cls, dpi
        self.text = TEXT[lang]
        self.pool = FONTS["pool"]
        name, path, face = self.rng.choice(render.fonts_for(lang))
        if self.pool != "default":
            # The other face from a generator of its own: the page's own
            # generator goes on as in the default pool, so that both pools
            # draw the same text in the same layout, only in other faces.
            faces = FONTS["admitted"][(lang, cls in HANJA_CLASSES)]
            name, path, face = random.Random("%d/%d/face" % (seed, index)).choice(faces)
        self.font_name, self.font_path, self.font_face = name, path, face
        self.font_kind = render.font_kind(lang, name)
        self.serif = ("Serif" in name or "Mincho" in name) if self.pool == "default" else self.font_kind == "ming"
        self.sources = []

    def font(self, pt):
        return render.load_font(self.font_path, self.font_face, render.pt_to_px(pt, self.dpi))

    def heading_face(self):
        """(path, face index) of the page's headings and signs."""
        return render.heading_font_for(self.lang, self.serif, self.pool, self.font_name)

    def heading_font(self, pt):
        path, face = self.heading_face()
        return render.load_font(path, face, render.pt_to_px(pt, self.dpi))

    def book_face(self, bold):
        """(path, face index) of an old book's print: Noto Serif (bold or
        not) in the default pool, the page's face (or its bold) otherwise."""
        if self.pool == "default":
            return (render.NOTO_SERIF_BOLD if bold else render.NOTO_SERIF), render.NOTO_FACE[self.lang]
        return self.heading_face() if bold else (self.font_path, self.font_face)

    def paragraphs(self, chars):
        path, run, head = self.text.pick(self.rng, chars, self.writing == "v")
        self.sources.append(path)
        return run, head

    def short_lines(self, n, lo=4, hi=14):
        """n short pieces of text and a heading from one source."""
        run, head = self.paragraphs(400)
        pieces = []
        while True:
            for p in run:
                pieces += [c for c in corpus_text.clauses(p, self.lang, lo, hi)
                           if corpus_text.cjk_share(c) >= 0.7]
            if len(pieces) >= n:
                break
            run, _ = self.paragraphs(400)
        start = self.rng.randrange(len(pieces) - n + 1)
        return pieces[start:start + n], head


# ---- horizontal layouts ---------------------------------------------------

def flow_lines(job, page, box, body_pt, pitch_k, text_chars=None, skip=None, underline=0.0):
    """Fills box (l, t, r, b) with paragraphs in horizontal lines; returns
    the y below the last line. skip(y0, y1) tells whether a band of rows is
    taken (by a picture); underline is the share of lines drawn underlined."""
    font = job.font(body_pt)
    wr = render.Writer(page, font)
    em = font.size
    pitch = round(em * pitch_k)
    l, t, r, b = box
    y = t
    need = text_chars or int((r - l) / em * (b - t) / pitch * 1.2) + 20
    rule = max(1, round(job.dpi / 150))
    while y + em <= b:
        run, _ = job.paragraphs(need)
        for para in run:
            lines = wr.break_lines(para, r - l, indent=em)
            for k, text in enumerate(lines):
                while skip and skip(y, y + em):
                    y += pitch
                if y + em > b:
                    return y
                x = l + (em if k == 0 else 0)
                w = wr.line(x, y, text)
                if underline and job.rng.random() < underline:
                    uy = y + em + max(2, em // 8)
                    page.paste(0, (x, uy, x + int(w), uy + rule))
                y += pitch
        if text_chars:
            break
    return y


def h_full(job, page):
    W, H = page.size
    m = mm(job.rng.uniform(15, 25), job.dpi)
    body = job.rng.uniform(9, 12)
    pitch_k = job.rng.uniform(1.5, 1.8)
    y = m
    _, head = job.paragraphs(10)
    hf = job.heading_font(body * job.rng.uniform(1.5, 1.9))
    render.Writer(page, hf).line(m, y, head)
    y += round(hf.size * 2.0)
    if job.rng.random() < 0.3:
        gap = mm(8, job.dpi)
        mid = (W - gap) // 2
        flow_lines(job, page, (m, y, mid, H - m), body, pitch_k)
        flow_lines(job, page, (mid + gap, y, W - m, H - m), body, pitch_k)
    else:
        flow_lines(job, page, (m, y, W - m, H - m), body, pitch_k)
    return page


def h_sparse(job, page):
    W, H = page.size
    m = mm(job.rng.uniform(20, 30), job.dpi)
    n = job.rng.randint(2, 5)
    lines, head = job.short_lines(n)
    body = job.rng.uniform(10, 14)
    hf = job.heading_font(body * job.rng.uniform(1.4, 1.8))
    y = m + job.rng.randrange(0, H // 4)
    render.Writer(page, hf).line(m, y, head)
    y += round(hf.size * 2.2)
    wr = render.Writer(page, job.font(body))
    for text in lines:
        wr.line(m + wr.em, y, text)
        y += round(wr.em * 1.9)
    return page


def ruled_table(job, page, l, t, width, rows, cols, font):
    """A ruled table of rows x cols cells with short text; returns its bottom."""
    rule = max(1, round(job.dpi / 120))
    wr = render.Writer(page, font)
    row_h = round(font.size * 2.0)
    col_w = width // cols
    draw = ImageDraw.Draw(page)
    words, _ = job.short_lines(rows * cols, 2, 8)
    for i in range(rows):
        for j in range(cols):
            text = words[i * cols + j]
            while text and wr.advance(text[0]) * len(text) > col_w - font.size:
                text = text[:-1]
            wr.line(l + j * col_w + font.size // 2, t + i * row_h + font.size // 2, text)
    for i in range(rows + 1):
        w = rule * (2 if i in (0, 1, rows) else 1)
        draw.rectangle((l, t + i * row_h, l + cols * col_w, t + i * row_h + w - 1), fill=0)
    for j in range(cols + 1):
        draw.rectangle((l + j * col_w, t, l + j * col_w + rule - 1, t + rows * row_h), fill=0)
    return t + rows * row_h + rule


def h_table(job, page):
    W, H = page.size
    m = mm(job.rng.uniform(15, 25), job.dpi)
    body = job.rng.uniform(9, 11.5)
    pitch_k = job.rng.uniform(1.6, 1.9)
    _, head = job.paragraphs(10)
    hf = job.heading_font(body * 1.6)
    y = m
    render.Writer(page, hf).line(m, y, head)
    y += round(hf.size * 1.6)
    rule = max(1, round(job.dpi / 150))
    page.paste(0, (m, y, W - m, y + 2 * rule))                  # a rule under the heading
    y += round(hf.size * 0.8)
    y = flow_lines(job, page, (m, y, W - m, y + (H - 2 * m) // 4), body, pitch_k,
                   text_chars=job.rng.randint(60, 200), underline=0.5)
    y += round(job.font(body).size * 1.5)
    rows, cols = job.rng.randint(5, 9), job.rng.randint(3, 4)
    y = ruled_table(job, page, m, y, W - 2 * m, rows, cols, job.font(body))
    y += round(job.font(body).size * 2)
    flow_lines(job, page, (m, y, W - m, H - m), body, pitch_k, underline=0.3)
    return page


def h_noisy(job, page):
    W, H = page.size
    m = mm(job.rng.uniform(15, 25), job.dpi)
    body = job.rng.uniform(9, 12)
    _, head = job.paragraphs(10)
    hf = job.heading_font(body * 1.6)
    render.Writer(page, hf).line(m, m, head)
    bottom = m + round((H - 2 * m) * job.rng.uniform(0.4, 1.0))
    flow_lines(job, page, (m, m + round(hf.size * 2), W - m, bottom), body, job.rng.uniform(1.5, 1.8))
    return page


def picture(job, w, h):
    """A grey picture: smooth blobs, a few shapes, grain; dark to mid grey."""
    g = job.np_rng
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
    img = np.full((h, w), 150.0, np.float32)
    for _ in range(6):
        cx, cy = g.uniform(0, w), g.uniform(0, h)
        s = g.uniform(0.1, 0.4) * max(w, h)
        img += g.uniform(-90, 90) * np.exp(-((xs - cx) ** 2 + (ys - cy) ** 2) / (2 * s * s))
    img += g.normal(0, 12, (h, w))
    pic = Image.fromarray(np.clip(img, 20, 235).astype(np.uint8), "L")
    d = ImageDraw.Draw(pic)
    for _ in range(3):
        x0, y0 = g.uniform(0, w * 0.7), g.uniform(0, h * 0.7)
        x1, y1 = x0 + g.uniform(0.1, 0.3) * w, y0 + g.uniform(0.1, 0.3) * h
        shade = int(g.uniform(30, 200))
        (d.ellipse if g.random() < 0.5 else d.rectangle)((x0, y0, x1, y1), fill=shade)
    return pic


def h_picture(job, page):
    W, H = page.size
    m = mm(job.rng.uniform(15, 25), job.dpi)
    body = job.rng.uniform(9, 12)
    pitch_k = job.rng.uniform(1.5, 1.8)
    _, head = job.paragraphs(10)
    hf = job.heading_font(body * 1.6)
    render.Writer(page, hf).line(m, m, head)
    top = m + round(hf.size * 2)
    pw = round((W - 2 * m) * job.rng.uniform(0.45, 0.9))
    ph = round((H - 2 * m) * job.rng.uniform(0.2, 0.35))
    px = m + job.rng.randrange(0, W - 2 * m - pw + 1)
    py = top + job.rng.randrange(0, (H - m - top - ph) // 2)
    page.paste(picture(job, pw, ph), (px, py))
    cap_font = job.font(body * 0.85)
    caption, _ = job.short_lines(1, 6, 18)
    cap_y = py + ph + cap_font.size // 2
    render.Writer(page, cap_font).line(px, cap_y, caption[0])
    band = (py - cap_font.size, cap_y + round(cap_font.size * 1.8))
    flow_lines(job, page, (m, top, W - m, H - m), body, pitch_k,
               skip=lambda y0, y1: y1 > band[0] and y0 < band[1])
    return page


def label_lines(job, n, hi):
    lines, head = job.short_lines(n, 3, hi)
    if job.rng.random() < 0.5 and len(head) <= hi:
        return ([head] + lines)[:n]
    return lines


def h_label(job, page_unused):
    rng = job.rng
    n = rng.randint(1, 2)
    if rng.random() < 0.5:                           # a slide title
        page = blank(SLIDE, job.dpi)
        W, H = page.size
        sizes = [rng.uniform(28, 40), rng.uniform(16, 24)]
        lines = label_lines(job, n, 12)
        y = round(H * rng.uniform(0.3, 0.45))
        for k, text in enumerate(lines):
            f = job.heading_font(sizes[k]) if k == 0 else job.font(sizes[k])
            wr = render.Writer(page, f)
            w = sum(wr.advance(c) for c in text)
            wr.line(max(0, round((W - w) / 2)), y, text)
            y += round(f.size * 1.8)
    else:                                            # a label or a card
        page = blank(A6, job.dpi, landscape=True)
        W, H = page.size
        pt = rng.uniform(14, 24)
        lines = label_lines(job, n, 10)
        wr = render.Writer(page, job.font(pt))
        x, y = mm(rng.uniform(10, 25), job.dpi), mm(rng.uniform(10, 40), job.dpi)
        for text in lines:
            wr.line(x, y, text)
            y += round(wr.em * 1.7)
    return page


# ---- vertical layouts -----------------------------------------------------

def flow_columns(job, page, box, body_pt, pitch_k, text_chars=None, rules=False,
                 sidelines=0.0, col_bottom=None):
    """Fills box (l, t, r, b) with paragraphs in columns right to left;
    returns the x left of the last column. rules draws a thin rule between
    columns; sidelines is the share of columns with a side line on their
    right; col_bottom(x0, x1) lowers the foot of the columns over a picture."""
    font = job.font(body_pt)
    wr = render.Writer(page, font)
    em = font.size
    pitch = round(em * pitch_k)
    l, t, r, b = box
    x = r - em
    need = text_chars or int((r - l) / pitch * (b - t) / em * 1.2) + 20
    rule = max(1, round(job.dpi / 200))
    while x >= l:
        run, _ = job.paragraphs(need)
        for para in run:
            first = True
            rest = para
            while rest and x >= l:
                foot = col_bottom(x, x + em) if col_bottom else b
                height = foot - t
                if height < em:
                    x -= pitch
                    continue
                indent = em if first else 0
                cols = wr.break_columns(rest, height, indent=indent)
                text = cols[0]
                wr.column(x, t + indent, text)
                if sidelines and job.rng.random() < sidelines:
                    sx = x + em + max(2, em // 10)
                    page.paste(0, (sx, t + indent, sx + rule, t + indent + len(text) * em))
                if rules:
                    rx = x - (pitch - em) // 2
                    page.paste(0, (rx, t - em // 2, rx + rule, b + em // 2))
                rest = rest.replace(" ", "")[len(text):]
                first = False
                x -= pitch
            if x < l:
                return x
        if text_chars:
            break
    return x


def v_heading(job, page, x, t, body):
    _, head = job.paragraphs(10)
    hf = job.heading_font(body * job.rng.uniform(1.4, 1.8))
    w = render.Writer(page, hf)
    w.column(x - hf.size, t + hf.size, w.break_columns(head, page.size[1])[0])
    return x - round(hf.size * 2.2)


def v_full(job, page):
    W, H = page.size
    m = mm(job.rng.uniform(15, 25), job.dpi)
    body = job.rng.uniform(9, 12)
    pitch_k = job.rng.uniform(1.6, 1.9)
    x = v_heading(job, page, W - m, m, body)
    if job.rng.random() < 0.4:                       # two tiers
        gap = mm(10, job.dpi)
        mid = (H - gap) // 2
        flow_columns(job, page, (m, m, x, mid), body, pitch_k)
        flow_columns(job, page, (m, mid + gap, x, H - m), body, pitch_k)
    else:
        flow_columns(job, page, (m, m, x, H - m), body, pitch_k)
    return page


def v_sparse(job, page):
    W, H = page.size
    m = mm(job.rng.uniform(20, 30), job.dpi)
    body = job.rng.uniform(10, 14)
    x = v_heading(job, page, W - m - job.rng.randrange(0, W // 4), m, body)
    lines, _ = job.short_lines(job.rng.randint(2, 5))
    wr = render.Writer(page, job.font(body))
    for text in lines:
        wr.column(x - wr.em, m + 2 * wr.em, wr.break_columns(text, H - 2 * m)[0])
        x -= round(wr.em * 1.9)
    return page


def v_table(job, page):
    W, H = page.size
    m = mm(job.rng.uniform(15, 25), job.dpi)
    body = job.rng.uniform(9, 11.5)
    pitch_k = job.rng.uniform(1.8, 2.1)
    x = v_heading(job, page, W - m, m, body)
    rule = max(1, round(job.dpi / 120))
    em = job.font(body).size
    box = (m, m + em, x, H - m - em)
    draw = ImageDraw.Draw(page)
    draw.rectangle((box[0] - em, box[1] - em, box[2] + em // 2, box[3] + em), outline=0, width=2 * rule)
    flow_columns(job, page, box, body, pitch_k, rules=True, sidelines=0.3)
    return page


def v_noisy(job, page):
    W, H = page.size
    m = mm(job.rng.uniform(15, 25), job.dpi)
    body = job.rng.uniform(9, 12)
    x = v_heading(job, page, W - m, m, body)
    left = x - round((x - m) * job.rng.uniform(0.4, 1.0))
    flow_columns(job, page, (left, m, x, H - m), body, job.rng.uniform(1.6, 1.9))
    return page


def v_picture(job, page):
    W, H = page.size
    m = mm(job.rng.uniform(15, 25), job.dpi)
    body = job.rng.uniform(9, 12)
    x = v_heading(job, page, W - m, m, body)
    pw = round((x - m) * job.rng.uniform(0.4, 0.7))
    ph = round((H - 2 * m) * job.rng.uniform(0.25, 0.45))
    py = H - m - ph
    page.paste(picture(job, pw, ph), (m, py))
    em = job.font(body).size
    flow_columns(job, page, (m, m, x, H - m), body, job.rng.uniform(1.6, 1.9),
                 col_bottom=lambda x0, x1: (py - em) if x0 < m + pw + em else H - m)
    return page


def v_label(job, page_unused):
    rng = job.rng
    page = blank(A6, job.dpi)
    W, H = page.size
    n = rng.randint(1, 2)
    lines = label_lines(job, n, 10)
    pt = rng.uniform(16, 28)
    wr = render.Writer(page, job.heading_font(pt) if rng.random() < 0.5 else job.font(pt))
    x = round(W * rng.uniform(0.5, 0.75))
    y = mm(rng.uniform(10, 25), job.dpi)
    for text in lines:
        wr.column(x, y, wr.break_columns(text, H - 2 * y)[0])
        x -= round(wr.em * 1.8)
    return page


# ---- mixed scripts ----------------------------------------------------------
#
# Runs of another script inside East Asian text, as real pages hold them:
# English words, numbers, model names and URLs. In horizontal writing they
# sit in the line; in vertical writing a run longer than a few characters is
# set sideways, turned a quarter clockwise, along the column.

WORDS = ("system", "file", "network", "server", "update", "Linux", "Debian", "package", "open source",
         "user", "manual", "version", "release", "support", "kernel", "mail", "Free Software",
         "Unicode", "online", "Wi-Fi", "email", "service", "security", "desktop", "download")


SENTENCES = ("See the GNU General Public License for more details.",
             "This program comes with ABSOLUTELY NO WARRANTY.",
             "Report bugs to the Debian bug tracking system.",
             "The default value is used when no option is given.",
             "Please read the manual page before you change the settings.",
             "All rights reserved.", "Made in Japan", "Limited Edition", "Free shipping on all orders")


def latin_run(rng):
    """One run: English words or a sentence left untranslated, a number, a
    model name or a URL."""
    kind = rng.random()
    if kind < 0.15:
        return rng.choice(SENTENCES)
    if kind < 0.4:
        return " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 3)))
    if kind < 0.6:
        return rng.choice(("%d" % rng.randint(10, 99999),
                           "%d,%03d" % (rng.randint(1, 999), rng.randint(0, 999)),
                           "%d.%d%%" % (rng.randint(1, 99), rng.randint(0, 9)),
                           "0%d-%04d-%04d" % (rng.randint(1, 99), rng.randint(0, 9999), rng.randint(0, 9999))))
    if kind < 0.8:
        return "%s-%d%s" % (rng.choice(("XR", "AB", "NV", "KT", "Model S", "GT")), rng.randint(10, 9000),
                            rng.choice(("", "A", "X", " Pro")))
    return rng.choice(("https://www.", "http://", "www.")) + rng.choice(WORDS).replace(" ", "").lower() + \
        rng.choice((".org", ".com", ".jp", ".cn", ".tw")) + rng.choice(("", "/", "/doc/", "/index.html"))


def with_runs(job, text, every=(12, 40)):
    """text with a Latin run after every so many CJK characters; a list of
    pieces, each a string of CJK text or ("latin", run)."""
    out, i = [], 0
    while i < len(text):
        n = job.rng.randint(*every)
        out.append(text[i:i + n])
        i += n
        if i < len(text):
            out.append(("latin", latin_run(job.rng)))
    return out


def h_mixed(job, page):
    """Running text in lines with English words, numbers and URLs in it."""
    W, H = page.size
    m = mm(job.rng.uniform(15, 25), job.dpi)
    body = job.rng.uniform(9, 12)
    pitch_k = job.rng.uniform(1.5, 1.8)
    _, head = job.paragraphs(10)
    hf = job.heading_font(body * job.rng.uniform(1.5, 1.9))
    render.Writer(page, hf).line(m, m, head + " " + latin_run(job.rng))
    font = job.font(body)
    wr = render.Writer(page, font)
    pitch = round(font.size * pitch_k)
    y = m + round(hf.size * 2.0)
    bottom = H - m - round((H - 2 * m) * job.rng.choice((0.0, 0.3, 0.6)))
    while y + font.size <= bottom:
        run, _ = job.paragraphs(600)
        for para in run:
            text = "".join(p if isinstance(p, str) else " %s " % p[1] for p in with_runs(job, para, (8, 30)))
            for k, line in enumerate(wr.break_lines(text, W - 2 * m, indent=wr.em)):
                if y + font.size > bottom:
                    return page
                wr.line(m + (wr.em if k == 0 else 0), y, line)
                y += pitch
    return page


def sideways(font, run):
    """A Latin run drawn horizontally and turned a quarter clockwise: an
    image one em wide, as long as the run, ink 0 on 255."""
    w = max(1, int(round(font.getlength(run))))
    img = Image.new("L", (w, font.size), 255)
    ImageDraw.Draw(img).text((0, font.size * 0.88), run, font=font, fill=0, anchor="ls")
    return img.transpose(Image.Transpose.ROTATE_270)


def v_mixed(job, page):
    """Columns with sideways English runs, numbers and URLs in them."""
    W, H = page.size
    m = mm(job.rng.uniform(15, 25), job.dpi)
    body = job.rng.uniform(9, 12)
    pitch_k = job.rng.uniform(1.6, 1.9)
    x = v_heading(job, page, W - m, m, body)
    font = job.font(body)
    wr = render.Writer(page, font)
    em = font.size
    pitch = round(em * pitch_k)
    left = m + round((x - m) * job.rng.choice((0.0, 0.3, 0.6)))
    t, b = m, H - m
    y = t
    x -= em
    while x >= left:
        run, _ = job.paragraphs(600)
        for para in run:
            for piece in with_runs(job, para.replace(" ", ""), (8, 30)):
                items = list(piece) if isinstance(piece, str) else [sideways(font, piece[1])]
                for it in items:
                    length = em if isinstance(it, str) else it.size[1]
                    if y + length > b:
                        x, y = x - pitch, t
                        if x < left:
                            return page
                    if isinstance(it, str):
                        wr.column(x, y, it)
                    else:
                        region = page.crop((x, y, x + it.size[0], y + it.size[1]))
                        page.paste(Image.fromarray(np.minimum(np.asarray(region), np.asarray(it))), (x, y))
                    y += length
            x, y = x - pitch, t
            if x < left:
                return page
    return page


# ---- photographs of signs, posters and cards --------------------------------
#
# What the real photographs of the development set show: a panel of a few
# large lines, often light print on a dark or coloured ground, among other
# things, under uneven light, tilted a little, small (short side 300 to 1000
# pixels), as a JPEG without a resolution.

SCENE_GROUNDS = {   # (ground, print) colours of a panel
    "light on dark": [((170, 30, 30), (250, 250, 245)), ((20, 90, 50), (240, 245, 240)),
                      ((25, 50, 130), (245, 245, 250)), ((30, 30, 30), (235, 230, 200))],
    "dark on colour": [((245, 215, 60), (20, 20, 20)), ((180, 215, 240), (10, 30, 90)),
                       ((250, 200, 170), (120, 20, 20))],
    "dark on white": [((235, 235, 230), (25, 25, 25)), ((250, 250, 250), (200, 20, 20))],
}


def scene(job, page_unused, short_side=(300, 1000)):
    """A photographed sign or card: returns an RGB image and its kind of
    ground. short_side: the range of the picture's short side, pixels."""
    rng = job.rng
    short = rng.randint(*short_side)
    aspect = rng.choice((1.0, 4 / 3, 3 / 2, 16 / 9))
    W, H = (round(short * aspect), short) if rng.random() < 0.7 else (short, round(short * aspect))
    # The scene around the panel: a blurred field of colour.
    field = job.np_rng.integers(40, 220, (max(2, H // 60), max(2, W // 60), 3)).astype(np.uint8)
    img = Image.fromarray(field).resize((W, H), Image.Resampling.BICUBIC)
    kind = rng.choice(["light on dark", "light on dark", "dark on colour", "dark on white"])
    ground, ink = rng.choice(SCENE_GROUNDS[kind])
    pw, ph = round(W * rng.uniform(0.6, 0.95)), round(H * rng.uniform(0.5, 0.9))
    px, py = rng.randrange(0, W - pw + 1), rng.randrange(0, H - ph + 1)
    # The panel's print as a grey mask, ink 0.
    mask = Image.new("L", (pw, ph), 255)
    n = rng.randint(1, 3)
    lines = label_lines(job, n, 8)
    extra = latin_run(rng) if rng.random() < 0.5 else None
    longest = max(len(t) for t in lines)
    path, face = job.heading_face() if rng.random() < 0.6 else (job.font_path, job.font_face)
    if job.writing == "h":
        em = int(min(pw * 0.85 / longest, ph * 0.75 / (1.6 * n + (1 if extra else 0))))
    else:
        em = int(min(ph * 0.85 / longest, pw * 0.75 / (1.6 * n + (1 if extra else 0))))
    em = max(12, em)
    wr = render.Writer(mask, render.load_font(path, face, em))
    small = render.load_font(path, face, max(10, em // 2))
    if job.writing == "h":
        y = round((ph - em * (1.6 * n - 0.6) - (em if extra else 0)) / 2)
        for text in lines:
            w = sum(wr.advance(c) for c in text)
            wr.line(round((pw - w) / 2), y, text)
            y += round(em * 1.6)
        if extra:
            ImageDraw.Draw(mask).text((round(pw * 0.1), y), extra, font=small, fill=0, anchor="lt")
    else:
        x = round((pw + em * (1.6 * n - 0.6)) / 2) - em
        for text in lines:
            wr.column(x, round((ph - len(text) * em) / 2), text)
            x -= round(em * 1.6)
        if extra:
            run = sideways(small, extra)
            if run.size[1] <= ph and x >= 0:
                mask.paste(Image.fromarray(np.minimum(np.asarray(mask.crop((x, 0, x + run.size[0], run.size[1]))),
                                                      np.asarray(run))), (x, 0))
    img, angle = photographed(job, img, mask, (px, py), ground, ink, (0.2, 0.55), (3, 9))
    return img, {"ground": kind, "skew": round(angle, 3)}


def photographed(job, img, mask, at, ground, ink, darkening, noise):
    """The panel of print `mask` (ink 0) put on the scene `img` at `at` in
    its ground and ink colours, then the picture as a camera takes it: uneven
    light (a ramp across it in a random direction, darkening by a share
    drawn from `darkening`), noise (a deviation drawn from `noise`) and a
    tilt of up to 5 degrees either way. Returns the image and the tilt."""
    m = np.asarray(mask, dtype=np.float32)[..., None] / 255.0
    panel = (m * np.array(ground, np.float32) + (1 - m) * np.array(ink, np.float32))
    img.paste(Image.fromarray(panel.astype(np.uint8)), at)
    return camera(job, img, ground, darkening, noise)


def camera(job, img, fill, darkening, noise):
    """The picture `img` as a camera takes it: uneven light, noise and a
    tilt (see photographed); the corners the tilt uncovers take `fill`.
    Returns the image and the tilt."""
    rng = job.rng
    W, H = img.size
    a = rng.uniform(0, 2 * math.pi)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    t = (xx / W - 0.5) * math.cos(a) + (yy / H - 0.5) * math.sin(a)
    light = 1.0 - (t - t.min()) / max(1e-6, t.max() - t.min()) * rng.uniform(*darkening)
    arr = np.asarray(img, np.float32) * light[..., None]
    arr += job.np_rng.normal(0, rng.uniform(*noise), arr.shape)
    img = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8))
    angle = rng.uniform(-5, 5)
    return img.rotate(angle, resample=Image.Resampling.BICUBIC, fillcolor=tuple(int(v) for v in fill)), angle


# Light print on a ground as a sign shows it: on a dark or a bright colour
# (white on light green or yellow keeps little contrast in grey).
SIGN_GROUNDS = [((40, 170, 60), (250, 250, 245)), ((150, 220, 60), (255, 255, 255)),
                ((200, 40, 40), (250, 245, 235)), ((25, 60, 150), (240, 240, 250)),
                ((25, 25, 25), (240, 230, 190)), ((30, 70, 50), (225, 190, 100))]


def signboard(job, page_unused, short_side=(300, 800)):
    """A shop sign photographed from below: returns an RGB image and its
    kind. short_side: the range of the picture's short side, pixels."""
    rng = job.rng
    short = rng.randint(*short_side)
    aspect = rng.choice((4 / 3, 3 / 2, 16 / 9))
    W, H = (round(short * aspect), short) if job.writing == "h" else (short, round(short * aspect))
    field = job.np_rng.integers(60, 200, (max(2, H // 80), max(2, W // 80), 3)).astype(np.uint8)
    img = Image.fromarray(field).resize((W, H), Image.Resampling.BICUBIC)
    draw = ImageDraw.Draw(img)
    # Bars of a ceiling, strip lights, a frame: straight, long, dark or light.
    for _ in range(rng.randint(3, 8)):
        shade = rng.choice(((30, 30, 30), (240, 240, 235), (120, 120, 110)))
        width = rng.randint(2, max(3, short // 40))
        if rng.random() < 0.5:
            y0, y1 = rng.randrange(H), rng.randrange(H)
            draw.line((0, y0, W, y1), fill=shade, width=width)
        else:
            x0, x1 = rng.randrange(W), rng.randrange(W)
            draw.line((x0, 0, x1, H), fill=shade, width=width)
    ground, ink = rng.choice(SIGN_GROUNDS)
    lines = label_lines(job, 2, 8)
    main = lines[0][:rng.randint(2, 5)]
    second = (lines[1] if len(lines) > 1 else lines[0])[:rng.randint(4, 8)]
    if job.writing == "h" and rng.random() < 0.3:
        second = second[:4] + " " + latin_run(rng)[:10]
    path, face = job.heading_face()
    em = round(short * rng.uniform(0.2, 0.33))
    sub = max(12, round(em * rng.uniform(0.3, 0.5)))
    big, small = render.load_font(path, face, em), render.load_font(path, face, sub)
    along = (W if job.writing == "h" else H) * 0.92
    em = min(em, int(along / max(1, len(main))))
    big = render.load_font(path, face, em)
    across = round(em * 1.25 + sub * 1.5)
    length = round(min(along, max(len(main) * em, small.getlength(second)) + em * 0.6))
    pw, ph = (length, across) if job.writing == "h" else (across, length)
    px, py = rng.randrange(0, max(1, W - pw)), rng.randrange(0, max(1, H - ph))
    mask = Image.new("L", (pw, ph), 255)
    if job.writing == "h":
        wr = render.Writer(mask, big)
        wr.line(round(em * 0.3), round(em * 0.1), main)
        ImageDraw.Draw(mask).text((round(pw - small.getlength(second) - em * 0.3), round(em * 1.25)),
                                  second, font=small, fill=0, anchor="lt")
    else:
        render.Writer(mask, big).column(pw - em - round(em * 0.1), round(em * 0.3), main)
        render.Writer(mask, small).column(round(sub * 0.2), ph - round(em * 0.3) - sub * len(second),
                                          second.replace(" ", ""))
    img, angle = photographed(job, img, mask, (px, py), ground, ink, (0.1, 0.4), (2, 7))
    return img, {"ground": "light on colour", "skew": round(angle, 3)}


# A light box lit from inside, as shop signs are: pale print on a light
# colour (it keeps little contrast in grey, and the background
# normalisation of a binarisation takes print and ground for one
# background), or print drawn as outlines, or a banner of large glyphs
# set close enough to touch. (ground, print) colours per kind.
LIGHTBOX_GROUNDS = {
    "light on light": [((150, 225, 60), (235, 255, 225)), ((245, 225, 70), (255, 255, 235)),
                       ((120, 200, 235), (240, 250, 255)), ((245, 160, 190), (255, 240, 245)),
                       ((250, 170, 80), (255, 245, 225))],
    "outlined": [((30, 40, 40), (235, 220, 245)), ((20, 60, 40), (240, 240, 230)),
                 ((240, 240, 235), (30, 90, 40)), ((250, 235, 160), (170, 30, 30))],
    "banner": [((200, 50, 45), (250, 245, 240)), ((30, 90, 170), (250, 250, 250)),
               ((250, 210, 40), (30, 30, 30)), ((30, 120, 60), (250, 250, 240))],
}


def ceiling(job, W, H):
    """A ceiling seen from below: pale tiles in a grid of dark seams, strip
    lights brighter than anything else, in a colour cast."""
    rng = job.rng
    cast = np.array([rng.uniform(0.8, 1.0) for _ in range(3)], np.float32)
    tile = rng.randint(max(40, W // 8), max(41, W // 3))
    base = job.np_rng.normal(rng.uniform(150, 210), 8, (H, W, 1)).astype(np.float32)
    img = Image.fromarray(np.clip(np.repeat(base, 3, axis=2) * cast, 0, 255).astype(np.uint8))
    draw = ImageDraw.Draw(img)
    slant = rng.uniform(-0.3, 0.3)
    seam = max(2, W // 200)
    for x in range(rng.randrange(tile), W + H, tile):
        draw.line((x, 0, x + slant * H, H), fill=(60, 60, 60), width=seam)
    for y in range(rng.randrange(tile), H, tile):
        draw.line((0, y, W, y + slant * W * 0.3), fill=(60, 60, 60), width=seam)
    for _ in range(rng.randint(0, 3)):
        x0, y0 = rng.randrange(W), rng.randrange(H)
        length, width = rng.randint(W // 6, W // 2), rng.randint(max(4, H // 60), max(5, H // 25))
        draw.line((x0, y0, x0 + length, y0 + length * rng.uniform(-0.6, 0.6)), fill=(252, 252, 250),
                  width=width)
    return img


def glyph_run(job, mask, font, x, y, text, step, outline):
    """Sets `text` one glyph at a time on `mask` (ink 0) from (x, y), the
    glyphs `step` apart along the writing (less than an em: they touch), as
    outlines of `outline` pixels when it is not 0."""
    draw = ImageDraw.Draw(mask)
    kw = {"stroke_width": outline, "stroke_fill": 0} if outline else {}
    fill = 255 if outline else 0
    for i, c in enumerate(text):
        if job.writing == "h":
            draw.text((x + i * step, y + font.size * 0.88), c, font=font, fill=fill, anchor="ls", **kw)
        else:
            draw.text((x, y + i * step), c, font=font, fill=fill, direction="ttb", features=["vert"], **kw)


def lightbox(job, page_unused):
    """A lit sign box or a banner photographed: returns an RGB image and its kind."""
    rng = job.rng
    short = rng.randint(400, 1000)
    aspect = rng.choice((4 / 3, 3 / 2))
    W, H = (round(short * aspect), short) if job.writing == "h" else (short, round(short * aspect))
    kind = rng.choice(["light on light", "light on light", "outlined", "banner"])
    ground, ink = rng.choice(LIGHTBOX_GROUNDS[kind])
    img = ceiling(job, W, H)
    lines = label_lines(job, 2, 8)
    main = lines[0][:rng.randint(2, 5)]
    second = (lines[1] if len(lines) > 1 else lines[0])[:rng.randint(4, 8)]
    path, face = job.heading_face()
    along = (W if job.writing == "h" else H) * 0.9
    em = round(short * (rng.uniform(0.25, 0.4) if kind == "banner" else rng.uniform(0.15, 0.3)))
    step_k = rng.uniform(0.85, 0.95) if kind == "banner" else 1.05
    em = max(24, min(em, int(along / max(1, len(main)) / step_k)))
    step = round(em * step_k)
    sub = max(12, round(em * rng.uniform(0.3, 0.45)))
    big, small = render.load_font(path, face, em), render.load_font(path, face, sub)
    outline = max(2, em // 24) if kind == "outlined" else 0
    across = round(em * 1.3 + sub * 1.6)
    length = round(min(along, max(len(main) * step, len(second) * sub) + em * 0.6))
    pw, ph = (length, across) if job.writing == "h" else (across, length)
    px, py = rng.randrange(0, max(1, W - pw)), rng.randrange(0, max(1, H - ph))
    mask = Image.new("L", (pw, ph), 255)
    if job.writing == "h":
        glyph_run(job, mask, big, round(em * 0.3), round(em * 0.1), main, step, outline)
        glyph_run(job, mask, small, pw - len(second) * sub - round(em * 0.3), round(em * 1.3), second, sub, 0)
    else:
        glyph_run(job, mask, big, pw - em - round(em * 0.1), round(em * 0.3), main, step, outline)
        glyph_run(job, mask, small, round(sub * 0.2), ph - round(em * 0.3) - sub * len(second), second, sub, 0)
    m = np.asarray(mask, dtype=np.float32)[..., None] / 255.0
    panel = m * np.array(ground, np.float32) + (1 - m) * np.array(ink, np.float32)
    if kind != "banner":
        # Lit from inside: brightest at a point of the box, dimmer to its ends.
        yy, xx = np.mgrid[0:ph, 0:pw].astype(np.float32)
        cx, cy = rng.uniform(0.2, 0.8) * pw, rng.uniform(0.2, 0.8) * ph
        d = np.hypot((xx - cx) / pw, (yy - cy) / ph)
        panel *= (1.0 - rng.uniform(0.15, 0.35) * d / max(1e-6, d.max()))[..., None]
    img.paste(Image.fromarray(np.clip(panel, 0, 255).astype(np.uint8)), (px, py))
    fill = np.asarray(img, np.float32).reshape(-1, 3).mean(axis=0)
    img, angle = camera(job, img, fill, (0.1, 0.35), (2, 6))
    return img, {"ground": kind, "skew": round(angle, 3)}


# A street sign's (ground, print): gold or white on dark green glass, white
# on blue or brown, dark blue on white.
STREET_GROUNDS = [((25, 70, 45), (215, 185, 110)), ((30, 80, 50), (245, 245, 235)),
                  ((30, 70, 160), (250, 250, 250)), ((90, 55, 35), (240, 225, 190)),
                  ((245, 245, 240), (25, 45, 120))]


def street(job, W, H):
    """A street photographed: sky above, a facade of windows, foliage
    below, each band a random share of the height."""
    rng = job.rng
    sky_to = round(H * rng.uniform(0.1, 0.35))
    wall_to = round(H * rng.uniform(0.45, 0.75))
    yy = np.linspace(0, 1, H, dtype=np.float32)[:, None, None]
    top, low = np.array((205, 220, 240), np.float32), np.array((235, 240, 245), np.float32)
    img = Image.fromarray(np.repeat(top + (low - top) * yy, W, axis=1).astype(np.uint8))
    draw = ImageDraw.Draw(img)
    wall = tuple(rng.randint(90, 200) for _ in range(3))
    draw.rectangle((0, sky_to, W, wall_to), fill=wall)
    cell = rng.randint(max(12, W // 30), max(13, W // 10))
    for y in range(sky_to + cell // 3, wall_to - cell // 2, cell):
        for x in range(rng.randrange(cell // 2 + 1), W, cell):
            shade = rng.randint(30, 120)
            draw.rectangle((x, y, x + cell * 0.6, y + cell * 0.7), fill=(shade, shade + 10, shade + 25))
    for _ in range(rng.randint(400, 1200)):
        x, y = rng.randrange(W), rng.randrange(max(0, wall_to - cell), H)
        r = rng.randint(max(3, W // 120), max(4, W // 40))
        g = rng.randint(60, 190)
        draw.ellipse((x - r, y - r * 0.7, x + r, y + r * 0.7),
                     fill=(rng.randint(20, 90), g, rng.randint(10, 60)))
    return img


def streetsign(job, page_unused, short_side=(400, 1000)):
    """A street sign in one corner of a photograph, off its main diagonal:
    returns an RGB image and its kind. short_side: the range of the
    picture's short side, pixels."""
    rng = job.rng
    short = rng.randint(*short_side)
    aspect = rng.choice((4 / 3, 3 / 2, 16 / 9))
    W, H = (round(short * aspect), short) if job.writing == "h" else (short, round(short * aspect))
    img = street(job, W, H)
    ground, ink = rng.choice(STREET_GROUNDS)
    n = rng.randint(1, 3)
    lines = label_lines(job, n, 8)
    path, face = job.heading_face() if rng.random() < 0.5 else (job.font_path, job.font_face)
    em = round(short * rng.uniform(1 / 14, 1 / 7))
    longest = max(len(t) for t in lines)
    along = (W if job.writing == "h" else H) * rng.uniform(0.33, 0.5)
    em = max(16, min(em, int(along / max(1, longest))))
    font = render.load_font(path, face, em)
    pad, pitch = round(em * 0.4), round(em * 1.5)
    length = longest * em + 2 * pad
    across = (len(lines) - 1) * pitch + em + 2 * pad
    pw, ph = (length, across) if job.writing == "h" else (across, length)
    pw, ph = min(pw, W - 2), min(ph, H - 2)
    mask = Image.new("L", (pw, ph), 255)
    wr = render.Writer(mask, font)
    for k, text in enumerate(lines):
        if job.writing == "h":
            wr.line(pad, pad + k * pitch, text)
        else:
            wr.column(pw - pad - em - k * pitch, pad, text)
    # The corner: top-right or bottom-left, a few hundredths in from the edges.
    mx, my = round(W * rng.uniform(0.02, 0.08)), round(H * rng.uniform(0.02, 0.08))
    if rng.random() < 0.5:
        at = (max(0, W - pw - mx), min(my, H - ph))
    else:
        at = (min(mx, W - pw), max(0, H - ph - my))
    img, angle = photographed(job, img, mask, at, ground, ink, (0.1, 0.4), (2, 7))
    return img, {"ground": "street sign", "skew": round(angle, 3)}


# ---- few glyphs -------------------------------------------------------------
#
# Pages of two to six glyphs: a label, a heading on a slide, a seal or a
# stamp, a name card. Their ink is too little for random windows and often
# for Tesseract's layout; each line is read whole or not at all.

# Letters only: kana, ideographs and Hangul syllables (no punctuation).
GLYPH = re.compile(r"[\u3041-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uac00-\ud7a3\uf900-\ufaff]")

# (paper, print) of a card photographed: dark on white or cream, red seals,
# white on a dark card.
CARD_GROUNDS = [((245, 245, 240), (20, 20, 20)), ((240, 230, 205), (40, 30, 25)),
                ((250, 250, 250), (190, 25, 25)), ((225, 235, 245), (20, 40, 100)),
                ((30, 35, 45), (240, 240, 235))]


def few_glyph_lines(job):
    """One line of two to six glyphs, or two lines of two or three each."""
    rng = job.rng
    lens = [rng.randint(2, 6)] if rng.random() < 0.65 else [rng.randint(2, 3), rng.randint(2, 3)]
    lines = []
    while len(lines) < len(lens):
        pieces, head = job.short_lines(3, 2, 12)
        for text in [head] + pieces:
            glyphs = "".join(GLYPH.findall(text))
            if len(glyphs) >= lens[len(lines)]:
                lines.append(glyphs[:lens[len(lines)]])
                if len(lines) == len(lens):
                    break
    return lines


def few_glyph_print(job, lines, em, frame):
    """The print of `lines` set in `em` pixel glyphs on a white mask with a
    margin around, in `frame` ("none", "box", "double", "rounded" or
    "circle"): returns the mask (ink 0)."""
    rng = job.rng
    path, face = (job.heading_face() if rng.random() < 0.5
                  else (job.font_path, job.font_face))
    font = render.load_font(path, face, em)
    pitch = round(em * rng.uniform(1.15, 1.6))
    longest = max(len(t) for t in lines)
    along, across = longest * em, em + (len(lines) - 1) * pitch
    pad = round(em * (rng.uniform(0.6, 1.0) if frame == "circle" else rng.uniform(0.3, 0.6)))
    w, h = (along, across) if job.writing == "h" else (across, along)
    if frame == "circle":
        w = h = round(max(w, h) * 1.2)
    W, H = w + 2 * pad, h + 2 * pad
    margin = round(em * rng.uniform(0.4, 1.5))
    mask = Image.new("L", (W + 2 * margin, H + 2 * margin), 255)
    wr = render.Writer(mask, font)
    x0, y0 = margin + pad + (w - (along if job.writing == "h" else across)) // 2, \
        margin + pad + (h - (across if job.writing == "h" else along)) // 2
    for k, text in enumerate(lines):
        if job.writing == "h":
            wr.line(x0 + (along - len(text) * em) // 2, y0 + k * pitch, text)
        else:
            wr.column(x0 + across - em - k * pitch, y0 + (along - len(text) * em) // 2, text)
    draw = ImageDraw.Draw(mask)
    stroke = max(2, round(em * rng.uniform(0.04, 0.1)))
    box = (margin, margin, margin + W, margin + H)
    if frame == "box":
        draw.rectangle(box, outline=0, width=stroke)
    elif frame == "double":
        draw.rectangle(box, outline=0, width=stroke)
        gap = stroke + max(2, em // 12)
        draw.rectangle((box[0] + gap, box[1] + gap, box[2] - gap, box[3] - gap), outline=0,
                       width=max(1, stroke // 2))
    elif frame == "rounded":
        draw.rounded_rectangle(box, radius=round(em * 0.4), outline=0, width=stroke)
    elif frame == "circle":
        draw.ellipse(box, outline=0, width=stroke)
    return mask


def fewglyph(job, page_unused):
    """A label, heading, stamp or name card of two to six glyphs, scanned or
    photographed: returns (image, "scan" or "photo", extra manifest fields)."""
    rng = job.rng
    lines = few_glyph_lines(job)
    frame = rng.choice(["none", "none", "box", "double", "rounded", "circle"])
    if frame == "circle" and sum(len(t) for t in lines) > 4:
        frame = "box"
    extra = {"frame": frame, "glyphs": sum(len(t) for t in lines)}
    medium = "scan" if rng.random() < 0.5 else "photo"
    extra["medium"] = medium
    if medium == "scan":
        # A scan: the print on a card, a slide or a sheet at the page's resolution.
        pt = rng.uniform(14, 60)
        mask = few_glyph_print(job, lines, render.pt_to_px(pt, job.dpi), frame)
        size = rng.choice((A6, (3.58, 2.17), SLIDE, A4))   # A6, a name card, a slide, A4
        page = blank(size, job.dpi, landscape=rng.random() < 0.5)
        W, H = page.size
        if mask.width > W or mask.height > H:
            page = Image.new("L", (max(W, mask.width + 20), max(H, mask.height + 20)), 255)
            W, H = page.size
        page.paste(mask, (rng.randrange(0, W - mask.width + 1), rng.randrange(0, H - mask.height + 1)))
        extra.update({"pt": round(pt, 1)})
        if rng.random() < 0.3:
            img, angle = skew_and_noise(job, page)
            extra["skew"] = round(angle, 3)
            return img, "scan", extra
        return render.threshold(page), "scan", extra
    # A photograph of the card: the print a quarter to three fifths of the
    # picture across, on a blurred scene.
    short = rng.randint(300, 1000)
    aspect = rng.choice((1.0, 4 / 3, 3 / 2, 16 / 9))
    W, H = (round(short * aspect), short) if rng.random() < 0.6 else (short, round(short * aspect))
    longest = max(len(t) for t in lines)
    em = max(14, round(min(W, H) * rng.uniform(0.25, 0.6) / longest))
    mask = few_glyph_print(job, lines, em, frame)
    if mask.width > W * 0.95 or mask.height > H * 0.95:
        k = min(W * 0.95 / mask.width, H * 0.95 / mask.height)
        mask = mask.resize((max(1, round(mask.width * k)), max(1, round(mask.height * k))),
                           Image.Resampling.BILINEAR)
    field = job.np_rng.integers(40, 220, (max(2, H // 60), max(2, W // 60), 3)).astype(np.uint8)
    img = Image.fromarray(field).resize((W, H), Image.Resampling.BICUBIC)
    ground, ink = rng.choice(CARD_GROUNDS)
    at = (rng.randrange(0, W - mask.width + 1), rng.randrange(0, H - mask.height + 1))
    img, angle = photographed(job, img, mask, at, ground, ink, (0.1, 0.45), (2, 8))
    extra.update({"skew": round(angle, 3)})
    return img, "photo", extra
# ---- books: classical block prints, vertical novels, Korean pages ----------
#
# Pages as the sample folders of other OCR projects show them: a leaf of a
# classical Chinese block print scanned from an old book, a page of a
# Japanese novel set vertically, Korean documents of dense print with Hanja
# and Latin in parentheses, forms, and vertical Korean of old books.

# CJK ideographs only: the text of a classical page has no kana, Latin or
# modern punctuation.
IDEOGRAPH = re.compile(r"[\u4e00-\u9fff]")

# Old paper, as scans show it: pale to dark straw (RGB).
PAPER = [(232, 214, 172), (238, 226, 196), (218, 194, 146), (242, 234, 214), (224, 204, 160)]
# Chinese numerals of leaf numbers in the fold column.
NUMERALS = "一二三四五六七八九十"


def chinese_number(n):
    if n <= 10:
        return NUMERALS[n - 1]
    tens, units = divmod(n, 10)
    return ("" if tens == 1 else NUMERALS[tens - 1]) + "十" + (NUMERALS[units - 1] if units else "")


def ideographs(job, chars):
    """A run of at least `chars` ideographs from the page's text (its other
    characters dropped)."""
    out = ""
    while len(out) < chars:
        run, _ = job.paragraphs(chars)
        out += "".join(IDEOGRAPH.findall("".join(run)))
    return out


def blot(job, mask, blur_k):
    """Print from wooden blocks or worn type: the strokes' edges swell and
    break a little. mask is ink 0 on 255; returns the same kind of mask."""
    from PIL import ImageFilter
    W, H = mask.size
    soft = np.asarray(mask.filter(ImageFilter.GaussianBlur(blur_k)), np.float32)
    cells = max(2, W // 12), max(2, H // 12)
    field = job.np_rng.normal(0, 1, (cells[1], cells[0])).astype(np.float32)
    field = np.asarray(Image.fromarray(field).resize((W, H), Image.Resampling.BICUBIC), np.float32)
    level = job.rng.uniform(150, 190) + field * job.rng.uniform(5, 18)
    return Image.fromarray(np.where(soft < level, 0, 255).astype(np.uint8))


def aged_paper(job, W, H):
    """A sheet of old paper W x H (float RGB): a straw colour, uneven,
    with stains and foxing."""
    rng, g = job.rng, job.np_rng
    base = np.array(rng.choice(PAPER), np.float32) + np.array([rng.uniform(-8, 8) for _ in range(3)], np.float32)
    low = g.normal(0, 1, (max(2, H // 150), max(2, W // 150))).astype(np.float32)
    low = np.asarray(Image.fromarray(low).resize((W, H), Image.Resampling.BICUBIC), np.float32)
    paper = base[None, None, :] * (1 + low[..., None] * rng.uniform(0.02, 0.06))
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    for _ in range(rng.randint(0, 4)):                # water stains: soft brown rings
        cx, cy = rng.uniform(0, W), rng.uniform(0, H)
        r = rng.uniform(0.05, 0.3) * min(W, H)
        d = np.hypot((xx - cx) / r, (yy - cy) / (r * rng.uniform(0.6, 1.4)))
        stain = np.clip(1 - d, 0, 1) ** 0.5 * rng.uniform(0.05, 0.18)
        paper *= (1 - stain[..., None] * np.array((0.6, 0.8, 1.0), np.float32))
    for _ in range(rng.randint(5, 60)):               # foxing: small brown spots
        cx, cy, r = rng.uniform(0, W), rng.uniform(0, H), rng.uniform(1, max(2, min(W, H) / 200))
        x0, x1, y0, y1 = int(max(0, cx - r)), int(min(W, cx + r + 1)), int(max(0, cy - r)), int(min(H, cy + r + 1))
        paper[y0:y1, x0:x1] *= np.array((0.93, 0.88, 0.82), np.float32)
    return paper


def ink_on_paper(job, paper, mask, bleed=None):
    """Prints mask (ink 0 on 255) on paper (float RGB), and the page's
    other side showing through (bleed, the same kind of mask, already
    mirrored); returns an RGB image."""
    rng = job.rng
    ink = np.array([rng.uniform(15, 50)] * 3, np.float32) * np.array((1.0, 0.95, 0.9), np.float32)
    if bleed is not None:
        from PIL import ImageFilter
        b = 1 - np.asarray(bleed.filter(ImageFilter.GaussianBlur(rng.uniform(1.5, 4))), np.float32) / 255
        a = (b * rng.uniform(0.06, 0.2))[..., None]
        paper = paper * (1 - a) + ink * a
    a = (1 - np.asarray(mask, np.float32) / 255)[..., None] * rng.uniform(0.8, 1.0)
    out = paper * (1 - a) + ink * a
    return Image.fromarray(np.clip(out, 0, 255).astype(np.uint8))


def scanned(job, img, short, tilt):
    """img as a scan of a book: brought to a short side of `short` pixels,
    uneven light, noise, tilted up to `tilt` degrees, now and then with the
    scanner's ground around the leaf. Returns the image and the tilt."""
    rng = job.rng
    W, H = img.size
    k = short / min(W, H)
    img = img.resize((max(1, round(W * k)), max(1, round(H * k))), Image.Resampling.LANCZOS)
    W, H = img.size
    if rng.random() < 0.4:                            # the ground of the scanner beyond the leaf
        ground = rng.choice(((20, 20, 20), (60, 60, 60), (250, 250, 250)))
        m = [round(min(W, H) * rng.uniform(0.0, 0.05)) for _ in range(4)]
        out = Image.new("RGB", (W + m[0] + m[2], H + m[1] + m[3]), ground)
        out.paste(img, (m[0], m[1]))
        img = out
    W, H = img.size
    a = rng.uniform(0, 2 * math.pi)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    t = (xx / W - 0.5) * math.cos(a) + (yy / H - 0.5) * math.sin(a)
    light = 1.0 - (t - t.min()) / max(1e-6, t.max() - t.min()) * rng.uniform(0.0, 0.25)
    arr = np.asarray(img, np.float32) * light[..., None] + job.np_rng.normal(0, rng.uniform(1, 6), (H, W, 3))
    img = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8))
    angle = rng.uniform(-tilt, tilt)
    fill = tuple(int(v) for v in np.asarray(img, np.float32)[:4, :4].reshape(-1, 3).mean(axis=0))
    return img.rotate(angle, resample=Image.Resampling.BICUBIC, fillcolor=fill), angle


def small_glyph(draw, font, x, y, c):
    draw.text((x, y), c, font=font, fill=0, direction="ttb", features=["vert"])


def fish_tail(draw, x0, x1, y, h, down):
    """A fish-tail mark across the fold column from x0 to x1 at y: a black
    band with a notch cut into the side facing the text below (down) or
    above it."""
    mid = (x0 + x1) / 2
    if down:
        draw.polygon([(x0, y), (x1, y), (x1, y + h), (mid, y + h * 0.45), (x0, y + h)], fill=0)
    else:
        draw.polygon([(x0, y + h), (x1, y + h), (x1, y), (mid, y + h * 0.55), (x0, y)], fill=0)


def leaf_columns(job, draw, font, note_font, x_right, top, ncols, pitch, per_col, items, rules, rule_w):
    """Sets items right to left in ncols columns of per_col cells: each
    item is ("big", c), one cell of font, or ("note", text), small
    commentary in two half-width columns inside the main column; a ruled
    line between columns when rules. Returns the items left over."""
    em, half = font.size, note_font.size
    i = 0
    for k in range(ncols):
        cx = x_right - (k + 1) * pitch
        x = cx + (pitch - em) // 2
        y, bottom = top, top + per_col * em
        while i < len(items) and y < bottom:
            kind, text = items[i]
            if kind == "big":
                if y + em > bottom:
                    break
                small_glyph(draw, font, x, y, text)
                y += em
                i += 1
            else:
                rows = max(1, (bottom - y) // half)
                take = text[:2 * rows]
                n = (len(take) + 1) // 2
                for j, c in enumerate(take):   # right half column first
                    small_glyph(draw, note_font, x + (em // 2 if j < n else 0), y + (j % n) * half, c)
                y += n * half
                if len(text) > len(take):
                    items[i] = ("note", text[len(take):])
                    break
                i += 1
        if rules and k < ncols - 1:
            draw.rectangle((cx, top - em // 3, cx + rule_w - 1, bottom + em // 3), fill=0)
    return items[i:]


def classical_items(job, per_col, ncols, note_share, text=None):
    """The text of a leaf as items for leaf_columns: a title column now and
    then, the main text with runs of commentary in small characters."""
    rng = job.rng
    text = text or ideographs(job, per_col * ncols * 2 + 40)
    items, pos = [], 0
    if rng.random() < 0.4:                            # a chapter's title, lowered, alone in its column
        title = text[:rng.randint(3, 8)]
        items += [("big", " ")] * rng.randint(1, 3) + [("big", c) for c in title]
        items += [("big", " ")] * (per_col - len(items) % per_col)
        pos = len(title)
    while pos < len(text):
        n = rng.randint(6, 40)
        items += [("big", c) for c in text[pos:pos + n]]
        pos += n
        if rng.random() < note_share:
            m = rng.randint(4, 30)
            items.append(("note", text[pos:pos + m]))
            pos += m
    return items


def classical_leaf(job, lang_font, text_items, title, fold=True):
    """A leaf of a block-printed book, as a mask (ink 0 on 255) and the
    sizes used: a frame of a thick and a thin line, columns between ruled
    lines, and, for a whole leaf, the fold column between its two halves
    with fish-tail marks, the book's title and the leaf's number.
    text_items(per_col, ncols) gives the items of leaf_columns."""
    rng = job.rng
    em = 56
    path, face = lang_font
    font = render.load_font(path, face, em)
    note_font = render.load_font(path, face, em // 2)
    ncols, per_col = rng.randint(7, 10), rng.randint(16, 22)
    pitch = round(em * rng.uniform(1.3, 1.6))
    rule_w = max(3, em // 14)
    thick, gap = round(em * rng.uniform(0.12, 0.25)), round(em * rng.uniform(0.1, 0.18))
    whole = fold and rng.random() < 0.6
    fold_w = round(pitch * rng.uniform(1.0, 1.3))
    half_w = ncols * pitch
    inner_w = half_w * 2 + fold_w if whole else half_w + (fold_w // 2 if fold else 0)
    inner_h = per_col * em + em
    margin = round(em * rng.uniform(1.5, 3.5))
    W, H = inner_w + 2 * (thick + gap + margin), inner_h + 2 * (thick + gap + margin)
    mask = Image.new("L", (W, H), 255)
    draw = ImageDraw.Draw(mask)
    l, t = margin + thick + gap, margin + thick + gap
    r, b = l + inner_w, t + inner_h
    # The thick outer line all round; the thin inner one all round too, or
    # on the left and right only.
    draw.rectangle((l - gap - thick, t - gap - thick, r + gap + thick, b + gap + thick), fill=0)
    draw.rectangle((l - gap, t - gap, r + gap, b + gap), fill=255)
    if rng.random() < 0.5:
        draw.rectangle((l, t, r, b), outline=0, width=rule_w)
    else:
        draw.rectangle((l, t - gap, l + rule_w - 1, b + gap), fill=0)
        draw.rectangle((r - rule_w + 1, t - gap, r, b + gap), fill=0)
    top = t + em // 2
    items = text_items(per_col, ncols * (2 if whole else 1))
    if whole:
        rest = leaf_columns(job, draw, font, note_font, r, top, ncols, pitch, per_col, items, True, rule_w)
        fx = r - half_w - fold_w
        leaf_columns(job, draw, font, note_font, fx, top, ncols, pitch, per_col, rest, True, rule_w)
        fold_x = (fx, fx + fold_w)
    else:
        right = r - (fold_w // 2 if fold else 0)
        leaf_columns(job, draw, font, note_font, right, top, ncols, pitch, per_col, items, True, rule_w)
        fold_x = (right, r + fold_w // 2) if fold else None
    if fold_x:
        x0, x1 = fold_x
        draw.rectangle((x0, t, x0 + rule_w - 1, b), fill=0)
        draw.rectangle((x1 - rule_w, t, x1 - 1, b), fill=0)
        fw = x1 - x0
        y1 = t + round(inner_h * rng.uniform(0.12, 0.22))
        if rng.random() < 0.5:                        # a black mouth above the upper fish tail
            draw.rectangle((x0 + fw * 0.35, t, x1 - fw * 0.35, y1), fill=0)
        fish_tail(draw, x0, x1, y1, round(em * 0.7), True)
        small = render.load_font(path, face, max(12, round(fw * 0.55)))
        label = title[:rng.randint(2, 5)] + "卷" + chinese_number(rng.randint(1, 30))
        y = y1 + round(em * 1.2)
        for c in label:
            small_glyph(draw, small, x0 + (fw - small.size) // 2, y, c)
            y += small.size
        y2 = t + round(inner_h * rng.uniform(0.7, 0.82))
        if rng.random() < 0.7:
            fish_tail(draw, x0, x1, y2, round(em * 0.7), False)
        y = y2 - round(em * 0.4) - small.size * 3
        for c in chinese_number(rng.randint(1, 60)):
            small_glyph(draw, small, x0 + (fw - small.size) // 2, y, c)
            y += small.size
    return mask, em


def classical(job, page_unused):
    """A leaf of a classical Chinese block print scanned from an old book:
    returns an RGB image and its kind."""
    rng = job.rng
    lang_font = job.book_face(rng.random() < 0.3)
    mask, em = classical_leaf(job, lang_font, lambda per, n: classical_items(job, per, n, rng.uniform(0.2, 0.7)),
                              ideographs(job, 6))
    if rng.random() < 0.3:
        # A detail, as the sample folders of OCR projects show them: two to
        # four columns of a leaf, cut out of a larger scan.
        W, H = mask.size
        w = min(W, rng.randint(2, 4) * round(em * 1.45) + em // 2)
        h = round(H * rng.uniform(0.45, 1.0))
        x0 = rng.randrange(round(W * 0.1), max(round(W * 0.1) + 1, round(W * 0.9) - w))
        y0 = rng.randrange(0, H - h + 1)
        return aged_scan(job, mask.crop((x0, y0, x0 + w, y0 + h)), em, (40, 100))
    return aged_scan(job, mask, em)


def aged_scan(job, mask, em, target=None):
    """The mask of a leaf printed on old paper, the other side showing
    through, and scanned at a low resolution: the em of the main text 14
    to 42 pixels (by the page's resolution class; `target` gives another
    range), a JPEG without a resolution."""
    rng = job.rng
    mask = blot(job, mask, em * rng.uniform(0.015, 0.035))
    W, H = mask.size
    bleed = None
    if rng.random() < 0.7:
        bleed = mask.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
        bleed = bleed.transform(bleed.size, Image.Transform.AFFINE,
                                (1, 0, rng.uniform(-em, em), 0, 1, rng.uniform(-em, em)), fillcolor=255)
    img = ink_on_paper(job, aged_paper(job, W, H), mask, bleed)
    target = target or {200: (14, 22), 300: (20, 30), 400: (28, 42)}[job.dpi]
    short = round(min(W, H) * rng.uniform(*target) / em)
    img, angle = scanned(job, img, short, 1.5)
    return img, {"ground": "old paper", "skew": round(angle, 3), "quality": rng.randint(35, 85)}


# ---- a Japanese novel set vertically ------------------------------------------

HIRAGANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをんがぎぐげござじずぜぞだでどばびぶべぼ"
COUNTERS = "年月日時分人回歳円章頁"
NOVEL_TOKEN = re.compile(r"[A-Za-z][A-Za-z0-9.\-]*|[0-9]+|[\u4e00-\u9fff]+|.")


def novel_items(job, para, font, small):
    """A paragraph of a novel as the items of its columns, each (kind,
    payload, length in pixels): "char" a glyph upright in its cell, "ruby" a
    run of kanji with its reading in small kana beside it, "tcy" two digits
    set side by side in one cell, "side" an English word or a longer number
    set sideways."""
    rng, em = job.rng, font.size
    items = []
    for tok in NOVEL_TOKEN.findall(para.replace(" ", "")):
        if rng.random() < 0.04:                       # a number with its counter, or an English word
            if rng.random() < 0.6:
                items += [("tcy", "%d" % rng.randint(10, 99), em), ("char", rng.choice(COUNTERS), em)]
            else:
                run = sideways(font, rng.choice(WORDS))
                items.append(("side", run, run.size[1]))
        if tok[0].isascii() and tok[0].isalpha() or (tok.isdigit() and len(tok) > 2):
            run = sideways(font, tok)
            items.append(("side", run, run.size[1]))
        elif tok.isdigit() and len(tok) == 2:
            items.append(("tcy", tok, em))
        elif IDEOGRAPH.match(tok) and len(tok) <= 4 and rng.random() < 0.3:
            reading = "".join(rng.choice(HIRAGANA) for _ in range(len(tok) * rng.randint(1, 2)))
            items.append(("ruby", (tok, reading), len(tok) * em))
        else:
            items += [("char", c, em) for c in tok]
    return items


def draw_novel_item(page, wr, small, digits, item, x, y):
    kind, payload, length = item
    em = wr.em
    if kind == "char":
        wr.column(x, y, render._full_width(payload) if payload.isascii() else payload)
    elif kind == "ruby":
        base, reading = payload
        wr.column(x, y, base)
        start = y + (length - len(reading) * small.size) // 2
        for j, c in enumerate(reading):
            ImageDraw.Draw(page).text((x + em + max(1, em // 12), start + j * small.size), c, font=small, fill=0,
                                      direction="ttb", features=["vert"])
    elif kind == "tcy":
        w = digits.getlength(payload)
        ImageDraw.Draw(page).text((x + (em - w) / 2, y + em * 0.82), payload, font=digits, fill=0, anchor="ls")
    else:
        region = page.crop((x, y, x + payload.size[0], y + payload.size[1]))
        page.paste(Image.fromarray(np.minimum(np.asarray(region), np.asarray(payload))), (x, y))


def novel_page(job, size, recto):
    """One page of a novel set vertically, grey: columns with ruby beside
    kanji, two-digit numbers across their cell, English words sideways, a
    horizontal running head and a page number."""
    rng = job.rng
    page = blank(size, job.dpi)
    W, H = page.size
    body = rng.uniform(8.5, 10)
    font = job.font(body)
    em = font.size
    small = job.font(body * 0.5)
    digits = job.font(body * 0.62)
    wr = render.Writer(page, font)
    pitch = round(em * rng.uniform(1.65, 1.95))
    top, bottom = mm(rng.uniform(13, 20), job.dpi), H - mm(rng.uniform(12, 18), job.dpi)
    side = mm(rng.uniform(9, 15), job.dpi)
    # The running head and the page number, across the top and the foot.
    _, head = job.paragraphs(10)
    hwr = render.Writer(page, job.font(body * rng.uniform(0.7, 0.85)))
    hy = top - round(hwr.em * rng.uniform(2.0, 3.0))
    hw = sum(hwr.advance(c) for c in head)
    hwr.line(W - side - round(hw) if recto else side, hy, head)
    number = "%d" % rng.randint(3, 380)
    nf = job.font(body * 0.8)
    nw = nf.getlength(number)
    ny = hy if rng.random() < 0.5 else bottom + round(nf.size * 1.5)
    nx = (side if recto else W - side - nw) if ny == hy else (W - nw) / 2 if rng.random() < 0.4 else \
        (W - side - nw if recto else side)
    ImageDraw.Draw(page).text((nx, ny + nf.size * 0.88), number, font=nf, fill=0, anchor="ls")
    x, y = W - side - em - (pitch - em), top
    done = False
    while not done:
        run, _ = job.paragraphs(400)
        for para in run:
            if rng.random() < 0.3:
                para = "「" + para[:rng.randint(8, 40)] + "」"
            items = novel_items(job, para, font, small)
            y = top + em
            for it in items:
                if y + it[2] > bottom:
                    x, y = x - pitch, top
                    if x < side:
                        done = True
                        break
                draw_novel_item(page, wr, small, digits, it, x, y)
                y += it[2]
            if done:
                break
            x, y = x - pitch, top
            if x < side:
                done = True
                break
    return page


def vnovel(job, page_unused):
    """A page of a Japanese novel set vertically (a pocket or a hardback
    book): a 1-bit TIFF with its resolution, a grey scan as a JPEG without
    one, or the book opened flat and photographed, two pages side by side
    with the shadow of the fold between them."""
    rng = job.rng
    size = (4.13, 5.83) if rng.random() < 0.5 else (5.04, 7.17)
    kind = rng.choice(["tiff", "scan", "spread"])
    if kind == "tiff":
        return render.threshold(novel_page(job, size, rng.random() < 0.5)), {"ext": "tif", "dpi": job.dpi}
    if kind == "scan":
        page = novel_page(job, size, rng.random() < 0.5)
        img, angle = scanned(job, page.convert("RGB"), min(page.size) * rng.uniform(0.6, 1.0), 1.0)
        return img.convert("L"), {"ground": "scan", "skew": round(angle, 3)}
    left, right = novel_page(job, size, True), novel_page(job, size, False)
    W, H = left.size
    spread = Image.new("L", (2 * W, H), 255)
    spread.paste(right, (W, 0))
    spread.paste(left, (0, 0))
    xx = np.abs(np.arange(2 * W, dtype=np.float32) - W) / (W * rng.uniform(0.06, 0.15))
    shade = 1 - rng.uniform(0.25, 0.55) * np.exp(-xx ** 2)          # the fold's shadow
    arr = np.asarray(spread, np.float32) * shade[None, :] * rng.uniform(0.85, 1.0)
    img = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8)).convert("RGB")
    img, angle = scanned(job, img, H * rng.uniform(0.4, 0.8), 3.0)
    return img.convert("L"), {"ground": "photographed spread", "skew": round(angle, 3)}


# ---- Korean documents and old vertical books -------------------------------

# Sino-Korean words and their Hanja, as Korean text gives them in
# parentheses after the Hangul (and old books set them alone).
HANJA = {"사용": "使用", "정보": "情報", "문서": "文書", "설치": "設置", "관리": "管理", "문제": "問題",
         "방법": "方法", "경우": "境遇", "필요": "必要", "가능": "可能", "제공": "提供", "기본": "基本",
         "운영": "運營", "배포": "配布", "개발": "開發", "지원": "支援", "보안": "保安", "질문": "質問",
         "자유": "自由", "목록": "目錄", "설명": "說明", "내용": "內容", "주소": "住所", "성명": "姓名",
         "전화": "電話", "번호": "番號", "한국": "韓國", "국가": "國家", "세계": "世界", "시간": "時間",
         "문화": "文化", "역사": "歷史", "교육": "敎育", "학교": "學校", "사회": "社會", "경제": "經濟",
         "대학": "大學", "연구": "硏究", "기술": "技術", "과학": "科學", "시스템": "體系", "구성": "構成",
         "기능": "機能", "선택": "選擇", "업그레이드": "更新", "이용": "利用", "작업": "作業", "공개": "公開"}
KOR_LATIN = ("Debian", "Linux", "GNU", "package", "kernel", "open source", "server", "free software",
             "FAQ", "CD-ROM", "APT", "X Window", "e-mail", "mailing list", "GPL")
FORM_LABELS = ("성명", "주소", "전화번호", "생년월일", "소속", "직위", "학교", "전공", "신청 사유", "비고",
               "이메일", "연락처", "담당자", "접수 번호")


def kor_annotated(job, text, hanja, latin):
    """Korean text with Hanja in parentheses after a share `hanja` of the
    Sino-Korean words the table knows, and an English word in parentheses
    after a share `latin` of the others."""
    rng = job.rng
    out = []
    for word in text.split(" "):
        key = next((k for k in HANJA if word.startswith(k)), None)
        if key and rng.random() < hanja:
            word = key + "(" + HANJA[key] + ")" + word[len(key):]
        elif word and rng.random() < latin:
            word = word + "(" + rng.choice(KOR_LATIN) + ")"
        out.append(word)
    return " ".join(out)


def kor_hanja(job, text):
    """Korean text as old books mixed the scripts: the Sino-Korean words in
    Hanja, the rest in Hangul."""
    for k, v in HANJA.items():
        text = text.replace(k, v)
    return text


def kordoc(job, page):
    """A Korean document: running text with Hanja and Latin in
    parentheses, dense small print in one or two columns, or a form. A
    1-bit TIFF with its resolution, or a grey scan without one."""
    rng = job.rng
    W, H = page.size
    kind = rng.choice(["text", "dense", "form"])
    m = mm(rng.uniform(12, 22), job.dpi)
    body = rng.uniform(9.5, 11) if kind == "text" else rng.uniform(7, 8.5)
    pitch_k = rng.uniform(1.6, 1.8) if kind == "text" else rng.uniform(1.35, 1.5)
    font = job.font(body)
    wr = render.Writer(page, font)
    _, head = job.paragraphs(10)
    hf = job.heading_font(body * rng.uniform(1.5, 2.0))
    hwr = render.Writer(page, hf)
    y = m
    if kind == "form":
        title = kor_annotated(job, head, 1.0, 0.0)
        hwr.line(max(m, (W - sum(hwr.advance(c) for c in title)) / 2), y, title)
        y += round(hf.size * 2.2)
        rows = rng.randint(6, 12)
        row_h, label_w = round(font.size * rng.uniform(2.2, 3.0)), round((W - 2 * m) * rng.uniform(0.22, 0.3))
        rule = max(1, round(job.dpi / 150))
        draw = ImageDraw.Draw(page)
        values, _ = job.short_lines(rows, 4, 20)
        for i in range(rows):
            ty = y + i * row_h + (row_h - font.size) // 2
            label = kor_annotated(job, rng.choice(FORM_LABELS), 0.5, 0.0)
            wr.line(m + font.size // 2, ty, label)
            if rng.random() < 0.6:
                value = values[i] if rng.random() < 0.7 else "□ 예   □ 아니오"
                wr.line(m + label_w + font.size // 2, ty, value[:int((W - 2 * m - label_w) / font.size) - 1])
            draw.rectangle((m, y + i * row_h, W - m, y + i * row_h + rule - 1), fill=0)
        draw.rectangle((m, y + rows * row_h, W - m, y + rows * row_h + 2 * rule - 1), fill=0)
        draw.rectangle((m, y, m + 2 * rule - 1, y + rows * row_h), fill=0)
        draw.rectangle((m + label_w, y, m + label_w + rule - 1, y + rows * row_h), fill=0)
        draw.rectangle((W - m - 2 * rule, y, W - m - 1, y + rows * row_h), fill=0)
        y += rows * row_h + round(font.size * 2)
        box = [(m, y, W - m, H - m)]
    else:
        hwr.line(m, y, kor_annotated(job, head, 0.7, 0.3))
        y += round(hf.size * 2.0)
        if kind == "dense" and rng.random() < 0.5:
            gap = mm(6, job.dpi)
            mid = (W - gap) // 2
            box = [(m, y, mid, H - m), (mid + gap, y, W - m, H - m)]
        else:
            box = [(m, y, W - m, H - m)]
    pitch = round(font.size * pitch_k)
    hanja, latin = rng.uniform(0.2, 0.8), rng.uniform(0.02, 0.1)
    for l, t, r, b in box:
        y = t
        while y + font.size <= b:
            run, _ = job.paragraphs(800)
            for para in run:
                text = kor_annotated(job, para, hanja, latin)
                for k, line in enumerate(wr.break_lines(text, r - l, indent=wr.em)):
                    if y + font.size > b:
                        break
                    wr.line(l + (wr.em if k == 0 else 0), y, line)
                    y += pitch
                if y + font.size > b:
                    break
    if rng.random() < 0.5:
        return render.threshold(page), {"ext": "tif", "dpi": job.dpi}
    img, angle = scanned(job, page.convert("RGB"), min(W, H) * rng.uniform(0.5, 0.9), 1.0)
    return img, {"ground": "scan", "skew": round(angle, 3)}


def korvert(job, page_unused):
    """A leaf of an old Korean book set vertically, Hangul mixed with Hanja,
    between ruled lines in a frame, scanned from old paper."""
    rng = job.rng
    lang_font = job.book_face(rng.random() < 0.3)

    def items(per_col, ncols):
        text = ""
        while len(text) < per_col * ncols + 40:
            run, _ = job.paragraphs(per_col * ncols)
            text += "".join(kor_hanja(job, p) for p in run)
        text = "".join(c for c in text if corpus_text.CJK.match(c) and c not in "\u3000")
        return classical_items(job, per_col, ncols, 0.0, text)

    _, head = job.paragraphs(10)
    mask, em = classical_leaf(job, lang_font, items, kor_hanja(job, head).replace(" ", ""), fold=rng.random() < 0.5)
    return aged_scan(job, mask, em)
def shopfront(job, page_unused, short_side=(400, 1000)):
    """A shop front: two or three signs on one facade, one of them cropped by
    the frame; returns an RGB image and its kind. short_side: the range of
    the picture's short side, pixels."""
    rng = job.rng
    short = rng.randint(*short_side)
    aspect = rng.choice((4 / 3, 3 / 2, 16 / 9))
    W, H = (round(short * aspect), short) if rng.random() < 0.7 else (short, round(short * aspect))
    img = street(job, W, H)
    path, face = job.heading_face()
    n = rng.randint(2, 3)
    lines = label_lines(job, n, 8)
    grounds = rng.sample(STREET_GROUNDS + SIGN_GROUNDS, n)
    cropped = rng.randrange(n)
    for k in range(n):
        text = lines[k % len(lines)][:rng.randint(2, 6)]
        ground, ink = grounds[k]
        along = (W if job.writing == "h" else H) * rng.uniform(0.3, 0.6)
        em = max(16, min(round(short * rng.uniform(1 / 12, 1 / 5)), int(along / max(1, len(text)))))
        pad = round(em * 0.35)
        length, across = len(text) * em + 2 * pad, em + 2 * pad
        pw, ph = (length, across) if job.writing == "h" else (across, length)
        pw, ph = min(pw, W - 2), min(ph, H - 2)
        mask = Image.new("L", (pw, ph), 255)
        wr = render.Writer(mask, render.load_font(path, face, em))
        if job.writing == "h":
            wr.line(pad, pad, text)
        else:
            wr.column(pad, pad, text)
        m = np.asarray(mask, dtype=np.float32)[..., None] / 255.0
        panel = m * np.array(ground, np.float32) + (1 - m) * np.array(ink, np.float32)
        if rng.random() < 0.5:
            # Lit from inside, brighter at one end.
            t = np.linspace(0, 1, pw if job.writing == "h" else ph, dtype=np.float32)
            ramp = 1.0 + rng.uniform(0.15, 0.45) * (t if rng.random() < 0.5 else t[::-1])
            panel *= ramp[None, :, None] if job.writing == "h" else ramp[:, None, None]
        x, y = rng.randrange(0, max(1, W - pw)), rng.randrange(0, max(1, H - ph))
        if k == cropped:
            # Off the edge along the writing, by a tenth to a third.
            off = round((pw if job.writing == "h" else ph) * rng.uniform(0.1, 0.33))
            if job.writing == "h":
                x = -off if rng.random() < 0.5 else W - pw + off
            else:
                y = -off if rng.random() < 0.5 else H - ph + off
        img.paste(Image.fromarray(np.clip(panel, 0, 255).astype(np.uint8)), (x, y))
    fill = np.asarray(img, np.float32).reshape(-1, 3).mean(axis=0)
    img, angle = camera(job, img, fill, (0.1, 0.35), (2, 7))
    return img, {"ground": "shop front", "skew": round(angle, 3)}

# ---- small and photographed documents ---------------------------------------
#
# What the development pages show once made small or photographed: a page
# reduced for a web page or a chat (short side a few hundred pixels, glyphs
# 6 to 10 pixels high) is often left undecided; a page photographed with a
# phone (blur, a dark gradient from one side, a JPEG of low quality, a
# slight tilt) is where wrong turns come from, the bars of a barcode or a
# facade read across as 一 二 三.

# The layouts a thumbnail or a photographed page is drawn from.
THUMB_DOCUMENTS = ("full", "sparse", "table", "mixed", "label")
THUMB_SIGNS = {"scene": scene, "streetsign": streetsign, "signboard": signboard, "shopfront": shopfront}
CAMERA_DOCUMENTS = ("full", "table", "sparse", "mixed")
RESAMPLING = {"lanczos": Image.Resampling.LANCZOS, "bicubic": Image.Resampling.BICUBIC,
              "bilinear": Image.Resampling.BILINEAR, "box": Image.Resampling.BOX}


def reduced(img, short, how):
    """img brought to a short side of `short` pixels by the resampling `how`."""
    k = short / min(img.size)
    size = (max(1, round(img.width * k)), max(1, round(img.height * k)))
    return img.resize(size, RESAMPLING[how]), k


def thumbnail(job, page):
    """A document or a photographed sign as a web page or a chat shows it:
    drawn at full size, then reduced to a short side of 300 to 1000 pixels;
    a PNG or a JPEG without a resolution. Returns the image and its fields."""
    rng = job.rng
    if rng.random() < 0.3:
        source = rng.choice(sorted(THUMB_SIGNS))
        # The photograph as the camera took it, larger than it is shown.
        img, fields = THUMB_SIGNS[source](job, None, short_side=(1200, 2000))
        fields = {"ground": fields["ground"], "skew": fields["skew"]}
    else:
        source = rng.choice(THUMB_DOCUMENTS)
        img, fields = LAYOUTS[(job.writing, source)](job, page), {}
        if rng.random() < 0.3:                        # a colour screenshot of the page
            img = img.convert("RGB")
    full = img.size
    how = rng.choice(sorted(RESAMPLING))
    img, k = reduced(img, rng.randint(300, 1000), how)
    ext = "png" if rng.random() < 0.5 else "jpg"
    fields.update({"source_class": source, "drawn_dpi": job.dpi, "full_size": list(full), "scale": round(k, 4),
                   "resampling": how, "ext": ext, "dpi": 0})
    if ext == "jpg":
        fields["quality"] = fields["jpeg_quality"] = rng.randint(55, 85)
    return img, fields


def barcode(job, length, height, digits):
    """A printed barcode `length` x `height` pixels (ink 0 on 255): bars
    across the length, of one to four times the narrowest width, the spaces
    between them as varied, a quiet zone at each end, and `digits` (a font
    or None) printed under the bars."""
    rng = job.rng
    module = max(1, length // rng.randint(80, 120))
    mask = Image.new("L", (length, height), 255)
    draw = ImageDraw.Draw(mask)
    text = "".join(rng.choice("0123456789") for _ in range(rng.randint(8, 13)))
    bars = height - (round(digits.size * 1.3) if digits else 0)
    x, end, ink = module * 6, length - module * 6, True
    while True:
        w = module * rng.choice((1, 1, 1, 2, 2, 3, 4))
        if x + w > end:
            break
        if ink:
            draw.rectangle((x, 0, x + w - 1, bars - 1), fill=0)
        x, ink = x + w, not ink
    if digits:
        draw.text((length // 2, height), text, font=digits, fill=0, anchor="md")
    return mask


def with_barcode(job, page):
    """The page with a strip added beside its text on one side holding a
    barcode, its bars upright or lying; returns the page and (side, bars)."""
    rng = job.rng
    length, height = mm(rng.uniform(35, 70), job.dpi), mm(rng.uniform(12, 28), job.dpi)
    digits = job.font(rng.uniform(7, 10)) if rng.random() < 0.6 else None
    code = barcode(job, length, height, digits)
    bars = "upright"
    if rng.random() < 0.5:
        code, bars = code.transpose(Image.Transpose.ROTATE_90), "lying"
    side = rng.choice(("left", "right", "top", "bottom"))
    W, H = page.size
    gap = mm(rng.uniform(4, 12), job.dpi)
    if side in ("left", "right"):
        out = Image.new("L", (W + code.width + 2 * gap, H), 255)
        out.paste(page, (code.width + 2 * gap if side == "left" else 0, 0))
        x = gap if side == "left" else W + gap
        y = rng.randrange(gap, max(gap + 1, H - code.height - gap))
    else:
        out = Image.new("L", (W, H + code.height + 2 * gap), 255)
        out.paste(page, (0, code.height + 2 * gap if side == "top" else 0))
        x = rng.randrange(gap, max(gap + 1, W - code.width - gap))
        y = gap if side == "top" else H + gap
    out.paste(code, (x, y))
    return out, (side, bars)


# Paper (RGB) a page is photographed on, and the desk around it.
CAMERA_PAPER = [(250, 250, 248), (244, 240, 228), (236, 238, 240), (248, 244, 235)]
DESK = [(60, 45, 35), (120, 95, 70), (200, 200, 195), (40, 40, 45), (150, 150, 155)]


def camerapage(job, page):
    """A document page photographed with a phone: the page (now and then
    with a barcode printed beside its text) on a desk, tilted 1 to 5
    degrees, blurred, under a dark gradient from one side, noisy, short
    side 700 to 1800 pixels, a JPEG of quality 40 to 60 without a
    resolution. Returns the image and its fields."""
    rng = job.rng
    source = rng.choice(CAMERA_DOCUMENTS)
    grey = LAYOUTS[(job.writing, source)](job, page)
    side, bars = "none", "none"
    if rng.random() < 0.5:
        grey, (side, bars) = with_barcode(job, grey)
    paper = np.array(rng.choice(CAMERA_PAPER), np.float32)
    ink = np.array([rng.uniform(10, 45)] * 3, np.float32)
    a = (np.asarray(grey, np.float32) / 255.0)[..., None]
    img = Image.fromarray(np.clip(a * paper + (1 - a) * ink, 0, 255).astype(np.uint8))
    img, _ = reduced(img, rng.randint(700, 1800), "bilinear")
    # The desk around the page, a few hundredths of it on each side.
    desk = rng.choice(DESK)
    m = [round(min(img.size) * rng.uniform(0.0, 0.08)) for _ in range(4)]
    framed = Image.new("RGB", (img.width + m[0] + m[2], img.height + m[1] + m[3]), desk)
    framed.paste(img, (m[0], m[1]))
    angle = rng.uniform(1.0, 5.0) * rng.choice((-1, 1))
    img = framed.rotate(angle, resample=Image.Resampling.BICUBIC, fillcolor=desk)
    from PIL import ImageFilter
    blur = rng.uniform(0.6, 1.5)
    img = img.filter(ImageFilter.GaussianBlur(blur))
    # The dark gradient: light falls from one side, the far side darker by
    # a share of the light.
    W, H = img.size
    toward = rng.uniform(0, 2 * math.pi)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    t = (xx / W - 0.5) * math.cos(toward) + (yy / H - 0.5) * math.sin(toward)
    dark = rng.uniform(0.3, 0.55)
    light = 1.0 - (t - t.min()) / max(1e-6, t.max() - t.min()) * dark
    arr = np.asarray(img, np.float32) * light[..., None] + job.np_rng.normal(0, rng.uniform(2, 6), (H, W, 3))
    img = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8))
    quality = rng.randint(40, 60)
    return img, {"source_class": source, "drawn_dpi": job.dpi, "barcode": bars, "barcode_side": side, "skew": round(angle, 3),
                 "blur": round(blur, 3), "darkening": round(dark, 3), "dark_toward": round(math.degrees(toward), 1),
                 "quality": quality, "jpeg_quality": quality}


LAYOUTS = {
    ("h", "full"): h_full, ("h", "sparse"): h_sparse, ("h", "table"): h_table,
    ("h", "noisy"): h_noisy, ("h", "picture"): h_picture, ("h", "label"): h_label,
    ("v", "full"): v_full, ("v", "sparse"): v_sparse, ("v", "table"): v_table,
    ("v", "noisy"): v_noisy, ("v", "picture"): v_picture, ("v", "label"): v_label,
    ("h", "mixed"): h_mixed, ("v", "mixed"): v_mixed,
    ("h", "scene"): scene, ("v", "scene"): scene,
    ("h", "signboard"): signboard, ("v", "signboard"): signboard,
    ("h", "lightbox"): lightbox, ("v", "lightbox"): lightbox,
    ("h", "streetsign"): streetsign, ("v", "streetsign"): streetsign,
    ("h", "fewglyph"): fewglyph, ("v", "fewglyph"): fewglyph,
    ("v", "classical"): classical, ("v", "vnovel"): vnovel, ("h", "kordoc"): kordoc, ("v", "korvert"): korvert,
    ("h", "shopfront"): shopfront, ("v", "shopfront"): shopfront,
    ("h", "thumbnail"): thumbnail, ("v", "thumbnail"): thumbnail,
    ("h", "camerapage"): camerapage, ("v", "camerapage"): camerapage,
}


def skew_and_noise(job, grey):
    """Turns the page by a small angle (0.3 to 1 degree, either way), makes
    it 1-bit and sprinkles salt-and-pepper noise over it."""
    angle = job.rng.uniform(0.3, 1.0) * job.rng.choice((-1, 1))
    grey = grey.rotate(angle, resample=Image.Resampling.BICUBIC, fillcolor=255)
    ink = np.asarray(grey) < 128
    n = int(ink.size * job.rng.uniform(0.002, 0.008))
    ys = job.np_rng.integers(0, ink.shape[0], n)
    xs = job.np_rng.integers(0, ink.shape[1], n)
    half = n // 2
    ink[ys[:half], xs[:half]] = True                 # pepper
    ink[ys[half:], xs[half:]] = False                # salt
    return Image.fromarray(~ink).convert("1"), angle


def make_page(args):
    """Draws one upright page and writes its four turns; returns the
    manifest records."""
    out, seed, index, lang, writing, cls, dpi, turns = args
    job = Job(seed, index, lang, writing, cls, dpi)
    grey = LAYOUTS[(writing, cls)](job, blank(A4, dpi))
    extra, own_quality = {}, None
    if cls == "fewglyph":
        img, medium, extra = grey
        ext, dpi = ("jpg", 0) if medium == "photo" else ("tif", dpi)
    elif isinstance(grey, tuple):     # a picture and what it is: a JPEG without a resolution unless it says
        img, extra = grey
        ext, dpi, own_quality = extra.pop("ext", "jpg"), extra.pop("dpi", 0), extra.pop("quality", None)
    elif cls == "picture":
        img, ext = grey, "png"
    elif cls == "noisy":
        img, angle = skew_and_noise(job, grey)
        img, ext, extra = img, "tif", {"skew": round(angle, 3)}
    else:
        img, ext = render.threshold(grey), "tif"
    recs = []
    upright = "%04d_%s_%s_%s_%d" % (index, lang, writing, cls, dpi)
    quality = job.rng.randint(60, 90)
    quality = own_quality or quality
    for code in turns:
        name = "%s_r%d.%s" % (upright, code, ext)
        turned = img.transpose(TURN[code]) if TURN[code] is not None else img
        path = os.path.join(out, name)
        if ext == "jpg":
            turned.save(path, quality=quality)
        elif ext == "tif":
            turned.save(path, compression="group4", dpi=(dpi, dpi))
        elif dpi:
            turned.save(path, dpi=(dpi, dpi), optimize=False)
        else:                                        # a picture without a resolution
            turned.save(path, optimize=False)
        rec = {"file": name, "class": cls, "lang": lang, "writing": writing, "dpi": dpi,
               "truth": code, "upright": upright, "font": job.font_name,
               "source": sorted(set(job.sources)), "width": turned.width, "height": turned.height}
        if job.pool != "default":
            rec["font_kind"] = job.font_kind
        rec.update(extra)
        recs.append(rec)
    return recs


# The columns a manifest of real pages needs (tab-separated, with a header
# line; more columns are kept as they are): the image's file name, relative
# to the folder of the images, and what is on it.
REAL_COLUMNS = ("file", "language", "writing", "kind")
REAL_WRITINGS = ("h", "v", "mixed")
REAL_EXTENSIONS = (".jpg", ".jpeg", ".png", ".tif", ".tiff", ".bmp", ".gif", ".webp")


def read_real_manifest(path):
    """The rows of a manifest of real pages, as dicts; raises ValueError
    saying what is wrong with it."""
    with open(path, encoding="utf-8") as f:
        lines = [ln.rstrip("\n").rstrip("\r") for ln in f if ln.strip() and not ln.startswith("#")]
    if not lines:
        raise ValueError("%s: empty" % path)
    head = lines[0].split("\t")
    missing = [c for c in REAL_COLUMNS if c not in head]
    if missing:
        raise ValueError("%s: no column %s" % (path, ", ".join(missing)))
    rows = []
    for n, ln in enumerate(lines[1:], 2):
        cells = ln.split("\t")
        if len(cells) != len(head):
            raise ValueError("%s:%d: %d cells for %d columns" % (path, n, len(cells), len(head)))
        row = dict(zip(head, cells))
        if row["writing"] not in REAL_WRITINGS:
            raise ValueError("%s:%d: writing %r is none of %s" % (path, n, row["writing"], "/".join(REAL_WRITINGS)))
        if not row["file"].lower().endswith(REAL_EXTENSIONS) or "/" in row["file"] or row["file"].startswith("."):
            raise ValueError("%s:%d: %r is not an image's file name" % (path, n, row["file"]))
        rows.append(row)
    return rows


def real_pages(out, set_name, images_dir, manifest, turns_of):
    """The upright real images of a manifest, each written in its turns as
    PNG with its pixels, colours and resolution (when the file has one) as
    they are, so that the command sees what a user would hand it."""
    recs = []
    for k, row in enumerate(read_real_manifest(manifest)):
        src = os.path.join(images_dir, row["file"])
        img = Image.open(src)
        img.load()
        dpi = img.info.get("dpi")
        stem = os.path.splitext(row["file"])[0]
        upright = "real_%s_%s" % (set_name, stem)
        for code in turns_of(k):
            name = "%s_r%d.png" % (upright, code)
            turned = img.transpose(TURN[code]) if TURN[code] is not None else img
            turned.save(os.path.join(out, name), **({"dpi": dpi} if dpi else {}))
            recs.append({"file": name, "class": "real", "set": set_name, "lang": row["language"],
                         "writing": row["writing"], "kind": row["kind"], "dpi": 0,
                         "file_dpi": [round(float(v), 2) for v in dpi] if dpi else None,
                         "truth": code, "upright": upright, "font": None, "source": [src],
                         "width": turned.width, "height": turned.height})
    return recs


# The real page sets of the evaluation: a name, the option that gives the
# folder of the images, its default next to the project, and the manifest
# (None: MANIFEST.tsv in the folder itself).
NDL_CREDIT = ("the NDL scans are pages of the National Diet Library Digital Collections "
              "(National Diet Library, Japan), licence CC BY 4.0")
REAL_SETS = [("ndl", "pages", "pages", os.path.join(os.path.dirname(os.path.abspath(__file__)), "ndl_pages.tsv")),
             ("realpages", "realpages", "realpages", None)]


TEXT = {}
# The pool of faces and, for the other pool, the faces admitted to each
# (language, whether the page is set with Hanja) as (name, path, index).
FONTS = {"pool": "default", "admitted": {}}
# Korean classes that set Sino-Korean words in Hanja.
HANJA_CLASSES = ("kordoc", "korvert")


def _init_worker(fonts=None):
    for lang in ("jpn", "chi_sim", "chi_tra", "kor"):
        TEXT[lang] = corpus_text.TextSource(lang)
    if fonts:
        FONTS.update(fonts)


def char_counts(source):
    """How often each character occurs in all the text of a language."""
    counts = collections.Counter()
    for path in source.files:
        paras, heads = source._read(path)
        for p in paras + heads:
            counts.update(p)
    return counts


def admit_other_faces():
    """The faces of the other pool each language may be set in, and why the
    others may not: ({(lang, hanja): [(name, path, index)]}, {name/lang: why})."""
    admitted, refused = {}, {}
    hanja = "".join(sorted(set("".join(HANJA.values()))))
    for lang in TEXT:
        counts = char_counts(TEXT[lang])
        for with_hanja in (False, True) if lang == "kor" else (False,):
            def admit(path, index):
                why = render.coverage(path, index, lang, counts, hanja if with_hanja else "")
                if why:
                    name = next(e[0] for e in render.OTHER[lang] if e[1] == path and e[2] == index)
                    refused["%s/%s%s" % (name, lang, "+hanja" if with_hanja else "")] = why
                return why is None
            admitted[(lang, with_hanja)] = render.fonts_for(lang, "other", admit)
    return admitted, refused


def plan(seed, count, small):
    """The list of (index, lang, writing, class, dpi, turns) to draw."""
    if small:
        return [(0, "jpn", "h", "full", 300, [0, 1, 2, 3]),
                (1, "jpn", "v", "sparse", 200, [1, 3]),
                (2, "chi_sim", "h", "label", 300, [2])]
    cells = [(lw[0], lw[1], c, d) for lw in LANG_WRITING for c in CLASSES for d in DPIS]
    random.Random(seed).shuffle(cells)
    n = math.ceil(count / 4)
    pages = [(i,) + cells[i % len(cells)] + ([0, 1, 2, 3],) for i in range(n)]
    # Each extra class: a cycle of its own, indices past the default ones.
    per_class = math.ceil(n / len(CLASSES))
    for k, c in enumerate(EXTRA_CLASSES):
        extra = [(lw[0], lw[1], c, d) for lw in EXTRA_LANG_WRITING.get(c, LANG_WRITING) for d in DPIS]
        random.Random("%d/%s" % (seed, c)).shuffle(extra)
        base = (k + 1) * 1000000
        pages += [(base + i,) + extra[i % len(extra)] + ([0, 1, 2, 3],) for i in range(per_class)]
    return pages


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", default=os.path.join(root, "eval", "out", "corpus"))
    ap.add_argument("--count", type=int, default=672, help="synthetic pages, all four turns counted")
    ap.add_argument("--small", action="store_true", help="a few pages for a quick check (CI)")
    for name, opt, default, _ in REAL_SETS:
        ap.add_argument("--" + opt, default=os.path.join(os.path.dirname(root), "shared", default),
                        help="folder of upright real images (%s; default ../shared/%s from the project "
                             "root; 'none' leaves them out)" % (name, default))
    ap.add_argument("--real-only", action="store_true", help="only the real pages, no synthetic ones")
    ap.add_argument("--classes", default=None,
                    help="only these synthetic classes (comma-separated; the same pages as in the whole corpus)")
    ap.add_argument("--fonts", choices=render.POOLS, default="default",
                    help="the faces pages are set in: default (Noto CJK and IPA) or other (Debian's other CJK "
                         "faces: Ming, Kai, Hei and Gothic, brush, hand-written, rounded, display; "
                         "scripts/install-deps.sh eval-fonts)")
    ap.add_argument("-j", "--jobs", type=int, default=min(8, os.cpu_count() or 1))
    a = ap.parse_args()
    classes = a.classes.split(",") if a.classes else CLASSES
    unknown = [c for c in classes if c not in CLASSES + EXTRA_CLASSES]
    if unknown:
        print("make_corpus: no class %s; the classes are %s" % (", ".join(unknown), ", ".join(CLASSES + EXTRA_CLASSES)),
              file=sys.stderr)
        return 2

    _init_worker()
    missing = [lang for lang, src in TEXT.items() if not src.available()]
    if missing:
        print("make_corpus: no text for %s; install the eval profile: scripts/install-deps.sh eval"
              % ", ".join(missing), file=sys.stderr)
        return MISSING_PACKAGES
    for _, path, _ in sum((render.fonts_for(lang) for lang in TEXT), []):
        if not os.path.exists(path):
            print("make_corpus: font %s missing; install the eval profile: scripts/install-deps.sh eval"
                  % path, file=sys.stderr)
            return MISSING_PACKAGES
    refused = {}
    if a.fonts == "other":
        lacking = [p for p in render.other_files() if not os.path.exists(p)]
        try:
            import fontTools  # noqa: F401
        except ImportError:
            lacking.append("python3-fonttools")
        if lacking:
            print("make_corpus: %s missing; install the eval-fonts profile: scripts/install-deps.sh eval-fonts"
                  % ", ".join(lacking), file=sys.stderr)
            return MISSING_PACKAGES
        admitted, refused = admit_other_faces()
        empty = [lang for (lang, hanja), faces in admitted.items() if not faces]
        if empty:
            print("make_corpus: no face of the other pool can set %s" % ", ".join(empty), file=sys.stderr)
            return 2
        FONTS.update(pool="other", admitted=admitted)

    os.makedirs(a.out, exist_ok=True)
    for n in os.listdir(a.out):                      # a corpus is written whole
        if n.endswith((".tif", ".png", ".jpg")) or n in ("manifest.jsonl", "corpus.json"):
            os.remove(os.path.join(a.out, n))
    work = [] if a.real_only else [(a.out, a.seed) + p for p in plan(a.seed, a.count, a.small) if p[3] in classes]
    recs = []
    if a.jobs > 1:
        with multiprocessing.Pool(a.jobs, initializer=_init_worker, initargs=(dict(FONTS),)) as pool:
            for r in pool.imap(make_page, work):
                recs += r
    else:
        for w in work:
            recs += make_page(w)
    real_sets = {}
    for name, opt, _, manifest in REAL_SETS:
        folder = getattr(a, opt.replace("-", "_"))
        manifest = manifest or os.path.join(folder, "MANIFEST.tsv")
        if folder == "none":
            continue
        if not os.path.isdir(folder) or not os.path.exists(manifest):
            print("make_corpus: no real pages at %s; the %s set is left out" % (folder, name), file=sys.stderr)
            continue
        try:
            recs += real_pages(a.out, name, folder, manifest, (lambda k: [3] if k == 0 else []) if a.small
                               else (lambda k: [0, 1, 2, 3]))
        except (OSError, ValueError) as e:
            print("make_corpus: %s" % e, file=sys.stderr)
            return 2
        real_sets[name] = folder
    with open(os.path.join(a.out, "manifest.jsonl"), "w", encoding="utf-8") as f:
        for r in recs:
            f.write(json.dumps(r, ensure_ascii=False) + "\n")
    meta = {"seed": a.seed, "count": 0 if a.real_only else a.count, "small": a.small, "pages": len(recs),
            "real_sets": real_sets, "packages": corpus_text.package_versions(a.fonts == "other"),
            "credit": NDL_CREDIT if "ndl" in real_sets else None}
    if a.fonts != "default":
        meta["fonts"] = {"pool": a.fonts, "refused": refused,
                         "admitted": {"%s%s" % (lang, "+hanja" if h else ""): [f[0] for f in faces]
                                      for (lang, h), faces in sorted(FONTS["admitted"].items())}}
    with open(os.path.join(a.out, "corpus.json"), "w", encoding="utf-8") as f:
        json.dump(meta, f, ensure_ascii=False, indent=1)
    print("make_corpus: %d pages in %s" % (len(recs), a.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
