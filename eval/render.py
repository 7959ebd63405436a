"""Drawing CJK text on a page, horizontally in lines and vertically in
columns, the way the sample pages of the command are drawn: every glyph
upright in its own square cell of one em; in a column the cells run top to
bottom and the columns right to left. Vertical columns use the font's
vertical forms (OpenType 'vert', through libraqm), so that brackets, the long
vowel mark and the dashes are turned and the small comma and full stop sit in
the upper right of their cell, as vertical setting puts them. Latin letters
and digits in a column are set upright as full-width forms.

All lengths are in pixels of the page being drawn; the page is an 8-bit grey
PIL image, white 255, ink 0."""

from PIL import Image, ImageDraw, ImageFont

NOTO_SERIF = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"
NOTO_SANS = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
NOTO_SANS_BOLD = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
NOTO_SERIF_BOLD = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc"
# Face index of each language in the Noto CJK collections.
NOTO_FACE = {"jpn": 0, "kor": 1, "chi_sim": 2, "chi_tra": 3}

IPA = {
    "IPAMincho": "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf",
    "IPAGothic": "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "IPAexMincho": "/usr/share/fonts/opentype/ipaexfont-mincho/ipaexm.ttf",
    "IPAexGothic": "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf",
}


def fonts_for(lang):
    """(name, path, face index) of every text face for a language."""
    face = NOTO_FACE[lang]
    out = [("NotoSerifCJK-" + lang, NOTO_SERIF, face), ("NotoSansCJK-" + lang, NOTO_SANS, face)]
    if lang == "jpn":
        out += [(name, path, 0) for name, path in sorted(IPA.items())]
    return out


def heading_font_for(lang, serif):
    return (NOTO_SERIF_BOLD if serif else NOTO_SANS_BOLD), NOTO_FACE[lang]


_font_cache = {}


def load_font(path, index, size):
    key = (path, index, size)
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(path, size, index=index,
                                              layout_engine=ImageFont.Layout.RAQM)
    return _font_cache[key]


def pt_to_px(pt, dpi):
    return max(1, round(pt * dpi / 72.0))


def _full_width(c):
    o = ord(c)
    return chr(o + 0xFEE0) if 0x21 <= o <= 0x7E else c


class Writer:
    """Sets text of one font and size on a grey page."""

    def __init__(self, page, font):
        self.page = page
        self.draw = ImageDraw.Draw(page)
        self.font = font
        self.em = font.size
        self._adv = {}

    def advance(self, c):
        if c not in self._adv:
            self._adv[c] = self.font.getlength(c)
        return self._adv[c]

    # ---- horizontal lines -------------------------------------------------
    def break_lines(self, text, width, indent=0):
        """Cuts text into lines no wider than width (CJK may break anywhere;
        the first line starts indent pixels in)."""
        lines, cur, w = [], "", indent
        for c in text:
            a = self.advance(c)
            if cur and w + a > width:
                lines.append(cur)
                cur, w = "", 0
                if c == " ":
                    continue
            cur += c
            w += a
        if cur:
            lines.append(cur)
        return lines

    def line(self, x, y, text):
        """One line with its em box's top at y; returns the line's width."""
        self.draw.text((x, y + self.em * 0.88), text, font=self.font, fill=0, anchor="ls")
        return sum(self.advance(c) for c in text)

    # ---- vertical columns -------------------------------------------------
    def break_columns(self, text, height, indent=0):
        """Cuts text into columns of at most height pixels, one em a cell."""
        per = max(1, height // self.em)
        chars = [_full_width(c) for c in text if c != " "]
        cols, first = [], max(0, per - indent // self.em)
        pos = 0
        while pos < len(chars):
            n = first if not cols else per
            cols.append("".join(chars[pos:pos + n]))
            pos += n
        return cols

    def column(self, x, y, text):
        """One column whose cells are em wide with the left edge at x,
        starting at y; returns its length in pixels."""
        for i, c in enumerate(text):
            self.draw.text((x, y + i * self.em), c, font=self.font, fill=0,
                           direction="ttb", features=["vert"])
        return len(text) * self.em


def threshold(page, level=128):
    """The grey page as a 1-bit image (ink where darker than level)."""
    return page.point(lambda v: 255 if v >= level else 0).convert("1", dither=Image.Dither.NONE)
