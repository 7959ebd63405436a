// Turning a page for fix.
#include "turn.h"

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

// Copies `rows` (as wide as `out`) into rows from `outRow` of a plane of
// `out`. The alpha plane goes in after the pixels.
void CopyOut(const nvhost::RowImage &rows, Plane plane, Pix *out, int32_t outRow) {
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
            for (int32_t x = 0; x < w; ++x) SET_DATA_BYTE(line, x, row[x]);
        } else if (plane == Plane::kAlpha) {
            for (int32_t x = 0; x < w; ++x)
                line[x] = (line[x] & ~(0xffu << L_ALPHA_SHIFT)) | static_cast<l_uint32>(row[x]) << L_ALPHA_SHIFT;
        } else {
            for (int32_t x = 0; x < w; ++x) composeRGBPixel(row[3 * x], row[3 * x + 1], row[3 * x + 2], &line[x]);
        }
    }
}

// Source columns (quarter turns) or rows (a half turn) turned at a time: a
// band of them is small (a few MB on the largest page), and the turned page
// is the only full-size copy made.
const int32_t kTurnBand = 64;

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
        if (!copied || !dst.Create(quarter ? src.height : src.width, quarter ? src.width : src.height,
                                   src.depth))
            return false;
        RotateOrientParams params;
        std::memset(&params, 0, sizeof params);
        params.nWidth = src.width;
        params.nHeight = src.height;
        params.nBitCount = src.depth;
        params.ppSrcRows = src.Rows();
        params.ppDstRows = dst.Rows();
        params.nOrientation = code;
        RotateOrientImage(&params);
        const int32_t outRow = code == 1 ? at : code == 3 ? w - at - n : h - at - n;
        CopyOut(dst, plane, out, outRow);
    }
    return true;
}

} // namespace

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
