// Reading and writing page images with Leptonica.
#include "page_io.h"

#include "atomic_file.h"
#include "jpeg_file.h"
#include "png_stream.h"
#include "pnm_stream.h"
#include "resolution.h"
#include "tiff_stream.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>
#include <sys/stat.h>

namespace nvcli {

namespace {

// Returns the part after the last dot in lower case, without the dot. A dot that lies before the
// last slash belongs to a folder: "scans.d/Page.TIF" gives "tif", "scans.d/page" gives "".
std::string Extension(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    // Letters are folded by hand, A to Z only, so the result does not depend on the locale.
    for (char &c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// A page refused for its size or for memory: *error says why, *tooLarge
// (when asked) is set.
bool RefuseSize(const std::string &message, std::string *error, bool *tooLarge) {
    *error = message;
    // The flag is set here but not cleared, so the caller has to start it at false.
    if (tooLarge) *tooLarge = true;
    return false;
}

const char *kOutOfMemory = "out of memory";

// Called on the header's numbers before a page is decoded, and again on the decoded page. An image
// without pixels is an error but not "too large", so *tooLarge stays as it was.
bool SizeAcceptable(int32_t w, int32_t h, std::string *error, bool *tooLarge) {
    if (w <= 0 || h <= 0) {
        *error = "the image has no pixels";
        return false;
    }
    // The product is taken in 64 bits, because two sides that each fit in 32 bits can overflow
    // them when multiplied.
    if (w > kMaxPageSide || h > kMaxPageSide ||
        static_cast<int64_t>(w) * h > kMaxPagePixels) {
        if (tooLarge) *tooLarge = true;
        *error = "the page is " + std::to_string(w) + " x " + std::to_string(h) +
                 " pixels, larger than nvorient accepts (" + std::to_string(kMaxPageSide) +
                 " on a side, " + std::to_string(kMaxPagePixels / 1000000) +
                 " million pixels); scale it down first";
        return false;
    }
    return true;
}

// pixSetResolution leaves a resolution of 0 unset.
void ForgetResolution(PIX *pix) {
    pixSetXRes(pix, 0);
    pixSetYRes(pix, 0);
}

// The encoder's segments before a JPEG's picture data (SOI, JFIF, tables,
// frame header) take a few hundred bytes.
const size_t kJpegHeadBytes = 64 * 1024;

const char *kCannotDecode = "cannot decode the image; the file may be damaged or truncated";

const char *kUnsupported =
    "not an image nvorient can read; use PNG, TIFF, JPEG or PNM";

} // namespace

// Returns the chunks of one type whole (length, type, data and CRC), joined in file order, so that
// they can be put into another PNG unchanged. A damaged or short file gives what was found up to
// that point.
std::string PngChunks(const std::string &png, const char *type) {
    std::string out;
    // The first chunk follows the 8-byte signature. A chunk is its data plus 12 bytes: 4 of
    // length, 4 of type and 4 of CRC.
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        // The length is big-endian. Each byte goes through uint8_t first, since a plain char may
        // be signed and a byte from 0x80 up would be sign-extended over the others.
        const size_t length = static_cast<size_t>(static_cast<uint8_t>(png[pos])) << 24 |
                              static_cast<size_t>(static_cast<uint8_t>(png[pos + 1])) << 16 |
                              static_cast<size_t>(static_cast<uint8_t>(png[pos + 2])) << 8 |
                              static_cast<uint8_t>(png[pos + 3]);
        // The loop condition makes this subtraction at least 0. Comparing the length with what is
        // left, instead of adding it to pos, keeps a huge length from reading past the end.
        if (length > png.size() - pos - 12) break;
        if (png.compare(pos + 4, 4, type) == 0) out.append(png, pos, length + 12);
        // The walk ends at the picture data, so chunks after it are not found. The test comes
        // after the append: asking for "IDAT" gives the first one.
        if (png.compare(pos + 4, 4, "IDAT") == 0 || png.compare(pos + 4, 4, "IEND") == 0) break;
        pos += length + 12;
    }
    return out;
}

bool HasTiffExtension(const std::string &path) {
    const std::string ext = Extension(path);
    return ext == "tif" || ext == "tiff";
}

// Fills *file with what the later calls rely on: path, format, page count and, for a JPEG, the
// EXIF orientation. On failure *file may be partly filled and must not be used.
bool OpenImageFile(const std::string &path, ImageFile *file, std::string *error) {
    file->path = path;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = std::string("cannot open: ") + std::strerror(errno) + "; check the path";
        return false;
    }
    // Tested before fopen, which on Linux opens a folder for reading without complaint, so the
    // failure would show up later as an unknown format.
    if (S_ISDIR(st.st_mode)) {
        *error = "is a folder, not an image file";
        return false;
    }
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        *error = std::string("cannot read: ") + std::strerror(errno) + "; check its permissions";
        return false;
    }
    l_int32 format = IFF_UNKNOWN;
    // The return value is not needed: a file whose format cannot be told, an empty one included,
    // leaves IFF_UNKNOWN, which is handled below.
    findFileFormatStream(fp, &format);
    file->format = format;
    // Leptonica has one format value for each TIFF compression, so the rest of the code asks
    // isTiff instead of comparing formats.
    file->isTiff = format == IFF_TIFF || format == IFF_TIFF_PACKBITS || format == IFF_TIFF_RLE ||
                   format == IFF_TIFF_G3 || format == IFF_TIFF_G4 || format == IFF_TIFF_LZW ||
                   format == IFF_TIFF_ZIP || format == IFF_TIFF_JPEG;
    if (format == IFF_UNKNOWN) {
        std::fclose(fp);
        *error = st.st_size == 0 ? std::string("the file is empty") : kUnsupported;
        return false;
    }
    if (file->isTiff) {
        l_int32 n = 0;
        rewind(fp);
        // A count of 0 is refused as well, so pageCount is at least 1 for a file that was opened.
        if (tiffGetCount(fp, &n) != 0 || n <= 0) {
            std::fclose(fp);
            *error = "a TIFF file without readable pages; it may be damaged";
            return false;
        }
        file->pageCount = n;
    } else {
        file->pageCount = 1;
    }
    if (format == IFF_JFIF_JPEG) {
        // The EXIF segment comes before the picture, within its first 64 KiB
        // (after at most a JFIF segment and a few others).
        std::string head(256 * 1024, '\0');
        rewind(fp);
        // Cut to the bytes really read, so that a file shorter than the buffer is not searched in
        // its zero padding.
        head.resize(std::fread(&head[0], 1, head.size(), fp));
        file->exifOrientation = JpegExifOrientation(head);
    }
    std::fclose(fp);
    return true;
}

namespace {

// A row decoder's failure in words.
bool DecodeFailure(bool outOfMemory, std::string *error, bool *tooLarge) {
    // Of the two failures, just the lack of memory goes through RefuseSize and sets *tooLarge; a
    // damaged file does not.
    if (outOfMemory) return RefuseSize(kOutOfMemory, error, tooLarge);
    *error = kCannotDecode;
    return false;
}

// The end of a detection copy decoded in pieces: true when the caller
// returns `pix` (the copy, reduced by r; or null, the error said), false
// when the page is left to be decoded whole.
bool CopyDecoded(Pix *pix, RowDecode status, int32_t r, int32_t *reduction, std::string *error,
                 bool *tooLarge) {
    // A non-null copy wins whatever the status says, and its reduction is recorded at the same
    // moment, so the two agree.
    if (pix) {
        *reduction = r;
        return true;
    }
    if (status == RowDecode::kNotRowByRow) return false;
    // A null copy with status kDone also ends here and is reported as an image that cannot be
    // decoded. The caller then returns the null pointer with *error set.
    DecodeFailure(status == RowDecode::kOutOfMemory, error, tooLarge);
    return true;
}

// kLeftToLeptonica is no error: *error is untouched and the caller goes on to another way of
// decoding.
enum Decoded { kRowsDone, kRowsFailed, kLeftToLeptonica };

// Page `index` of a TIFF, PNG or PNM file through its row decoder, into *page
// or into `sink`.
Decoded DecodeRows(const ImageFile &file, int32_t index, const BandSink *sink, Pix **page,
                   std::string *error, bool *tooLarge) {
    // The decoders are called with reduction 1 and no reducing function, so the page comes out at
    // full size.
    RowDecode status = RowDecode::kDone;
    if (file.isTiff) *page = ReadTiffPage(file.path, index, 1, nullptr, &status, sink);
    else if (file.format == IFF_PNG) *page = ReadPngReduced(file.path, 1, nullptr, &status, sink);
    else *page = ReadPnmPage(file.path, 1, nullptr, &status, sink);
    if (status == RowDecode::kDone) return kRowsDone;
    if (status == RowDecode::kNotRowByRow) return kLeftToLeptonica;
    DecodeFailure(status == RowDecode::kOutOfMemory, error, tooLarge);
    return kRowsFailed;
}

// Decodes page `index` (see ReadPage and ReadPageInBands): *page null when
// it went to `sink`.
bool DecodePage(const ImageFile &file, int32_t index, const BandSink *sink, Pix **page,
                std::string *error, bool *tooLarge) {
    *page = nullptr;
    // The header is read first so that a page too large in pixels or in memory is refused before
    // anything of its size is allocated.
    l_int32 w = 0, h = 0, bps = 0, spp = 0, cmap = 0, format = 0, res = 0;
    bool header = false;
    if (file.isTiff)
        header = readHeaderTiff(file.path.c_str(), index, &w, &h, &bps, &spp, &res, &cmap,
                                &format) == 0;
    else
        header = pixReadHeader(file.path.c_str(), &format, &w, &h, &bps, &spp, &cmap) == 0;
    if (!header) {
        *error = "cannot read the image header; the file may be damaged or of an unsupported kind";
        return false;
    }
    if (!SizeAcceptable(w, h, error, tooLarge)) return false;
    // Leptonica holds a second copy of a page while it decodes it (libtiff's
    // or libpng's rows, a file's bytes), except a JPEG's; an EXIF turn makes
    // one more.
    bool inRows = false;
    const int64_t bytes = DecodedPageBytes(file, index, &inRows);
    const bool once = inRows || file.format == IFF_JFIF_JPEG;
    // A 4960 x 7016 colour page takes 4960 * 4 * 7016 bytes, about 139 MB. Decoded in rows it
    // needs that once, through Leptonica twice, and an EXIF orientation other than 1 adds one
    // more.
    const int64_t need = (once ? bytes : 2 * bytes) + (file.exifOrientation != 1 ? bytes : 0);
    if (!WithinPageMemory(need, error, tooLarge)) return false;
    // TIFF, PNG and binary PNM pages are decoded a few rows at a time, into
    // the sink or straight into the page, except the kinds the row decoders
    // leave to Leptonica.
    PIX *pix = nullptr;
    bool streamed = false;
    if (file.isTiff || file.format == IFF_PNG || file.format == IFF_PNM) {
        Decoded decoded = kLeftToLeptonica;
        // A page that cannot be handed out in bands is tried again below without the sink. It then
        // comes back whole in *page, so a caller that gave a sink must still look at *page.
        if (sink) {
            decoded = DecodeRows(file, index, sink, &pix, error, tooLarge);
            if (decoded == kRowsDone) return true; // the page went to the sink
            if (decoded == kRowsFailed) return false;
        }
        // A failure ends the read here, while kLeftToLeptonica leaves streamed false and lets the
        // whole-page readers below take over.
        decoded = DecodeRows(file, index, nullptr, &pix, error, tooLarge);
        if (decoded == kRowsFailed) return false;
        streamed = decoded == kRowsDone;
    }
    if (!streamed) {
        l_pngSetReadStrip16To8(0); // 16-bit PNG pages stay 16-bit for fix
        pix = file.isTiff ? pixReadTiff(file.path.c_str(), index) : pixRead(file.path.c_str());
    }
    if (!pix) {
        *error = kCannotDecode;
        return false;
    }
    // Checked again on the real image, whose size need not be the one the header reader gave.
    if (!SizeAcceptable(pixGetWidth(pix), pixGetHeight(pix), error, tooLarge)) {
        pixDestroy(&pix);
        return false;
    }
    if (file.exifOrientation != 1) {
        PIX *viewed = ApplyTransform(pix, ExifTransform(file.exifOrientation));
        // Released before the result is tested, so the unturned page is freed on success and on
        // failure alike.
        pixDestroy(&pix);
        if (!viewed) return RefuseSize(kOutOfMemory, error, tooLarge);
        pix = viewed;
    }
    *page = pix;
    return true;
}

} // namespace

// The caller owns the returned page and destroys it; null means failure with *error set.
Pix *ReadPage(const ImageFile &file, int32_t index, std::string *error, bool *tooLarge) {
    PIX *page = nullptr;
    return DecodePage(file, index, nullptr, &page, error, tooLarge) ? page : nullptr;
}

// There are three outcomes: false is a failure; true with *page null means that the sink took the
// rows; true with a page means that it could not be banded and is now the caller's to destroy.
bool ReadPageInBands(const ImageFile &file, int32_t index, const BandSink &sink, Pix **page,
                     std::string *error, bool *tooLarge) {
    return DecodePage(file, index, &sink, page, error, tooLarge);
}

// The limit in bytes. A valid value in the environment wins outright, even above the machine's
// memory; otherwise it is the smaller of the built-in limit and half the physical memory.
int64_t PageMemoryLimit() {
    const char *set = std::getenv(kPageMemoryVariable);
    if (set && *set) {
        char *end = nullptr;
        const long long mb = std::strtoll(set, &end, 10);
        // The whole string must be a positive number: "512" gives 512 << 20 = 536870912 bytes,
        // while "512M", "0" and "-1" are ignored and the default applies.
        if (end && *end == '\0' && mb > 0) return static_cast<int64_t>(mb) << 20;
    }
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for what it cannot tell; half is then 0 and the built-in limit stands
    // alone.
    const int64_t half = pages > 0 && pageSize > 0 ? static_cast<int64_t>(pages) * pageSize / 2 : 0;
    const int64_t limit = kPageMemoryMB << 20;
    return half > 0 ? std::min(limit, half) : limit;
}

bool WithinPageMemory(int64_t bytes, std::string *error, bool *tooLarge) {
    const int64_t limit = PageMemoryLimit();
    if (bytes <= limit) return true;
    const int64_t mb = 1 << 20;
    // The need is rounded up and the limit down, so the message cannot show two equal numbers:
    // with a limit of 1024 MB, one byte more reads as 1025 against 1024.
    return RefuseSize("the page needs about " + std::to_string((bytes + mb - 1) / mb) +
                          " MB of memory, more than nvorient's limit of " +
                          std::to_string(limit / mb) + " MB for one page; set " +
                          kPageMemoryVariable + " to allow more, or scale the page down",
                      error, tooLarge);
}

// Gives the size of the decoded page in bytes, before any EXIF turn, from the headers alone.
// *inRows tells whether a row decoder can take the page, and *depth the bits a pixel will have in
// memory.
int64_t DecodedPageBytes(const ImageFile &file, int32_t index, bool *inRows, int32_t *depth) {
    *inRows = false;
    if (depth) *depth = 0;
    l_int32 w = 0, h = 0, bps = 0, spp = 0, cmap = 0, format = 0, res = 0;
    const bool header = file.isTiff ? readHeaderTiff(file.path.c_str(), index, &w, &h, &bps, &spp, &res,
                                                     &cmap, &format) == 0
                                    : pixReadHeader(file.path.c_str(), &format, &w, &h, &bps, &spp,
                                                    &cmap) == 0;
    // An unreadable header gives 0 bytes, which passes any memory limit, so the caller has to
    // check the header itself, as DecodePage does.
    if (!header || w <= 0 || h <= 0) return 0;
    if (file.isTiff) {
        TiffLayout layout;
        *inRows = ReadTiffLayout(file.path, index, &layout) && layout.streamed;
    } else if (file.format == IFF_PNG) {
        PngLayout layout;
        *inRows = ReadPngLayout(file.path, &layout) && layout.rowByRow;
    } else if (file.format == IFF_PNM) {
        PnmLayout layout;
        *inRows = ReadPnmLayout(file.path, &layout) && layout.rowByRow;
    }
    // Leptonica keeps a pixel of several samples in 32 bits, whatever the file uses; a single
    // sample keeps its own depth.
    const int64_t bits = spp <= 1 ? std::max<l_int32>(bps, 1) : 32;
    if (depth) *depth = static_cast<int32_t>(bits);
    // Rows are padded to whole 32-bit words. A 1-bit row of 1001 pixels is (1001 + 31) / 32 = 32
    // words, or 128 bytes.
    return (static_cast<int64_t>(w) * bits + 31) / 32 * 4 * h;
}

// Returns a power of two, because r starts at 1 and is only doubled. A 1-bit page keeps its size.
// The first loop halves while a known resolution stays at or above kLeastWorkingDpi: at 600 dpi it
// tests 300, then 150, then 75.
int32_t DetectionReduction(int32_t w, int32_t h, int32_t depth, int32_t dpi) {
    if (depth <= 1) return 1;
    int32_t r = 1;
    while (r < kMaxReduction && ResolutionKnown(dpi) && dpi / (2 * r) >= kLeastWorkingDpi) r *= 2;
    // Goes on from the r already reached and looks at the pixel count alone, so a very large page
    // may end up below kLeastWorkingDpi. kMaxReduction bounds both loops.
    while (r < kMaxReduction &&
           static_cast<int64_t>(w / r) * static_cast<int64_t>(h / r) > kDetectionPixels)
        r *= 2;
    return r;
}

// The result is a reference of its own, either to the same image or to a new one, and the caller
// destroys it in both cases.
Pix *OnWhite(Pix *page) {
    if (pixGetDepth(page) != 32 || pixGetSpp(page) != 4) return pixClone(page);
    // The colour is written as RRGGBBAA: white, with the last byte unused.
    PIX *opaque = pixAlphaBlendUniform(page, 0xffffff00);
    if (opaque) pixCopyResolution(opaque, page);
    return opaque;
}

// Expects a power of two, as DetectionReduction gives: 4 is two halvings. With 3 the pixels would
// be halved twice while the resolution was divided by 3. The row decoders are given this function
// too, so both ways of reading reduce alike.
Pix *ReducePage(Pix *page, int32_t reduction) {
    if (reduction <= 1) return pixClone(page);
    // Transparency goes first: a transparent pixel may hold any colour, and halving would mix that
    // colour into its neighbours.
    PIX *opaque = OnWhite(page);
    PIX *work = opaque ? NormaliseDepth(opaque) : nullptr;
    pixDestroy(&opaque);
    for (int32_t r = 1; work && r < reduction; r *= 2) {
        // Rank 1 makes a pixel black when at least one of its four is black, which keeps thin
        // strokes in a 1-bit page. Other depths are averaged.
        PIX *half = pixGetDepth(work) == 1 ? pixReduceRankBinary2(work, 1, nullptr)
                                           : pixScaleAreaMap2(work);
        pixDestroy(&work);
        work = half;
    }
    // A resolution that cannot be believed is none: 72 dpi halved is not 36.
    if (work && ResolutionKnown(pixGetXRes(page)))
        pixSetResolution(work, pixGetXRes(page) / reduction, pixGetYRes(page) / reduction);
    else if (work)
        ForgetResolution(work);
    return work;
}

// Reads a page for detection, reduced while it is decoded where the format allows, so that the
// full page need not be in memory. *reduction says how many times smaller the result is on each
// side. A dpi above 0 overrides the file's resolution in choosing it. The result is already turned
// by its EXIF orientation and belongs to the caller.
Pix *ReadDetectionPage(const ImageFile &file, int32_t index, int32_t dpi, int32_t *reduction,
                       std::string *error, bool *tooLarge) {
    *reduction = 1;
    // The JPEG decoder can scale by 2, 4 or 8 as it decodes, so the reduction is chosen from the
    // header and handed to it.
    if (file.format == IFF_JFIF_JPEG && !file.isTiff) {
        l_int32 w = 0, h = 0, spp = 0, xres = 0, yres = 0;
        FILE *fp = std::fopen(file.path.c_str(), "rb");
        const bool header = fp && freadHeaderJpeg(fp, &w, &h, &spp, nullptr, nullptr) == 0;
        if (fp) {
            rewind(fp);
            fgetJpegResolution(fp, &xres, &yres);
            std::fclose(fp);
        }
        if (!header) {
            *error = "cannot read the image header; the file may be damaged or of an unsupported kind";
            return nullptr;
        }
        if (!SizeAcceptable(w, h, error, tooLarge)) return nullptr;
        const int32_t known = dpi > 0 ? dpi : BelievedResolution(xres, yres);
        // A JPEG has 8 bits a sample, so the depth is 8 for grey and 24 for colour.
        const int32_t r = DetectionReduction(w, h, 8 * spp, known);
        // With nothing to reduce, the JPEG goes to ReadPage at the end like any other page.
        if (r > 1) {
            l_int32 warnings = 0;
            PIX *pix = pixReadJpeg(file.path.c_str(), 0, r, &warnings, 0);
            if (!pix) {
                *error = kCannotDecode;
                return nullptr;
            }
            if (ResolutionKnown(xres)) pixSetResolution(pix, xres / r, yres / r);
            else ForgetResolution(pix);
            *reduction = r;
            if (file.exifOrientation == 1) return pix;
            PIX *viewed = ApplyTransform(pix, ExifTransform(file.exifOrientation));
            pixDestroy(&pix);
            if (!viewed) RefuseSize(kOutOfMemory, error, tooLarge);
            return viewed;
        }
    }
    if (file.isTiff) {
        // Decoded strip by strip (or tile by tile) straight into the copy,
        // when that gives the pixels a whole decoding would; else decoded
        // whole below.
        TiffLayout layout;
        if (ReadTiffLayout(file.path, index, &layout) && layout.streamed) {
            if (!SizeAcceptable(layout.width, layout.height, error, tooLarge)) return nullptr;
            const int32_t known = dpi > 0 ? dpi : BelievedResolution(layout.xres, layout.yres);
            const int32_t r = DetectionReduction(layout.width, layout.height, layout.depth, known);
            RowDecode status = RowDecode::kDone;
            // Unlike the PNG and PNM pages below, a TIFF page takes this way even when r is 1.
            PIX *pix = ReadTiffPage(file.path, index, r, ReducePage, &status);
            if (CopyDecoded(pix, status, r, reduction, error, tooLarge)) return pix;
        }
    }
    if (file.format == IFF_PNG) {
        // Decoded row by row straight into the copy, when that gives the
        // pixels a whole decoding would; else decoded whole below.
        PngLayout layout;
        if (ReadPngLayout(file.path, &layout) && layout.rowByRow) {
            if (!SizeAcceptable(layout.width, layout.height, error, tooLarge)) return nullptr;
            const int32_t known = dpi > 0 ? dpi : BelievedResolution(layout.xres, layout.yres);
            const int32_t r = DetectionReduction(layout.width, layout.height, layout.depth, known);
            // At r = 1 there is no smaller copy to make, and ReadPage below uses the same row
            // decoder for the full page.
            if (r > 1) {
                RowDecode status = RowDecode::kDone;
                PIX *pix = ReadPngReduced(file.path, r, ReducePage, &status);
                if (CopyDecoded(pix, status, r, reduction, error, tooLarge)) return pix;
            }
        }
    }
    if (file.format == IFF_PNM) {
        // Read row by row straight into the copy (a PNM page has no
        // resolution), when it is a binary page; else decoded whole below.
        PnmLayout layout;
        if (ReadPnmLayout(file.path, &layout) && layout.rowByRow) {
            if (!SizeAcceptable(layout.width, layout.height, error, tooLarge)) return nullptr;
            const int32_t r = DetectionReduction(layout.width, layout.height, layout.depth, dpi);
            if (r > 1) {
                RowDecode status = RowDecode::kDone;
                PIX *pix = ReadPnmPage(file.path, r, ReducePage, &status);
                if (CopyDecoded(pix, status, r, reduction, error, tooLarge)) return pix;
            }
        }
    }
    // The way for whatever was not returned above: the full page is decoded, under ReadPage's
    // memory limit, and reduced afterwards.
    PIX *page = ReadPage(file, index, error, tooLarge);
    if (!page) return nullptr;
    const l_int32 xres = pixGetXRes(page), yres = pixGetYRes(page);
    const int32_t known = dpi > 0 ? dpi : BelievedResolution(xres, yres);
    // The pixels of a palette page are indexes, not shades, so it counts as 8 bits: a 1-bit page
    // with a palette may be reduced, a plain one may not.
    const int32_t depth = pixGetColormap(page) ? 8 : pixGetDepth(page);
    const int32_t r = DetectionReduction(pixGetWidth(page), pixGetHeight(page), depth, known);
    if (r == 1) return page;
    PIX *reduced = ReducePage(page, r);
    pixDestroy(&page);
    if (!reduced) RefuseSize(kOutOfMemory, error, tooLarge);
    else *reduction = r;
    return reduced;
}

// Returns the page without a palette and at 1, 8 or 32 bits; depths such as 2, 4 and 16 become
// 8-bit grey. When nothing has to change, the result is a second reference to the same pixels:
// destroy it, but do not draw on it, or the caller's page changes too.
Pix *NormaliseDepth(Pix *page) {
    PIX *plain = pixGetColormap(page) ? pixRemoveColormap(page, REMOVE_CMAP_BASED_ON_SRC)
                                      : pixClone(page);
    if (!plain) return nullptr;
    const l_int32 d = pixGetDepth(plain);
    if (d == 1 || d == 8 || d == 32) return plain;
    PIX *grey = pixConvertTo8(plain, 0);
    pixDestroy(&plain);
    return grey;
}

namespace {

// A component's box along its bars (start, length: y and height for bars
// standing up) and across them (at, width: x and width).
struct Bar {
    int32_t at, width, start, length;
};

// The boxes of `boxes` that are bars standing up (across false) or lying
// (across true), in the order of their place across the bars.
std::vector<Bar> BarsOf(BOXA *boxes, bool across) {
    std::vector<Bar> bars;
    const l_int32 n = boxaGetCount(boxes);
    for (l_int32 i = 0; i < n; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
        // A box at x 10, y 40, 3 wide and 90 high is a standing bar with at 10, width 3, start 40
        // and length 90. Taken as lying it has length 3 and width 90, far from a bar's shape.
        const Bar b = across ? Bar{y, h, x, w} : Bar{x, w, y, h};
        if (b.length >= kBarLeastLength && b.length >= kBarAspect * b.width) bars.push_back(b);
    }
    // EraseBarRuns depends on this order: it looks for the next bar forwards and stops at the
    // first one too far away.
    std::sort(bars.begin(), bars.end(), [](const Bar &a, const Bar &b) { return a.at < b.at; });
    return bars;
}

// Whether bar `b` continues a run whose last bar is `a`.
bool NextBar(const Bar &a, const Bar &b) {
    // For a bar at 10, width 3, start 40, length 90 and the next at 16, width 4, start 42, length
    // 88: shorter is 88, longer 90, overlap 130 - 42 = 88 and gap 16 - 13 = 3.
    const int32_t shorter = std::min(a.length, b.length), longer = std::max(a.length, b.length);
    const int32_t overlap =
        std::min(a.start + a.length, b.start + b.length) - std::max(a.start, b.start);
    const int32_t gap = b.at - (a.at + a.width);
    // The gap must be small both against the bars' length and against the wider bar, so tall thin
    // lines far apart, such as the rules of a table, do not form a run.
    return shorter >= kBarLengthRatio * longer && overlap >= kBarOverlap * shorter &&
           gap <= kBarGapRatio * shorter && gap <= kBarGapWidths * std::max(a.width, b.width);
}

// Clears the runs of bars of one direction; returns how many bars.
int32_t EraseBarRuns(Pix *binary, BOXA *boxes, bool across) {
    const std::vector<Bar> bars = BarsOf(boxes, across);
    std::vector<bool> used(bars.size(), false);
    int32_t erased = 0;
    for (size_t first = 0; first < bars.size(); ++first) {
        if (used[first]) continue;
        // The run from `first`: each next bar the first after the last
        // that continues it (bars of other runs may lie between).
        std::vector<size_t> run = {first};
        for (size_t i = first + 1; i < bars.size(); ++i) {
            const Bar &last = bars[run.back()];
            // The bars are sorted, so those after this one lie as far or farther. NextBar allows
            // at most kBarGapRatio times the shorter length, which is no more than this bound, so
            // stopping here loses no bar.
            if (bars[i].at - (last.at + last.width) > kBarGapRatio * last.length) break;
            if (!used[i] && NextBar(last, bars[i])) run.push_back(i);
        }
        // The bars of a short run are not marked used, so they may still join a run that starts at
        // a later bar.
        if (static_cast<int32_t>(run.size()) < kBarcodeBars) continue;
        for (size_t i : run) {
            used[i] = true;
            const Bar &b = bars[i];
            // Undoes the swap made in BarsOf: for lying bars, start and length are x and width
            // again.
            BOX *box = across ? boxCreate(b.start, b.at, b.length, b.width)
                              : boxCreate(b.at, b.start, b.width, b.length);
            if (box) pixClearInRect(binary, box);
            boxDestroy(&box);
        }
        erased += static_cast<int32_t>(run.size());
    }
    return erased;
}

} // namespace

// Clears the barcodes in the given image itself and returns the number of bars cleared. Null or a
// page that is not 1-bit gives 0, so BinarisePage can pass its result without a test.
int32_t EraseBarcodes(Pix *binaryPage) {
    if (!binaryPage || pixGetDepth(binaryPage) != 1) return 0;
    // The boxes are those of 8-connected components, taken once before anything is cleared; both
    // directions work from this same list.
    BOXA *boxes = pixConnCompBB(binaryPage, 8);
    if (!boxes) return 0;
    int32_t erased = EraseBarRuns(binaryPage, boxes, false);
    erased += EraseBarRuns(binaryPage, boxes, true);
    boxaDestroy(&boxes);
    return erased;
}

// Doubles both sides. A 1-bit page has each pixel repeated as a 2 x 2 block and stays 1-bit; other
// pages are scaled as grey or colour. The result carries no resolution.
Pix *EnlargePage(Pix *page) {
    PIX *plain = NormaliseDepth(page);
    if (!plain) return nullptr;
    PIX *big = pixGetDepth(plain) == 1 ? pixExpandBinaryPower2(plain, 2) : pixScale(plain, 2.0f, 2.0f);
    pixDestroy(&plain);
    if (big) {
        pixSetXRes(big, 0); // pixSetResolution keeps a resolution for 0
        pixSetYRes(big, 0);
    }
    return big;
}

// Returns a 1-bit page that the caller destroys. Colour is turned to luminance first, since both
// methods work on 8-bit grey.
Pix *BinarisePage(Pix *page, Binarisation method) {
    PIX *plain = NormaliseDepth(page);
    if (!plain) return nullptr;
    // A page already 1-bit returns before the barcode step: it may share its pixels with the
    // caller's page, which erasing would change.
    if (pixGetDepth(plain) == 1) return plain;
    PIX *grey = pixGetDepth(plain) == 8 ? pixClone(plain) : pixConvertRGBToLuminance(plain);
    pixDestroy(&plain);
    if (!grey) return nullptr;
    PIX *binary = nullptr;
    if (method == Binarisation::kOtsu) {
        // The background is measured in tiles of 10 x 15 pixels and evened out to 255, so that one
        // Otsu threshold can serve a page with shadows.
        binary = pixOtsuThreshOnBackgroundNorm(grey, nullptr, 10, 15, 100, 50, 255, 2, 2, 0.1f,
                                               nullptr);
    } else {
        // A window about a glyph wide: the page's resolution when the file
        // has one, else a glyph at 300 dpi.
        const l_int32 res = pixGetXRes(page);
        const bool known = ResolutionKnown(res);
        // Half the window is res / 12, held between 8 and 100: 300 dpi gives 25, 600 gives 50, 72
        // gives 6 and so 8. The 25 for an unknown resolution is the value for 300 dpi.
        const l_int32 half = known ? std::max<l_int32>(8, std::min<l_int32>(100, res / 12)) : 25;
        // The window and its border must fit into the page: with half = 25, at least 53 pixels on
        // each side.
        if (pixGetWidth(grey) >= 2 * half + 3 && pixGetHeight(grey) >= 2 * half + 3)
            pixSauvolaBinarizeTiled(grey, half, 0.2f, 1, 1, nullptr, &binary);
    }
    if (!binary) // a page too small for background tiles or the window
        binary = pixThresholdToBinary(grey, 128);
    pixDestroy(&grey);
    EraseBarcodes(binary); // the page is ours: cleared where it lies
    if (binary) pixCopyResolution(binary, page);
    return binary;
}

// Goes by the name alone, in either case of letters. kUnknown is left for PageWriter::Open to
// report.
OutputFormat OutputFormatOf(const std::string &path) {
    const std::string ext = Extension(path);
    if (ext == "png") return OutputFormat::kPng;
    if (ext == "tif" || ext == "tiff") return OutputFormat::kTiff;
    if (ext == "jpg" || ext == "jpeg") return OutputFormat::kJpeg;
    if (ext == "pnm" || ext == "pbm" || ext == "pgm" || ext == "ppm") return OutputFormat::kPnm;
    return OutputFormat::kUnknown;
}

// Goes by the format found in the file's content, so a PNG named .jpg is still a PNG. TIFF is
// tested first because its compressions have format values of their own.
OutputFormat OutputFormatOfFile(const ImageFile &file) {
    if (file.isTiff) return OutputFormat::kTiff;
    switch (file.format) {
    case IFF_PNG: return OutputFormat::kPng;
    case IFF_JFIF_JPEG: return OutputFormat::kJpeg;
    case IFF_PNM: return OutputFormat::kPnm;
    default: return OutputFormat::kUnknown;
    }
}

struct PageWriter::State {
    AtomicFile file;
    std::string path;
};

// The writer owns its state through a plain pointer, from the constructor to the destructor.
PageWriter::PageWriter() : state_(new State) {}
PageWriter::~PageWriter() { delete state_; }

// Comes before any page is added. A format given by the caller wins over the one the name
// suggests, which allows names without a usable extension.
bool PageWriter::Open(const std::string &path, std::string *error, OutputFormat format) {
    format_ = format != OutputFormat::kUnknown ? format : OutputFormatOf(path);
    pages_ = 0;
    if (format_ == OutputFormat::kUnknown) {
        *error = "unknown output format '." + Extension(path) +
                 "'; name the file .png, .tif, .jpg or .pnm";
        return false;
    }
    state_->path = path;
    return state_->file.Open(path, error);
}

// Writes the pieces one after another as the complete content of the file, so it is refused once a
// page has been added.
bool PageWriter::AddPieces(const char *const *pieces, const size_t *sizes, int count,
                           std::string *error) {
    if (pages_ > 0) {
        *error = "cannot add bytes after a page";
        return false;
    }
    // Counted before the write, so after a failure no further bytes can be added behind a
    // half-written page.
    ++pages_;
    // A write that fails without an error number is reported as EIO, so the message still has a
    // cause.
    for (int i = 0; i < count; ++i)
        if (!state_->file.Write(pieces[i], sizes[i])) {
            *error = WriteFailure(state_->file.WriteErrno() ? state_->file.WriteErrno() : EIO);
            return false;
        }
    return true;
}

bool PageWriter::AddBytes(const std::string &bytes, std::string *error) {
    const char *piece = bytes.data();
    const size_t size = bytes.size();
    return AddPieces(&piece, &size, 1, error);
}

// Copies a finished file as it is, 1 MiB at a time, so the memory used does not grow with the
// file.
bool PageWriter::AddFileBytes(const std::string &path, std::string *error) {
    if (pages_ > 0) {
        *error = "cannot add bytes after a page";
        return false;
    }
    ++pages_;
    std::FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        *error = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    std::vector<char> buf(1 << 20);
    size_t n;
    bool written = true;
    // fread gives 0 both at the end of the file and on an error; ferror below tells the two apart.
    while (written && (n = std::fread(buf.data(), 1, buf.size(), fp)) > 0)
        written = state_->file.Write(buf.data(), n);
    const bool readFailed = std::ferror(fp) != 0;
    // Kept before fclose, which may change errno.
    const int readErrno = errno;
    std::fclose(fp);
    if (!written) {
        *error = WriteFailure(state_->file.WriteErrno() ? state_->file.WriteErrno() : EIO);
        return false;
    }
    if (readFailed) {
        *error = std::string("cannot read: ") + std::strerror(readErrno);
        return false;
    }
    return true;
}

// Fits the page to what the format can hold, then passes it to AddHeld. The work is done on a
// reference of its own, so the caller's page is neither changed nor freed.
bool PageWriter::Add(Pix *page, std::string *error) {
    if (pages_ > 0 && format_ != OutputFormat::kTiff) {
        *error = "this format holds one page; name the output .tif to keep them all";
        return false;
    }
    const l_int32 d = pixGetDepth(page);
    if (format_ == OutputFormat::kJpeg && d == 1) {
        *error = "JPEG cannot hold a 1-bit page; name the output .png or .tif";
        return false;
    }
    // What the format cannot hold, reduced and said.
    PIX *held = pixClone(page);
    const bool lossy = format_ == OutputFormat::kJpeg || format_ == OutputFormat::kPnm;
    const char *name = format_ == OutputFormat::kJpeg ? "JPEG" : "PNM";
    // Flattening may fail and leave held null; the steps after it allow for that, and one test
    // below reports it.
    if (lossy && pixGetSpp(held) == 4) {
        PIX *flat = pixAlphaBlendUniform(held, 0xffffff00);
        pixDestroy(&held);
        held = flat;
        Note(std::string(name) + " holds no transparency: the page is put on white");
    }
    if (held && format_ == OutputFormat::kJpeg && pixGetDepth(held) == 16) {
        // Keeps the high byte of each sample: 0xABCD becomes 0xAB.
        PIX *eight = pixConvert16To8(held, L_MS_BYTE);
        pixCopyResolution(eight, held);
        pixDestroy(&held);
        held = eight;
        Note("JPEG holds 8 bits a sample: the 16-bit page is reduced to 8 bits");
    }
    if (!held) {
        *error = "out of memory";
        return false;
    }
    const bool added = AddHeld(held, error);
    pixDestroy(&held);
    return added;
}

// Keeps each different note once, in the order of first appearance.
void PageWriter::Note(const std::string &note) {
    for (const std::string &n : notes_)
        if (n == note) return;
    notes_.push_back(note);
}

// TIFF and PNM pages go straight to the file's stream; PNG and JPEG pages are encoded in memory
// and leave through AddPieces, which counts the page itself.
bool PageWriter::AddHeld(Pix *page, std::string *error) {
    const l_int32 d = pixGetDepth(page);
    // G4 codes 1-bit pages and nothing else, so other depths take LZW; both are lossless. The
    // first page starts the file with "w" and later ones are appended with "a".
    if (format_ == OutputFormat::kTiff) {
        // Appending a page reads the file back: written through the stream.
        const l_int32 rc = pixWriteStreamTiffWA(state_->file.Stream(), page,
                                                d == 1 ? IFF_TIFF_G4 : IFF_TIFF_LZW,
                                                pages_ > 0 ? "a" : "w");
        ++pages_;
        // Asked before rc, because a failed write can also make the encoder fail, and the error
        // number names the real cause, such as a full disk.
        if (state_->file.WriteErrno() != 0) {
            *error = WriteFailure(state_->file.WriteErrno());
            return false;
        }
        if (rc != 0) {
            *error = "cannot encode the page (out of memory?)";
            return false;
        }
        return true;
    }
    if (format_ == OutputFormat::kPnm) {
        // Written straight to the file: a PNM is as large as its pixels.
        const l_int32 rc = pixWriteStreamPnm(state_->file.Stream(), page);
        ++pages_;
        if (state_->file.WriteErrno() != 0) {
            *error = WriteFailure(state_->file.WriteErrno());
            return false;
        }
        if (rc != 0) {
            *error = "cannot encode the page (out of memory?)";
            return false;
        }
        return true;
    }
    // PNG and JPEG are encoded in memory, then written: an encoder never
    // sees a failing write (libpng would print its own message).
    l_uint8 *data = nullptr;
    size_t size = 0;
    l_int32 rc = 1;
    if (format_ == OutputFormat::kPng) rc = pixWriteMemPng(&data, &size, page, 0.0f);
    else rc = pixWriteMemJpeg(&data, &size, page, kJpegQuality, 0);
    if (rc != 0 || !data) {
        lept_free(data);
        *error = "cannot encode the page (out of memory?)";
        return false;
    }
    // Written as encoded, with the metadata kept put into its head: the
    // encoding is not copied.
    const char *encoded = reinterpret_cast<const char *>(data);
    std::string head;
    size_t headSize = 0;
    // PNG requires IHDR to be the first chunk, and metadata such as a colour profile must precede
    // the palette and the picture data, so straight after IHDR is a valid place.
    if (format_ == OutputFormat::kPng && !pngChunks_.empty() && size > 33) {
        headSize = 33; // the signature (8) and IHDR (25), then the chunks
        head.assign(encoded, headSize);
        head += pngChunks_;
    } else if (format_ == OutputFormat::kJpeg && !jpegSegments_.empty()) {
        // Every segment before the picture's data is within its first bytes.
        headSize = std::min<size_t>(size, kJpegHeadBytes);
        // Just this head is copied and rebuilt, at most 64 KiB, however large the picture is.
        head = WithJpegSegments(std::string(encoded, headSize), jpegSegments_);
    }
    // Without metadata the head is empty and the second piece is the whole encoding. With 100
    // bytes of chunks in a PNG of 1000000 bytes, the pieces are 133 and 999967 bytes.
    const char *pieces[2] = {head.data(), encoded + headSize};
    const size_t sizes[2] = {head.size(), size - headSize};
    const bool added = AddPieces(pieces, sizes, 2, error);
    // Freed after AddPieces, since the second piece points into this buffer.
    lept_free(data);
    return added;
}

// The last call, after all pages have been added. Its result has to be checked like the others, as
// the output can still fail here.
bool PageWriter::Commit(std::string *error) { return state_->file.Commit(error); }

// Writes a file of one page. The chain stops at the first failure, so Commit is not reached unless
// the page was written, and *error is that of the failing step.
bool WritePage(const std::string &path, Pix *page, std::string *error, OutputFormat format) {
    PageWriter writer;
    return writer.Open(path, error, format) && writer.Add(page, error) && writer.Commit(error);
}

} // namespace nvcli
