/* bitmap_rows.h -- images as row tables, and their exchange with Leptonica

  nvorient hands images over as row tables: one pointer per scan line, row 0
  the top row. A 1-bit row holds pixel x in the bit 0x80 >> (x % 8) of byte
  x / 8 (most significant bit first), a set bit being ink; an 8-bit row one
  grey byte per pixel; a 24-bit row three bytes (red, green, blue) per pixel.

  Leptonica keeps pixels in native-endian 32-bit words, most significant
  pixel first inside a word, and also treats a set bit of a 1-bit image as
  black. So a 1-bit Pix and a 1-bit row table hold the same bits; only the
  byte order inside each word differs on a little-endian machine.
*/
#ifndef NVORIENT_HOST_BITMAP_ROWS_H
#define NVORIENT_HOST_BITMAP_ROWS_H

#include <cstdint>
#include <vector>

struct Pix;

namespace nvhost {

/* An image that owns its pixels, with a row table into them. */
struct RowImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;   /* 1, 8 or 24 bits per pixel */
    int32_t stride = 0;  /* bytes from one row to the next */
    std::vector<uint8_t> pixels;
    std::vector<uint8_t *> rows;

    /* Allocates a cleared image (all white for 1 bit, all black for 8 and
       24 bits). False when the size is not positive or too large. */
    bool Create(int32_t w, int32_t h, int32_t bitsPerPixel);
    uint8_t **Rows() { return rows.data(); }
};

/* Bytes that hold one row of w pixels at the given depth. */
inline int32_t RowBytes(int32_t w, int32_t depth) {
    return static_cast<int32_t>((static_cast<int64_t>(w) * depth + 7) / 8);
}

/* A 1-bit Pix of the row table's image with `border` white pixels added on
   every side. Bits beyond w in the last byte of a row are ignored. Returns
   null when Leptonica cannot allocate the Pix. */
Pix *PixFromBitRows(uint8_t *const *rows, int32_t w, int32_t h, int32_t border);

/* Copies a Pix of depth 1, 8 or 32 into a row table of depth 1, 8 or 24
   (32-bit colour loses its alpha byte). False for another depth or when
   memory runs out. */
bool RowsFromPix(Pix *pix, RowImage *out);

/* The inverse: a Pix of depth 1, 8 or 32 from a row image of depth 1, 8 or
   24. Returns null when memory runs out. */
Pix *PixFromRows(const RowImage &image);

/* Reads one pixel of a 1-bit row table: true for ink. */
inline bool InkAt(uint8_t *const *rows, int32_t x, int32_t y) {
    return (rows[y][x >> 3] & (0x80u >> (x & 7))) != 0;
}

} // namespace nvhost

#endif
