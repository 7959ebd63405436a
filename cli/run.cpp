// detect and fix, one file at a time.
#include "run.h"

#include "debug_image.h"
#include "decide.h"
#include "detect.h"
#include "page_io.h"
#include "report.h"
#include "resolution.h"

#include <bitmap_rows.h>
#include <nvorient.h>
#include <nvorient_tesseract.h>

#include <leptonica/allheaders.h>

#include <cstring>
#include <utility>

namespace nvcli {

namespace {

std::string FileError(const std::string &path, const std::string &what) {
    return "nvorient: " + path + ": " + what + "\n";
}

// The resolution used for a page: --dpi, else the file's, else estimated.
// 72 and 96 dpi are what screen tools write when they know nothing (no
// scanner works at them), so they count as no resolution.
int32_t PageResolution(const Options &options, Pix *page, Pix *binary) {
    if (options.dpi > 0) return options.dpi;
    const l_int32 x = pixGetXRes(page), y = pixGetYRes(page);
    const bool known = x >= 30 && x <= 4800 && x != 72 && x != 96;
    if (known) return y >= 30 && y <= 4800 ? std::min(x, y) : x;
    return EstimateResolution(binary);
}

std::string DebugImageName(const std::string &base, int fileIndex, int fileCount, int page,
                           int pageCount) {
    if (fileCount == 1 && pageCount == 1) return base;
    const size_t slash = base.find_last_of('/');
    size_t dot = base.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = base.size();
    std::string suffix = "-";
    if (fileCount > 1) suffix += std::to_string(fileIndex + 1) + (pageCount > 1 ? "." : "");
    if (pageCount > 1) suffix += std::to_string(page);
    return base.substr(0, dot) + suffix + base.substr(dot);
}

// Detects one decoded page; false when memory ran out. A grey or colour
// page binarised by Otsu's threshold that gives the library no vote at all
// is binarised again by Sauvola's, which keeps faint print on dark-framed
// scans, and the second result is kept when it has votes.
bool DetectDecoded(const Options &options, Pix *page, PageResult *result,
                   Pix **binaryOut) {
    PIX *binary = BinarisePage(page, Binarisation::kOtsu);
    if (!binary) return false;
    DetectOptions detect;
    detect.highThresholds = options.high;
    detect.blocks = options.blocks;
    detect.samplingSeed = options.passes - kMinPasses;
    if (!DetectPage(binary, PageResolution(options, page, binary), detect, result)) {
        pixDestroy(&binary);
        return false;
    }
    if (pixGetDepth(page) > 1 && VotesOf(result->tests).empty()) {
        PIX *local = BinarisePage(page, Binarisation::kSauvola);
        PageResult second;
        if (local && DetectPage(local, PageResolution(options, page, local), detect, &second)) {
            second.seconds += result->seconds;
            result->seconds = second.seconds;
            if (!VotesOf(second.tests).empty()) {
                *result = second;
                std::swap(binary, local);
            }
        }
        pixDestroy(&local);
    }
    if (binaryOut) *binaryOut = binary;
    else pixDestroy(&binary);
    return true;
}

} // namespace

int PrepareHost(const Options &options, std::string *message) {
    setMsgSeverity(L_SEVERITY_NONE); // Leptonica's own messages: ours say it better
    char reason[512];
    if (TessHostInit(options.language.c_str(),
                     options.tessdata.empty() ? nullptr : options.tessdata.c_str(), reason,
                     sizeof reason) != 0) {
        std::string packages = LanguagePackages(options.language);
        *message = "nvorient: " + std::string(reason) + " for --lang " + options.language +
                   (packages.empty() ? std::string()
                                     : "; install it with: apt-get install " + packages) +
                   "\n";
        return kExitNoLanguage;
    }
    return kExitOk;
}

FileOutcome DetectFile(const Options &options, const std::string &path, int fileIndex,
                       int fileCount) {
    FileOutcome outcome;
    std::string error;
    ImageFile file;
    auto fail = [&](const std::string &what) {
        outcome.err += FileError(path, what);
        if (options.json) outcome.out += JsonErrorLine(path, what);
        outcome.code = kExitFileError;
    };
    if (!OpenImageFile(path, &file, &error)) {
        fail(error);
        return outcome;
    }
    for (int32_t index = 0; index < file.pageCount; ++index) {
        const std::string where = file.pageCount > 1 ? "page " + std::to_string(index + 1) + ": " : "";
        PIX *page = ReadPage(file, index, &error);
        if (!page) {
            fail(where + error);
            continue;
        }
        PageResult result;
        PIX *binary = nullptr;
        const bool locate = !options.debugImage.empty();
        if (!DetectDecoded(options, page, &result, &binary)) {
            pixDestroy(&page);
            fail(where + "out of memory");
            continue;
        }
        ++outcome.pages;
        outcome.out += options.json ? JsonLine(path, index + 1, result)
                                    : TextLine(path, index + 1, file.pageCount, result);
        if (result.status != 0 && outcome.code == kExitOk) outcome.code = kExitNoOrientation;
        if (locate) {
            const std::string name =
                DebugImageName(options.debugImage, fileIndex, fileCount, index + 1, file.pageCount);
            if (!WriteDebugImage(binary, result, name, &error)) {
                outcome.err += FileError(name, error);
                outcome.code = kExitFileError;
            }
        }
        pixDestroy(&binary);
        pixDestroy(&page);
    }
    return outcome;
}

FileOutcome FixFile(const Options &options, const std::string &in, const std::string &out) {
    FileOutcome outcome;
    std::string error;
    ImageFile file;
    if (!OpenImageFile(in, &file, &error)) {
        outcome.err = FileError(in, error);
        outcome.code = kExitFileError;
        return outcome;
    }
    if (file.pageCount > 1 && !HasTiffExtension(out)) {
        outcome.err = FileError(in, "has " + std::to_string(file.pageCount) +
                                        " pages; name the output .tif to keep them all");
        outcome.code = kExitFileError;
        return outcome;
    }
    for (int32_t index = 0; index < file.pageCount; ++index) {
        PIX *page = ReadPage(file, index, &error);
        PIX *plain = page ? NormaliseDepth(page) : nullptr;
        PageResult result;
        if (!page || !plain || !DetectDecoded(options, plain, &result, nullptr)) {
            outcome.err += FileError(in, page ? std::string("out of memory") : error);
            outcome.code = kExitFileError;
            pixDestroy(&plain);
            pixDestroy(&page);
            break; // the pages written so far stay; the output is incomplete
        }
        outcome.out += options.json ? JsonLine(in, index + 1, result)
                                    : TextLine(in, index + 1, file.pageCount, result);
        const int32_t code = result.status == 0 ? result.orientation : 0;
        if (result.status != 0) {
            outcome.err += FileError(in, (file.pageCount > 1 ? "page " + std::to_string(index + 1) + ": " : std::string()) +
                                             "no orientation found; the page is written as it is");
            if (outcome.code == kExitOk) outcome.code = kExitNoOrientation;
        }
        // Turn the page at its own depth with the library's RotateOrientImage.
        nvhost::RowImage src, dst;
        PIX *turned = nullptr;
        if (code == 0) {
            turned = pixClone(plain);
        } else if (nvhost::RowsFromPix(plain, &src)) {
            const bool quarter = code % 2 == 1;
            if (dst.Create(quarter ? src.height : src.width, quarter ? src.width : src.height,
                           src.depth)) {
                RotateOrientParams params;
                std::memset(&params, 0, sizeof params);
                params.nWidth = src.width;
                params.nHeight = src.height;
                params.nBitCount = src.depth;
                params.ppSrcRows = src.Rows();
                params.ppDstRows = dst.Rows();
                params.nOrientation = code;
                RotateOrientImage(&params);
                turned = nvhost::PixFromRows(dst);
                if (turned) {
                    if (quarter) pixSetResolution(turned, pixGetYRes(plain), pixGetXRes(plain));
                    else pixCopyResolution(turned, plain);
                }
            }
        }
        if (!turned) {
            outcome.err += FileError(in, "out of memory turning the page");
            outcome.code = kExitFileError;
        } else if (!WritePage(out, turned, index > 0, &error)) {
            outcome.err += FileError(out, error);
            outcome.code = kExitFileError;
        }
        ++outcome.pages;
        const bool stop = !turned || outcome.code == kExitFileError;
        pixDestroy(&turned);
        pixDestroy(&plain);
        pixDestroy(&page);
        if (stop) break;
    }
    return outcome;
}

} // namespace nvcli
