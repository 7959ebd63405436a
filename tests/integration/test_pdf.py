"""nvorient detect and fix on real PDFs: pages rendered and reported one by
one, rotations set without touching anything else (text layer, annotation,
metadata, image bytes), whole or not at all."""

import hashlib
import json
import os
import subprocess

import pikepdf
import pytest

from pdfs import FOUR_WAYS, Page, make_pdf, rotations


def add_text_layer(path):
    """A line of real text (Helvetica) on every page, a note annotation and
    a title: what OCRmyPDF's output and scanned archives carry."""
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        font = pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica))
        for i, page in enumerate(pdf.pages):
            resources = page.obj.Resources
            if '/Font' not in resources:
                resources.Font = pikepdf.Dictionary()
            resources.Font.FText = font
            text = f'BT /FText 11 Tf 20 20 Td (nvorient text layer page {i + 1}) Tj ET'.encode()
            page.contents_add(pdf.make_stream(text), prepend=False)
            page.obj.Annots = pdf.make_indirect(pikepdf.Array([pdf.make_indirect(pikepdf.Dictionary(
                Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Text,
                Rect=pikepdf.Array([50, 50, 70, 70]), Contents=pikepdf.String(f'note {i + 1}')))]))
        pdf.docinfo['/Title'] = 'nvorient test scan'
        pdf.save(path)


def text_of(path):
    return subprocess.run(['pdftotext', '-layout', path, '-'], check=True,
                          capture_output=True, text=True).stdout


def streams_digest(path):
    """A digest of every stream's raw bytes (images, content, fonts)."""
    with pikepdf.open(path) as pdf:
        digests = sorted(hashlib.sha256(obj.read_raw_bytes()).hexdigest()
                         for obj in pdf.objects if isinstance(obj, pikepdf.Stream))
    return digests


def annotations(path):
    with pikepdf.open(path) as pdf:
        return [[str(a.Contents) for a in page.obj.get('/Annots', [])] for page in pdf.pages], \
            str(pdf.docinfo.get('/Title'))


@pytest.fixture
def scan(tmp_path):
    path = str(tmp_path / 'scan.pdf')
    make_pdf(path, FOUR_WAYS)
    add_text_layer(path)
    return path


def run(nvorient, *args, **kw):
    return subprocess.run([nvorient, *args], capture_output=True, text=True, **kw)


def test_detect_reports_every_page_as_shown(nvorient, scan):
    r = run(nvorient, 'detect', '--json', scan)
    assert r.returncode == 0, r.stderr
    results = [json.loads(line) for line in r.stdout.splitlines()]
    assert [x['page'] for x in results] == list(range(1, len(FOUR_WAYS) + 1))
    for x, page in zip(results, FOUR_WAYS):
        shown = (page.content_turns() - page.rotate // 90) % 4
        assert x['orientation'] == shown, x
        assert x['dpi_from'] == 'rendered' and x['dpi'] == 300
    # The same PDF on standard input.
    with open(scan, 'rb') as f:
        piped = run(nvorient, 'detect', '--json', '-', stdin=f)
    assert [json.loads(l)['orientation'] for l in piped.stdout.splitlines()] == \
        [x['orientation'] for x in results]


def test_fix_sets_rotations_and_keeps_everything_else(nvorient, scan, tmp_path):
    before_text, before_notes, before_streams = text_of(scan), annotations(scan), streams_digest(scan)
    out = str(tmp_path / 'up.pdf')
    r = run(nvorient, 'fix', scan, out)
    assert r.returncode == 0, r.stderr
    assert rotations(out) == [p.expected_rotate() for p in FOUR_WAYS]
    assert text_of(out) == before_text and 'nvorient text layer page 3' in before_text
    assert annotations(out) == before_notes
    assert streams_digest(out) == before_streams, 'a stream was re-encoded'
    again = run(nvorient, 'detect', out)
    assert again.stdout.count('orientation 0 (0 degrees)') == len(FOUR_WAYS), again.stdout
    # Upright now: fixing it again copies it byte for byte.
    copy = str(tmp_path / 'copy.pdf')
    assert run(nvorient, 'fix', out, copy).returncode == 0
    assert open(copy, 'rb').read() == open(out, 'rb').read()
    # In place: the same result as into another file.
    assert run(nvorient, 'fix', '--in-place', scan).returncode == 0
    assert open(scan, 'rb').read() == open(out, 'rb').read()


def test_damaged_and_mismatched_inputs_leave_the_output_alone(nvorient, scan, tmp_path):
    out = tmp_path / 'out.pdf'
    out.write_bytes(b'old contents')
    broken = tmp_path / 'broken.pdf'
    broken.write_bytes(open(scan, 'rb').read()[:2000])
    cases = [
        ([str(broken), str(out)], 'cannot read the PDF'),
        ([scan, str(tmp_path / 'out.png')], 'name the output .pdf'),
        ([os.path.join(os.environ.get('NVORIENT_SAMPLES', ''), 'jpn_h_1.tif'), str(out)],
         'only a PDF is fixed into a PDF'),
    ]
    for args, message in cases:
        r = run(nvorient, 'fix', *args)
        assert r.returncode == 3 and message in r.stderr, (args, r.stderr)
        assert out.read_bytes() == b'old contents'
    assert sorted(os.listdir(tmp_path)) == ['broken.pdf', 'out.pdf', 'scan.pdf']


def test_a_full_disk_leaves_the_old_output(nvorient, scan, tmp_path):
    if os.geteuid() != 0:
        pytest.skip('mounting a small tmpfs needs root')
    disk = tmp_path / 'disk'
    disk.mkdir()
    size = os.path.getsize(scan)
    if subprocess.run(['mount', '-t', 'tmpfs', '-o', f'size={size + 64 * 1024}', 'tmpfs', str(disk)]).returncode:
        pytest.skip('cannot mount a tmpfs')
    try:
        out = disk / 'out.pdf'
        out.write_bytes(b'x' * (size // 2))  # room for less than a second copy
        r = run(nvorient, 'fix', scan, str(out))
        assert r.returncode == 3 and 'No space left on device' in r.stderr, r.stderr
        assert out.read_bytes() == b'x' * (size // 2)
        assert os.listdir(disk) == ['out.pdf'], 'a temporary file was left'
    finally:
        subprocess.run(['umount', '-l', str(disk)])


def test_an_image_holding_the_pdf_header_is_an_image(nvorient, tmp_path):
    from PIL import Image, PngImagePlugin
    info = PngImagePlugin.PngInfo()
    info.add_text('Comment', '%PDF-1.7 pasted into a PNG text chunk')
    path = str(tmp_path / 'page.png')
    src = os.path.join(os.environ.get('NVORIENT_SAMPLES', ''), 'jpn_h_1.tif')
    Image.open(src).convert('L').save(path, pnginfo=info, dpi=(300, 300))
    assert b'%PDF-' in open(path, 'rb').read(1024)
    r = run(nvorient, 'detect', '--json', path)
    result = json.loads(r.stdout)
    assert r.returncode == 0 and result['orientation'] == 1 and result['dpi_from'] == 'file', r.stdout + r.stderr


def scene_as_png_and_pdf(nvorient, tmp_path, mode):
    """The test street scene (Korean, turned a quarter) in `mode` ('L' or
    'RGB') as a PNG stating 300 dpi and as a PDF of that one image: the
    command's JSON answers for the two."""
    import img2pdf
    from PIL import Image
    scene = os.path.join(os.path.dirname(__file__), '..', 'cli', 'data', 'scene_kor_turned1.jpg')
    png = str(tmp_path / 'scene.png')
    Image.open(scene).convert(mode).save(png, dpi=(300, 300))
    pdf = str(tmp_path / 'scene.pdf')
    with open(pdf, 'wb') as f:
        f.write(img2pdf.convert([png]))
    return tuple(json.loads(run(nvorient, 'detect', '--json', '--lang', 'kor', path).stdout)
                 for path in (png, pdf))


def test_a_grey_pdf_page_is_not_read_again_as_a_photograph(nvorient, tmp_path):
    """A grey street scene that no rule decides at 300 dpi: as a PNG that
    states 300 dpi the retry ladder reads it again and decides it; as a
    PDF's page, rendered at 300 dpi (its image's own density), it stays
    undecided (the ladder decided wrong turns on PDF pages as well, see
    docs/confidence.md, and on grey photographs in PDFs)."""
    image, page = scene_as_png_and_pdf(nvorient, tmp_path, 'L')
    assert image['dpi_from'] == 'file' and image['retry'] is not None, image
    assert image['decided'] and image['orientation'] == 1, image
    assert page['dpi_from'] == 'image' and page['dpi'] == 300, page
    assert page['retry'] is None and not page['decided'], page


def test_a_pdf_page_of_a_colour_photograph_is_read_as_its_image_file(nvorient, tmp_path):
    """The same street scene in colour: as a PDF's page of that one image
    it climbs the retry ladder as the PNG does, with the same answer."""
    image, page = scene_as_png_and_pdf(nvorient, tmp_path, 'RGB')
    assert image['retry'] is not None and image['decided'] and image['orientation'] == 1, image
    assert page['dpi_from'] == 'image' and page['dpi'] == image['dpi'], (page, image)
    assert page['retry'] == image['retry'] and page['decided'] and page['orientation'] == 1, page


def test_a_page_of_one_colour_image_is_read_in_colour(nvorient, tmp_path):
    """Yellow print on a grey ground as bright: the grey page is blank, the
    colour one is read, whether qpdf decodes its image (pixel for pixel)
    or Poppler draws it (the page a little larger than the image)."""
    from PIL import Image
    from pdfs import yellow_image
    src = os.path.join(os.environ.get('NVORIENT_SAMPLES', ''), 'jpn_v_1.tif')
    colour = yellow_image(src, ground=227)  # as bright as yellow to Poppler (77, 151, 28 of 256)
    colour_png, grey_png = str(tmp_path / 'yellow.png'), str(tmp_path / 'grey.png')
    colour.save(colour_png, dpi=(300, 300))
    colour.convert('L').save(grey_png, dpi=(300, 300))
    for name, png, margin, decided in [('pixel for pixel', colour_png, 0, True),
                                       ('drawn by Poppler', colour_png, 20, True),
                                       ('made grey', grey_png, 0, False)]:
        pdf = str(tmp_path / (name.replace(' ', '_') + '.pdf'))
        one_image_pdf(pdf, png)
        if margin:
            with pikepdf.open(pdf, allow_overwriting_input=True) as doc:
                box = [float(v) for v in doc.pages[0].obj.MediaBox]
                doc.pages[0].obj.MediaBox = pikepdf.Array([box[0], box[1], box[2] + margin, box[3] + margin])
                doc.save(pdf)
        result = json.loads(run(nvorient, 'detect', '--json', '--lang', 'jpn', pdf).stdout)
        assert result['dpi_from'] == 'image', (name, result)
        assert result['decided'] == decided, (name, result)
        if decided:
            assert result['orientation'] == 1, (name, result)


def one_image_pdf(path, png, extra=b'', rotate=0):
    """A PDF of one page: the PNG placed by img2pdf (at the resolution the
    PNG states, 96 dpi when it states none), then `extra` drawn over it,
    shown turned by `rotate`."""
    import img2pdf
    with open(path, 'wb') as f:
        f.write(img2pdf.convert([png]))
    if extra or rotate:
        with pikepdf.open(path, allow_overwriting_input=True) as pdf:
            page = pdf.pages[0]
            if rotate:
                page.obj.Rotate = rotate
            page.obj.Resources.Font = pikepdf.Dictionary(FText=pdf.make_indirect(pikepdf.Dictionary(
                Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica)))
            name = next(iter(page.images))
            page.contents_add(pdf.make_stream(extra.replace(b'IMAGE', name.encode())), prepend=False)
            pdf.save(path)


def test_a_page_of_one_image_is_rendered_at_its_own_density(nvorient, tmp_path):
    """A scan at 150 dpi in a PDF (a 300-dpi sample halved, grey or a
    colour JPEG): its page is rendered at 150 dpi, pixel for pixel (the
    image itself, turned as its /Rotate shows it), and read as a 150-dpi
    page, with or without an OCR layer of invisible text; an image that states no
    resolution (placed at 96 dpi) keeps its pixels too, its resolution
    estimated from them as the image file's would be. A page that also
    shows text, or draws its image twice, is rendered at 300 dpi."""
    from PIL import Image
    src = os.path.join(os.environ.get('NVORIENT_SAMPLES', ''), 'jpn_v_1.tif')
    im = Image.open(src).convert('L')
    half = im.resize((im.width // 2, im.height // 2), Image.BOX)
    stated, unstated = str(tmp_path / 'stated.png'), str(tmp_path / 'unstated.png')
    half.save(stated, dpi=(150, 150))
    half.save(unstated)
    jpeg = str(tmp_path / 'colour.jpg')  # kept as it is: a DCT image in RGB
    half.convert('RGB').save(jpeg, quality=90, dpi=(150, 150))
    invisible = b'BT 3 Tr /FText 11 Tf 20 20 Td (an OCR layer) Tj ET'
    visible = b'BT /FText 11 Tf 20 20 Td (printed text) Tj ET'
    twice = b'q 40 0 0 40 0 0 cm IMAGE Do Q'
    cases = [  # name, PNG, drawn over it, /Rotate, dpi, dpi_from
        ('one image at 150 dpi', stated, b'', 0, 150, 'image'),
        ('shown turned by its /Rotate', stated, b'', 90, 150, 'image'),
        ('a colour JPEG', jpeg, b'', 0, 150, 'image'),
        ('a colour JPEG turned by its /Rotate', jpeg, b'', 270, 150, 'image'),
        ('with an invisible text layer', stated, invisible, 0, 150, 'image'),
        ('stating no resolution', unstated, b'', 0, 150, 'estimated'),
        ('with printed text', stated, visible, 0, 300, 'rendered'),
        ('with its image drawn twice', stated, twice, 0, 300, 'rendered'),
    ]
    for name, png, extra, rotate, dpi, source in cases:
        pdf = str(tmp_path / (name.replace(' ', '_').replace('/', '') + '.pdf'))
        one_image_pdf(pdf, png, extra, rotate)
        r = run(nvorient, 'detect', '--json', pdf)
        result = json.loads(r.stdout)
        assert (result['dpi'], result['dpi_from']) == (dpi, source), (name, result)
        # The sample needs one clockwise turn; /Rotate gives some of them.
        shown = (1 - rotate // 90) % 4
        assert result['decided'] and result['orientation'] == shown, (name, result)
    # --dpi still names the resolution of every page.
    one_image_pdf(str(tmp_path / 'plain.pdf'), stated)
    result = json.loads(run(nvorient, 'detect', '--json', '--dpi', '200', str(tmp_path / 'plain.pdf')).stdout)
    assert (result['dpi'], result['dpi_from']) == (200, 'rendered'), result
