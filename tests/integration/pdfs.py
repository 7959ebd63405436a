"""PDFs for the integration tests, made from the sample pages.

Each page is a sample image (its truth in samples/expected.txt: the
clockwise quarter turns that make it upright) put into a PDF by img2pdf,
optionally shown turned by an existing /Rotate. A sparse page is made by
keeping only the top lines of a sample on an empty sheet; a yellow page
prints the sample in yellow on a light grey ground of the same brightness,
so that drawn grey by Ghostscript the page is blank and only its colours
show the text; an RGB page is a grey page stored as an RGB image; a page
with a margin shows its image on a sheet larger by MARGIN all round.
"""

import io
import os
from dataclasses import dataclass

import img2pdf
import pikepdf
from PIL import Image

SAMPLES = os.environ.get('NVORIENT_SAMPLES', os.path.join(os.path.dirname(__file__), '..', '..', 'samples'))


def truths():
    out = {}
    with open(os.path.join(SAMPLES, 'expected.txt')) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            name, _lang, code = line.split()
            out[name] = int(code)
    return out


@dataclass
class Page:
    sample: str          # a file of samples/
    rotate: int = 0      # /Rotate the page has in the input
    sparse: bool = False # only the top lines of the sample
    yellow: bool = False # printed in yellow on a grey of the same brightness
    rgb: bool = False    # a grey page stored as an RGB image
    margin: bool = False # a blank margin around the image

    def content_turns(self):
        """Quarter turns the page's content needs, whatever /Rotate shows."""
        return truths()[self.sample]

    def expected_rotate(self):
        """The /Rotate that shows the page upright."""
        return (90 * self.content_turns()) % 360


def sparse_image(path):
    """The sample with all but a band of its lines blanked (a few short
    lines on an empty page), in the sample's own orientation."""
    im = Image.open(path).convert('L')
    turns = truths()[os.path.basename(path)]
    upright = im.rotate(-90 * turns, expand=True)  # PIL turns counter-clockwise
    w, h = upright.size
    page = Image.new('L', (w, h), 255)
    band = upright.crop((0, 0, w, int(h * 0.22)))
    page.paste(band, (0, int(h * 0.1)))
    return page.rotate(90 * turns, expand=True)


# The grey Ghostscript draws yellow (255, 255, 0) as in a grey raster (its
# colour management gives 248; the weights of ITU-R BT.601 would give 226),
# and draws this grey as itself.
YELLOW_GROUND = 248


def yellow_image(path, ground=YELLOW_GROUND):
    """The sample printed in yellow on a grey ground as bright (to
    Ghostscript; `ground` names another grey)."""
    grey = Image.open(path).convert('L')
    # Ink where the sample is black: yellow's blue is the ink's darkness taken
    # from the ground's; its red and green are the ground's lightened to 255.
    ink = grey.point(lambda v: 255 - v)
    red_green = Image.eval(ink, lambda v: ground + (255 - ground) * v // 255)
    blue = Image.eval(ink, lambda v: ground - ground * v // 255)
    return Image.merge('RGB', (red_green, red_green, blue))


# A page's margin, in points.
MARGIN = 36


def make_pdf(path, pages):
    images = []
    for p in pages:
        src = os.path.join(SAMPLES, p.sample)
        if p.yellow:
            im = yellow_image(src)
        else:
            im = sparse_image(src) if p.sparse else Image.open(src).convert('L')
            if p.rgb:
                im = im.convert('RGB')
        buf = io.BytesIO()
        dpi = Image.open(src).info.get('dpi', (300, 300))
        im.save(buf, format='PNG', dpi=(round(float(dpi[0])), round(float(dpi[1]))))
        images.append(buf.getvalue())
    with open(path, 'wb') as f:
        f.write(img2pdf.convert(images))
    pdf = pikepdf.open(path, allow_overwriting_input=True)
    for page, p in zip(pdf.pages, pages):
        if p.rotate:
            page.obj.Rotate = p.rotate
        if p.margin:
            x0, y0, x1, y1 = (float(v) for v in page.obj.MediaBox)
            page.obj.MediaBox = [x0 - MARGIN, y0 - MARGIN, x1 + MARGIN, y1 + MARGIN]
    pdf.save(path)


def rotations(path):
    with pikepdf.open(path) as pdf:
        return [int(page.obj.get('/Rotate', 0)) % 360 for page in pdf.pages]


# Pages turned four ways: vertical and horizontal writing, a sparse page, an
# upright page, and one whose /Rotate already shows it turned.
FOUR_WAYS = [
    Page('jpn_v_1.tif'),
    Page('jpn_h_2.tif'),
    Page('jpn_h_3.tif', sparse=True),
    Page('jpn_v_0.tif'),
    Page('jpn_h_1.tif', rotate=90),   # shown upright by its /Rotate
    Page('jpn_v_2.tif', rotate=270),  # shown turned by its /Rotate
]
