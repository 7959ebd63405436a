// Row tables and Leptonica Pix images, both ways.
#include "bitmap_rows.h"

#include <leptonica/allheaders.h>

#include <cstring>
#include <new>

namespace nvhost {

namespace {

// Largest image handled, in pixels on a side and in total: far above any
// scanned page, and small enough that every byte count fits in 32 bits.
const int32_t kMaxSide = 65535;
const int64_t kMaxPixels = 400LL * 1000 * 1000;

// Keeps the bits of the first `bits` pixels of a byte whose pixel 0 is the
// most significant bit.
uint8_t HighBitsMask(int32_t bits) {
    // For 3 bits, 0xFF00 >> 3 is 0x1FE0, whose low byte 0xE0 keeps the top three pixels. For 0
    // bits the result is 0 and would wipe the byte, so callers skip the mask when the width is a
    // multiple of 8.
    return static_cast<uint8_t>(0xFF00u >> bits);
}

} // namespace

bool RowImage::Create(int32_t w, int32_t h, int32_t bitsPerPixel) {
    // The product is taken in 64 bits because two sides of 65535 overflow 32. A refused size
    // returns before any field is changed.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
        static_cast<int64_t>(w) * h > kMaxPixels ||
        (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24))
        return false;
    width = w;
    height = h;
    depth = bitsPerPixel;
    // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits take 30 bytes and get a
    // stride of 32.
    stride = (RowBytes(w, depth) + 3) & ~3;
    pixels.assign(static_cast<size_t>(stride) * h, 0);
    rows.resize(h);
    // The pointers lead into pixels, so the table is built after assign and holds only as long as
    // that buffer is not reallocated.
    for (int32_t y = 0; y < h; ++y)
        rows[y] = pixels.data() + static_cast<size_t>(y) * stride;
    return true;
}

Pix *PixFromBitRows(uint8_t *const *rows, int32_t w, int32_t h, int32_t border) {
    if (w <= 0 || h <= 0 || border < 0) return nullptr;
    PIX *pix = pixCreate(w, h, 1);
    if (!pix) return nullptr;
    const int32_t bytes = RowBytes(w, 1);
    const int32_t tail = w & 7;
    l_uint32 *data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *line = reinterpret_cast<uint8_t *>(data + static_cast<size_t>(y) * wpl);
        std::memcpy(line, rows[y], bytes);
        // With w = 10 a row has 2 bytes and a tail of 2, so the mask 0xC0 keeps pixels 8 and 9 and
        // clears six stray bits that would otherwise count as ink in Leptonica's padding.
        if (tail) line[bytes - 1] &= HighBitsMask(tail);
    }
    // The bytes now stand in row order; Leptonica wants native-endian words.
    pixEndianByteSwap(pix);
    if (border == 0) return pix;
    // pixAddBorder builds a new Pix, so the unframed one is destroyed whether or not that worked;
    // a null result goes on to the caller.
    PIX *framed = pixAddBorder(pix, border, 0);
    pixDestroy(&pix);
    return framed;
}

bool RowsFromPix(Pix *pix, RowImage *out) {
    const l_int32 d = pixGetDepth(pix);
    if (d != 1 && d != 8 && d != 32) return false;
    if (!out->Create(pixGetWidth(pix), pixGetHeight(pix), d == 32 ? 24 : d))
        return false;
    const int32_t w = out->width;
    // Colour is taken from each word by value, so this branch needs no byte swap.
    if (d == 32) {
        const l_int32 wpl = pixGetWpl(pix);
        const l_uint32 *data = pixGetData(pix);
        for (int32_t y = 0; y < out->height; ++y) {
            const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
            uint8_t *row = out->rows[y];
            for (int32_t x = 0; x < w; ++x) {
                l_int32 r, g, b;
                extractRGBValues(line[x], &r, &g, &b);
                row[3 * x] = static_cast<uint8_t>(r);
                row[3 * x + 1] = static_cast<uint8_t>(g);
                row[3 * x + 2] = static_cast<uint8_t>(b);
            }
        }
        return true;
    }
    // The swap is made on a copy, which leaves the caller's Pix untouched; the copy is destroyed
    // after the rows are read.
    PIX *swapped = pixEndianByteSwapNew(pix);
    if (!swapped) return false;
    const l_int32 wpl = pixGetWpl(swapped);
    const l_uint32 *data = pixGetData(swapped);
    const int32_t bytes = RowBytes(w, d);
    const int32_t tail = d == 1 ? (w & 7) : 0;
    for (int32_t y = 0; y < out->height; ++y) {
        std::memcpy(out->rows[y], data + static_cast<size_t>(y) * wpl, bytes);
        if (tail) out->rows[y][bytes - 1] &= HighBitsMask(tail);
    }
    pixDestroy(&swapped);
    return true;
}

Pix *PixFromRows(const RowImage &image) {
    const int32_t d = image.depth;
    if (d != 1 && d != 8 && d != 24) return nullptr;
    PIX *pix = pixCreate(image.width, image.height, d == 24 ? 32 : d);
    if (!pix) return nullptr;
    l_uint32 *data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    if (d == 24) {
        for (int32_t y = 0; y < image.height; ++y) {
            l_uint32 *line = data + static_cast<size_t>(y) * wpl;
            const uint8_t *row = image.rows[y];
            for (int32_t x = 0; x < image.width; ++x)
                composeRGBPixel(row[3 * x], row[3 * x + 1], row[3 * x + 2], &line[x]);
        }
        return pix;
    }
    const int32_t bytes = RowBytes(image.width, d);
    const int32_t tail = d == 1 ? (image.width & 7) : 0;
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t *line = reinterpret_cast<uint8_t *>(data + static_cast<size_t>(y) * wpl);
        std::memcpy(line, image.rows[y], bytes);
        if (tail) line[bytes - 1] &= HighBitsMask(tail);
    }
    // The swap comes last because it turns whole words, and the copying and masking above count
    // bytes in row order. The colour branch returns earlier, as composeRGBPixel already writes
    // native words.
    pixEndianByteSwap(pix);
    return pix;
}

} // namespace nvhost
