"""The OCRmyPDF plugin with Debian's OCRmyPDF: pages turned four ways come
out upright with it, by path and installed by its entry point, with worker
processes and threads; a CJK run's orientation preview is drawn in colour
and nothing else OCRmyPDF draws changes; other languages stay with
Tesseract; a detector that dies is started again; both shapes of nvorient's JSON map onto OCRmyPDF's
confidence scale around its default threshold."""

import glob
import io
import os
import shutil
import signal
import subprocess
import sys
import venv
import zlib

import pytest

import pikepdf
from PIL import Image, ImageChops

from pdfs import FOUR_WAYS, MARGIN, Page, make_pdf, rotations

import nvorient_ocrmypdf as plugin


def ocrmypdf(args, env_extra=None, python='/usr/bin/python3'):
    env = dict(os.environ)
    env.update(env_extra or {})
    # OCR itself is skipped (--tesseract-timeout 0) where only the
    # orientation step is under test: it still runs, through the plugin.
    cmd = [python, '-m', 'ocrmypdf', '--rotate-pages', '--output-type', 'pdf', '--optimize', '0',
           '--jobs', '2', '-v', '1', *args]
    r = subprocess.run(cmd, capture_output=True, text=True, env=env)
    assert r.returncode == 0, r.stderr[-3000:]
    return r


@pytest.fixture(scope='module')
def four_ways(tmp_path_factory):
    path = str(tmp_path_factory.mktemp('pdf') / 'four_ways.pdf')
    make_pdf(path, FOUR_WAYS)
    return path


EXPECTED = [p.expected_rotate() for p in FOUR_WAYS]


def upright_count(path):
    return sum(a == b for a, b in zip(rotations(path), EXPECTED))


def test_with_and_without_the_plugin(nvorient, plugin_path, four_ways, tmp_path):
    with_plugin = str(tmp_path / 'with.pdf')
    r = ocrmypdf(['--plugin', plugin_path, '-l', 'jpn', '--tesseract-timeout', '0', four_ways, with_plugin],
                 {'NVORIENT': nvorient})
    assert r.stderr.count('nvorient (command): ') == len(FOUR_WAYS), r.stderr[-3000:]
    assert rotations(with_plugin) == EXPECTED
    # Without it, Tesseract's OSD (which needs OCR's time limit) decides.
    without = str(tmp_path / 'without.pdf')
    r = ocrmypdf(['-l', 'jpn', four_ways, without])
    assert 'nvorient (' not in r.stderr
    got = rotations(without)
    assert len(got) == len(FOUR_WAYS) and all(a % 90 == 0 for a in got)
    print(f'upright pages: {upright_count(with_plugin)}/{len(FOUR_WAYS)} with the plugin, '
          f'{upright_count(without)}/{len(FOUR_WAYS)} with OSD alone')
    assert upright_count(with_plugin) >= upright_count(without)


def test_threads_and_the_command_option(nvorient, plugin_path, four_ways, tmp_path):
    out = str(tmp_path / 'threads.pdf')
    env = {'NVORIENT': '/nonexistent/nvorient'}  # --nvorient wins over it
    ocrmypdf(['--plugin', plugin_path, '--use-threads', '--nvorient', nvorient, '-l', 'jpn+eng',
              '--tesseract-timeout', '0', four_ways, out], env)
    assert rotations(out) == EXPECTED


def test_the_python_module_in_the_process(plugin_path, four_ways, tmp_path):
    library = os.environ.get('NVORIENT_DETECT_LIBRARY')
    if not library:
        pytest.skip('libnvorient_detect not built')
    out = str(tmp_path / 'module.pdf')
    # No command: only the module can answer.
    r = ocrmypdf(['--plugin', plugin_path, '-l', 'jpn', '--tesseract-timeout', '0', four_ways, out],
                 {'NVORIENT': '/nonexistent/nvorient', 'NVORIENT_DETECT_LIBRARY': library,
                  'PYTHONPATH': os.environ['NVORIENT_PYTHON_DIR'], 'PATH': '/usr/bin:/bin'})
    assert r.stderr.count('nvorient (module): ') == len(FOUR_WAYS), r.stderr[-3000:]
    assert rotations(out) == EXPECTED


def kept_files(tmp_path, pattern):
    """The files of OCRmyPDF's one working folder under `tmp_path` (its
    TMPDIR, with --keep-temporary-files) matching `pattern`, in page order."""
    folders = glob.glob(str(tmp_path / 'ocrmypdf.io.*'))
    assert len(folders) == 1, folders
    return sorted(glob.glob(os.path.join(folders[0], pattern)))


def kept_run(args, tmp_path, name, env_extra=None):
    """OCRmyPDF run with its working files kept in a folder of its own."""
    work = tmp_path / name
    work.mkdir()
    r = ocrmypdf(['--keep-temporary-files', *args], dict(env_extra or {}, TMPDIR=str(work)))
    return r, work


def modes(paths):
    return [Image.open(p).mode for p in paths]


def test_other_languages_stay_with_tesseract(nvorient, plugin_path, four_ways, tmp_path):
    out = str(tmp_path / 'eng.pdf')
    # With OSD's time limit at 0, Tesseract turns nothing: any turn would be
    # the plugin's.
    r, work = kept_run(['--plugin', plugin_path, '-l', 'eng', '--tesseract-timeout', '0', four_ways, out],
                       tmp_path, 'eng', {'NVORIENT': nvorient})
    assert 'nvorient (' not in r.stderr
    assert rotations(out) == [p.rotate for p in FOUR_WAYS]
    # Tesseract is asked about OCRmyPDF's own grey preview.
    assert modes(kept_files(work, '*_rasterize_preview.jpg')) == ['L'] * len(FOUR_WAYS)


# Yellow print on a grey that Ghostscript draws as bright: OCRmyPDF's grey
# preview of such a page is blank, its colours show the text. Then a grey
# page, a grey page stored as RGB, and the same on a sheet with a margin
# (their image is not the page: Ghostscript draws them), turned by /Rotate.
IN_COLOUR = [Page('jpn_v_1.tif', yellow=True), Page('jpn_h_2.tif', yellow=True), Page('jpn_h_3.tif'),
             Page('jpn_v_2.tif', rgb=True), Page('jpn_h_2.tif', yellow=True, margin=True),
             Page('jpn_h_3.tif', margin=True), Page('jpn_h_1.tif', yellow=True, rotate=90)]
# Which preview nvorient reads of each: the page's own image (a PNG around
# its data; decoded and turned under a /Rotate), Ghostscript's colour
# drawing, or OCRmyPDF's own grey one.
PREVIEWED = ['_image.png', '_image.png', '_image.png', '_image.png', '_colour.tif', None, '_image.tif']
IN_COLOUR_MODES = ['RGB', 'RGB', 'L', 'RGB', 'RGB', 'L', 'RGB']


@pytest.fixture(scope='module')
def in_colour(tmp_path_factory):
    path = str(tmp_path_factory.mktemp('pdf') / 'in_colour.pdf')
    make_pdf(path, IN_COLOUR)
    return path


def previews_by_page(work):
    """Each page's preview: the plugin's where it made one, else OCRmyPDF's
    grey JPEG (None where neither is)."""
    ours = [p for ending in plugin.PLUGIN_PREVIEW_ENDINGS
            for p in kept_files(work, '*_rasterize_preview' + ending)]
    jpgs = kept_files(work, '*_rasterize_preview.jpg')
    by_page = {os.path.basename(p)[:6]: p for p in jpgs + ours}
    return [by_page.get(f'{k + 1:06d}') for k in range(len(IN_COLOUR))]


def same_pixels(a, b, tolerance=0):
    """Whether two image files hold the same pixels at the same resolution;
    a JPEG's within `tolerance` of each other's levels (libjpeg's decoder and
    Ghostscript's round its inverse transform a little differently)."""
    with Image.open(a) as x, Image.open(b) as y:
        if (x.mode, x.size, rounded_dpi(x)) != (y.mode, y.size, rounded_dpi(y)):
            return False
        difference = ImageChops.difference(x, y)
        if not tolerance:
            return difference.getbbox() is None
        extrema = difference.getextrema()  # per band, or one pair for a grey image
        return max(high for _, high in (extrema if isinstance(extrema[0], tuple) else [extrema])) <= tolerance


def rounded_dpi(im):
    """The resolution an image file states, as readers round it (PNG states
    pixels per metre)."""
    return tuple(round(float(v)) for v in im.info.get('dpi', (0, 0)))


def ghostscripts_drawing(pdf, pageno, folder, dpi, mode):
    """Page `pageno` drawn as OCRmyPDF's rasterising draws it with the colour
    device (its /Rotate applied), in `mode`."""
    from ocrmypdf._exec import ghostscript
    theirs = str(folder / f'theirs{pageno}.tif')
    ghostscript.rasterize_pdf(pdf, theirs, raster_device=plugin.COLOUR_PREVIEW_DEVICE, raster_dpi=dpi,
                              pageno=pageno, page_dpi=dpi, rotation=0, filter_vector=False)
    if mode != 'RGB':
        with Image.open(theirs) as im:
            im.convert(mode).save(theirs, dpi=im.info['dpi'])
    return theirs


@pytest.mark.parametrize('workers', [['--jobs', '2'], ['--use-threads']], ids=['processes', 'threads'])
def test_a_cjk_page_is_previewed_as_it_is_shown(nvorient, plugin_path, in_colour, workers, tmp_path):
    # OCRmyPDF's grey preview carries nothing to read on the yellow pages.
    r, plain = kept_run(['-l', 'jpn', '--tesseract-timeout', '0', *workers, in_colour,
                         str(tmp_path / 'plain.pdf')], tmp_path, 'plain')
    grey = kept_files(plain, '*_rasterize_preview.jpg')
    assert modes(grey) == ['L'] * len(IN_COLOUR)
    blank = subprocess.run([nvorient, 'detect', '--json', '--no-progress', '--lang', 'jpn', *grey[:2]],
                           capture_output=True, text=True)
    assert blank.stdout.count('"status": 1,') == 2, blank.stdout
    # The plugin's preview of a page that is one image is that image, of a
    # page in colour Ghostscript's colour pixels as they are, at the grey
    # preview's size and resolution; any other page keeps OCRmyPDF's very own.
    out = str(tmp_path / 'with.pdf')
    r, work = kept_run(['--plugin', plugin_path, '--nvorient', nvorient, '-l', 'jpn',
                        '--tesseract-timeout', '0', *workers, in_colour, out], tmp_path, 'with')
    previews = previews_by_page(work)
    assert [next((e for e in plugin.PLUGIN_PREVIEW_ENDINGS if p.endswith(e)), None)
            for p in previews] == PREVIEWED, previews
    assert modes(previews) == IN_COLOUR_MODES
    for preview, plain_grey, kind in zip(previews, grey, PREVIEWED):
        if kind is None:
            assert same_pixels(preview, plain_grey), preview
            continue
        with Image.open(preview) as a, Image.open(plain_grey) as b:
            assert a.size == b.size and rounded_dpi(a) == rounded_dpi(b), preview
            if kind.endswith('.tif'):
                assert a.info.get('compression') == 'raw'
    # nvorient answered every page: no grey preview was made for Tesseract.
    assert len(kept_files(work, '*_rasterize_preview.jpg')) == PREVIEWED.count(None)
    assert rotations(out) == [p.expected_rotate() for p in IN_COLOUR]


def test_tesseract_gets_a_grey_preview_when_nvorient_cannot_answer(plugin_path, in_colour, tmp_path):
    out = str(tmp_path / 'fallback.pdf')
    r, work = kept_run(['--plugin', plugin_path, '-l', 'jpn', '--tesseract-timeout', '0', in_colour, out],
                       tmp_path, 'fallback', {'NVORIENT': '/nonexistent/nvorient'})
    assert r.stderr.count('the orientation is left to Tesseract') == len(IN_COLOUR), r.stderr[-3000:]
    greys = kept_files(work, '*_rasterize_preview.jpg')
    assert modes(greys) == ['L'] * len(IN_COLOUR)
    ours = previews_by_page(work)
    assert sum(p.endswith(plugin.PLUGIN_PREVIEW_ENDINGS) for p in ours) == len(PREVIEWED) - PREVIEWED.count(None)
    for g, own in zip(greys, ours):
        with Image.open(g) as a, Image.open(own) as b:
            assert a.size == b.size and rounded_dpi(a) == rounded_dpi(b)
    # With OSD's time limit at 0, Tesseract turns nothing.
    assert rotations(out) == [p.rotate for p in IN_COLOUR]


def test_only_the_preview_is_drawn_otherwise(nvorient, plugin_path, in_colour, tmp_path):
    # No page turned (the threshold is out of reach): what OCRmyPDF draws
    # to read and to write is the same with the plugin as without it.
    args = ['-l', 'jpn', '--tesseract-timeout', '0', '--rotate-pages-threshold', '1000']
    _, plain = kept_run([*args, in_colour, str(tmp_path / 'plain.pdf')], tmp_path, 'plain')
    _, work = kept_run(['--plugin', plugin_path, '--nvorient', nvorient, *args, in_colour,
                        str(tmp_path / 'with.pdf')], tmp_path, 'with')
    for pattern in ('*_rasterize.png', '*_ocr.png'):
        ours, theirs = kept_files(work, pattern), kept_files(plain, pattern)
        assert len(ours) == len(theirs) == len(IN_COLOUR), pattern
        for a, b in zip(ours, theirs):
            with Image.open(a) as x, Image.open(b) as y:
                assert (x.mode, x.size, x.info.get('dpi')) == (y.mode, y.size, y.info.get('dpi')), a
                assert ImageChops.difference(x.convert('RGB'), y.convert('RGB')).getbbox() is None, a


def preview_hook(pdf, pageno, folder, monkeypatch, dpi=150.0):
    """The plugin's rasterize hook asked for OCRmyPDF's orientation preview
    of page `pageno` in a CJK run, at `dpi`: the plugin's preview, None when
    it left the page to OCRmyPDF."""
    from ocrmypdf.helpers import Resolution
    monkeypatch.setenv(plugin.COLOUR_PREVIEW_ENV, '1')
    output = folder / f'{pageno:06d}_rasterize_preview.jpg'
    dpi = Resolution(dpi, dpi)
    done = plugin.rasterize_pdf_page(input_file=pdf, output_file=output, raster_device='jpeggray',
                                     raster_dpi=dpi, pageno=pageno, page_dpi=dpi, rotation=0,
                                     filter_vector=False)
    own = plugin.plugin_preview_of(output)
    assert not output.exists()
    assert (done is not None) == (own is not None), pageno
    return own


def page_dpi(pdf, pageno):
    """The resolution OCRmyPDF draws a page of one image at: its image's."""
    with pikepdf.open(pdf) as p:
        page = p.pages[pageno - 1]
        (image,) = page.images.values()
        x0, _, x1, _ = (float(v) for v in page.mediabox)
        return round(int(image.Width) / ((x1 - x0) / 72 - (2 * MARGIN / 72 if IN_COLOUR[pageno - 1].margin
                                                            else 0)), 6)


@pytest.mark.parametrize('pageno', range(1, len(IN_COLOUR) + 1))
def test_the_preview_is_ghostscripts_own_drawing(in_colour, pageno, tmp_path, monkeypatch):
    # Whether handed over as it is or drawn in memory, the plugin's preview
    # must hold exactly the pixels and resolution OCRmyPDF's own drawing
    # with the colour device writes (in the image's own mode), as the page
    # shows them; a page without colour that is not one image leaves no file.
    from ocrmypdf.helpers import Resolution
    dpi = page_dpi(in_colour, pageno)
    own = preview_hook(in_colour, pageno, tmp_path, monkeypatch, dpi)
    kind = PREVIEWED[pageno - 1]
    assert (own is not None) == (kind is not None)
    if own is None:
        return
    assert own.endswith(kind)
    theirs = ghostscripts_drawing(in_colour, pageno, tmp_path, Resolution(dpi, dpi), IN_COLOUR_MODES[pageno - 1])
    assert same_pixels(own, theirs)
    if own.endswith('.tif'):
        with Image.open(own) as im:
            assert im.info.get('compression') == 'raw'


def one_image_pdf(path, content=b'q 200 0 0 100 0 0 cm /Im0 Do Q', mediabox=(0, 0, 200, 100),
                  predictors=True, jpeg=False, bilevel=False, smask=False, icc=False, grey=False,
                  jpeg_segments=b'', **image_keys):
    """A page of one 8-bit RGB image in colour, 200 x 100 pixels (at 72 dpi:
    its own size in points), its data under PNG's predictors (or plain
    Flate, or a JPEG, with `jpeg_segments` after its first; or 1-bit grey; or a grey JPEG), drawn by
    `content` (a font F1 at hand); with a soft mask, or an ICC profile's colour space; `image_keys`
    added to its dictionary."""
    pdf = pikepdf.new()
    ramp = Image.linear_gradient('L').resize((200, 100))
    im = Image.merge('RGB', [ramp, ramp.point(lambda v: 255 - v), Image.new('L', ramp.size, 128)])
    if bilevel:
        im = ramp.convert('1')  # dithered
    buf = io.BytesIO()
    im.save(buf, format='PNG')
    stream = pikepdf.Stream(pdf, b''.join(png_chunks(buf.getvalue(), b'IDAT')))
    stream.Type, stream.Subtype = pikepdf.Name.XObject, pikepdf.Name.Image
    bits, colours = (1, 1) if bilevel else (8, 3)
    stream.Width, stream.Height, stream.BitsPerComponent = 200, 100, bits
    stream.ColorSpace = pikepdf.Name.DeviceGray if bilevel else pikepdf.Name.DeviceRGB
    stream.Filter = pikepdf.Name.FlateDecode
    stream.DecodeParms = pikepdf.Dictionary(Predictor=15, Colors=colours, BitsPerComponent=bits, Columns=200)
    if not predictors:
        stream.write(zlib.compress(im.tobytes()), filter=pikepdf.Name.FlateDecode)
    if jpeg:
        buf = io.BytesIO()
        (ramp if grey else im).save(buf, format='JPEG', quality=90)
        data = buf.getvalue()
        data = data[:2] + jpeg_segments + data[2:]
        stream.write(data, filter=pikepdf.Name.DCTDecode)
        if '/DecodeParms' in stream:
            del stream['/DecodeParms']
        if grey:
            stream.ColorSpace = pikepdf.Name.DeviceGray
    if smask:
        mask = pikepdf.Stream(pdf, zlib.compress(bytes(range(200)) * 100))
        mask.Type, mask.Subtype, mask.Filter = pikepdf.Name.XObject, pikepdf.Name.Image, pikepdf.Name.FlateDecode
        mask.Width, mask.Height, mask.BitsPerComponent = 200, 100, 8
        mask.ColorSpace = pikepdf.Name.DeviceGray
        stream.SMask = mask
    if icc:
        from PIL import ImageCms
        profile = pikepdf.Stream(pdf, ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes())
        profile.N = 3
        stream.ColorSpace = pikepdf.Array([pikepdf.Name.ICCBased, profile])
    for key, value in image_keys.items():
        stream['/' + key] = value
    pdf.add_blank_page(page_size=(mediabox[2], mediabox[3]))
    page = pdf.pages[0]
    page.obj.MediaBox = list(mediabox)
    font = pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica)
    page.obj.Resources = pikepdf.Dictionary(XObject=pikepdf.Dictionary(Im0=stream, Im1=stream),
                                            Font=pikepdf.Dictionary(F1=font))
    page.obj.Contents = pikepdf.Stream(pdf, content)
    pdf.save(path)
    return path


# JPEG segments put after a test image's start: an Exif one saying "turn
# 90 degrees" (orientation 6), and an Adobe one saying its three components
# are RGB as they are (transform 0).
EXIF_TURNED = (b'\xff\xe1' + (2 + 6 + 8 + 2 + 12 + 4).to_bytes(2, 'big') + b'Exif\0\0'
               + b'MM\0\x2a\0\0\0\x08' + b'\0\x01' + b'\x01\x12\0\x03\0\0\0\x01\0\x06\0\0'
               + b'\0\0\0\0')
ADOBE_RGB = b'\xff\xee\0\x0e' + b'Adobe' + b'\0\x64\0\0\0\0\0'


def png_chunks(png, kind):
    """The data of a PNG file's chunks of `kind`, in order."""
    at, chunks = 8, []
    while at < len(png):
        size = int.from_bytes(png[at:at + 4], 'big')
        if png[at + 4:at + 8] == kind:
            chunks.append(png[at + 8:at + 8 + size])
        at += 12 + size
    return chunks


# Pages of one colour image, each with one thing changed from the page that
# is that image as Ghostscript draws it, and the preview the hook makes: the
# image itself only where Ghostscript would draw just its pixels.
@pytest.mark.parametrize('change, previewed', [
    ({}, '_image.png'),
    ({'content': b'q 2 0 0 2 0 0 cm 100 0 0 50 0 0 cm /Im0 Do Q'}, '_image.png'),  # placed in two steps
    ({'content': b'BT 3 Tr /F1 12 Tf 5 5 Td (x) Tj ET q 200 0 0 100 0 0 cm /Im0 Do Q'}, '_image.png'),
    ({'predictors': False}, '_image.tif'),  # not PNG's data: decoded
    ({'jpeg': True}, '_image.jpg'),  # its own data, its header stating the preview's resolution
    ({'jpeg': True, 'grey': True}, '_image.jpg'),
    ({'jpeg': True, 'jpeg_segments': EXIF_TURNED}, '_image.jpg'),  # an Exif orientation no PDF applies
    ({'jpeg': True, 'jpeg_segments': ADOBE_RGB}, '_colour.tif'),  # RGB samples, no transform: drawn
    ({'bilevel': True}, '_image.png'),  # 1-bit grey, black as 0 in both
    ({'bilevel': True, 'Decode': pikepdf.Array([1, 0])}, None),  # black as 1: OCRmyPDF's own
    ({'content': b'q 200 0 0 100 0 0 cm /Im0 Do Q 0 0 10 10 re f'}, '_colour.tif'),  # a path over it
    ({'content': b'q 200 0 0 100 0 0 cm /Im0 Do /Im1 Do Q'}, '_colour.tif'),  # drawn twice
    ({'content': b'q 0 0 100 100 re W n 200 0 0 100 0 0 cm /Im0 Do Q'}, '_colour.tif'),  # clipped
    ({'content': b'q 100 0 0 50 0 0 cm /Im0 Do Q'}, '_colour.tif'),  # over a quarter of the page
    ({'content': b'q -200 0 0 100 200 0 cm /Im0 Do Q'}, '_colour.tif'),  # flipped
    ({'content': b'q 200 0 40 100 0 0 cm /Im0 Do Q'}, '_colour.tif'),  # slanted
    ({'content': b'q 0 100 -200 0 200 0 cm /Im0 Do Q', 'mediabox': (0, 0, 200, 200)}, '_colour.tif'),  # turned
    ({'content': b'q 200 0 0 100 0 0 cm /Im0 Do Q BT /F1 12 Tf 5 5 Td (x) Tj ET'}, '_colour.tif'),  # text
    ({'Decode': pikepdf.Array([1, 0, 1, 0, 1, 0])}, '_colour.tif'),  # drawn inverted
    ({'smask': True}, '_colour.tif'),
    ({'icc': True}, '_colour.tif'),  # colour-managed
], ids=['the image', 'two steps', 'ocr layer', 'no predictors', 'jpeg', 'grey jpeg', 'jpeg exif', 'jpeg adobe', 'bilevel', 'bilevel inverted', 'path', 'twice', 'clipped', 'quarter',
        'flipped', 'slanted', 'turned', 'text', 'decode', 'smask', 'icc'])
def test_a_page_is_its_own_image_only_when_ghostscript_draws_it_so(change, previewed, tmp_path, monkeypatch):
    from ocrmypdf.helpers import Resolution
    pdf = one_image_pdf(str(tmp_path / 'page.pdf'), **change)
    own = preview_hook(pdf, 1, tmp_path, monkeypatch, 72.0)
    if previewed is None:  # no colour: left to OCRmyPDF
        assert own is None
        return
    assert own is not None and own.endswith(previewed), own
    mode = 'L' if change.get('bilevel') or change.get('grey') else 'RGB'
    if own.endswith('.jpg'):
        with Image.open(own) as im:
            assert 'exif' not in im.info and im.info.get('jfif_unit') == 1
    if own.endswith('.jpg'):
        assert same_pixels(own, ghostscripts_drawing(pdf, 1, tmp_path, Resolution(72.0, 72.0), mode), 8)
        return
    theirs = ghostscripts_drawing(pdf, 1, tmp_path, Resolution(72.0, 72.0), mode)
    if mode == 'L':  # a 1-bit image as Ghostscript draws it: black and white in grey
        with Image.open(own) as im:
            assert im.mode == '1'
            im.convert('L').save(own[:-4] + '_grey.png', dpi=im.info['dpi'])
        own = own[:-4] + '_grey.png'
    assert same_pixels(own, theirs)


@pytest.mark.parametrize('rotate, on_the_tree', [(90, False), (180, False), (270, False), (-90, False),
                                                 (450, False), (90, True)])
def test_a_page_under_a_rotate_is_its_image_turned_as_shown(rotate, on_the_tree, tmp_path, monkeypatch):
    # Ghostscript draws a page as its /Rotate shows it (clockwise), the
    # page's own or inherited from the page tree; the page's own image,
    # decoded, must be turned the same way.
    from ocrmypdf.helpers import Resolution
    pdf = one_image_pdf(str(tmp_path / 'page.pdf'))
    with pikepdf.open(pdf, allow_overwriting_input=True) as p:
        (p.Root.Pages if on_the_tree else p.pages[0].obj).Rotate = rotate
        p.save(pdf)
    own = preview_hook(pdf, 1, tmp_path, monkeypatch, 72.0)
    assert own is not None and own.endswith(plugin.TURNED_IMAGE_PREVIEW_ENDING), own
    assert same_pixels(own, ghostscripts_drawing(pdf, 1, tmp_path, Resolution(72.0, 72.0), 'RGB'))


def test_the_colour_pages_follow_the_file(tmp_path, monkeypatch):
    # The pages with colour images are read once per PDF: a PDF written
    # anew under the same name is read again. (Pages with a margin: their
    # image is not the page, and only a colour one is drawn by the plugin.)
    pdf = str(tmp_path / 'same_name.pdf')
    make_pdf(pdf, [Page('jpn_h_3.tif', margin=True), Page('jpn_h_2.tif', yellow=True, margin=True)])
    assert [plugin.shows_colour_images(pdf, k) for k in (1, 2)] == [False, True]
    os.remove(pdf)
    make_pdf(pdf, [Page('jpn_h_2.tif', yellow=True, margin=True), Page('jpn_h_3.tif', margin=True),
                   Page('jpn_v_1.tif', yellow=True, margin=True)])
    assert [plugin.shows_colour_images(pdf, k) for k in (1, 2, 3)] == [True, False, True]
    assert preview_hook(pdf, 1, tmp_path, monkeypatch) is not None
    assert preview_hook(pdf, 2, tmp_path, monkeypatch) is None
    # A file that is no PDF: no colour pages, OCRmyPDF's own preview.
    broken = tmp_path / 'broken.pdf'
    broken.write_bytes(b'not a pdf')
    assert not plugin.shows_colour_images(str(broken), 1)
    (tmp_path / 'of_broken').mkdir()
    assert preview_hook(str(broken), 1, tmp_path / 'of_broken', monkeypatch) is None


def test_installed_by_its_entry_point(nvorient, four_ways, tmp_path):
    env_dir = tmp_path / 'venv'
    venv.create(env_dir, system_site_packages=True, with_pip=False)
    python = str(env_dir / 'bin' / 'python')
    # Built from a copy: a build leaves its files beside the sources.
    source = tmp_path / 'plugin'
    shutil.copytree(os.path.dirname(plugin.__file__), source,
                    ignore=shutil.ignore_patterns('__pycache__', 'build', '*.egg-info'))
    r = subprocess.run([python, '-m', 'pip', 'install', '-q', '--no-index', '--no-build-isolation',
                        str(source)], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr
    out = str(tmp_path / 'installed.pdf')
    r = ocrmypdf(['-l', 'jpn', '--tesseract-timeout', '0', four_ways, out], {'NVORIENT': nvorient},
                 python=python)
    assert r.stderr.count('nvorient (command): ') == len(FOUR_WAYS), r.stderr[-3000:]
    assert rotations(out) == EXPECTED


def test_a_detector_that_dies_is_started_again(nvorient):
    sample = os.path.join(os.environ.get('NVORIENT_SAMPLES', ''), 'jpn_h_3.tif')
    detector = plugin.Detector(nvorient, 'jpn')
    try:
        assert detector.ask(sample)['orientation'] == 3
        first = detector.process.pid
        assert detector.ask(sample)['orientation'] == 3
        assert detector.process.pid == first, 'one process answers every page'
        os.kill(first, signal.SIGKILL)
        detector.process.wait()
        assert detector.ask(sample)['orientation'] == 3
        assert detector.process.pid != first
    finally:
        detector.close()


def test_a_detector_that_cannot_start_says_why(nvorient, monkeypatch):
    monkeypatch.setenv('TESSDATA_PREFIX', '/nonexistent')
    detector = plugin.Detector(nvorient, 'kor')
    with pytest.raises(BrokenPipeError, match='no Tesseract language data.*apt-get install tesseract-ocr-kor'):
        detector.ask('page.jpg')
    detector.close()


# OCRmyPDF's caller's OMP_THREAD_LIMIT, and what the detector's command
# gets: the caller's own, kept; none (nvorient's one thread) in place of the
# one OCRmyPDF set for its OCR after check_options.
@pytest.mark.parametrize('caller, ocrmypdf_sets, command_gets', [
    (None, '3', 'unset'),
    ('4', '4', '4'),
    ('1', '1', '1'),
])
def test_the_detector_keeps_its_own_threads(caller, ocrmypdf_sets, command_gets, tmp_path, monkeypatch):
    # A stand-in command answering each line with the limit it was given.
    fake = tmp_path / 'nvorient'
    fake.write_text('#!/bin/sh\nwhile read f; do echo "{\\"file\\": \\"$f\\", '
                    '\\"omp\\": \\"${OMP_THREAD_LIMIT:-unset}\\"}"; done\n')
    fake.chmod(0o755)
    if caller is None:
        monkeypatch.delenv('OMP_THREAD_LIMIT', raising=False)
    else:
        monkeypatch.setenv('OMP_THREAD_LIMIT', caller)
    monkeypatch.delenv(plugin.OWN_THREADS_ENV, raising=False)
    plugin.check_options(type('Options', (), {'languages': ['jpn'], 'rotate_pages': True})())
    monkeypatch.setenv('OMP_THREAD_LIMIT', ocrmypdf_sets)
    detector = plugin.Detector(str(fake), 'jpn')
    try:
        assert detector.ask('page.jpg') == {'file': 'page.jpg', 'omp': command_gets}
    finally:
        detector.close()
        os.environ.pop(plugin.OWN_THREADS_ENV, None)
        os.environ.pop(plugin.COLOUR_PREVIEW_ENV, None)


# The same for the Python module in OCRmyPDF's worker, where OpenMP was
# loaded long before (by pikepdf): a fresh interpreter reads a page through
# the plugin's module detector and prints its number of threads after it
# (the OpenMP threads of a parallel loop stay for the next one).
MODULE_THREADS_PROBE = """
import os, sys
sys.path.insert(0, sys.argv[1])
import nvorient_ocrmypdf as plugin
detector = plugin.ModuleDetector(plugin.python_module(), 'jpn')
assert detector.ask(sys.argv[2]).get('status') == 0
print(len(os.listdir('/proc/self/task')))
detector.close()
"""


@pytest.mark.parametrize('own_threads, ocrmypdf_sets, openmp_threads', [
    ('1', '3', False),   # the limit OCRmyPDF set for its Tesseract: nvorient's own thread
    (None, '4', True),   # the caller's own limit: OpenMP's threads
])
def test_the_module_keeps_its_own_threads(own_threads, ocrmypdf_sets, openmp_threads, plugin_path):
    library = os.environ.get('NVORIENT_DETECT_LIBRARY')
    if not library:
        pytest.skip('libnvorient_detect not built')
    env = {k: v for k, v in os.environ.items() if k != plugin.OWN_THREADS_ENV}
    env.update({'OMP_THREAD_LIMIT': ocrmypdf_sets, 'NVORIENT_DETECT_LIBRARY': library,
                'PYTHONPATH': os.environ['NVORIENT_PYTHON_DIR']})
    if own_threads:
        env[plugin.OWN_THREADS_ENV] = own_threads
    sample = os.path.join(os.environ.get('NVORIENT_SAMPLES', ''), 'jpn_h_3.tif')
    r = subprocess.run([sys.executable, '-c', MODULE_THREADS_PROBE, os.path.dirname(plugin_path), sample],
                       env=env, capture_output=True, text=True, check=False)
    assert r.returncode == 0, r.stderr
    threads = int(r.stdout)
    assert (threads >= 4) if openmp_threads else (threads <= 2), threads


@pytest.mark.parametrize('result, angle, passes', [
    # With the decision and confidence fields.
    ({'status': 0, 'orientation': 1, 'decided': True, 'confidence': 0.0}, 270, True),
    ({'status': 0, 'orientation': 3, 'decided': True, 'confidence': 1.0}, 90, True),
    ({'status': 0, 'orientation': 2, 'decided': False, 'confidence': 1.0}, 180, False),
    ({'status': 0, 'orientation': 0, 'decided': False, 'confidence': 0.2}, 0, False),
    # Only decided_by.
    ({'status': 0, 'orientation': 1, 'decided_by': 'library'}, 270, True),
    ({'status': 0, 'orientation': 2, 'decided_by': 'layout'}, 180, True),
    ({'status': 0, 'orientation': 3, 'decided_by': 'ink'}, 90, True),
    ({'status': 0, 'orientation': 1, 'decided_by': 'votes'}, 270, False),
    ({'status': 0, 'orientation': 0, 'decided_by': 'default'}, 0, False),
    # No orientation.
    ({'status': 1, 'orientation': None, 'decided_by': None}, 0, False),
    ({'file': 'x', 'error': 'cannot open'}, 0, False),
])
def test_confidence_around_the_default_threshold(result, angle, passes):
    answer = plugin.orientation_confidence(result)
    assert answer.angle == angle
    assert (answer.confidence >= 14) == passes, answer
    assert 0 <= answer.confidence <= 30


def test_more_confident_decisions_score_higher():
    low = plugin.orientation_confidence({'status': 0, 'orientation': 1, 'decided': True, 'confidence': 0.1})
    high = plugin.orientation_confidence({'status': 0, 'orientation': 1, 'decided': True, 'confidence': 0.9})
    assert high.confidence > low.confidence


@pytest.mark.parametrize('languages, expected', [
    (['jpn'], 'jpn'), (['eng', 'chi_tra_vert'], 'chi_tra'), ({'kor_vert'}, 'kor'),
    (['chi_sim', 'jpn'], 'chi_sim'), (['eng', 'deu'], None), ([], None), (None, None),
])
def test_languages(languages, expected):
    assert plugin.nvorient_language(languages) == expected
