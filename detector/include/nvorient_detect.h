/* nvorient_detect.h -- interface of the nvorient detector library
  version 0.1.0

  libnvorient_detect detects how a page image is turned, the way the
  `nvorient detect` command does, from C, C++ or any language with a C
  foreign-function interface (the Python module `nvorient` is one). It holds
  the command's whole pipeline: decoding (for files), binarisation, the
  resolution estimate, the Tesseract host and the ladder of fallbacks when
  the library's own sampling decides nothing. It needs Tesseract's language
  data for the chosen language and its "_vert" model.

  Usage:

      char why[256];
      nvorient_detector *d = nvorient_detector_open("jpn", NULL, why, sizeof why);
      if (!d) { fprintf(stderr, "%s\n", why); exit(1); }

      nvorient_options opt;
      nvorient_options_init(&opt);           (defaults: as the command's)
      nvorient_result r;
      if (nvorient_detect_file(d, "scan.tif", 0, &opt, &r) == NVORIENT_OK) {
          printf("turn %d quarter turns clockwise (%s)\n", r.orientation,
                 nvorient_decided_by_name(r.decided_by));
          nvorient_result_free(&r);
      } else {
          fprintf(stderr, "%s\n", nvorient_detector_last_error(d));
      }
      nvorient_detector_close(d);

  Link with -lnvorient_detect (pkg-config nvorient-detect).

  The models are loaded once, by nvorient_detector_open; every detection
  after that costs only the page's own work. A detector owns its Tesseract
  engines: it may be used from any thread, and calls on one detector from
  several threads run one after another; different detectors run at once
  on different threads (one detector per thread, or per worker process).

  Ownership: every record the caller passes is read during the call only.
  A result holds an array of samples that the library allocated; free it
  with nvorient_result_free. Strings returned by the library are its own and
  stay valid as documented for each function.

  Errors: every function that can fail returns an nvorient_status (0 for
  success, negative for failures); nvorient_strerror names each one, and
  nvorient_detector_last_error gives the message of the detector's last
  failed call (which says more, e.g. which file could not be read).

  ABI: records that the caller fills carry their own size first (set by
  nvorient_options_init; for nvorient_image set it to sizeof), so that later
  versions can add fields at the end and still read records of older
  programs. The soname changes only when a field moves.
*/
#ifndef NVORIENT_DETECT_H
#define NVORIENT_DETECT_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  define NVORIENT_DETECT_API
#elif defined(NVORIENT_DETECT_BUILDING)
#  define NVORIENT_DETECT_API __attribute__((visibility("default")))
#else
#  define NVORIENT_DETECT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define NVORIENT_DETECT_VERSION "0.1.0"
#define NVORIENT_DETECT_VERSION_NUM 0x000100 /* major, minor, patch: one byte each */

/* ---- statuses ----------------------------------------------------------- */

typedef enum nvorient_status {
    NVORIENT_OK = 0,
    NVORIENT_ERR_ARGUMENT = -1,  /* a null pointer, a bad size, format,
                                    stride, option or turn */
    NVORIENT_ERR_NO_MEMORY = -2, /* memory ran out */
    NVORIENT_ERR_LANGUAGE = -3,  /* the language data cannot be loaded */
    NVORIENT_ERR_FILE = -4,      /* a file cannot be read or decoded */
    NVORIENT_ERR_PAGE = -5,      /* the file has no page of that index */
    NVORIENT_ERR_TOO_LARGE = -6, /* the image is larger than the library
                                    takes (32767 pixels on a side, 250
                                    million in all) */
    NVORIENT_ERR_INTERNAL = -7   /* a fault of the library; the message
                                    says what */
} nvorient_status;

/* A one-line English name of a status ("invalid argument", ...); "unknown
   status" for any other value. Never null; static storage. */
NVORIENT_DETECT_API const char *nvorient_strerror(int status);

/* NVORIENT_DETECT_VERSION of the library that is loaded. */
NVORIENT_DETECT_API const char *nvorient_detect_version(void);

/* ---- images ------------------------------------------------------------- */

typedef enum nvorient_pixel_format {
    NVORIENT_GREY8 = 1,  /* one byte per pixel, 0 black, 255 white */
    NVORIENT_RGB24 = 2,  /* three bytes per pixel: red, green, blue */
    NVORIENT_RGBA32 = 3  /* four bytes per pixel: red, green, blue, alpha
                            (0 transparent); read over white paper */
} nvorient_pixel_format;

/* An image in the caller's memory. Row y starts at
   (const uint8_t *)pixels + y * stride; stride may be negative (a
   bottom-up buffer) and must hold a row's bytes in absolute value. */
typedef struct nvorient_image {
    uint32_t size;        /* sizeof(nvorient_image) */
    int32_t format;       /* nvorient_pixel_format */
    int32_t width;        /* pixels, 1 to 32767 */
    int32_t height;       /* rows, 1 to 32767 */
    ptrdiff_t stride;     /* bytes from one row to the next */
    const void *pixels;   /* row 0, the top row */
    int32_t x_dpi, y_dpi; /* the image's own resolution, 0 when unknown */
} nvorient_image;

/* ---- options ------------------------------------------------------------ */

typedef enum nvorient_block_mode {
    NVORIENT_BLOCKS_AUTO = 0,  /* random sampling, then Tesseract's text
                                  blocks and one block around the ink when
                                  no rule decided (the command's default) */
    NVORIENT_BLOCKS_NONE = 1,  /* the library's random sampling only */
    NVORIENT_BLOCKS_LAYOUT = 2 /* Tesseract's text blocks from the start */
} nvorient_block_mode;

typedef struct nvorient_options {
    uint32_t size;           /* sizeof(nvorient_options) */
    int32_t dpi;             /* the resolution to use; 0: the image's own
                                (when it is not 0, 72 or 96), else
                                estimated from the size of its glyphs */
    int32_t high_thresholds; /* nonzero: the library's high threshold set */
    int32_t blocks;          /* nvorient_block_mode */
    int32_t passes;          /* the random sampling's pass budget, 5 to 15 */
} nvorient_options;

/* The command's defaults: dpi 0, low thresholds, NVORIENT_BLOCKS_AUTO, 5
   passes; and size. */
NVORIENT_DETECT_API void nvorient_options_init(nvorient_options *options);

/* ---- results ------------------------------------------------------------ */

typedef enum nvorient_decided_by {
    NVORIENT_BY_NONE = 0,    /* no orientation found (status not 0) */
    NVORIENT_BY_LIBRARY = 1, /* a rule of the library */
    NVORIENT_BY_LAYOUT = 2,  /* a rule of the library over Tesseract's text
                                blocks */
    NVORIENT_BY_INK = 3,     /* a rule of the library over one block around
                                the page's ink */
    NVORIENT_BY_VOTES = 4,   /* no rule decided: the plurality of the votes */
    NVORIENT_BY_DEFAULT = 5  /* no rule and no vote: 0 */
} nvorient_decided_by;

/* "none", "library", "layout", "ink", "votes", "default"; "unknown" for
   any other value. Static storage. */
NVORIENT_DETECT_API const char *nvorient_decided_by_name(int decided_by);

typedef enum nvorient_resolution_source {
    NVORIENT_DPI_OPTION = 0,   /* nvorient_options.dpi */
    NVORIENT_DPI_IMAGE = 1,    /* the image's or the file's own */
    NVORIENT_DPI_ESTIMATED = 2 /* from the size of the glyphs */
} nvorient_resolution_source;

/* One test of the search: a sample (a text line) read in four turns. */
typedef struct nvorient_sample {
    int32_t left, top, right, bottom; /* on the page, both ends included;
                                         all 0 when not located */
    int32_t located;   /* nonzero: the rectangle is known (the library
                          reports every sample's) */
    int32_t accepted;  /* nonzero: the library accepted it as a vote */
    int32_t layout;    /* nonzero: a line of Tesseract's layout (the
                          library's fallback pass) */
    int32_t reserved;
    double scores[4];  /* score of the sample turned i quarter turns
                          clockwise: 0 best to 255 unread */
} nvorient_sample;

typedef struct nvorient_result {
    int32_t orientation;   /* clockwise quarter turns that put the page
                              upright, 0 to 3; 0 when status is not 0 */
    int32_t degrees;       /* the same in degrees */
    int32_t status;        /* the search's status: 0 an orientation was
                              found, else none (1: no text found) */
    int32_t decided;       /* nonzero: a rule decided (library, layout or
                              ink); zero: the answer is a fallback choice
                              (votes, default) or there is none */
    double confidence;     /* 0 to 1: how strongly the votes carry the answer
                              (the command's confidence; docs/confidence.md) */
    int32_t decided_by;    /* nvorient_decided_by */
    int32_t dpi;           /* the resolution the search used */
    int32_t dpi_from;      /* nvorient_resolution_source */
    int32_t page_count;    /* pages in the file (1 for an image) */
    double seconds;        /* wall-clock time of the search */
    int32_t sample_count;  /* entries of samples */
    int32_t reserved;
    nvorient_sample *samples; /* every test, in the order they ran; owned
                                 by the result */
} nvorient_result;

/* Frees the samples of a result and clears it; a cleared or null result
   is left alone. */
NVORIENT_DETECT_API void nvorient_result_free(nvorient_result *result);

/* ---- detectors ---------------------------------------------------------- */

typedef struct nvorient_detector nvorient_detector;

/* Opens a detector for `language` ("jpn", "chi_sim", "chi_tra", "kor"; a
   Tesseract language with a "_vert" model) and loads its models from
   `tessdata` (null: TESSDATA_PREFIX, else Debian's folder). Null on
   failure, with a one-line reason in `message` (when not null; at most
   message_size bytes including the terminating zero). */
NVORIENT_DETECT_API nvorient_detector *nvorient_detector_open(const char *language,
                                                              const char *tessdata,
                                                              char *message,
                                                              size_t message_size);

/* Tesseract's OpenMP threads, for every detector of the process. Non-zero:
   each reading runs Tesseract's parallel loops on the thread that reads,
   alone (its extra threads spin while they wait and made a page several
   times as costly); 0: on OpenMP's threads, within OMP_THREAD_LIMIT. The
   default is non-zero unless OMP_THREAD_LIMIT is set at the first reading
   (the caller's choice). A program that sets OMP_THREAD_LIMIT for others
   (OCRmyPDF, for its Tesseract processes) sets non-zero here. Returns the
   setting it replaces. */
NVORIENT_DETECT_API int nvorient_own_threads(int on);

/* Frees the detector and its engines. No call on it may be running or
   follow. Null is left alone. */
NVORIENT_DETECT_API void nvorient_detector_close(nvorient_detector *detector);

/* The message of the last call on `detector` that failed ("" when none
   did), valid until the next call on it. With several threads on one
   detector it is the message of whichever call failed last. */
NVORIENT_DETECT_API const char *nvorient_detector_last_error(nvorient_detector *detector);

/* Detects the orientation of an image in memory. options null: the
   defaults. On NVORIENT_OK *result is filled (free it with
   nvorient_result_free); on failure it is cleared. */
NVORIENT_DETECT_API int nvorient_detect_image(nvorient_detector *detector,
                                              const nvorient_image *image,
                                              const nvorient_options *options,
                                              nvorient_result *result);

/* The same for page `page` (0-based) of an image file (PNG, TIFF, also
   multi-page, JPEG with its EXIF orientation applied, PNM, ...), as
   `nvorient detect` reads it. result->page_count says how many pages the
   file has. */
NVORIENT_DETECT_API int nvorient_detect_file(nvorient_detector *detector, const char *path,
                                             int32_t page, const nvorient_options *options,
                                             nvorient_result *result);

/* ---- turning ------------------------------------------------------------ */

/* Turns `image` by `turns` clockwise quarter turns (0 to 3) into `out`, a
   buffer of the same format with rows of out_stride bytes: height rows of
   width pixels for turns 0 and 2, width rows of height pixels for 1 and 3.
   Every pixel keeps its value; only the pixels of each row are written.
   The buffers must not overlap. Needs no detector and may run on any
   thread. */
NVORIENT_DETECT_API int nvorient_rotate(const nvorient_image *image, int32_t turns, void *out,
                                        ptrdiff_t out_stride);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* NVORIENT_DETECT_H */
