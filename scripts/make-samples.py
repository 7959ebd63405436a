#!/usr/bin/python3
"""Renders the sample pages in samples/: real text from Debian's Japanese and
Chinese manual pages (manpages-ja, manpages-zh) set in Noto CJK
(fonts-noto-cjk) at 300 dpi, in horizontal lines and in vertical columns,
and turned by quarter turns. Each page is a 1-bit G4 TIFF with its resolution.

    scripts/make-samples.py [OUTDIR]        (default: samples)

Needs python3-pil, fonts-noto-cjk, manpages-ja and manpages-zh
(scripts/install-deps.sh samples). The output is the same on every run.

samples/expected.txt lists every page with the orientation code that puts it
upright (the clockwise quarter turns nvorient should report).
"""

import gzip
import os
import re
import sys

from PIL import Image, ImageDraw, ImageFont

DPI = 300
PAGE_W, PAGE_H = 1240, 1754          # A6 at 300 dpi
MARGIN = 110
FONT_PX = 44                         # 10.5 pt at 300 dpi
PITCH = int(FONT_PX * 1.75)          # line (or column) pitch
FONT = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"
FONT_INDEX = {"jpn": 0, "chi_sim": 2}  # JP, SC faces of the collection

# (name, language, manual page, writing, orientation code of the result)
PAGES = [
    ("jpn_h_0", "jpn", "/usr/share/man/ja/man1/ls.1.gz", "h", 0),
    ("jpn_h_1", "jpn", "/usr/share/man/ja/man1/ls.1.gz", "h", 1),
    ("jpn_h_2", "jpn", "/usr/share/man/ja/man1/ls.1.gz", "h", 2),
    ("jpn_h_3", "jpn", "/usr/share/man/ja/man1/ls.1.gz", "h", 3),
    ("jpn_v_0", "jpn", "/usr/share/man/ja/man1/cp.1.gz", "v", 0),
    ("jpn_v_1", "jpn", "/usr/share/man/ja/man1/cp.1.gz", "v", 1),
    ("jpn_v_2", "jpn", "/usr/share/man/ja/man1/cp.1.gz", "v", 2),
    ("jpn_v_3", "jpn", "/usr/share/man/ja/man1/cp.1.gz", "v", 3),
    ("chi_sim_h_1", "chi_sim", "/usr/share/man/zh_CN/man1/ls.1.gz", "h", 1),
    ("chi_sim_v_2", "chi_sim", "/usr/share/man/zh_CN/man1/cp.1.gz", "v", 2),
]

CJK = re.compile(r"[\u3040-\u30ff\u3400-\u9fff\uff00-\uffef\u3000-\u303f]")


def man_text(path):
    """The running text of a manual page: groff requests dropped, escapes
    removed, only lines that are mostly CJK kept."""
    with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    out = []
    for line in lines:
        if line.startswith((".", "'")):
            continue
        line = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", line)
        line = re.sub(r"\\\(..", "", line)
        line = line.replace("\\-", "-").replace("\\&", "").replace("\\,", "")
        line = line.replace("\\/", "").replace("\\e", "\\").replace("\\ ", " ")
        line = re.sub(r"\\.", "", line).strip()
        cjk = len(CJK.findall(line))
        if line and cjk * 2 >= len(line.replace(" ", "")):
            out.append(line)
    return "".join(out)


# Signs that vertical writing sets turned a quarter clockwise.
TURNED_IN_COLUMNS = set("ー－—-~〜…‥()（）「」『』[]［］〔〕{}｛｝<>〈〉《》【】=＝")


def draw_glyph(page, font, c, x, y, column):
    """One glyph centred in the square cell at (x, y); in a column the signs
    that vertical writing turns are turned a quarter clockwise."""
    size = 2 * FONT_PX
    cell = Image.new("L", (size, size), 0)
    ImageDraw.Draw(cell).text((size // 2, size // 2), c, font=font, fill=255, anchor="mm")
    if column and c in TURNED_IN_COLUMNS:
        cell = cell.transpose(Image.Transpose.ROTATE_270)
    page.paste(0, (x + FONT_PX // 2 - size // 2, y + FONT_PX // 2 - size // 2), cell)


def render(text, lang, writing):
    font = ImageFont.truetype(FONT, FONT_PX, index=FONT_INDEX[lang])
    page = Image.new("L", (PAGE_W, PAGE_H), 255)
    chars = [c for c in text if not c.isspace()]
    pos = 0
    if writing == "h":
        per_line = (PAGE_W - 2 * MARGIN) // FONT_PX
        y = MARGIN
        while y + FONT_PX <= PAGE_H - MARGIN and pos < len(chars):
            for i, c in enumerate(chars[pos:pos + per_line]):
                draw_glyph(page, font, c, MARGIN + i * FONT_PX, y, False)
            pos += per_line
            y += PITCH
    else:
        # Columns from right to left, each glyph drawn upright, top to bottom.
        per_col = (PAGE_H - 2 * MARGIN) // FONT_PX
        x = PAGE_W - MARGIN - FONT_PX
        while x >= MARGIN and pos < len(chars):
            for i, c in enumerate(chars[pos:pos + per_col]):
                draw_glyph(page, font, c, x, MARGIN + i * FONT_PX, True)
            pos += per_col
            x -= PITCH
    return page.point(lambda v: 0 if v < 128 else 255).convert("1")


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else "samples"
    os.makedirs(outdir, exist_ok=True)
    expected = []
    for name, lang, man, writing, code in PAGES:
        upright = render(man_text(man), lang, writing)
        # Turn the upright page counter-clockwise by code quarter turns: code
        # clockwise quarter turns then put it upright again.
        turns = [None, Image.Transpose.ROTATE_90, Image.Transpose.ROTATE_180,
                 Image.Transpose.ROTATE_270][code]
        page = upright.transpose(turns) if turns is not None else upright
        path = os.path.join(outdir, name + ".tif")
        page.save(path, compression="group4", dpi=(DPI, DPI))
        expected.append("%s.tif %s %d\n" % (name, lang, code))
    with open(os.path.join(outdir, "expected.txt"), "w") as f:
        f.write("# page language orientation-code (clockwise quarter turns to upright)\n")
        f.writelines(expected)


if __name__ == "__main__":
    main()
