"""nvorient: which quarter turn makes a page of East Asian text readable.

A ctypes binding of libnvorient_detect (nvorient_detect.h), the `nvorient`
command's detection of a page: binarisation, the resolution estimate, the
Tesseract host and its fallbacks.

    with Detector(lang="jpn") as d:      # loads the models once
        r = d.detect("scan.tif")         # a path, a numpy array or a PIL image
        r.orientation                    # clockwise quarter turns to upright
        upright = d.rotate(array, r.orientation)

The library is looked up in this order: the file named by the environment
variable NVORIENT_DETECT_LIBRARY; next to this package and in the lib
folders of the prefixes above it (an install by `cmake --install` or pip
into a prefix); the dynamic loader's search (ldconfig, LD_LIBRARY_PATH).

A Detector may be used from several threads; its calls run one after
another. Detectors of their own run at once on several threads; across
processes or machines see nvorient.distributed.
"""

import ctypes
import os
import threading
from dataclasses import dataclass
from typing import Optional, Tuple

__all__ = ["Detector", "Result", "Sample", "NvorientError", "rotate", "library_path", "own_threads"]
__version__ = "0.1.0"

_SONAME = "libnvorient_detect.so.0"

# nvorient_status
OK = 0
ERR_ARGUMENT = -1
ERR_NO_MEMORY = -2
ERR_LANGUAGE = -3
ERR_FILE = -4
ERR_PAGE = -5
ERR_TOO_LARGE = -6
ERR_INTERNAL = -7

# nvorient_pixel_format
_GREY8, _RGB24, _RGBA32 = 1, 2, 3
_CHANNELS_FORMAT = {1: _GREY8, 3: _RGB24, 4: _RGBA32}
_BLOCKS = {"auto": 0, "none": 1, "layout": 2}
_DECIDED_BY = {0: None, 1: "library", 2: "layout", 3: "ink", 4: "votes", 5: "default"}
_DPI_FROM = {0: "option", 1: "file", 2: "estimated"}


class NvorientError(Exception):
    """A failure of the library: `status` is its nvorient_status code, the
    message the library's own."""

    def __init__(self, status: int, message: str):
        super().__init__(message)
        self.status = status


class _Image(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("format", ctypes.c_int32),
                ("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("stride", ctypes.c_ssize_t), ("pixels", ctypes.c_void_p),
                ("x_dpi", ctypes.c_int32), ("y_dpi", ctypes.c_int32)]


class _Options(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("dpi", ctypes.c_int32),
                ("high_thresholds", ctypes.c_int32), ("blocks", ctypes.c_int32),
                ("passes", ctypes.c_int32)]


class _Sample(ctypes.Structure):
    _fields_ = [("left", ctypes.c_int32), ("top", ctypes.c_int32),
                ("right", ctypes.c_int32), ("bottom", ctypes.c_int32),
                ("located", ctypes.c_int32), ("accepted", ctypes.c_int32),
                ("layout", ctypes.c_int32), ("reserved", ctypes.c_int32),
                ("scores", ctypes.c_double * 4)]


class _Result(ctypes.Structure):
    _fields_ = [("orientation", ctypes.c_int32), ("degrees", ctypes.c_int32),
                ("status", ctypes.c_int32), ("decided", ctypes.c_int32),
                ("confidence", ctypes.c_double), ("decided_by", ctypes.c_int32),
                ("dpi", ctypes.c_int32), ("dpi_from", ctypes.c_int32),
                ("page_count", ctypes.c_int32), ("seconds", ctypes.c_double),
                ("sample_count", ctypes.c_int32), ("reserved", ctypes.c_int32),
                ("samples", ctypes.POINTER(_Sample))]


def _candidates():
    named = os.environ.get("NVORIENT_DETECT_LIBRARY")
    if named:
        yield named
        return
    here = os.path.dirname(os.path.abspath(__file__))
    yield os.path.join(here, _SONAME)
    # PREFIX/lib[/triplet]/python3/dist-packages/nvorient, or
    # PREFIX/lib/python3.X/site-packages/nvorient: the lib folders above.
    folder = here
    for _ in range(5):
        folder = os.path.dirname(folder)
        for lib in ("lib", "lib64", os.path.join("lib", "x86_64-linux-gnu")):
            yield os.path.join(folder, lib, _SONAME)
        yield os.path.join(folder, _SONAME)
    yield _SONAME  # the dynamic loader's own search


_lib = None
_lib_path = None
_lib_lock = threading.Lock()


def _load():
    global _lib, _lib_path
    with _lib_lock:
        if _lib is not None:
            return _lib
        tried = []
        for path in _candidates():
            if os.sep in path and not os.path.exists(path):
                continue
            try:
                lib = ctypes.CDLL(path)
            except OSError as e:
                tried.append(f"{path}: {e}")
                continue
            _declare(lib)
            _lib, _lib_path = lib, path
            return lib
        raise NvorientError(ERR_FILE, "libnvorient_detect not found; install it (cmake --install) "
                            "or set NVORIENT_DETECT_LIBRARY" +
                            ("; " + "; ".join(tried) if tried else ""))


def _declare(lib):
    p = ctypes.POINTER
    lib.nvorient_strerror.restype = ctypes.c_char_p
    lib.nvorient_strerror.argtypes = [ctypes.c_int]
    lib.nvorient_detect_version.restype = ctypes.c_char_p
    lib.nvorient_options_init.argtypes = [p(_Options)]
    lib.nvorient_options_init.restype = None
    lib.nvorient_result_free.argtypes = [p(_Result)]
    lib.nvorient_result_free.restype = None
    lib.nvorient_detector_open.restype = ctypes.c_void_p
    lib.nvorient_detector_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
                                           ctypes.c_size_t]
    lib.nvorient_detector_close.argtypes = [ctypes.c_void_p]
    lib.nvorient_detector_close.restype = None
    lib.nvorient_detector_last_error.argtypes = [ctypes.c_void_p]
    lib.nvorient_detector_last_error.restype = ctypes.c_char_p
    lib.nvorient_detect_image.argtypes = [ctypes.c_void_p, p(_Image), p(_Options), p(_Result)]
    lib.nvorient_detect_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32,
                                         p(_Options), p(_Result)]
    lib.nvorient_own_threads.argtypes = [ctypes.c_int]
    lib.nvorient_own_threads.restype = ctypes.c_int
    lib.nvorient_rotate.argtypes = [p(_Image), ctypes.c_int32, ctypes.c_void_p, ctypes.c_ssize_t]


def library_path() -> str:
    """The path of the libnvorient_detect that was loaded."""
    _load()
    return _lib_path


def own_threads(on: bool) -> bool:
    """Whether Tesseract's parallel loops run on the thread that reads,
    alone (True), or on OpenMP's threads (False), for every Detector of the
    process; returns the setting it replaces. The default is True unless
    OMP_THREAD_LIMIT is set at the first detection: OpenMP's spare threads
    spin while they wait and made a page several times as costly. A program
    that sets OMP_THREAD_LIMIT for other work of its own sets True here."""
    return bool(_load().nvorient_own_threads(1 if on else 0))


@dataclass(frozen=True)
class Sample:
    """One test: a text line read in the four turns."""
    scores: Tuple[float, float, float, float]  # score of turn i (0 best, 255 unread)
    accepted: bool                             # the library took it as a vote
    layout: bool                               # a line of Tesseract's layout
    rect: Optional[Tuple[int, int, int, int]]  # left, top, right, bottom; None unknown


@dataclass(frozen=True)
class Result:
    """The orientation of one page, as `nvorient detect --json` reports it."""
    orientation: int           # clockwise quarter turns to upright, 0 to 3
    degrees: int
    status: int                # 0: an orientation was found
    decided: bool              # a rule decided (not a fallback choice)
    confidence: float          # 0 to 1
    decided_by: Optional[str]  # "library", "layout", "ink", "votes", "default"; None
    dpi: int
    dpi_from: str              # "option", "file" (the image's own), "estimated"
    page_count: int
    seconds: float
    samples: Tuple[Sample, ...]

    @property
    def votes(self):
        """The scores of the accepted samples."""
        return [s.scores for s in self.samples if s.accepted]


def _result(raw: _Result) -> Result:
    samples = []
    for i in range(raw.sample_count):
        s = raw.samples[i]
        rect = (s.left, s.top, s.right, s.bottom) if s.located else None
        samples.append(Sample(tuple(s.scores), bool(s.accepted), bool(s.layout), rect))
    return Result(raw.orientation if raw.status == 0 else 0, raw.degrees, raw.status,
                  bool(raw.decided), raw.confidence, _DECIDED_BY.get(raw.decided_by),
                  raw.dpi, _DPI_FROM.get(raw.dpi_from, "estimated"), raw.page_count,
                  raw.seconds, tuple(samples))


def _is_pil(image) -> bool:
    return type(image).__module__.startswith("PIL.") and hasattr(image, "mode")


class _Buffer:
    """A caller's image as an nvorient_image; keeps its memory alive."""

    def __init__(self, image):
        self.kind = "pil" if _is_pil(image) else "array"
        dpi = (0, 0)
        if self.kind == "pil":
            dpi = image.info.get("dpi", (0, 0))
            self.mode = image.mode
            if image.mode == "1" or image.mode.startswith("I") or image.mode == "F":
                image = image.convert("L")
            elif image.mode in ("P", "PA", "LA", "RGBa", "La"):
                image = image.convert("RGBA")
            elif image.mode not in ("L", "RGB", "RGBA"):
                image = image.convert("RGB")
            self.mode_used = image.mode
            channels = {"L": 1, "RGB": 3, "RGBA": 4}[image.mode]
            self.data = image.tobytes()
            width, height = image.size
            stride = width * channels
            address = ctypes.cast(ctypes.c_char_p(self.data), ctypes.c_void_p).value
        else:
            try:
                import numpy as np
            except ImportError:
                raise TypeError("detect takes a path, a numpy array or a PIL image") from None
            if not isinstance(image, np.ndarray):
                raise TypeError(f"detect takes a path, a numpy array or a PIL image, "
                                f"not {type(image).__name__}")
            if image.dtype == np.bool_:
                image = image.astype(np.uint8) * 255
            if image.dtype != np.uint8:
                raise TypeError(f"an array of dtype uint8 is needed, not {image.dtype}")
            if image.ndim == 3 and image.shape[2] == 1:
                image = image[:, :, 0]
            if image.ndim == 2:
                channels = 1
            elif image.ndim == 3 and image.shape[2] in (3, 4):
                channels = image.shape[2]
            else:
                raise ValueError(f"an array of shape (h, w), (h, w, 3) or (h, w, 4) is needed, "
                                 f"not {image.shape}")
            # Rows may lie anywhere (negative strides too); a row's pixels
            # must be packed.
            if image.strides[-1] != image.itemsize or (channels > 1 and image.strides[1] != channels):
                image = np.ascontiguousarray(image)
            self.data = image
            height, width = image.shape[0], image.shape[1]
            stride = image.strides[0]
            address = image.ctypes.data
        self.channels = channels
        self.raw = _Image(ctypes.sizeof(_Image), _CHANNELS_FORMAT[channels], width, height,
                          stride, address, int(round(dpi[0])), int(round(dpi[1])))


class Detector:
    """A detector for one language; the models load once, here.

    lang: a Tesseract language with a "_vert" model ("jpn", "chi_sim",
    "chi_tra", "kor"); tessdata: the folder of the language data (None:
    TESSDATA_PREFIX, else Debian's). Raises NvorientError when the data
    cannot be loaded.
    """

    def __init__(self, lang: str = "jpn", tessdata: Optional[str] = None):
        self._lib = _load()
        self._handle = None
        self._lock = threading.Lock()
        message = ctypes.create_string_buffer(1024)
        handle = self._lib.nvorient_detector_open(
            lang.encode(), os.fsencode(tessdata) if tessdata is not None else None,
            message, len(message))
        if not handle:
            raise NvorientError(ERR_LANGUAGE, message.value.decode(errors="replace"))
        self._handle = handle
        self.lang = lang

    def close(self):
        """Frees the detector and its models."""
        with self._lock:
            if self._handle:
                self._lib.nvorient_detector_close(self._handle)
                self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        if getattr(self, "_handle", None):
            self.close()

    def _options(self, dpi, high, blocks, passes):
        o = _Options()
        self._lib.nvorient_options_init(ctypes.byref(o))
        if blocks not in _BLOCKS:
            raise ValueError(f"blocks must be one of {sorted(_BLOCKS)}, not {blocks!r}")
        o.dpi, o.high_thresholds, o.blocks = int(dpi), int(bool(high)), _BLOCKS[blocks]
        o.passes = int(passes)
        return o

    def detect(self, image, *, page: int = 0, dpi: int = 0, high: bool = False,
               blocks: str = "auto", passes: int = 5) -> Result:
        """The orientation of a page: `image` is a file path (page: which
        page of a multi-page file, 0-based), a numpy array of uint8 (h, w)
        grey, (h, w, 3) RGB or (h, w, 4) RGBA, or a PIL image. dpi 0: the
        image's own resolution, else estimated. Options as the command's
        --high, --blocks, --passes."""
        options = self._options(dpi, high, blocks, passes)
        raw = _Result()
        if isinstance(image, (str, bytes, os.PathLike)):
            path = os.fsencode(image)
            with self._lock:
                status = self._lib.nvorient_detect_file(self._live(), path, int(page),
                                                        ctypes.byref(options), ctypes.byref(raw))
                message = self._message(status)
        else:
            buffer = _Buffer(image)
            with self._lock:
                status = self._lib.nvorient_detect_image(self._live(), ctypes.byref(buffer.raw),
                                                         ctypes.byref(options), ctypes.byref(raw))
                message = self._message(status)
        if status != OK:
            raise NvorientError(status, message)
        try:
            result = _result(raw)
        finally:
            self._lib.nvorient_result_free(ctypes.byref(raw))
        if result.dpi_from == "file" and not isinstance(image, (str, bytes, os.PathLike)):
            result = _replace_dpi_from(result, "image")
        return result

    def rotate(self, image, turns: int):
        """`image` turned by `turns` clockwise quarter turns (see rotate)."""
        return rotate(image, turns)

    def _live(self):
        if not self._handle:
            raise NvorientError(ERR_ARGUMENT, "the detector is closed")
        return self._handle

    def _message(self, status):
        if status == OK:
            return ""
        text = self._lib.nvorient_detector_last_error(self._handle)
        return (text or self._lib.nvorient_strerror(status)).decode(errors="replace")


def _replace_dpi_from(result: Result, source: str) -> Result:
    from dataclasses import replace
    return replace(result, dpi_from=source)


def rotate(image, turns: int):
    """`image` (a numpy array as detect takes, or a PIL image) turned by
    `turns` clockwise quarter turns, 0 to 3, as the same kind of image:
    rotate(image, result.orientation) puts a page upright."""
    lib = _load()
    turns = int(turns)
    if not 0 <= turns <= 3:
        raise ValueError(f"turns must be 0 to 3, not {turns}")
    buffer = _Buffer(image)
    width, height = buffer.raw.width, buffer.raw.height
    out_w, out_h = (height, width) if turns % 2 else (width, height)
    out = ctypes.create_string_buffer(out_w * out_h * buffer.channels)
    status = lib.nvorient_rotate(ctypes.byref(buffer.raw), turns, out, out_w * buffer.channels)
    if status != OK:
        raise NvorientError(status, lib.nvorient_strerror(status).decode())
    if buffer.kind == "pil":
        from PIL import Image
        turned = Image.frombytes(buffer.mode_used, (out_w, out_h), out.raw)
        dpi = image.info.get("dpi")
        if dpi:
            turned.info["dpi"] = (dpi[1], dpi[0]) if turns % 2 else dpi
        return turned
    import numpy as np
    shape = (out_h, out_w) if buffer.channels == 1 and image.ndim == 2 else (out_h, out_w, buffer.channels)
    return np.frombuffer(out.raw, dtype=np.uint8).reshape(shape).copy()
