// libnvorient_detect: the command's detection of one page behind a plain C
// interface (nvorient_detect.h), with a Tesseract host state per detector.
#include "nvorient_detect.h"

#include <detect.h>
#include <options.h>
#include <page_io.h>
#include <run.h>
#include <turn.h>

#include <nvorient_tesseract.h>

#include <leptonica/allheaders.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

// One detector ties loaded Tesseract host state to the strings it was opened with.
// nvorient_detector_open fills it, each detection borrows it through DetectorCall, and
// nvorient_detector_close destroys it.
struct nvorient_detector {
    // Owned by the detector: created by TessHostCreateState on opening and given to
    // TessHostDestroyState on closing. A detector that reaches the caller has a non-null host.
    TessHostState *host = nullptr;
    // Copies of the strings given on opening, handed to the command's options for each detection;
    // a null tessdata is kept as an empty string.
    std::string language, tessdata;
    std::mutex use;        // one call at a time on this detector
    std::string lastError; // under `use`
};

namespace {

// The formats run without gaps from 1 to this value, so ImageProblem can test a range. A new
// format also needs a case in BytesPerPixel and a branch in PixOfImage.
const int kMaxPixelFormat = NVORIENT_RGBA32;

// Scope of one call on a detector: while it lives, the mutex is held and the detector's host state
// is the one in use. Failures inside a call go through Fail, so that status and message are set
// together.
struct DetectorCall {
    nvorient_detector *d;
    std::lock_guard<std::mutex> hold;
    TessHostState *before;
    // Members are initialised in the order they are declared, so the lock is taken before the host
    // state is switched. Moving `before` above `hold` would switch states without the lock.
    explicit DetectorCall(nvorient_detector *detector)
        : d(detector), hold(detector->use), before(TessHostUseState(detector->host)) {
        d->lastError.clear();
    }
    // The body runs before the members are destroyed, so the earlier host state is back before
    // `hold` releases the mutex.
    ~DetectorCall() { TessHostUseState(before); }
    // Returns the status it is given, so a caller can record the message and leave in one
    // statement. An empty message falls back to the status's general name.
    int Fail(int status, const std::string &message) {
        d->lastError = message.empty() ? nvorient_strerror(status) : message;
        return status;
    }
};

int BytesPerPixel(int32_t format) {
    switch (format) {
    case NVORIENT_GREY8: return 1;
    case NVORIENT_RGB24: return 3;
    case NVORIENT_RGBA32: return 4;
    }
    // Not reached for an image that passed ImageProblem, which rejects unknown formats first. A 0
    // there would make rowBytes 0 and let every stride through.
    return 0;
}

// Why an image record cannot be used, or empty.
std::string ImageProblem(const nvorient_image *image, int *status) {
    *status = NVORIENT_ERR_ARGUMENT;
    if (!image) return "no image";
    // The size is tested before any other field is read, because a shorter record may not contain
    // the later ones.
    if (image->size < sizeof(nvorient_image)) return "image record too small (set size to sizeof)";
    if (image->format < 1 || image->format > kMaxPixelFormat)
        return "unknown pixel format " + std::to_string(image->format);
    if (!image->pixels) return "no pixels";
    if (image->width <= 0 || image->height <= 0)
        return "image size " + std::to_string(image->width) + " x " +
               std::to_string(image->height);
    // Sides are tested before the area, which is computed in 64 bits. This is the one problem
    // reported with a status other than NVORIENT_ERR_ARGUMENT.
    if (image->width > nvcli::kMaxPageSide || image->height > nvcli::kMaxPageSide ||
        static_cast<int64_t>(image->width) * image->height > nvcli::kMaxPagePixels) {
        *status = NVORIENT_ERR_TOO_LARGE;
        return "image of " + std::to_string(image->width) + " x " +
               std::to_string(image->height) + " pixels is too large";
    }
    const int64_t rowBytes = static_cast<int64_t>(image->width) * BytesPerPixel(image->format);
    // Only the magnitude counts, as a bottom-up buffer has a negative stride. An RGB24 image 1000
    // pixels wide has rows of 3000 bytes, so strides of 3000 and -3000 pass while 2999 is refused.
    const int64_t stride = image->stride < 0 ? -static_cast<int64_t>(image->stride) : image->stride;
    if (stride < rowBytes)
        return "stride " + std::to_string(image->stride) + " is shorter than a row of " +
               std::to_string(rowBytes) + " bytes";
    *status = NVORIENT_OK;
    return std::string();
}

// With a negative stride the rows lie before `pixels`: at stride -100, row 2 starts 200 bytes
// below the pointer. The offset is computed in ptrdiff_t so that it does not overflow 32 bits.
const uint8_t *RowOf(const nvorient_image *image, int32_t y) {
    return static_cast<const uint8_t *>(image->pixels) + static_cast<ptrdiff_t>(y) * image->stride;
}

// A Leptonica page of the caller's pixels: 8-bit grey, or 32-bit with 3 or
// 4 samples per pixel. Null when out of memory.
Pix *PixOfImage(const nvorient_image *image) {
    // The image must have passed ImageProblem: size, format and stride are used here unchecked.
    // The caller owns the returned Pix and destroys it.
    const int32_t w = image->width, h = image->height;
    const bool grey = image->format == NVORIENT_GREY8;
    PIX *pix = pixCreate(w, h, grey ? 8 : 32);
    if (!pix) return nullptr;
    // The sample count tells Leptonica whether the fourth byte of each 32-bit pixel is alpha; for
    // RGB24 it carries nothing.
    if (!grey) pixSetSpp(pix, image->format == NVORIENT_RGBA32 ? 4 : 3);
    pixSetResolution(pix, image->x_dpi, image->y_dpi);
    l_uint32 *data = pixGetData(pix);
    // Leptonica counts row length in 32-bit words and pads each row to a whole word: 5 grey pixels
    // take 2 words. The caller's stride therefore can't be used on this side.
    const l_int32 wpl = pixGetWpl(pix);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *src = RowOf(image, y);
        l_uint32 *line = data + static_cast<ptrdiff_t>(y) * wpl;
        if (grey) {
            // Leptonica orders bytes within a 32-bit word from the most significant end, so on a
            // little-endian machine a plain memcpy of the row would scramble the pixels. The macro
            // picks the right byte.
            for (int32_t x = 0; x < w; ++x) SET_DATA_BYTE(line, x, src[x]);
        } else if (image->format == NVORIENT_RGB24) {
            for (int32_t x = 0; x < w; ++x, src += 3)
                composeRGBPixel(src[0], src[1], src[2], &line[x]);
        } else {
            for (int32_t x = 0; x < w; ++x, src += 4)
                composeRGBAPixel(src[0], src[1], src[2], src[3], &line[x]);
        }
    }
    return pix;
}

int32_t DecidedByCode(const nvcli::PageResult &r) {
    // The status comes first: without an orientation, whatever decidedBy holds is not reported.
    if (r.status != 0) return NVORIENT_BY_NONE;
    switch (r.decidedBy) {
    case nvcli::DecidedBy::kLibrary: return NVORIENT_BY_LIBRARY;
    case nvcli::DecidedBy::kLayout: return NVORIENT_BY_LAYOUT;
    case nvcli::DecidedBy::kInk: return NVORIENT_BY_INK;
    case nvcli::DecidedBy::kVotes: return NVORIENT_BY_VOTES;
    case nvcli::DecidedBy::kDefault: return NVORIENT_BY_DEFAULT;
    }
    return NVORIENT_BY_DEFAULT;
}

// Returns the reason the options can't be used, or an empty string. The record's size is tested
// first, for the same reason as in ImageProblem; the ends of each range are themselves accepted.
std::string OptionsProblem(const nvorient_options *o) {
    if (o->size < sizeof(nvorient_options))
        return "options record too small (use nvorient_options_init)";
    if (o->dpi < 0 || o->dpi > 4800) return "dpi " + std::to_string(o->dpi) + " is not 0 to 4800";
    if (o->blocks < NVORIENT_BLOCKS_AUTO || o->blocks > NVORIENT_BLOCKS_LAYOUT)
        return "unknown block mode " + std::to_string(o->blocks);
    if (o->passes < nvcli::kMinPasses || o->passes > nvcli::kMaxPasses)
        return "passes " + std::to_string(o->passes) + " is not " +
               std::to_string(nvcli::kMinPasses) + " to " + std::to_string(nvcli::kMaxPasses);
    return std::string();
}

// Expects options that passed OptionsProblem: a block mode that is neither NONE nor LAYOUT becomes
// kAuto, which would otherwise hide an unknown value.
nvcli::Options CommandOptions(const nvorient_detector *d, const nvorient_options &o) {
    nvcli::Options options;
    options.command = nvcli::Command::kDetect;
    options.language = d->language;
    options.tessdata = d->tessdata;
    options.dpi = o.dpi;
    options.high = o.high_thresholds != 0;
    options.blocks = o.blocks == NVORIENT_BLOCKS_NONE     ? nvcli::BlockMode::kNone
                     : o.blocks == NVORIENT_BLOCKS_LAYOUT ? nvcli::BlockMode::kLayout
                                                          : nvcli::BlockMode::kAuto;
    options.passes = o.passes;
    return options;
}

// Translates the word from nvcli::ResolutionSource by its text. Any word other than "option" or
// "file" counts as estimated, so a change of wording there would silently change the code reported
// here.
int32_t ResolutionSourceCode(const char *source) {
    if (std::strcmp(source, "option") == 0) return NVORIENT_DPI_OPTION;
    if (std::strcmp(source, "file") == 0) return NVORIENT_DPI_IMAGE;
    return NVORIENT_DPI_ESTIMATED;
}

// Detects one decoded page into *out. NVORIENT_OK or a failure through call.
int DetectPix(DetectorCall &call, const nvorient_options *given, Pix *page, int32_t reduction,
              int32_t pageCount, nvorient_result *out) {
    // Defaults stand when the caller gave no options. Given options replace them whole, not field
    // by field, so a record filled by hand needs a valid passes value too.
    nvorient_options o;
    nvorient_options_init(&o);
    if (given) {
        const std::string problem = OptionsProblem(given);
        if (!problem.empty()) return call.Fail(NVORIENT_ERR_ARGUMENT, problem);
        o = *given;
    }
    const nvcli::Options options = CommandOptions(call.d, o);
    nvcli::PageResult found;
    // Each search has its own call state in the library and its own
    // recording in the command; the engines are the detector's.
    if (!nvcli::DetectDecoded(options, page, reduction, &found, nullptr))
        return call.Fail(NVORIENT_ERR_NO_MEMORY, "out of memory");
    // The search ran on a page that may have been reduced; this maps its result back to the file's
    // pixels. Everything reported below is taken from `r`, not `found`.
    const nvcli::PageResult r = nvcli::InFilePixels(found, reduction);
    nvorient_sample *samples = nullptr;
    if (!r.tests.empty()) {
        // Allocated with calloc because nvorient_result_free releases it with free, and because
        // zeroed entries leave the rectangle of an unlocated sample at 0. With no tests the
        // pointer stays null.
        samples = static_cast<nvorient_sample *>(std::calloc(r.tests.size(), sizeof *samples));
        if (!samples) return call.Fail(NVORIENT_ERR_NO_MEMORY, "out of memory");
    }
    for (size_t i = 0; i < r.tests.size(); ++i) {
        const nvcli::SampleTest &t = r.tests[i];
        nvorient_sample &s = samples[i];
        if (t.located) {
            s.left = t.rect.left;
            s.top = t.rect.top;
            s.right = t.rect.right;
            s.bottom = t.rect.bottom;
        }
        s.located = t.located;
        s.accepted = t.vote;
        s.layout = t.layoutItem;
        std::memcpy(s.scores, t.scores, sizeof s.scores);
    }
    // The result is first written here, after the failure returns above, so those leave it as
    // Guarded cleared it. A search that found no orientation still returns NVORIENT_OK; the caller
    // learns of it from out->status, with orientation 0.
    out->orientation = r.status == 0 ? r.orientation : 0;
    // Three quarter turns give 270.
    out->degrees = out->orientation * 90;
    out->status = r.status;
    out->decided_by = DecidedByCode(r);
    out->decided = r.decided ? 1 : 0;   // the command's own word (SettleOutcome)
    out->confidence = r.confidence;
    out->dpi = r.dpi;
    // The page is consulted again here, so the caller may destroy it only after DetectPix returns.
    out->dpi_from = ResolutionSourceCode(nvcli::ResolutionSource(options, page));
    out->page_count = pageCount;
    out->seconds = r.seconds;
    out->sample_count = static_cast<int32_t>(r.tests.size());
    out->samples = samples;
    return NVORIENT_OK;
}

void ClearResult(nvorient_result *result) {
    if (result) std::memset(result, 0, sizeof *result);
}

// A detection call: the result cleared, the detector held and its host
// state current, and no exception let out.
template <typename Body>
int Guarded(nvorient_detector *detector, nvorient_result *result, Body body) {
    // Clearing comes before every check, so even a call without a detector leaves a result that
    // can be passed to nvorient_result_free. Old samples are not freed: the caller must have done
    // so before reusing the record.
    ClearResult(result);
    if (!detector) return NVORIENT_ERR_ARGUMENT;
    try {
        DetectorCall call(detector);
        // Tested once the call exists, so that the message can be stored on the detector. The body
        // can then rely on a non-null result.
        if (!result) return call.Fail(NVORIENT_ERR_ARGUMENT, "no result record");
        return body(call);
    } catch (const std::bad_alloc &) {
        // The DetectorCall was destroyed during unwinding, so the mutex is free and the previous
        // host state restored by now. Exceptions must stop here because the callers use a C
        // interface.
        return NVORIENT_ERR_NO_MEMORY;
    } catch (...) {
        return NVORIENT_ERR_INTERNAL;
    }
}

} // namespace

extern "C" {

const char *nvorient_strerror(int status) {
    switch (status) {
    case NVORIENT_OK: return "no error";
    case NVORIENT_ERR_ARGUMENT: return "invalid argument";
    case NVORIENT_ERR_NO_MEMORY: return "out of memory";
    case NVORIENT_ERR_LANGUAGE: return "language data cannot be loaded";
    case NVORIENT_ERR_FILE: return "file cannot be read";
    case NVORIENT_ERR_PAGE: return "no such page";
    case NVORIENT_ERR_TOO_LARGE: return "image too large";
    case NVORIENT_ERR_INTERNAL: return "internal error";
    }
    return "unknown status";
}

const char *nvorient_detect_version(void) { return NVORIENT_DETECT_VERSION; }

// Zeroing first gives dpi 0 and the low thresholds; the size set here is what OptionsProblem
// checks later.
void nvorient_options_init(nvorient_options *options) {
    if (!options) return;
    std::memset(options, 0, sizeof *options);
    options->size = sizeof *options;
    options->blocks = NVORIENT_BLOCKS_AUTO;
    options->passes = nvcli::kDefaultPasses;
}

const char *nvorient_decided_by_name(int decidedBy) {
    switch (decidedBy) {
    case NVORIENT_BY_NONE: return "none";
    case NVORIENT_BY_LIBRARY: return "library";
    case NVORIENT_BY_LAYOUT: return "layout";
    case NVORIENT_BY_INK: return "ink";
    case NVORIENT_BY_VOTES: return "votes";
    case NVORIENT_BY_DEFAULT: return "default";
    }
    return "unknown";
}

void nvorient_result_free(nvorient_result *result) {
    if (!result) return;
    std::free(result->samples);
    // Clearing also nulls the samples pointer, so freeing the same record twice does no harm.
    ClearResult(result);
}

nvorient_detector *nvorient_detector_open(const char *language, const char *tessdata,
                                          char *message, size_t messageSize) {
    auto say = [&](const std::string &text) {
        // snprintf cuts a long text to fit and still writes the terminating zero; with no buffer
        // or a size of 0 nothing is written.
        if (message && messageSize) std::snprintf(message, messageSize, "%s", text.c_str());
    };
    if (!language || !*language) {
        say("no language given");
        return nullptr;
    }
    try {
        // This setting is Leptonica's own and applies to the whole process, not just to this
        // detector.
        setMsgSeverity(L_SEVERITY_NONE); // Leptonica's own messages: ours say more
        auto *d = new nvorient_detector;
        d->language = language;
        d->tessdata = tessdata ? tessdata : "";
        char reason[512] = "";
        d->host = TessHostCreateState(language, tessdata, reason, sizeof reason);
        // The message joins the host's reason with the language and, when LanguagePackages names
        // any, the packages to install. The detector has no host at this point, so deleting it is
        // enough.
        if (!d->host) {
            const std::string packages = nvcli::LanguagePackages(language);
            say(std::string(reason) + " for language " + language +
                (packages.empty() ? std::string() : "; install it with: apt-get install " + packages));
            delete d;
            return nullptr;
        }
        // Empties the buffer on success, so the caller doesn't read leftover text as a reason.
        if (message && messageSize) message[0] = '\0';
        return d;
    } catch (const std::bad_alloc &) {
        say("out of memory");
        return nullptr;
    }
}

// Takes no detector and no detector's mutex, as the setting belongs to the process.
int nvorient_own_threads(int on) {
    return TessHostSetOwnThreads(on);
}

void nvorient_detector_close(nvorient_detector *detector) {
    if (!detector) return;
    // The host state goes first, while the detector still holds its pointer; deleting the detector
    // alone would not release it.
    TessHostDestroyState(detector->host);
    delete detector;
}

const char *nvorient_detector_last_error(nvorient_detector *detector) {
    if (!detector) return "no detector";
    return detector->lastError.c_str();
}

int nvorient_detect_image(nvorient_detector *detector, const nvorient_image *image,
                          const nvorient_options *options, nvorient_result *result) {
    return Guarded(detector, result, [&](DetectorCall &call) {
        int status;
        // ImageProblem always sets the status, which is why it may start uninitialised.
        const std::string problem = ImageProblem(image, &status);
        if (!problem.empty()) return call.Fail(status, problem);
        PIX *page = PixOfImage(image);
        if (!page) return call.Fail(NVORIENT_ERR_NO_MEMORY, "out of memory");
        // The caller's image is searched at full size and counts as a single page, hence reduction
        // 1 and page count 1.
        status = DetectPix(call, options, page, 1, 1, result);
        pixDestroy(&page);
        return status;
    });
}

int nvorient_detect_file(nvorient_detector *detector, const char *path, int32_t page,
                         const nvorient_options *options, nvorient_result *result) {
    return Guarded(detector, result, [&](DetectorCall &call) {
        if (!path) return call.Fail(NVORIENT_ERR_ARGUMENT, "no file name");
        nvcli::ImageFile file;
        std::string error;
        if (!nvcli::OpenImageFile(path, &file, &error))
            return call.Fail(NVORIENT_ERR_FILE, std::string(path) + ": " + error);
        // Page numbers start at 0: a file of 3 pages takes 0 to 2, and 3 is refused.
        if (page < 0 || page >= file.pageCount)
            return call.Fail(NVORIENT_ERR_PAGE, std::string(path) + ": no page " +
                                                    std::to_string(page) + " (0-based) of " +
                                                    std::to_string(file.pageCount));
        // The page as the command reads it: a large grey or colour page as
        // its reduced detection copy, the results in the file's pixels.
        const int32_t dpi = options && options->dpi > 0 ? options->dpi : 0;
        // ReadDetectionPage reports here how far it shrank the page; DetectPix needs the value to
        // turn coordinates back into file pixels.
        int32_t reduction = 1;
        PIX *pix = nvcli::ReadDetectionPage(file, page, dpi, &reduction, &error);
        if (!pix) return call.Fail(NVORIENT_ERR_FILE, std::string(path) + ": " + error);
        const int status = DetectPix(call, options, pix, reduction, file.pageCount, result);
        pixDestroy(&pix);
        return status;
    });
}

// Copies the image into a Pix, turns that, and writes it back in the caller's format. With no
// detector to hold a message, the status is the only report of a failure.
int nvorient_rotate(const nvorient_image *image, int32_t turns, void *out, ptrdiff_t outStride) {
    int status;
    if (!ImageProblem(image, &status).empty()) return status;
    if (turns < 0 || turns > 3 || !out) return NVORIENT_ERR_ARGUMENT;
    // Odd turns swap the sides: an RGB24 image of 200 x 100 turned once is 100 x 200, so each
    // output row needs a stride of at least 300 bytes. The check must use the width after turning.
    const bool quarter = turns % 2 == 1;
    const int32_t outWidth = quarter ? image->height : image->width;
    const int32_t outHeight = quarter ? image->width : image->height;
    const int bpp = BytesPerPixel(image->format);
    const int64_t rowBytes = static_cast<int64_t>(outWidth) * bpp;
    if ((outStride < 0 ? -static_cast<int64_t>(outStride) : outStride) < rowBytes)
        return NVORIENT_ERR_ARGUMENT;
    try {
        PIX *page = PixOfImage(image);
        PIX *turned = page ? nvcli::TurnPage(page, turns) : nullptr;
        // pixDestroy accepts a pointer to a null Pix, so this also covers a failed copy. The
        // turned page is used afterwards, so it must hold a reference of its own.
        pixDestroy(&page);
        if (!turned) return NVORIENT_ERR_NO_MEMORY;
        const l_uint32 *data = pixGetData(turned);
        const l_int32 wpl = pixGetWpl(turned);
        for (int32_t y = 0; y < outHeight; ++y) {
            const l_uint32 *line = data + static_cast<ptrdiff_t>(y) * wpl;
            // As on input, a negative stride writes the rows upwards in memory from `out`.
            uint8_t *dst = static_cast<uint8_t *>(out) + static_cast<ptrdiff_t>(y) * outStride;
            for (int32_t x = 0; x < outWidth; ++x) {
                if (bpp == 1) {
                    // Reads through Leptonica's macro for the same byte order reason as when the
                    // page was filled.
                    dst[x] = static_cast<uint8_t>(GET_DATA_BYTE(line, x));
                    continue;
                }
                l_int32 r, g, b, a;
                extractRGBAValues(line[x], &r, &g, &b, &a);
                uint8_t *p = dst + static_cast<ptrdiff_t>(x) * bpp;
                p[0] = static_cast<uint8_t>(r);
                p[1] = static_cast<uint8_t>(g);
                p[2] = static_cast<uint8_t>(b);
                // Only RGBA32 has a fourth byte; writing it for RGB24 would run into the next
                // pixel and, at the row's end, past the row.
                if (bpp == 4) p[3] = static_cast<uint8_t>(a);
            }
        }
        pixDestroy(&turned);
        return NVORIENT_OK;
    } catch (const std::bad_alloc &) {
        return NVORIENT_ERR_NO_MEMORY;
    }
}

} // extern "C"
