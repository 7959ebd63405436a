"""Real running text for the evaluation pages, taken from Debian's own
translated documentation: the Japanese and Chinese manual pages (manpages-ja,
manpages-zh) and the Korean Debian FAQ (debian-faq-ko).

Each language gives a sorted list of source files; a source is read into a
list of paragraphs (strings) and a list of headings. Everything is sorted and
read the same way on every run, so the pages depend only on the seed and on
the installed package versions."""

import glob
import gzip
import html.parser
import re

# Ideographs, kana, Hangul, CJK punctuation and full-width forms.
CJK = re.compile(r"[\u1100-\u11ff\u3000-\u30ff\u3130-\u318f\u3400-\u4dbf"
                 r"\u4e00-\u9fff\uac00-\ud7a3\uf900-\ufaff\uff00-\uffef]")

SOURCES = {
    "jpn": ("man", "/usr/share/man/ja/man*/*.gz"),
    "chi_sim": ("man", "/usr/share/man/zh_CN/man*/*.gz"),
    "chi_tra": ("man", "/usr/share/man/zh_TW/man*/*.gz"),
    "kor": ("html", "/usr/share/doc/debian/FAQ/ko/*.html"),
}

# The Debian package each source comes from, for the corpus record.
PACKAGES = {"jpn": "manpages-ja", "chi_sim": "manpages-zh",
            "chi_tra": "manpages-zh", "kor": "debian-faq-ko"}


def cjk_share(s):
    """Share of CJK characters among the characters that are not spaces."""
    s = s.replace(" ", "").replace("\u3000", "")
    return len(CJK.findall(s)) / len(s) if s else 0.0


def _unescape_roff(line):
    line = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", line)     # font changes
    line = re.sub(r"\\\*(\(..|\[[^]]*\]|.)", "", line)    # strings
    line = re.sub(r"\\\(..", "", line)                     # special characters
    line = line.replace("\\-", "-").replace("\\&", "").replace("\\,", "")
    line = line.replace("\\/", "").replace("\\e", "\\").replace("\\ ", " ")
    line = re.sub(r"\\.", "", line)
    return re.sub(r"\s+", " ", line).strip()


_FONT_MACROS = re.compile(r"^\.(B|I|BR|BI|IB|IR|RB|RI|SM|SB)\b\s*(.*)$")
_BREAK_MACROS = re.compile(r"^\.(PP|P|LP|TP|IP|HP|br|sp|nf|fi|RS|RE|TH|in|ti)\b")


def join_text(parts):
    """Joins pieces of running text: no space between two CJK characters
    (Chinese and Japanese set none), one space elsewhere."""
    out = ""
    for t in parts:
        if out and not (CJK.match(out[-1]) and CJK.match(t[0])):
            out += " "
        out += t
    return out


def squeeze_spaces(text, lang):
    """Chinese and Japanese text has no spaces between CJK characters; some
    translations put them between words all the same, so they are dropped
    there. Korean keeps its spaces."""
    if lang == "kor":
        return text
    return re.sub(r"(?<=[^\x00-\x7f]) (?=[^\x00-\x7f])", "", text)


def read_man(path):
    """Paragraphs and headings of one manual page: text lines and the
    arguments of font macros joined into paragraphs, a paragraph ended by the
    paragraph and break requests; .SH and .SS titles become headings."""
    with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    paras, heads, cur = [], [], []

    def flush():
        if cur:
            paras.append(join_text(cur))
            cur.clear()

    for line in lines:
        m = re.match(r"^\.(SH|SS)\s+(.*)$", line)
        if m:
            flush()
            t = _unescape_roff(m.group(2).replace('"', ""))
            if t:
                heads.append(t)
            continue
        m = _FONT_MACROS.match(line)
        if m:
            line = m.group(2).replace('"', "")
        elif line.startswith((".", "'")):
            if _BREAK_MACROS.match(line):
                flush()
            continue
        t = _unescape_roff(line)
        if t:
            cur.append(t)
    flush()
    return paras, heads


class _HtmlText(html.parser.HTMLParser):
    BLOCKS = {"p", "li", "dt", "dd", "td", "h1", "h2", "h3", "h4", "title"}

    def __init__(self):
        super().__init__()
        self.paras, self.heads = [], []
        self._stack, self._buf = [], []

    def handle_starttag(self, tag, attrs):
        if tag in self.BLOCKS:
            self._flush()
            self._stack.append(tag)

    def handle_endtag(self, tag):
        if tag in self.BLOCKS:
            self._flush()
            if self._stack:
                self._stack.pop()

    def handle_data(self, data):
        if self._stack and self._stack[-1] not in ("title",):
            self._buf.append(data)

    def _flush(self):
        t = re.sub(r"\s+", " ", "".join(self._buf)).strip()
        self._buf = []
        if not t or not self._stack:
            return
        if self._stack[-1] in ("h1", "h2", "h3", "h4"):
            self.heads.append(re.sub(r"^[0-9.]+(장\.)?\s*", "", t))
        else:
            self.paras.append(t)


def read_html(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        p = _HtmlText()
        p.feed(f.read())
        p.close()
    return p.paras, p.heads


class TextSource:
    """The paragraphs of one language, read lazily source by source."""

    def __init__(self, lang):
        kind, pattern = SOURCES[lang]
        self.lang = lang
        self.reader = read_man if kind == "man" else read_html
        self.files = sorted(glob.glob(pattern))
        self._cache = {}

    def available(self):
        return bool(self.files)

    def _read(self, path):
        if path not in self._cache:
            paras, heads = self.reader(path)
            paras = [squeeze_spaces(p, self.lang) for p in paras]
            heads = [squeeze_spaces(h, self.lang) for h in heads]
            paras = [p for p in paras if len(p) >= 8 and cjk_share(p) >= 0.6]
            heads = [h for h in heads if 2 <= len(h) <= 24 and cjk_share(h) >= 0.6]
            self._cache[path] = (paras, heads)
        return self._cache[path]

    def pick(self, rng, min_chars, vertical=False):
        """A source path, its run of consecutive paragraphs holding at least
        min_chars characters (fewer when the source is short), and a heading.
        Vertical pages get text with little Latin in it."""
        need = 0.85 if vertical else 0.6
        for _ in range(200):
            path = rng.choice(self.files)
            paras, heads = self._read(path)
            paras = [p for p in paras if cjk_share(p) >= need]
            if len(paras) < 2:
                continue
            start = rng.randrange(len(paras))
            run, n = [], 0
            for p in paras[start:] + paras[:start]:
                run.append(p)
                n += len(p)
                if n >= min_chars:
                    break
            head = rng.choice(heads) if heads else clauses(run[0], self.lang)[0]
            return path, run, head
        raise RuntimeError("no usable text for %s" % self.lang)


_CLAUSE_END = re.compile(r"(?<=[、。，,．.；;：:！!？?）)」』])")


def _cut(piece, hi, lang):
    """Cuts hi characters off the front of piece; Korean at a space."""
    if lang == "kor" and " " in piece[1:hi + 1]:
        k = piece.rindex(" ", 1, hi + 1)
        return piece[:k], piece[k + 1:]
    return piece[:hi], piece[hi:]


def clauses(text, lang, lo=4, hi=16):
    """Short pieces of text cut at punctuation, each lo to hi characters,
    for the short lines of sparse pages and labels."""
    out = []
    for piece in _CLAUSE_END.split(text):
        piece = piece.strip(" 、。，,．.；;：:")
        while len(piece) > hi:
            head, piece = _cut(piece, hi, lang)
            out.append(head.strip())
            piece = piece.strip()
        if len(piece) >= lo:
            out.append(piece)
    return out or [text[:hi]]


# The packages of the other pool of faces (eval/render.py).
OTHER_FONT_PACKAGES = ("fonts-arphic-uming", "fonts-arphic-ukai", "fonts-arphic-gkai00mp", "fonts-arphic-bkai00mp",
                       "fonts-cwtex-kai", "fonts-wqy-zenhei", "fonts-wqy-microhei", "fonts-seto",
                       "fonts-takao-mincho", "fonts-takao-gothic", "fonts-vlgothic", "fonts-horai-umefont",
                       "fonts-hanazono", "fonts-mplus", "fonts-kouzan-mouhitsu", "fonts-klee",
                       "fonts-unfonts-core", "fonts-nanum", "fonts-baekmuk", "python3-fonttools")


def package_versions(other_fonts=False):
    """Versions of the packages the text and the fonts come from."""
    import subprocess
    names = sorted(set(PACKAGES.values()) | {"fonts-noto-cjk", "fonts-ipafont-gothic",
                                               "fonts-ipafont-mincho", "fonts-ipaexfont-gothic",
                                               "fonts-ipaexfont-mincho", "python3-pil"}
                   | (set(OTHER_FONT_PACKAGES) if other_fonts else set()))
    out = {}
    for n in names:
        r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", n],
                           capture_output=True, text=True)
        out[n] = r.stdout.strip() if r.returncode == 0 else None
    return out


