// Turning a page for fix.
#include "turn.h"

#include "band_reducer.h"
#include "page_io.h"
#include "png_stream.h"
#include "pnm_stream.h"
#include "tiff_stream.h"

#include <bitmap_rows.h>
#include <nvorient.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>

namespace nvcli {

namespace {

// What of a page a band carries: its pixels (1, 8 or 24 bits) or its alpha
// channel (8 bits).
enum class Plane { kPixels, kAlpha };

int32_t PlaneDepth(Pix *page, Plane plane) {
    if (plane == Plane::kAlpha) return 8;
    const l_int32 d = pixGetDepth(page);
    return d == 32 ? 24 : d;
}

// Copies the rectangle (x0, y0, w, h) of a plane of `page` into `rows`
// (x0 a multiple of 8 for 1 bit). False when memory ran out.
bool CopyIn(Pix *page, Plane plane, int32_t x0, int32_t y0, int32_t w, int32_t h,
            nvhost::RowImage *rows) {
    const int32_t depth = PlaneDepth(page, plane);
    if (!rows->Create(w, h, depth)) return false;
    const l_uint32 *data = pixGetData(page);
    const l_int32 wpl = pixGetWpl(page);
    for (int32_t y = 0; y < h; ++y) {
        const l_uint32 *line = data + static_cast<size_t>(y0 + y) * wpl;
        uint8_t *row = rows->rows[y];
        if (depth == 1) {
            const int32_t bytes = nvhost::RowBytes(w, 1);
            for (int32_t j = 0; j < bytes; ++j) row[j] = static_cast<uint8_t>(GET_DATA_BYTE(line, x0 / 8 + j));
            if (w & 7) row[bytes - 1] &= static_cast<uint8_t>(0xff00 >> (w & 7));
        } else if (depth == 8 && plane == Plane::kPixels) {
            for (int32_t x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(GET_DATA_BYTE(line, x0 + x));
        } else if (depth == 8) {
            for (int32_t x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(line[x0 + x] >> L_ALPHA_SHIFT);
        } else {
            for (int32_t x = 0; x < w; ++x) {
                const l_uint32 p = line[x0 + x];
                row[3 * x] = static_cast<uint8_t>(p >> L_RED_SHIFT);
                row[3 * x + 1] = static_cast<uint8_t>(p >> L_GREEN_SHIFT);
                row[3 * x + 2] = static_cast<uint8_t>(p >> L_BLUE_SHIFT);
            }
        }
    }
    return true;
}

// Copies `rows` into a plane of `out` from row `outRow` and column `outCol`
// (0 for 1 bit). The alpha plane goes in after the pixels.
void CopyOut(const nvhost::RowImage &rows, Plane plane, Pix *out, int32_t outRow, int32_t outCol = 0) {
    l_uint32 *data = pixGetData(out);
    const l_int32 wpl = pixGetWpl(out);
    const int32_t w = rows.width;
    for (int32_t y = 0; y < rows.height; ++y) {
        l_uint32 *line = data + static_cast<size_t>(outRow + y) * wpl;
        const uint8_t *row = rows.rows[y];
        if (rows.depth == 1) {
            const int32_t bytes = nvhost::RowBytes(w, 1);
            for (int32_t j = 0; j < bytes; ++j) {
                uint8_t b = row[j];
                if (j == bytes - 1 && (w & 7)) b &= static_cast<uint8_t>(0xff00 >> (w & 7));
                SET_DATA_BYTE(line, j, b);
            }
        } else if (plane == Plane::kPixels && rows.depth == 8) {
            for (int32_t x = 0; x < w; ++x) SET_DATA_BYTE(line, outCol + x, row[x]);
        } else if (plane == Plane::kAlpha) {
            for (int32_t x = 0; x < w; ++x) {
                l_uint32 &p = line[outCol + x];
                p = (p & ~(0xffu << L_ALPHA_SHIFT)) | static_cast<l_uint32>(row[x]) << L_ALPHA_SHIFT;
            }
        } else {
            for (int32_t x = 0; x < w; ++x)
                composeRGBPixel(row[3 * x], row[3 * x + 1], row[3 * x + 2], &line[outCol + x]);
        }
    }
}

// Source columns (quarter turns) or rows (a half turn) turned at a time: a
// band of them is small (a few MB on the largest page), and the turned page
// is the only full-size copy made.
const int32_t kTurnBand = 64;

// `src` turned by `code` into `dst`.
bool Rotate(nvhost::RowImage *src, int32_t code, nvhost::RowImage *dst) {
    const bool quarter = code % 2 == 1;
    if (!dst->Create(quarter ? src->height : src->width, quarter ? src->width : src->height, src->depth))
        return false;
    RotateOrientParams params;
    std::memset(&params, 0, sizeof params);
    params.nWidth = src->width;
    params.nHeight = src->height;
    params.nBitCount = src->depth;
    params.ppSrcRows = src->Rows();
    params.ppDstRows = dst->Rows();
    params.nOrientation = code;
    RotateOrientImage(&params);
    return true;
}

// A plane of `page` turned into `out` band by band with RotateOrientImage.
bool TurnPlaneInto(Pix *page, Plane plane, int32_t code, Pix *out) {
    const int32_t w = pixGetWidth(page), h = pixGetHeight(page);
    const bool quarter = code % 2 == 1;
    const int32_t across = quarter ? w : h; // columns or rows of the source
    nvhost::RowImage src, dst;
    for (int32_t at = 0; at < across; at += kTurnBand) {
        const int32_t n = std::min(kTurnBand, across - at);
        // A quarter turn makes source columns [at, at + n) the turned rows
        // [at, at + n) (clockwise) or [w - at - n, w - at) (anticlockwise); a
        // half turn makes source rows [at, at + n) the rows [h - at - n, h - at).
        const bool copied = quarter ? CopyIn(page, plane, at, 0, n, h, &src)
                                    : CopyIn(page, plane, 0, at, w, n, &src);
        if (!copied || !Rotate(&src, code, &dst)) return false;
        const int32_t outRow = code == 1 ? at : code == 3 ? w - at - n : h - at - n;
        CopyOut(dst, plane, out, outRow);
    }
    return true;
}

// A turned page of the size, depth, samples, colour map and resolution of
// `page` turned by `code`; its pixels cleared. Null when out of memory.
Pix *CreateTurned(Pix *page, int32_t w, int32_t h, int32_t code) {
    const bool quarter = code % 2 == 1;
    PIX *turned = pixCreate(quarter ? h : w, quarter ? w : h, pixGetDepth(page));
    if (!turned) return nullptr;
    pixSetSpp(turned, pixGetSpp(page));
    if (pixGetColormap(page) && pixSetColormap(turned, pixcmapCopy(pixGetColormap(page))) != 0) {
        pixDestroy(&turned);
        return nullptr;
    }
    if (quarter) pixSetResolution(turned, pixGetYRes(page), pixGetXRes(page));
    else pixCopyResolution(turned, page);
    return turned;
}

// The sink of a page turned as it is decoded (see TurnedPage).
struct TurningSink {
    int32_t code;
    int32_t width, height; // of the page before the turn
    PIX *turned = nullptr;
};

bool TakesDepth(int32_t depth) { return depth == 8 || depth == 32; }

// Rows [firstRow, firstRow + rows) of the page, turned, go where they land:
// a quarter turn makes them columns, a half turn rows from the bottom.
bool TakeBand(void *context, Pix *band, int32_t firstRow, int32_t rows) {
    auto *sink = static_cast<TurningSink *>(context);
    const int32_t w = sink->width, h = sink->height, code = sink->code;
    if (!sink->turned) sink->turned = CreateTurned(band, w, h, code);
    if (!sink->turned) return false;
    nvhost::RowImage src, dst;
    for (Plane plane : {Plane::kPixels, Plane::kAlpha}) {
        if (plane == Plane::kAlpha && (pixGetDepth(band) != 32 || pixGetSpp(band) != 4)) break;
        if (!CopyIn(band, plane, 0, 0, w, rows, &src) || !Rotate(&src, code, &dst)) return false;
        if (code == 1) CopyOut(dst, plane, sink->turned, 0, h - firstRow - rows);
        else if (code == 3) CopyOut(dst, plane, sink->turned, 0, firstRow);
        else if (code == 2) CopyOut(dst, plane, sink->turned, h - firstRow - rows);
        else CopyOut(src, plane, sink->turned, firstRow);
    }
    return true;
}

} // namespace

Pix *ReadTurnedPage(const ImageFile &file, int32_t index, int32_t code, std::string *error,
                    bool *tooLarge) {
    // A page turned as it is decoded is held only turned; else the page
    // and its turned copy (ReadPage checks what decoding it takes).
    bool inRows = false;
    int32_t depth = 0;
    const int64_t bytes = DecodedPageBytes(file, index, &inRows, &depth);
    if (code != 0 && !(inRows && TakesDepth(depth)) &&
        !WithinPageMemory((inRows || file.format == IFF_JFIF_JPEG ? 2 : 3) * bytes, error, tooLarge))
        return nullptr;
    l_int32 w = 0, h = 0;
    PIX *whole = nullptr;
    TurningSink turning{code, 0, 0};
    const BandSink sink = {TakesDepth, TakeBand, &turning};
    // The sink needs the page's size before the first band: from the header.
    if (file.isTiff) {
        TiffLayout layout;
        if (ReadTiffLayout(file.path, index, &layout)) {
            w = layout.width;
            h = layout.height;
        }
    } else if (file.format == IFF_PNG) {
        PngLayout layout;
        if (ReadPngLayout(file.path, &layout)) {
            w = layout.width;
            h = layout.height;
        }
    } else if (file.format == IFF_PNM) {
        PnmLayout layout;
        if (ReadPnmLayout(file.path, &layout)) {
            w = layout.width;
            h = layout.height;
        }
    }
    turning.width = w;
    turning.height = h;
    const bool banded = w > 0 && h > 0 && code != 0;
    if (banded ? !ReadPageInBands(file, index, sink, &whole, error, tooLarge)
               : !(whole = ReadPage(file, index, error, tooLarge))) {
        pixDestroy(&turning.turned);
        return nullptr;
    }
    if (!whole) {
        if (!turning.turned) *error = "cannot decode the image; the file may be damaged or truncated";
        return turning.turned;
    }
    pixDestroy(&turning.turned);
    PIX *turned = TurnPage(whole, code);
    pixDestroy(&whole);
    if (!turned) {
        *error = "out of memory turning the page";
        if (tooLarge) *tooLarge = true;
    }
    return turned;
}

Pix *TurnPage(Pix *page, int32_t code) {
    if (code == 0) return pixClone(page);
    const l_int32 d = pixGetDepth(page);
    PIX *turned = nullptr;
    if (d == 1 || d == 8 || d == 32) {
        const bool quarter = code % 2 == 1;
        turned = pixCreate(quarter ? pixGetHeight(page) : pixGetWidth(page),
                           quarter ? pixGetWidth(page) : pixGetHeight(page), d);
        if (!turned) return nullptr;
        bool ok = TurnPlaneInto(page, Plane::kPixels, code, turned);
        if (ok && d == 32 && pixGetSpp(page) == 4) {
            ok = TurnPlaneInto(page, Plane::kAlpha, code, turned);
            pixSetSpp(turned, 4);
        }
        if (ok && pixGetColormap(page)) ok = pixSetColormap(turned, pixcmapCopy(pixGetColormap(page))) == 0;
        if (!ok) pixDestroy(&turned);
    } else {
        turned = pixRotateOrth(page, code);
    }
    if (!turned) return nullptr;
    if (code % 2 == 1) pixSetResolution(turned, pixGetYRes(page), pixGetXRes(page));
    else pixCopyResolution(turned, page);
    return turned;
}

} // namespace nvcli
