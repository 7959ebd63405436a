#!/usr/bin/python3
"""Measures OCRmyPDF's --rotate-pages with and without the nvorient plugin.

    integrations/ocrmypdf/measure.py --corpus DIR [--realpages DIR]
        --nvorient PATH --out DIR [-j N] [--baseline-plugin PATH]

Builds one PDF per language from the evaluation corpus (DIR/manifest.jsonl,
made by eval/make_corpus.py; its pages are already turned four ways) and,
with --realpages, the upright real images of that folder (MANIFEST.tsv)
each turned four ways, in their own colours (grey with --grey-real-pages),
every page a PNG image (with --jpeg-pages a JPEG page of the corpus stays
the JPEG it is and the turned real pages are JPEGs, as a scanner's or a
phone's PDF holds them);
runs Debian's OCRmyPDF on each PDF without and with the plugin (-l LANG
--rotate-pages, everything else the same) and counts the pages whose
output /Rotate shows them upright, and the upright pages that were turned.
Then times the orientation step alone on the previews OCRmyPDF drew in
each run (kept with --keep-temporary-files), side by side page by page:
Tesseract's OSD on the run without the plugin's (grey), the plugin on its
own run's (in colour for a CJK run), and prints the medians: the call
alone, and the whole step, with the drawing of each page's preview (OCRmyPDF's
grey one for OSD, the plugin's for the plugin, from the same PDF page) and each
detector's start-up shared among the pages a worker of the run gets. With
--baseline-plugin, another copy of the plugin is timed beside it on the same
previews. OSD pays a process and its model per page, as in OCRmyPDF; the
plugin pays its long-lived detector once per worker. Images and
PDFs go to --out only, with pages.jsonl: for each page its image,
language, truth, each run's /Rotate and its previews. Each OCRmyPDF run
works in a folder of --out (its TMPDIR), of which only the previews are
kept (in --out/previews/LANG-MODE/): the rest of a run's working files,
hundreds of megabytes on a PDF of real pages, go when the run ends.
"""

import argparse
import csv
import glob
import json
import logging
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import types
from argparse import Namespace
from pathlib import Path

import img2pdf
import pikepdf
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import nvorient_ocrmypdf as plugin  # noqa: E402
from ocrmypdf._exec import ghostscript, tesseract  # noqa: E402
from ocrmypdf.helpers import Resolution  # noqa: E402


def pages_by_language(args):
    pages = {}  # lang -> [(image path, truth)]
    if args.corpus:
        with open(os.path.join(args.corpus, 'manifest.jsonl')) as f:
            for line in f:
                m = json.loads(line)
                pages.setdefault(m['lang'], []).append((os.path.join(args.corpus, m['file']), m['truth']))
    if args.realpages:
        turned = os.path.join(args.out, 'real')
        os.makedirs(turned, exist_ok=True)
        with open(os.path.join(args.realpages, 'MANIFEST.tsv')) as f:
            for row in csv.DictReader(f, delimiter='\t'):
                original = Image.open(os.path.join(args.realpages, row['file']))
                # The resolution the file states goes into the PDF, as img2pdf
                # would put it there from the file itself.
                dpi = original.info.get('dpi')
                # A page keeps its colours, as a PDF made from the file would
                # (an alpha channel or a palette made plain RGB); with
                # --grey-real-pages every page is made grey.
                if args.grey_real_pages or original.mode in ('1', 'L', 'LA', 'I', 'I;16', 'F'):
                    im = original.convert('L')
                else:
                    im = original.convert('RGB')
                # A colour profile may not describe the channels kept (kept on
                # a grey image it makes an ICCBased colour space of the wrong
                # size, and renderers read the page as a squashed strip).
                im.info.pop('icc_profile', None)
                for t in range(4):
                    # Turned counter-clockwise t times: t clockwise turns make it upright.
                    ext = 'jpg' if args.jpeg_pages else 'png'
                    path = os.path.join(turned, f"{os.path.splitext(row['file'])[0]}_r{t}.{ext}")
                    im.rotate(90 * t, expand=True).save(path, **({'dpi': dpi} if dpi else {}),
                                                        **({'quality': JPEG_QUALITY} if args.jpeg_pages else {}))
                    pages.setdefault(row['language'], []).append((path, t))
    return pages


# The quality of the real pages turned into JPEGs with --jpeg-pages.
JPEG_QUALITY = 92


def png_bytes(path, out, keep_jpeg=False):
    """The page image img2pdf is given: `path` itself when it is a PNG (or,
    with `keep_jpeg`, a JPEG, which img2pdf embeds as it is), else a PNG of
    it in `out` (never beside it: the corpus may be shared)."""
    if keep_jpeg and path.lower().endswith(('.jpg', '.jpeg')):
        return path
    im = Image.open(path)
    if im.mode not in ('1', 'L', 'RGB'):
        im = im.convert('L')
    tmp = os.path.join(out, os.path.basename(path) + '.pdfpage.png') if not path.endswith('.png') else path
    if tmp != path:
        im.save(tmp, dpi=im.info.get('dpi', (300, 300)))
    return tmp


# The previews of a page: OCRmyPDF's grey one, then the plugin's (the page's
# own image, or its colour drawing).
PREVIEW_PATTERNS = ('*_rasterize_preview.jpg', *(f'*_rasterize_preview{ending}' for ending in
                                                 plugin.PLUGIN_PREVIEW_ENDINGS))


def kept_previews(folder):
    """The page previews an OCRmyPDF run left in its working folder, in page
    order: the plugin's where it made one, else OCRmyPDF's."""
    by_page = {}
    for pattern in PREVIEW_PATTERNS:
        for path in glob.glob(os.path.join(folder, pattern)):
            by_page[os.path.basename(path).split('_')[0]] = path  # the plugin's last
    return [by_page[k] for k in sorted(by_page)]


def keep_previews(temp, folder):
    """Moves the previews of OCRmyPDF's working folder `temp` to `folder`
    (emptied first: a run before into the same --out) and removes `temp`,
    with everything else the run left there."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for pattern in PREVIEW_PATTERNS:
        for path in glob.glob(os.path.join(temp, pattern)):
            shutil.move(path, os.path.join(folder, os.path.basename(path)))
    shutil.rmtree(temp, ignore_errors=True)
    return folder


def load_plugin(path, name):
    """The plugin module at `path`, imported under `name` (beside the one in this folder)."""
    module = types.ModuleType(name)
    module.__file__ = path
    with open(path, encoding='utf-8') as f:
        exec(compile(f.read(), path, 'exec'), module.__dict__)
    return module


def preview_dpi(path):
    with Image.open(path) as im:
        x, y = im.info.get('dpi', (300, 300))
    return Resolution(float(x), float(y))


def draw_preview(module, src, pageno, dpi, folder):
    """One page's preview drawn as OCRmyPDF draws it for the orientation step:
    through `module`'s rasterize hook (None: OCRmyPDF's own grey drawing),
    falling back to OCRmyPDF's when the hook declines. Returns the preview's
    name, as OCRmyPDF hands it to get_orientation."""
    output = os.path.join(folder, f'{pageno:06d}_rasterize_preview.jpg')
    kwargs = dict(input_file=src, output_file=output, raster_device='jpeggray', raster_dpi=dpi,
                  pageno=pageno, page_dpi=dpi, rotation=0, filter_vector=False)
    if module is None or module.rasterize_pdf_page(**kwargs) is None:
        ghostscript.rasterize_pdf(src, output, raster_device='jpeggray', raster_dpi=dpi, pageno=pageno,
                                  page_dpi=dpi, rotation=0)
    return Path(output)


def rotations(path):
    with pikepdf.open(path) as pdf:
        return [int(p.obj.get('/Rotate', 0)) % 360 for p in pdf.pages]


def run_ocrmypdf(src, dst, lang, jobs, plugin_path=None, nvorient=None, keep=False, work=None):
    cmd = ['/usr/bin/python3', '-m', 'ocrmypdf', '-l', lang, '--rotate-pages', '--output-type', 'pdf',
           '--optimize', '0', '--jobs', str(jobs), '--tesseract-timeout', '5']
    if plugin_path:
        cmd += ['--plugin', plugin_path, '--nvorient', nvorient]
    if keep:
        cmd += ['--keep-temporary-files']
    env = dict(os.environ, OMP_THREAD_LIMIT='1')
    if work:
        os.makedirs(work, exist_ok=True)
        env['TMPDIR'] = work
    start = time.monotonic()
    r = subprocess.run(cmd + [src, dst], capture_output=True, text=True, env=env)
    seconds = time.monotonic() - start
    if r.returncode != 0:
        raise SystemExit(f'ocrmypdf failed on {src}: {r.stderr[-2000:]}')
    temp = re.search(r'Temporary working files retained at:\s*(\S+)', r.stderr)
    return seconds, (temp.group(1) if temp else None)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('--corpus')
    ap.add_argument('--realpages')
    ap.add_argument('--nvorient', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('-j', '--jobs', type=int, default=4)
    ap.add_argument('--baseline-plugin', metavar='PATH',
                    help='another copy of the plugin, timed beside this one on the same previews')
    ap.add_argument('--jpeg-pages', action='store_true',
                    help='JPEG pages stay JPEG in the PDFs, and the turned real pages are JPEGs')
    ap.add_argument('--grey-real-pages', action='store_true',
                    help='put the real pages into the PDFs as grey images (colour ones are kept otherwise)')
    args = ap.parse_args()
    # OSD's complaints about pages without enough text ("Too few
    # characters") are its answer here, not news.
    logging.getLogger('ocrmypdf').setLevel(logging.CRITICAL)
    os.makedirs(args.out, exist_ok=True)
    # As in the OCRmyPDF runs, Tesseract on one thread.
    os.environ['OMP_THREAD_LIMIT'] = '1'
    plugin_path = os.path.join(HERE, 'nvorient_ocrmypdf.py')
    totals = {'without': [0, 0, 0], 'with': [0, 0, 0]}  # upright, pages, upright pages turned
    previews = []  # (lang, OSD's preview, the plugin's preview) of each page
    records = []  # one per page: where it came from, its truth, each run's /Rotate
    wall = {'without': 0.0, 'with': 0.0}
    for lang, pages in sorted(pages_by_language(args).items()):
        src = os.path.join(args.out, f'{lang}.pdf')
        with open(src, 'wb') as f:
            f.write(img2pdf.convert([png_bytes(p, args.out, args.jpeg_pages) for p, _ in pages]))
        truth = [(90 * t) % 360 for _, t in pages]
        got_by_mode = {}
        kept = {}
        for mode in ('without', 'with'):
            dst = os.path.join(args.out, f'{lang}-{mode}.pdf')
            seconds, temp = run_ocrmypdf(src, dst, lang, args.jobs,
                                         plugin_path if mode == 'with' else None, args.nvorient,
                                         keep=True, work=os.path.join(args.out, 'work'))
            if temp:
                temp = keep_previews(temp, os.path.join(args.out, 'previews', f'{lang}-{mode}'))
            wall[mode] += seconds
            got = rotations(dst)
            got_by_mode[mode] = got
            upright = sum(g == t for g, t in zip(got, truth))
            turned = sum(t == 0 and g != 0 for g, t in zip(got, truth))
            for k, v in enumerate((upright, len(truth), turned)):
                totals[mode][k] += v
            print(f'{lang:8s} {mode:8s} {upright:3d}/{len(truth):3d} upright, '
                  f'{turned} upright pages turned, {seconds:.1f} s', flush=True)
            kept[mode] = kept_previews(temp) if temp else []
        if all(len(kept[mode]) == len(pages) for mode in kept):
            previews += [(lang, a, b, src, k + 1) for k, (a, b) in
                         enumerate(zip(kept['without'], kept['with']))]
        for k, (image, _) in enumerate(pages):
            records.append({'lang': lang, 'image': image, 'truth': truth[k],
                            'without': got_by_mode['without'][k], 'with': got_by_mode['with'][k],
                            'preview': kept['with'][k] if len(kept['with']) == len(pages) else None,
                            'preview_without': (kept['without'][k] if len(kept['without']) == len(pages)
                                                else None)})
    with open(os.path.join(args.out, 'pages.jsonl'), 'w') as f:
        for record in records:
            f.write(json.dumps(record) + '\n')
    print()
    print('| OCRmyPDF 14.0.1 --rotate-pages | pages upright | upright pages turned | wall time |')
    print('|---|---|---|---|')
    for mode, label in (('without', 'Tesseract OSD (no plugin)'), ('with', 'nvorient plugin')):
        u, n, t = totals[mode]
        print(f'| {label} | {u}/{n} ({100.0 * u / n:.1f} %) | {t} | {wall[mode]:.0f} s |')

    # The orientation step alone, on the same previews, side by side.
    tools = {'plugin': plugin}
    if args.baseline_plugin:
        tools['baseline'] = load_plugin(args.baseline_plugin, 'nvorient_ocrmypdf_baseline')
    asked = {name: [] for name in ('osd', *tools)}  # get_orientation alone, per page
    drawn = {name: [] for name in ('osd', *tools)}  # the preview's drawing, per page
    startup = {name: [] for name in tools}  # each detector's first call, less a page's
    started = set()
    pages_of = {}  # language -> its pages
    for lang, _, _, _, _ in previews:
        pages_of[lang] = pages_of.get(lang, 0) + 1
    folder = tempfile.mkdtemp(prefix='measure-previews-', dir=args.out)
    colour_env = os.environ.get(plugin.COLOUR_PREVIEW_ENV)
    for k, (lang, grey, preview, src, pageno) in enumerate(previews):
        options = Namespace(languages=[lang], nvorient=args.nvorient, tesseract_oem=None,
                            tesseract_timeout=60)
        # The plugins in turn first, so that neither always follows the other.
        order = list(tools) if k % 2 == 0 else list(reversed(tools))
        for name in order:
            module = tools[name]
            if (name, lang) not in started:  # its start-up (models loaded once) is timed apart
                t0 = time.perf_counter()
                module.NvorientOcrEngine.get_orientation(preview, options)
                t1 = time.perf_counter()
                module.NvorientOcrEngine.get_orientation(preview, options)
                t2 = time.perf_counter()
                startup[name].append(max(0.0, (t1 - t0) - (t2 - t1)))
                started.add((name, lang))
        dpi = preview_dpi(grey)
        t0 = time.perf_counter()
        draw_preview(None, src, pageno, dpi, folder)
        t1 = time.perf_counter()
        tesseract.get_orientation(grey, engine_mode=None, timeout=60)
        t2 = time.perf_counter()
        drawn['osd'].append(t1 - t0)
        asked['osd'].append(t2 - t1)
        for name in order:
            module = tools[name]
            os.environ[module.COLOUR_PREVIEW_ENV] = '1'
            # Each plugin asked about the preview it has just drawn, by the
            # name OCRmyPDF gives it, as in OCRmyPDF (in a folder of its own).
            own = os.path.join(folder, name)
            os.makedirs(own, exist_ok=True)
            t0 = time.perf_counter()
            drawn_as = draw_preview(module, src, pageno, dpi, own)
            t1 = time.perf_counter()
            module.NvorientOcrEngine.get_orientation(drawn_as, options)
            t2 = time.perf_counter()
            drawn[name].append(t1 - t0)
            asked[name].append(t2 - t1)
        if colour_env is None:
            os.environ.pop(plugin.COLOUR_PREVIEW_ENV, None)
        shutil.rmtree(folder)
        os.makedirs(folder)
    os.rmdir(folder)
    if previews:
        labels = {'osd': 'Tesseract OSD', 'plugin': 'nvorient plugin', 'baseline': 'baseline plugin'}
        median = {name: statistics.median(t) for name, t in asked.items()}
        p90 = {name: statistics.quantiles(t, n=10)[-1] if len(t) > 1 else t[0] for name, t in asked.items()}
        print()
        print(f'orientation step on {len(previews)} previews (median per page), get_orientation alone: '
              + ', '.join(f'{labels[n]} {median[n] * 1000:.0f} ms' for n in asked)
              + ', ratio ' + ', '.join(f'{labels[n]}/OSD {median[n] / median["osd"]:.2f}' for n in tools)
              + '; 90th percentile ' + ', '.join(f'{p90[n] * 1000:.0f} ms' for n in asked)
              + '; totals ' + ', '.join(f'{sum(asked[n]):.1f} s' for n in asked))
        # Each worker of the run starts one detector for the language of its
        # PDF: the start-up, times the workers, shared among the PDF's pages.
        workers = sum(min(args.jobs, n) for n in pages_of.values())
        share = {name: statistics.median(startup[name]) * workers / len(previews) for name in tools}
        step = {name: [d + a for d, a in zip(drawn[name], asked[name])] for name in asked}
        whole = {name: statistics.median(t) + share.get(name, 0.0) for name, t in step.items()}
        print('whole step (medians per page of the preview drawn and of get_orientation, + start-up shared, '
              '= the median of their sum + start-up): '
              + ', '.join(f'{labels[n]} {statistics.median(drawn[n]) * 1000:.0f} + '
                          f'{median[n] * 1000:.0f} ms' + (f' + {share[n] * 1000:.0f}' if n in share else '')
                          + f' = {whole[n] * 1000:.0f} ms' for n in asked)
              + ', ratio ' + ', '.join(f'{labels[n]}/OSD {whole[n] / whole["osd"]:.2f}' for n in tools)
              + '; detector start-up ' + ', '.join(f'{labels[n]} {statistics.median(startup[n]) * 1000:.0f} ms'
                                                     for n in tools))
        # Apart: the pages by the preview the plugin read in its run.
        for kind, wanted in (('as their own image', ('_image.png', '_image.jpg', '_image.tif')),
                             ('in colour, drawn', ('_colour.tif',)),
                             ("in grey, by OCRmyPDF", ('.jpg',))):
            ks = [k for k, p in enumerate(previews) if p[2].endswith(wanted)]
            if ks:
                print(f'  {len(ks)} pages previewed {kind} by the plugin (median drawn + asked): '
                      + ', '.join(f'{labels[n]} {statistics.median(drawn[n][k] for k in ks) * 1000:.0f} + '
                                  f'{statistics.median(asked[n][k] for k in ks) * 1000:.0f} ms' for n in asked))
        with open(os.path.join(args.out, 'timings.jsonl'), 'w') as f:
            for k, (lang, grey, preview, src, pageno) in enumerate(previews):
                f.write(json.dumps({'lang': lang, 'preview': preview, 'pageno': pageno,
                                    **{f'{n}_asked': asked[n][k] for n in asked},
                                    **{f'{n}_drawn': drawn[n][k] for n in drawn}}) + '\n')
    for module in tools.values():
        module.close_detectors()


if __name__ == '__main__':
    main()
