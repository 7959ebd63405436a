"""The Python module against the command: the same answers as
`nvorient detect --json` on every sample page, from a path, a numpy array
and a PIL image; turning; the errors. Real Tesseract.

Environment: NVORIENT_COMMAND (the nvorient program), NVORIENT_SAMPLES_DIR
(the sample pages), and the library as nvorient finds it."""

import json
import os
import subprocess
import sys
import threading

import numpy as np
import pytest
from PIL import Image

import nvorient

SAMPLES = os.environ.get("NVORIENT_SAMPLES_DIR",
                         os.path.join(os.path.dirname(__file__), "..", "..", "samples"))
COMMAND = os.environ.get("NVORIENT_COMMAND", "nvorient")


def expected_samples():
    pages = []
    with open(os.path.join(SAMPLES, "expected.txt")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                name, lang, code = line.split()
                pages.append((os.path.join(SAMPLES, name), lang, int(code)))
    return pages


PAGES = expected_samples()
LANGS = sorted({lang for _, lang, _ in PAGES})


@pytest.fixture(scope="module")
def detectors():
    made = {lang: nvorient.Detector(lang=lang) for lang in LANGS}
    yield made
    for d in made.values():
        d.close()


@pytest.fixture(scope="module")
def command_json():
    """Every sample page's JSON line from the command, by file."""
    lines = {}
    for lang in LANGS:
        files = [p for p, l, _ in PAGES if l == lang]
        out = subprocess.run([COMMAND, "detect", "--json", "-j", "1", "--no-progress", "--lang", lang]
                             + files, capture_output=True, text=True, check=False).stdout
        for line in out.splitlines():
            record = json.loads(line)
            lines[record["file"]] = record
    assert len(lines) == len(PAGES)
    return lines


def as_json(result, path):
    """A result in the command's terms (scores as the command prints them)."""
    rounded = lambda scores: [round(s, 2) for s in scores]
    return {
        "orientation": result.orientation if result.status == 0 else None,
        "degrees": result.degrees if result.status == 0 else None,
        "status": result.status,
        "decided_by": result.decided_by,
        "dpi": result.dpi,
        "dpi_from": result.dpi_from,
        "votes": [rounded(v) for v in result.votes],
        "samples": [{"scores": rounded(s.scores), "vote": s.accepted, "layout": s.layout,
                     "rect": list(s.rect) if s.rect else None} for s in result.samples],
    }


def command_part(record):
    keep = ("orientation", "degrees", "status", "decided_by", "dpi", "dpi_from", "votes", "samples")
    part = {k: record[k] for k in keep}
    part["votes"] = [[round(s, 2) for s in v] for v in part["votes"]]
    # The module's samples carry what the detector library reports of a
    # test; the command's readings of Latin symbols (foreign, latin_run)
    # are its own diagnostics.
    part["samples"] = [{k: s[k] for k in ("scores", "vote", "layout", "rect")}
                       for s in part["samples"]]
    for s in part["samples"]:
        s["scores"] = [round(x, 2) for x in s["scores"]]
    return part


@pytest.mark.parametrize("path,lang,code", PAGES, ids=[os.path.basename(p) for p, _, _ in PAGES])
def test_a_path_answers_as_the_command(detectors, command_json, path, lang, code):
    result = detectors[lang].detect(path)
    assert result.orientation == code
    assert as_json(result, path) == command_part(command_json[path])
    assert result.decided == (result.decided_by in ("library", "layout", "ink"))
    assert 0.0 <= result.confidence <= 1.0
    assert result.page_count == 1


@pytest.mark.parametrize("path,lang,code", PAGES[:4] + PAGES[-2:],
                         ids=[os.path.basename(p) for p, _, _ in PAGES[:4] + PAGES[-2:]])
def test_arrays_and_pil_images_answer_as_the_path(detectors, path, lang, code):
    d = detectors[lang]
    by_path = d.detect(path)
    image = Image.open(path)
    grey = np.array(image.convert("L"))
    dpi = int(round(image.info["dpi"][0]))
    from_pil = d.detect(image)
    from_grey = d.detect(grey, dpi=dpi)
    rgb = np.repeat(grey[:, :, None], 3, axis=2)
    from_rgb = d.detect(rgb[::-1][::-1], dpi=dpi)   # a view with rows in reverse memory order
    for other in (from_pil, from_grey, from_rgb):
        assert other.orientation == code
        assert [s.scores for s in other.samples] == [s.scores for s in by_path.samples]
    assert from_pil.dpi_from == "image" and from_grey.dpi_from == "option"


def test_rotate_turns_clockwise_like_numpy(detectors):
    rng = np.random.default_rng(7)
    for shape in ((5, 7), (5, 7, 3), (5, 7, 4)):
        a = rng.integers(0, 256, size=shape, dtype=np.uint8)
        for turns in range(4):
            # numpy's rot90 turns counter-clockwise for positive k.
            assert np.array_equal(nvorient.rotate(a, turns), np.rot90(a, -turns))
        pil = Image.fromarray(a)
        assert np.array_equal(np.array(detectors["jpn"].rotate(pil, 1)), np.rot90(a, -1))
    with pytest.raises(ValueError):
        nvorient.rotate(np.zeros((4, 4), np.uint8), 4)


def test_a_turned_page_put_upright_reads_upright(detectors):
    path, lang, code = next(p for p in PAGES if p[2] == 3)
    d = detectors[lang]
    image = Image.open(path).convert("L")
    upright = d.rotate(image, code)
    again = d.detect(upright, dpi=int(round(Image.open(path).info["dpi"][0])))
    assert again.orientation == 0 and again.status == 0


def test_threads_share_one_detector(detectors):
    d = detectors["jpn"]
    jpn = [p for p in PAGES if p[1] == "jpn"]
    serial = {p: d.detect(p).orientation for p, _, _ in jpn}
    got, errors = {}, []

    def work(offset):
        try:
            for i in range(len(jpn)):
                path = jpn[(i + offset) % len(jpn)][0]
                got.setdefault(path, set()).add(d.detect(path).orientation)
        except Exception as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert got == {p: {o} for p, o in serial.items()}


def test_errors_raise_with_the_librarys_message(detectors, tmp_path):
    d = detectors["jpn"]
    missing = str(tmp_path / "missing.png")
    with pytest.raises(nvorient.NvorientError) as e:
        d.detect(missing)
    assert e.value.status == nvorient.ERR_FILE and missing in str(e.value)
    with pytest.raises(nvorient.NvorientError) as e:
        d.detect(PAGES[0][0], page=3)
    assert e.value.status == nvorient.ERR_PAGE and "no page 3" in str(e.value)
    with pytest.raises(nvorient.NvorientError) as e:
        d.detect(np.zeros((10, 10), np.uint8), passes=40)
    assert e.value.status == nvorient.ERR_ARGUMENT and "passes" in str(e.value)
    with pytest.raises(nvorient.NvorientError) as e:
        d.detect(np.zeros((10, 40000), np.uint8))
    assert e.value.status == nvorient.ERR_TOO_LARGE
    with pytest.raises(TypeError):
        d.detect(np.zeros((10, 10), np.float32))
    with pytest.raises(ValueError):
        d.detect(np.zeros((10, 10, 2), np.uint8))
    with pytest.raises(ValueError):
        d.detect(PAGES[0][0], blocks="sideways")
    with pytest.raises(nvorient.NvorientError) as e:
        nvorient.Detector(lang="xx_none")
    assert e.value.status == nvorient.ERR_LANGUAGE and "xx_none" in str(e.value)
    with pytest.raises(nvorient.NvorientError) as e:
        nvorient.Detector(lang="jpn", tessdata=str(tmp_path))
    assert str(tmp_path) in str(e.value)


def test_a_blank_page_is_an_answer_without_orientation(detectors):
    r = detectors["jpn"].detect(np.full((300, 300), 255, np.uint8))
    assert r.status != 0 and r.decided_by is None and not r.decided and r.orientation == 0


def test_a_closed_detector_refuses_work():
    with nvorient.Detector(lang="jpn") as d:
        assert d.detect(PAGES[0][0]).status == 0
    with pytest.raises(nvorient.NvorientError) as e:
        d.detect(PAGES[0][0])
    assert "closed" in str(e.value)
    d.close()  # twice is harmless


def test_a_large_grey_page_is_read_reduced_as_the_command_reads_it(detectors, tmp_path):
    # A 300-dpi sample drawn at twice the size and 600 dpi, in grey: the
    # command searches its reduced copy; a path given to the module must
    # give the same answer, in the file's pixels.
    path, lang, code = PAGES[0]
    page = Image.open(path).convert("L")
    big = page.resize((page.width * 2, page.height * 2), Image.NEAREST)
    name = str(tmp_path / "big.png")
    big.save(name, dpi=(600, 600))
    out = subprocess.run([COMMAND, "detect", "--json", "-j", "1", "--no-progress", "--lang", lang, name],
                         capture_output=True, text=True, check=False).stdout
    record = json.loads(out)
    assert record["reduction"] > 1
    result = detectors[lang].detect(name)
    assert result.orientation == code
    assert as_json(result, name) == command_part(record)
    assert (result.decided, round(result.confidence, 3)) == (record["decided"], record["confidence"])


# A fresh interpreter that loads OpenMP first (through Pillow, as many
# programs do, so OMP_THREAD_LIMIT cannot be set for it afterwards), reads a
# sample page and prints how many threads the process has after it: the
# OpenMP threads of a parallel loop stay for the next one.
THREADS_PROBE = """
import os, sys
import PIL.Image
sys.path.insert(0, sys.argv[1])
import nvorient
if sys.argv[3] != "default":
    nvorient.own_threads(sys.argv[3] == "own")
with nvorient.Detector(lang="jpn") as d:
    assert d.detect(sys.argv[2]).status == 0
    print(len(os.listdir("/proc/self/task")))
"""


@pytest.mark.parametrize("limit,setting,openmp_threads", [
    (None, "default", False),   # nobody chose: the reading thread alone
    ("4", "default", True),     # the caller's limit: OpenMP's threads
    ("4", "own", False),        # a program that set the limit for others
    (None, "openmp", True),
])
def test_tesseract_gets_openmp_threads_only_when_chosen(limit, setting, openmp_threads):
    env = {k: v for k, v in os.environ.items() if k != "OMP_THREAD_LIMIT"}
    if limit is not None:
        env["OMP_THREAD_LIMIT"] = limit
    package = os.path.dirname(os.path.dirname(os.path.abspath(nvorient.__file__)))
    page = next(p for p, lang, _ in PAGES if lang == "jpn")
    r = subprocess.run([sys.executable, "-c", THREADS_PROBE, package, page, setting], env=env,
                       capture_output=True, text=True, check=False)
    assert r.returncode == 0, r.stderr
    threads = int(r.stdout)
    # The main thread and the host's reading-ahead thread at most, or
    # those and an OpenMP team (3 or more more with a limit of 4).
    assert (threads >= 4) if openmp_threads else (threads <= 2), threads
