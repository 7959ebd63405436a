"""Drawing CJK text on a page, horizontally in lines and vertically in
columns, the way the sample pages of the command are drawn: every glyph
upright in its own square cell of one em; in a column the cells run top to
bottom and the columns right to left. Vertical columns use the font's
vertical forms (OpenType 'vert', through libraqm), so that brackets, the long
vowel mark and the dashes are turned and the small comma and full stop sit in
the upper right of their cell, as vertical setting puts them. Latin letters
and digits in a column are set upright as full-width forms.

A page's faces come from a pool: "default", the Noto CJK and IPA faces the
corpus has always been set in, or "other", Debian's other CJK faces (Ming and
Kai, Hei and Gothic, brush, hand-written, rounded and bold display faces),
each admitted to a language only when it draws every kana (or every hangul
syllable of the Korean text) and nearly every character of that language's
text; what an admitted face still lacks is left out of the text it draws,
never drawn as a blank box.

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


POOLS = ("default", "other")

_TT = "/usr/share/fonts/truetype/"
_OT = "/usr/share/fonts/opentype/"
# The other faces: name, file, face index in the file, kind of face, and the
# file of its bold (for headings; None: the face itself), with the Debian
# package each comes from.
_UMING, _UKAI = _TT + "arphic/uming.ttc", _TT + "arphic/ukai.ttc"      # fonts-arphic-uming, -ukai
_ZENHEI, _MICROHEI = _TT + "wqy/wqy-zenhei.ttc", _TT + "wqy/wqy-microhei.ttc"   # fonts-wqy-zenhei, -microhei
_SETO = _TT + "seto/setofont.ttf"                                       # fonts-seto
OTHER = {
    "chi_sim": [("UMingCN", _UMING, 0, "ming", None),
                ("UKaiCN", _UKAI, 0, "kai", None),
                ("KaitiM-GB", _TT + "arphic-gkai00mp/gkai00mp.ttf", 0, "kai", None),   # fonts-arphic-gkai00mp
                ("WenQuanYiZenHei", _ZENHEI, 0, "gothic", None),
                ("WenQuanYiMicroHei", _MICROHEI, 0, "gothic", None),
                ("SetoFont", _SETO, 0, "hand", None)],
    "chi_tra": [("UMingTW", _UMING, 2, "ming", None),
                ("UKaiTW", _UKAI, 2, "kai", None),
                ("KaitiM-Big5", _TT + "arphic-bkai00mp/bkai00mp.ttf", 0, "kai", None),  # fonts-arphic-bkai00mp
                ("cwTeXKai", _TT + "cwtex/cwkai.ttf", 0, "kai", None),                  # fonts-cwtex-kai
                ("WenQuanYiZenHei", _ZENHEI, 0, "gothic", None),
                ("WenQuanYiMicroHei", _MICROHEI, 0, "gothic", None),
                ("SetoFont", _SETO, 0, "hand", None)],
    "jpn": [("TakaoMincho", _TT + "takao-mincho/TakaoMincho.ttf", 0, "ming", None),        # fonts-takao-mincho
            ("TakaoGothic", _TT + "takao-gothic/TakaoGothic.ttf", 0, "gothic", None),      # fonts-takao-gothic
            ("VLGothic", _TT + "vlgothic/VL-Gothic-Regular.ttf", 0, "gothic", None),       # fonts-vlgothic
            ("UmeMincho", _TT + "horai-umefont/ume-tmo3.ttf", 0, "ming", None),            # fonts-horai-umefont
            ("UmeGothic", _TT + "horai-umefont/ume-tgo4.ttf", 0, "gothic", None),
            ("HanaMinA", _TT + "hanazono/HanaMinA.ttf", 0, "ming", None),                  # fonts-hanazono
            ("MPLUS1", _OT + "mplus/Mplus1-Regular.otf", 0, "gothic", _OT + "mplus/Mplus1-Bold.otf"),  # fonts-mplus
            ("MPLUS2-Black", _OT + "mplus/Mplus2-Black.otf", 0, "display", None),
            ("KouzanBrush", _TT + "kouzan-mouhitsu/kouzan-mouhitsu.ttf", 0, "brush", None),  # fonts-kouzan-mouhitsu
            ("KouzanGyousyo", _TT + "kouzan-mouhitsu/kouzan-mouhitsu-gyosho.ttf", 0, "brush", None),
            ("KleeOne", _TT + "klee/KleeOne-Regular.ttf", 0, "hand", _TT + "klee/KleeOne-SemiBold.ttf"),  # fonts-klee
            ("SetoFont", _SETO, 0, "hand", None)],
    "kor": [("UnBatang", _TT + "unfonts-core/UnBatang.ttf", 0, "ming", _TT + "unfonts-core/UnBatangBold.ttf"),  # fonts-unfonts-core
            ("UnDotum", _TT + "unfonts-core/UnDotum.ttf", 0, "gothic", _TT + "unfonts-core/UnDotumBold.ttf"),
            ("UnGungseo", _TT + "unfonts-core/UnGungseo.ttf", 0, "brush", None),
            ("UnPilgi", _TT + "unfonts-core/UnPilgi.ttf", 0, "hand", _TT + "unfonts-core/UnPilgiBold.ttf"),
            ("UnDinaru", _TT + "unfonts-core/UnDinaru.ttf", 0, "display", _TT + "unfonts-core/UnDinaruBold.ttf"),
            ("NanumGothic", _TT + "nanum/NanumGothic.ttf", 0, "gothic", _TT + "nanum/NanumGothicBold.ttf"),  # fonts-nanum
            ("NanumMyeongjo", _TT + "nanum/NanumMyeongjo.ttf", 0, "ming", _TT + "nanum/NanumMyeongjoBold.ttf"),
            ("NanumSquareRound", _TT + "nanum/NanumSquareRoundR.ttf", 0, "rounded", _TT + "nanum/NanumSquareRoundB.ttf"),
            ("BaekmukBatang", _TT + "baekmuk/batang.ttf", 0, "ming", None),                # fonts-baekmuk
            ("BaekmukGulim", _TT + "baekmuk/gulim.ttf", 0, "gothic", None),
            ("BaekmukHeadline", _TT + "baekmuk/hline.ttf", 0, "display", None)],
}
# The kind of each default face.
DEFAULT_KIND = {"Serif": "ming", "Mincho": "ming", "Sans": "gothic", "Gothic": "gothic"}

# The letters a face for a language must have every one of, and the share of
# the language's text (counted by occurrence) it must have.
# Korean: every hangul syllable its text uses (of the 11172 that Unicode
# codes, common faces draw the 2350 of KS X 1001 and leave the rest empty).
SCRIPT = {"jpn": [chr(c) for c in range(0x3041, 0x3094)] + [chr(c) for c in range(0x30A1, 0x30F7)] + ["ー"],
          "kor": None, "chi_sim": [], "chi_tra": []}
TEXT_SHARE = 0.999

_cmaps = {}


def cmap(path, index):
    """The code points a face draws something for (needs fontTools, the
    other pool only): some faces map characters they were never drawn for
    to empty glyphs, which set as blank cells."""
    key = (path, index)
    if key not in _cmaps:
        from fontTools.pens.boundsPen import ControlBoundsPen
        from fontTools.ttLib import TTFont
        with TTFont(path, fontNumber=index, lazy=True) as f:
            best = f.getBestCmap()
            if "glyf" in f:
                # An empty glyph has no data: the same offset as the next.
                loca, order = f["loca"], f.getGlyphOrder()
                inked = {n for i, n in enumerate(order) if i + 1 < len(loca) and loca[i + 1] > loca[i]}
            else:
                glyphs = f.getGlyphSet()
                inked = set()
                for n in set(best.values()):
                    pen = ControlBoundsPen(glyphs)
                    glyphs[n].draw(pen)
                    if pen.bounds is not None:
                        inked.add(n)
            _cmaps[key] = frozenset(cp for cp, n in best.items() if n in inked)
    return _cmaps[key]


def other_files():
    """Every file of the other pool."""
    return sorted({e[1] for faces in OTHER.values() for e in faces} |
                  {e[4] for faces in OTHER.values() for e in faces if e[4]})


def coverage(path, index, lang, counts, need=""):
    """None when the face may set the language's text (counts: character ->
    occurrences in that text; need: characters it must have besides),
    otherwise why not."""
    have = cmap(path, index)
    letters = SCRIPT[lang]
    if letters is None:
        letters = sorted(c for c in counts if 0xAC00 <= ord(c) <= 0xD7A3)
    lacking = [c for c in letters + list(need) if ord(c) not in have]
    if lacking:
        return "lacks %d of its letters (%s)" % (len(lacking), "".join(lacking[:8]))
    total = sum(counts.values())
    missed = sum(n for c, n in counts.items() if not c.isspace() and ord(c) not in have)
    if total and 1 - missed / total < TEXT_SHARE:
        return "has only %.2f %% of the text" % (100 * (1 - missed / total))
    return None


def fonts_for(lang, pool="default", admit=None):
    """(name, path, face index) of every text face for a language; in the
    other pool only the faces admit(path, index) accepts (all without it)."""
    if pool == "other":
        return [(name, path, index) for name, path, index, _, _ in OTHER[lang]
                if admit is None or admit(path, index)]
    face = NOTO_FACE[lang]
    out = [("NotoSerifCJK-" + lang, NOTO_SERIF, face), ("NotoSansCJK-" + lang, NOTO_SANS, face)]
    if lang == "jpn":
        out += [(name, path, 0) for name, path in sorted(IPA.items())]
    return out


def font_kind(lang, name):
    """The kind of a face: ming, gothic, kai, brush, hand, rounded, display."""
    for n, _, _, kind, _ in OTHER.get(lang, []):
        if n == name:
            return kind
    return next(k for word, k in DEFAULT_KIND.items() if word in name)


def heading_font_for(lang, serif, pool="default", face=None):
    """(path, face index) of the headings' face: in the default pool the bold
    Noto face, in the other one the bold of the page's face (name) or the
    face itself."""
    if pool == "other":
        for n, path, index, _, bold in OTHER[lang]:
            if n == face:
                return (bold, 0) if bold else (path, index)
        raise KeyError(face)
    return (NOTO_SERIF_BOLD if serif else NOTO_SANS_BOLD), NOTO_FACE[lang]


class CoveringFont(ImageFont.FreeTypeFont):
    """A face that leaves out of what it sets the characters it has no glyph
    for (a blank box is not text)."""

    def __init__(self, path, size, index):
        super().__init__(path, size, index=index, layout_engine=ImageFont.Layout.RAQM)
        self._have = cmap(path, index)

    def keep(self, text):
        return "".join(c for c in text if c.isspace() or ord(c) in self._have)

    def getmask2(self, text, *args, **kwargs):
        return super().getmask2(self.keep(text), *args, **kwargs)

    def getlength(self, text, *args, **kwargs):
        return super().getlength(self.keep(text), *args, **kwargs)

    def getbbox(self, text, *args, **kwargs):
        return super().getbbox(self.keep(text), *args, **kwargs)

    def getmask(self, text, *args, **kwargs):
        return super().getmask(self.keep(text), *args, **kwargs)


_OTHER_FILES = None


_font_cache = {}


def load_font(path, index, size):
    global _OTHER_FILES
    key = (path, index, size)
    if key not in _font_cache:
        if _OTHER_FILES is None:
            _OTHER_FILES = frozenset(other_files())
        if path in _OTHER_FILES:
            _font_cache[key] = CoveringFont(path, size, index)
        else:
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
