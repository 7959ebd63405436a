"""OCRmyPDF plugin: page orientation of Japanese, Chinese and Korean pages by nvorient.

With ``--rotate-pages``, OCRmyPDF asks its OCR engine which way each page is
turned. This plugin answers that question with nvorient for the CJK
languages of ``-l`` (jpn, chi_sim, chi_tra, kor and their _vert variants)
and leaves every other language to Tesseract's orientation detection.

Use it by path::

    ocrmypdf --plugin /path/to/nvorient_ocrmypdf.py -l jpn --rotate-pages in.pdf out.pdf

or install it (``pip install integrations/ocrmypdf``), after which OCRmyPDF
loads it through its ``ocrmypdf`` entry point.

Each OCRmyPDF worker process (and its threads, with ``--use-threads``)
keeps one detector per language, made on its first page, with its models
loaded: the Python module ``nvorient`` (libnvorient_detect) in the process
itself when it can be imported and ``--nvorient`` is not given, else one
``nvorient detect --json --files-from -`` process that answers one file per
line. A lock keeps the threads of a process from using it at once; a
process that dies is started again once for the page, after which the page
goes to Tesseract. The command is ``--nvorient PATH``, else ``$NVORIENT``,
else ``nvorient`` on PATH.

OCRmyPDF draws the page it asks about as a grey JPEG. When ``-l`` names a
CJK language and the page is one image and nothing else, shown pixel for
pixel over the whole page at the preview's resolution (a scan or a
photograph put into a PDF by img2pdf or a scanner), the plugin hands
nvorient that image itself instead: the pixels Ghostscript would draw,
without drawing them. An image kept with PNG's predictors (img2pdf's
from a PNG) is written out as a PNG file around its own compressed data,
nothing decoded; a plain JPEG (a scanner's, img2pdf's from a JPEG) as a
JPEG file of its own data, its header stating the preview's resolution and
without its Exif (whose orientation a PDF does not apply); one under a
/Rotate is decoded and turned as the page shows it. Any other page in colour the plugin has drawn
in colour instead, by the same Ghostscript call at the same resolution,
and kept as Ghostscript's pixels are (an uncompressed TIFF beside
OCRmyPDF's preview): a photographed page's signs are often told from
their ground by colour alone, nvorient reads a colour page's channels
apart where grey ones fail, and a JPEG's colour, blurred and blocky,
turned such pages wrong. A page without colour images, or whose colour
drawing has no colour in it after all, keeps OCRmyPDF's own preview. Only
that preview changes; the page OCRmyPDF reads and the PDF it writes are
drawn as before, and other languages get their grey preview. Should a
page previewed so go to Tesseract after all, it gets a grey JPEG made
from the plugin's preview.

OCRmyPDF turns a page when the confidence reaches ``--rotate-pages-threshold``
(default 14): an orientation that one of nvorient's rules decided maps to
14 to 30, one that no rule decided to below 14, so that by default only
decided answers turn pages.
"""

from __future__ import annotations

import atexit
import json
import logging
import os
import shutil
import subprocess
import tempfile
import struct
import threading
import zlib
from io import BytesIO
from pathlib import Path
from subprocess import PIPE, CalledProcessError

import pikepdf
from PIL import Image, ImageChops
from PIL.Image import Transpose

from ocrmypdf import hookimpl
from ocrmypdf._exec import ghostscript
from ocrmypdf.exceptions import SubprocessOutputError
from ocrmypdf.subprocess import run
from ocrmypdf.builtin_plugins.tesseract_ocr import TesseractOcrEngine
from ocrmypdf.pluginspec import OrientationConfidence

log = logging.getLogger(__name__)

# Tesseract's language names that nvorient reads, and nvorient's --lang for them.
CJK_LANGUAGES = {
    'jpn': 'jpn',
    'jpn_vert': 'jpn',
    'chi_sim': 'chi_sim',
    'chi_sim_vert': 'chi_sim',
    'chi_tra': 'chi_tra',
    'chi_tra_vert': 'chi_tra',
    'kor': 'kor',
    'kor_vert': 'kor',
}

# OCRmyPDF's default --rotate-pages-threshold, and the confidence scale
# around it: decided answers land on [DECIDED_FLOOR, DECIDED_FLOOR +
# DECIDED_SPAN], undecided ones on [0, UNDECIDED_CEILING].
DEFAULT_THRESHOLD = 14.0
DECIDED_FLOOR = DEFAULT_THRESHOLD
DECIDED_SPAN = 16.0
UNDECIDED_CEILING = 10.0
# Without a "confidence" in the result: what a decided and an undecided
# answer count as.
DECIDED_WITHOUT_CONFIDENCE = 0.5
UNDECIDED_WITHOUT_CONFIDENCE = 0.5

# OCRmyPDF's page preview for the orientation step: its Ghostscript device
# and the name its file ends with; the device the plugin draws it with.
PREVIEW_DEVICE = 'jpeggray'
PREVIEW_NAME = 'rasterize_preview.jpg'
# Ghostscript's colour pixels, written by OCRmyPDF's rasterising as the
# name's format says: an uncompressed TIFF, with the preview's resolution.
COLOUR_PREVIEW_DEVICE = 'ppmraw'
COLOUR_PREVIEW_ENDING = '_colour.tif'
# The page's own image, handed to nvorient in place of a drawing of it.
IMAGE_PREVIEW_ENDING = '_image.png'
JPEG_IMAGE_PREVIEW_ENDING = '_image.jpg'
TURNED_IMAGE_PREVIEW_ENDING = '_image.tif'
# Set by check_options in OCRmyPDF's main process when -l names a CJK
# language, before its workers start. The environment reaches a worker
# however it is started; a module variable only a forked one (Python's
# start method on Linux until 3.14, forkserver after).
COLOUR_PREVIEW_ENV = 'NVORIENT_OCRMYPDF_COLOUR_PREVIEW'

# Set by check_options when OCRmyPDF's caller left OMP_THREAD_LIMIT unset.
# OCRmyPDF then sets it for Tesseract's OCR (up to 3 threads on a document
# of few pages); the detector, which reads one small image at a time, keeps
# nvorient's own one thread: the command is started without the variable,
# the Python module told so (its own_threads). On a busy machine, three
# OpenMP threads made each page more than twice as slow.
OWN_THREADS_ENV = 'NVORIENT_OCRMYPDF_OWN_THREADS'

# What "decided_by" says when a result has no "decided".
DECIDING_RULES = {'library', 'layout', 'ink'}

# A page nvorient spends longer on than this is given up (its worker is
# stopped and the page left to Tesseract).
PAGE_SECONDS = 120


def nvorient_language(languages) -> str | None:
    """The nvorient --lang for OCRmyPDF's -l, None when it names no CJK language."""
    if not languages:
        return None
    ordered = languages if isinstance(languages, (list, tuple)) else sorted(languages)
    for language in ordered:
        if language in CJK_LANGUAGES:
            return CJK_LANGUAGES[language]
    return None


def orientation_confidence(result: dict) -> OrientationConfidence:
    """OCRmyPDF's answer for one JSON result of nvorient detect.

    angle: how far the content is turned clockwise, the opposite of the
    clockwise quarter turns that put it upright.
    """
    if result.get('error') is not None or result.get('status') != 0:
        return OrientationConfidence(angle=0, confidence=0.0)
    turns = int(result.get('orientation') or 0) % 4
    angle = (360 - 90 * turns) % 360
    decided = result.get('decided')
    if decided is None:
        decided = result.get('decided_by') in DECIDING_RULES
    confidence = result.get('confidence')
    if confidence is None:
        confidence = DECIDED_WITHOUT_CONFIDENCE if decided else UNDECIDED_WITHOUT_CONFIDENCE
        if not decided and result.get('decided_by') == 'default':
            confidence = 0.0
    confidence = min(1.0, max(0.0, float(confidence)))
    if decided:
        return OrientationConfidence(angle=angle, confidence=DECIDED_FLOOR + DECIDED_SPAN * confidence)
    # Kept strictly below the default threshold, however sure the votes are.
    return OrientationConfidence(angle=angle, confidence=min(UNDECIDED_CEILING * confidence,
                                                             DEFAULT_THRESHOLD - 0.01))


def nvorient_command(options=None) -> str | None:
    explicit = getattr(options, 'nvorient', None) if options is not None else None
    command = explicit or os.environ.get('NVORIENT') or shutil.which('nvorient')
    return command or None


class Detector:
    """One long-lived `nvorient detect --json --files-from -`, one file a line."""

    def __init__(self, command: str, language: str):
        self.command = command
        self.language = language
        self.process: subprocess.Popen | None = None
        self.lock = threading.Lock()
        self.pid = os.getpid()
        self.errors = None

    def _start(self):
        # What nvorient says on standard error (missing language data, ...)
        # is kept for the warning when it stops.
        self.errors = tempfile.TemporaryFile()
        env = None
        if os.environ.get(OWN_THREADS_ENV) == '1':
            env = {k: v for k, v in os.environ.items() if k != 'OMP_THREAD_LIMIT'}
        self.process = subprocess.Popen(
            [self.command, 'detect', '--json', '--no-progress', '-j', '1',
             '--timeout', str(PAGE_SECONDS), '--lang', self.language, '--files-from', '-'],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=self.errors,
            env=env,
            text=True,
            encoding='utf-8',
            errors='replace',
            bufsize=1,
        )

    def _ask_once(self, name: str) -> dict:
        if self.process is None or self.process.poll() is not None:
            self._start()
        assert self.process.stdin and self.process.stdout
        self.process.stdin.write(name + '\n')
        self.process.stdin.flush()
        # One line a page; lines of another file (the later pages of a file
        # of many pages asked before) are passed over.
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise BrokenPipeError('nvorient stopped' + self._said())
            result = json.loads(line)
            if result.get('file') == name:
                return result

    def _said(self) -> str:
        try:
            self.errors.seek(0)
            text = self.errors.read().decode('utf-8', 'replace').strip()
        except (OSError, AttributeError):
            return ''
        return ': ' + text.splitlines()[-1] if text else ''

    def ask(self, name: str) -> dict:
        """The first result for file `name`; the process is started again
        once if it died."""
        with self.lock:
            try:
                return self._ask_once(name)
            except (OSError, ValueError):
                self.close()
                return self._ask_once(name)

    def close(self):
        process, self.process = self.process, None
        if process is None:
            return
        try:
            if process.stdin:
                process.stdin.close()
            process.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            process.kill()
            process.wait()


class ModuleDetector:
    """The Python module's detector, in this process."""

    def __init__(self, module, language: str):
        self.module = module
        if os.environ.get(OWN_THREADS_ENV) == '1':
            module.own_threads(True)  # OCRmyPDF's OMP_THREAD_LIMIT is for its Tesseract
        self.detector = module.Detector(lang=language)  # raises when the data is missing
        self.pid = os.getpid()

    def ask(self, name: str) -> dict:
        try:
            r = self.detector.detect(name)
        except self.module.NvorientError as e:
            return {'file': name, 'error': str(e)}
        return {'file': name, 'status': r.status, 'orientation': r.orientation,
                'decided': r.decided, 'confidence': r.confidence, 'decided_by': r.decided_by}

    def close(self):
        self.detector.close()


def python_module():
    """The module nvorient with its library, None when either is missing."""
    try:
        import nvorient  # noqa: PLC0415 -- optional
    except ImportError:
        return None
    try:
        nvorient.library_path()
    except Exception:  # noqa: BLE001 -- NvorientError: no library
        return None
    return nvorient


_detectors: dict = {}
_detectors_lock = threading.Lock()


def detector_for(command: str | None, language: str, options=None):
    """This process's detector for `language` (a forked worker makes its
    own): the Python module's unless --nvorient names a command, else the
    command's; None when there is neither."""
    explicit = getattr(options, 'nvorient', None) if options is not None else None
    with _detectors_lock:
        for key in ((('module', language),) if not explicit else ()) + (((command, language),) if command else ()):
            detector = _detectors.get(key)
            if detector is not None and detector.pid == os.getpid():
                return detector
            if key[0] == 'module':
                module = python_module()
                if module is None:
                    continue
                try:
                    detector = ModuleDetector(module, language)
                except Exception as e:  # noqa: BLE001 -- any failure: the command next
                    log.debug('nvorient module not usable (%s); trying the command', e)
                    continue
            else:
                detector = Detector(command, language)
            _detectors[key] = detector
            return detector
    return None


def close_detectors():
    with _detectors_lock:
        detectors = [d for d in _detectors.values() if d.pid == os.getpid()]
        _detectors.clear()
    for detector in detectors:
        detector.close()


atexit.register(close_detectors)


class NvorientOcrEngine(TesseractOcrEngine):
    """Tesseract for everything, nvorient for the orientation of CJK pages."""

    @staticmethod
    def get_orientation(input_file: Path, options) -> OrientationConfidence:
        language = nvorient_language(getattr(options, 'languages', None))
        if language is None:
            return tesseract_orientation(input_file, options)
        command = nvorient_command(options)
        name = os.fspath(input_file)
        own = plugin_preview_of(name)
        if own:
            name = own
        detector = detector_for(command, language, options) if '\n' not in name else None
        if detector is None:
            log.warning('nvorient is not available (give --nvorient PATH or set NVORIENT); '
                        'the orientation is left to Tesseract')
            return tesseract_orientation(input_file, options)
        try:
            result = detector.ask(name)
        except (OSError, ValueError) as e:
            log.warning('nvorient failed (%s); the orientation is left to Tesseract', e)
            return tesseract_orientation(input_file, options)
        if result.get('error') is not None:
            log.warning('nvorient: %s; the orientation is left to Tesseract', result['error'])
            return tesseract_orientation(input_file, options)
        answer = orientation_confidence(result)
        log.debug('nvorient (%s): %s needs %s quarter turns (%s, decided by %s): angle %d, '
                  'confidence %.2f', 'module' if isinstance(detector, ModuleDetector) else 'command',
                  name, result.get('orientation'), 'decided' if answer.confidence >= DEFAULT_THRESHOLD
                  else 'undecided', result.get('decided_by'), answer.angle, answer.confidence)
        return answer


@hookimpl
def add_options(parser):
    group = parser.add_argument_group('nvorient', 'Orientation of CJK pages by nvorient')
    group.add_argument('--nvorient', metavar='PATH',
                       help='the nvorient command (default: $NVORIENT, else nvorient on PATH)')


def colour_preview(raster_device, output_file) -> bool:
    """Whether this page is OCRmyPDF's orientation preview of a CJK run."""
    return (os.environ.get(COLOUR_PREVIEW_ENV) == '1' and raster_device == PREVIEW_DEVICE
            and os.fspath(output_file).endswith(PREVIEW_NAME))


def colour_preview_of(preview) -> str | None:
    """Where the colour preview of OCRmyPDF's `preview` goes, None when
    `preview` is not one of OCRmyPDF's previews."""
    return preview_named(preview, COLOUR_PREVIEW_ENDING)


def preview_named(preview, ending) -> str | None:
    """The plugin's preview of OCRmyPDF's `preview` that ends with `ending`,
    None when `preview` is not one of OCRmyPDF's previews."""
    name = os.fspath(preview)
    if not name.endswith(PREVIEW_NAME):
        return None
    return name[:-len('.jpg')] + ending


# What the plugin may put beside OCRmyPDF's preview, one of them a page.
PLUGIN_PREVIEW_ENDINGS = (IMAGE_PREVIEW_ENDING, JPEG_IMAGE_PREVIEW_ENDING, TURNED_IMAGE_PREVIEW_ENDING,
                          COLOUR_PREVIEW_ENDING)


def plugin_preview_of(preview) -> str | None:
    """The preview the plugin made of the page of OCRmyPDF's `preview`
    (its own image, or its colour drawing), None when it made none."""
    for ending in PLUGIN_PREVIEW_ENDINGS:
        name = preview_named(preview, ending)
        if name and os.path.exists(name):
            return name
    return None


# Image modes (Pillow's, as pikepdf reads an image's colour space) without colour.
GREY_MODES = frozenset({'1', 'L', 'LA', 'I', 'I;16', 'F'})


def colour_image_pages(input_file) -> frozenset:
    """The pages (from 1) of the PDF that draw an image in colour (RGB,
    CMYK, a palette, ...) among their own resources; empty when the PDF
    cannot be read here."""
    pdf = open_pdf(input_file)  # the copy the pages' own images are read from
    if pdf is None:
        return frozenset()
    pages = set()
    with pdf.lock:
        try:
            for pageno, page in enumerate(pdf.pdf.pages, start=1):
                for image in page.images.values():
                    try:
                        mode = pikepdf.PdfImage(image).mode
                    except Exception:  # noqa: BLE001 -- a colour space pikepdf does not name
                        mode = None
                    if mode not in GREY_MODES:
                        pages.add(pageno)
                        break
        except Exception:  # noqa: BLE001 -- unreadable here: OCRmyPDF's own previews
            return frozenset()
    return frozenset(pages)


# The colour pages of each PDF a process drew previews of, read once: the
# file's name, size and modification time -> its pages. OCRmyPDF asks for
# every page's preview from the same copy of its input.
_colour_pages: dict = {}
_colour_pages_lock = threading.Lock()


def shows_colour_images(input_file, pageno) -> bool:
    """Whether page `pageno` (from 1) of the PDF draws an image in colour."""
    try:
        st = os.stat(input_file)
    except OSError:
        return False
    key = (os.fspath(input_file), st.st_size, st.st_mtime_ns)
    with _colour_pages_lock:
        pages = _colour_pages.get(key)
        if pages is None:
            pages = _colour_pages[key] = colour_image_pages(input_file)
    return pageno in pages


def has_colour(image) -> bool:
    """Whether `image` (a Pillow image or the path of one) is RGB with a
    pixel whose channels differ."""
    if not isinstance(image, Image.Image):
        with Image.open(image) as im:
            im.load()
            return has_colour(im)
    if image.mode != 'RGB':
        return False
    red, green, blue = image.split()
    return (ImageChops.difference(red, green).getbbox() is not None
            or ImageChops.difference(green, blue).getbbox() is not None)


# What a page may do besides drawing its image and still show only that
# image: save and restore the graphics state, place the image, and text
# in mode 3 (drawn invisible: an OCR layer).
PLACING_OPERATORS = frozenset({'q', 'Q', 'cm', 'Do'})
TEXT_OPERATORS = frozenset({'BT', 'ET', 'Tf', 'Td', 'TD', 'Tm', 'T*', 'Tc', 'Tw', 'Tz', 'TL', 'Ts', 'Tr'})
SHOWING_TEXT = frozenset({'Tj', 'TJ', "'", '"'})
# A placement this far (in points) from the page's edges still covers it.
PLACEMENT_SLACK = 0.01
# The filters of image data that hold the samples themselves.
LOSSLESS_FILTERS = (None, '/FlateDecode', '/LZWDecode', '/RunLengthDecode')
# The image colour spaces whose samples Ghostscript draws as they are, and
# the PNG colour type of each.
PNG_COLOUR_TYPES = {'/DeviceGray': (1, 0), '/DeviceRGB': (3, 2)}
# The bits a sample and colour spaces taken: PNG's rows and PDF's are the
# same for these (1-bit grey: 0 black, 1 white in both).
SAMPLE_KINDS = frozenset({(8, '/DeviceGray'), (8, '/DeviceRGB'), (1, '/DeviceGray')})


def _product(m, n):
    """The transform `m` then `n`, as PDF's [a b c d e f]."""
    a, b, c, d, e, f = m
    A, B, C, D, E, F = n
    return (a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D, e * A + f * C + E, e * B + f * D + F)


def inherited(page, key):
    """A page attribute, from the page or the page tree above it."""
    node = page
    for _ in range(64):
        if node is None:
            return None
        value = node.get(key)
        if value is not None:
            return value
        node = node.get('/Parent')
    return None


def shown_image(page):
    """The one image XObject a page draws, with the transform it is drawn
    with, when the page draws that and nothing else visible; else None."""
    resources = inherited(page.obj, '/Resources')
    xobjects = resources.get('/XObject') if resources is not None else None
    if xobjects is None:
        return None
    ctm = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
    saved = []
    text_mode = 0
    found = None
    for operands, operator in pikepdf.parse_content_stream(page):
        op = str(operator)
        if op == 'q':
            saved.append(ctm)
        elif op == 'Q':
            ctm = saved.pop() if saved else ctm
        elif op == 'cm':
            ctm = _product(tuple(float(v) for v in operands), ctm)
        elif op == 'Do':
            xobject = xobjects.get(operands[0]) if operands else None
            if found is not None or xobject is None or xobject.get('/Subtype') != '/Image':
                return None
            found = (xobject, ctm)
        elif op == 'Tr':
            text_mode = int(float(operands[0]))
        elif op in SHOWING_TEXT:
            if text_mode != 3:
                return None
        elif op not in TEXT_OPERATORS:
            return None  # painted paths, clips, inline images, shadings, graphics states
    return found


def image_as_page(input_file, pageno, raster_dpi):
    """The page's own image, when page `pageno` (from 1) of the PDF shows
    one image and nothing else, upright, pixel for pixel over its whole
    media box at `raster_dpi`, an image of 8-bit grey or RGB samples, or
    of 1-bit grey ones (0 black), that
    Ghostscript would draw as they are: (its PNG file's bytes, None) when
    its data is PNG's (FlateDecode with PNG predictors), (its JPEG file's
    bytes, None) when it is a plain JPEG (see jpeg_file), else (None, the
    image decoded) when its data is lossless. None for any other page, or
    when the PDF cannot be read here."""
    pdf = open_pdf(input_file)
    if pdf is None:
        return None
    with pdf.lock:
        try:
            page = pdf.pdf.pages[pageno - 1]
            if float(inherited(page.obj, '/UserUnit') or 1) != 1:
                return None
            shown = shown_image(page)
            if shown is None:
                return None
            image, (a, b, c, d, e, f) = shown
            box = [float(v) for v in inherited(page.obj, '/MediaBox')]
            width, height = int(image.get('/Width', 0)), int(image.get('/Height', 0))
            space = image.get('/ColorSpace')
            if (image.get('/ImageMask', False) or image.get('/SMask') is not None
                    or image.get('/Mask') is not None or image.get('/Decode') is not None
                    or not isinstance(space, pikepdf.Name)
                    or (int(image.get('/BitsPerComponent', 0)), str(space)) not in SAMPLE_KINDS):
                return None
            # Placed upright (no flip, no turn) over the whole media box, at
            # the density Ghostscript draws the page at.
            slack = PLACEMENT_SLACK
            if (b != 0 or c != 0 or abs(a - (box[2] - box[0])) > slack or abs(d - (box[3] - box[1])) > slack
                    or abs(e - box[0]) > slack or abs(f - box[1]) > slack):
                return None
            if (width != round(a * float(raster_dpi.x) / 72) or height != round(d * float(raster_dpi.y) / 72)):
                return None
            components, colour_type = PNG_COLOUR_TYPES[str(space)]
            bits = int(image.get('/BitsPerComponent'))
            filters = image.get('/Filter')
            parms = image.get('/DecodeParms')
            if isinstance(filters, pikepdf.Array) and len(filters) == 1:
                filters = filters[0]
                parms = parms[0] if isinstance(parms, pikepdf.Array) and len(parms) == 1 else parms
            if (filters == '/FlateDecode' and isinstance(parms, pikepdf.Dictionary)
                    and int(parms.get('/Predictor', 1)) >= 10 and int(parms.get('/Colors', 1)) == components
                    and int(parms.get('/BitsPerComponent', 8)) == bits
                    and int(parms.get('/Columns', 1)) == width):
                return png_file(width, height, bits, colour_type, image.read_raw_bytes(), raster_dpi), None
            if filters == '/DCTDecode' and parms is None and bits == 8:
                jpeg = jpeg_file(image.read_raw_bytes(), width, height, components, raster_dpi)
                return (jpeg, None) if jpeg is not None else None
            if filters not in LOSSLESS_FILTERS:
                return None
            decoded = pikepdf.PdfImage(image).as_pil_image()
            decoded.load()
            return None, decoded
        except Exception:  # noqa: BLE001 -- anything unexpected: Ghostscript draws the page
            return None


def png_chunk(kind: bytes, data: bytes) -> bytes:
    return (struct.pack('>I', len(data)) + kind + data
            + struct.pack('>I', zlib.crc32(data, zlib.crc32(kind)) & 0xffffffff))


def png_file(width, height, bits, colour_type, idat, dpi) -> bytes:
    """A PNG file around `idat` (zlib data of PNG-filtered rows of `bits`
    a sample), stating `dpi`."""
    per_metre = (round(float(dpi.x) / 0.0254), round(float(dpi.y) / 0.0254))
    return b''.join((b'\x89PNG\r\n\x1a\n',
                     png_chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, bits, colour_type, 0, 0, 0)),
                     png_chunk(b'pHYs', struct.pack('>IIB', *per_metre, 1)),
                     png_chunk(b'IDAT', idat), png_chunk(b'IEND', b'')))


# JPEG's markers: the frames (baseline, extended, progressive; Huffman
# coded) that libjpeg and Ghostscript decode alike, the others, and the
# segments the hand-over rewrites or refuses.
JPEG_PLAIN_FRAMES = frozenset({0xC0, 0xC1, 0xC2})
JPEG_OTHER_FRAMES = frozenset({0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF})
JPEG_SOS, JPEG_APP0, JPEG_APP1, JPEG_APP14 = 0xDA, 0xE0, 0xE1, 0xEE


def jpeg_file(data: bytes, width, height, components, dpi) -> bytes | None:
    """The JPEG data of a PDF image (DCTDecode, no parameters) as a file
    nvorient reads as the PDF shows it: a JFIF header stating `dpi` in
    place of its own, and no Exif (a PDF applies no Exif orientation;
    nvorient would). None unless its frame is a plain one of `width` x
    `height` and `components` 8-bit components, or when it has an Adobe
    segment (whose colour transform a JFIF header would override)."""
    if data[:2] != b'\xff\xd8':
        return None
    kept, at, frame = [], 2, None
    while True:
        if at + 4 > len(data) or data[at] != 0xFF:
            return None
        marker = data[at + 1]
        if marker == 0xFF:  # a fill byte
            at += 1
            continue
        if marker == JPEG_SOS:
            break
        size = int.from_bytes(data[at + 2:at + 4], 'big')
        segment = data[at:at + 2 + size]
        if size < 2 or len(segment) != 2 + size:
            return None
        body = segment[4:]
        if marker in JPEG_PLAIN_FRAMES:
            if len(body) < 6:
                return None
            frame = (body[0], int.from_bytes(body[1:3], 'big'), int.from_bytes(body[3:5], 'big'), body[5])
        elif marker in JPEG_OTHER_FRAMES or (marker == JPEG_APP14 and body.startswith(b'Adobe')):
            return None
        if not (marker == JPEG_APP0 or (marker == JPEG_APP1 and body.startswith(b'Exif\0'))):
            kept.append(segment)
        at += 2 + size
    if frame != (8, height, width, components):
        return None
    density = (round(float(dpi.x)), round(float(dpi.y)))
    if not all(0 < d < 65536 for d in density):
        return None
    jfif = b'JFIF\0' + bytes((1, 2, 1)) + struct.pack('>HH', *density) + b'\0\0'
    return b''.join([b'\xff\xd8\xff\xe0', struct.pack('>H', 2 + len(jfif)), jfif, *kept, data[at:]])


class OpenPdf:
    def __init__(self, pdf):
        self.pdf = pdf
        self.lock = threading.Lock()


# The PDF a process reads its pages' images from, open: OCRmyPDF asks for
# every page's preview from the same copy of its input.
_open_pdf: dict = {}
_open_pdf_lock = threading.Lock()


def open_pdf(input_file):
    """The PDF `input_file`, kept open for this process, None when it cannot be read."""
    try:
        st = os.stat(input_file)
    except OSError:
        return None
    key = (os.fspath(input_file), st.st_size, st.st_mtime_ns, os.getpid())
    with _open_pdf_lock:
        held = _open_pdf.get(key)
        if held is None:
            for old in _open_pdf.values():
                old.pdf.close()
            _open_pdf.clear()
            try:
                held = OpenPdf(pikepdf.open(input_file))
            except Exception:  # noqa: BLE001 -- unreadable here: Ghostscript draws it
                return None
            _open_pdf[key] = held
    return held


def write_image_preview(input_file, output_file, pageno, raster_dpi, page_dpi) -> bool:
    """Writes the page's own image beside OCRmyPDF's preview `output_file`,
    as the page shows it (see image_as_page); False when the page is not one
    image shown so, and nothing is written."""
    rotation = int(inherited_rotation(input_file, pageno)) % 360
    own = image_as_page(input_file, pageno, raster_dpi)
    if own is None:
        return False
    data, decoded = own
    if data is not None and rotation == 0:
        ending = JPEG_IMAGE_PREVIEW_ENDING if data[:2] == b'\xff\xd8' else IMAGE_PREVIEW_ENDING
        with open(preview_named(output_file, ending), 'wb') as f:
            f.write(data)
        return True
    image = decoded if decoded is not None else Image.open(BytesIO(data))
    with image:
        turn = {90: Transpose.ROTATE_270, 180: Transpose.ROTATE_180, 270: Transpose.ROTATE_90}.get(rotation)
        turned = image.transpose(turn) if turn is not None else image
        dpi = page_dpi or raster_dpi
        if rotation % 180 == 90:
            dpi = dpi.flip_axis()
        turned.save(preview_named(output_file, TURNED_IMAGE_PREVIEW_ENDING), dpi=dpi)
    return True


def inherited_rotation(input_file, pageno) -> int:
    pdf = open_pdf(input_file)
    if pdf is None:
        return 0
    with pdf.lock:
        try:
            return int(inherited(pdf.pdf.pages[pageno - 1].obj, '/Rotate') or 0)
        except Exception:  # noqa: BLE001
            return 0


def draw_colour(input_file, raster_dpi, pageno, page_dpi, rotation, filter_vector):
    """Ghostscript's colour pixels of one page, as OCRmyPDF's rasterising
    gets them (the same call, with the colour device), kept in memory: a
    page without colour after all is never written or read back. Returns
    the image and the resolution to write it with."""
    raster_dpi = raster_dpi.round(6)
    if not page_dpi:
        page_dpi = raster_dpi
    args = ([ghostscript.GS, '-dQUIET', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-dInterpolateControl=-1',
             f'-sDEVICE={COLOUR_PREVIEW_DEVICE}', f'-dFirstPage={pageno}', f'-dLastPage={pageno}',
             f'-r{raster_dpi.x:f}x{raster_dpi.y:f}']
            + (['-dFILTERVECTOR'] if filter_vector else [])
            + ['-o', '-', '-sstdout=%stderr', '-dAutoRotatePages=/None', '-f', os.fspath(input_file)])
    try:
        p = run(args, stdout=PIPE, stderr=PIPE, check=True)
    except CalledProcessError as e:
        log.error(e.stderr.decode(errors='replace'))
        raise SubprocessOutputError('Ghostscript rasterizing failed') from e
    im = Image.open(BytesIO(p.stdout))
    im.load()
    turn = {90: Transpose.ROTATE_90, 180: Transpose.ROTATE_180, 270: Transpose.ROTATE_270}.get(rotation)
    if turn is not None:
        im = im.transpose(turn)
        if rotation % 180 == 90:
            page_dpi = page_dpi.flip_axis()
    return im, page_dpi


def grey_preview(preview) -> Path:
    """OCRmyPDF's grey preview, made from the plugin's when the plugin made
    only that (for Tesseract)."""
    own = plugin_preview_of(preview)
    if not os.path.exists(preview) and own:
        with Image.open(own) as im:
            im.convert('L').save(os.fspath(preview), dpi=im.info.get('dpi', (300, 300)))
    return Path(preview)


def tesseract_orientation(preview, options) -> OrientationConfidence:
    return TesseractOcrEngine.get_orientation(grey_preview(preview), options)


@hookimpl
def check_options(options):
    language = nvorient_language(getattr(options, 'languages', None))
    wanted = language is not None and bool(getattr(options, 'rotate_pages', False))
    if wanted:
        os.environ[COLOUR_PREVIEW_ENV] = '1'
    else:
        os.environ.pop(COLOUR_PREVIEW_ENV, None)
    # Before OCRmyPDF sets OMP_THREAD_LIMIT for Tesseract (see Detector).
    if os.environ.get('OMP_THREAD_LIMIT', '').isnumeric():
        os.environ.pop(OWN_THREADS_ENV, None)
    else:
        os.environ[OWN_THREADS_ENV] = '1'


@hookimpl
def rasterize_pdf_page(input_file, output_file, raster_device, raster_dpi, pageno, page_dpi,
                       rotation, filter_vector):
    # Anything else falls through to OCRmyPDF's own (None: not handled).
    if not colour_preview(raster_device, output_file):
        return None
    if write_image_preview(input_file, output_file, pageno, raster_dpi, page_dpi):
        return output_file
    if not shows_colour_images(input_file, pageno):
        return None
    # Only the colour preview is drawn; the grey one is made from it should
    # Tesseract be asked (see grey_preview).
    image, dpi = draw_colour(input_file, raster_dpi, pageno, page_dpi, rotation, filter_vector)
    with image:
        if not has_colour(image):
            return None
        image.save(colour_preview_of(output_file), dpi=dpi)
    return output_file


@hookimpl
def get_ocr_engine():
    return NvorientOcrEngine()
