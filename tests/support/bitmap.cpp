/*
 * Builds images whose rows are reached only through a table of row pointers, and turns such images
 * one pixel at a time. The constructor fills each buffer with the guard value before writing the
 * pixels, so a later check can tell whether code wrote past a row's end. The rotation takes the
 * same kind of row tables and walks the target in order, working out the source pixel for each
 * place.
 */
#include "support/bitmap.h"

#include <cstring>

TestImage::TestImage(int width, int height, int bitCount, uint8_t fill)
    : m_nWidth(width), m_nHeight(height), m_nBitCount(bitCount), m_nRowBytes((width * bitCount + 7) / 8)
{
    m_buffers.resize(height > 0 ? height : 0);
    // At least one entry, so that Rows() is not null for an image without rows.
    m_rows.resize(height > 0 ? height : 1, nullptr);
    for (int y = 0; y < height; ++y) {
        // A scattered start inside the buffer, so rows are neither aligned
        // nor at a fixed distance.
        const int offset = (y * 7 + 3) % 13;
        m_buffers[y].assign(offset + m_nRowBytes + kGuard, kGuardByte);
        m_rows[y] = m_buffers[y].data() + offset;
        std::memset(m_rows[y], fill, m_nRowBytes);
    }
}

void TestImage::SetBit(int x, int y, bool on)
{
    // The leftmost pixel is the highest bit: x = 10 gives byte 1, mask 0x20.
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
    if (on)
        m_rows[y][x >> 3] |= mask;
    else
        m_rows[y][x >> 3] &= static_cast<uint8_t>(~mask);
}

void TestImage::FillRect(int x0, int y0, int x1, int y1, bool on)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            SetBit(x, y, on);
}

void TestImage::Randomise(std::mt19937 &rng)
{
    // Whole bytes are filled, so the unused bits after the last pixel become random too.
    for (int y = 0; y < m_nHeight; ++y)
        for (int b = 0; b < m_nRowBytes; ++b)
            m_rows[y][b] = static_cast<uint8_t>(rng());
}

bool TestImage::GuardsIntact() const
{
    for (int y = 0; y < m_nHeight; ++y)
        for (int g = 0; g < kGuard; ++g)
            if (m_rows[y][m_nRowBytes + g] != kGuardByte)
                return false;
    return true;
}

namespace {

// For 1-bit images acc and mask carry over between calls, so dx must rise by one from 0 within a
// row.
void CopyPixel(int bitCount, const uint8_t *srcRow, int sx, uint8_t *dstRow, int dx, uint8_t &acc, uint8_t &mask)
{
    if (bitCount == 1) {
        if (srcRow[sx / 8] & (0x80 >> (sx % 8)))
            acc |= mask;
        mask >>= 1;
        if (mask == 0) {
            dstRow[dx / 8] = acc;
            acc = 0;
            mask = 0x80;
        }
    } else {
        const int n = bitCount / 8;
        for (int c = 0; c < n; ++c)
            dstRow[dx * n + c] = srcRow[sx * n + c];
    }
}

} // namespace

void OracleRotate(int W, int H, int bitCount, uint8_t *const *src, uint8_t *const *dst, int code)
{
    if (bitCount != 1 && bitCount != 8 && bitCount != 24)
        return;
    if (code < 1 || code > 3)
        return;
    const int nRows = code == 2 ? H : W;
    const int nPixels = code == 2 ? W : H;
    for (int i = 0; i < nRows; ++i) {
        uint8_t acc = 0, mask = 0x80;
        for (int k = 0; k < nPixels; ++k) {
            int sy, sx;
            if (code == 1) {
                // A clockwise quarter: target row i is source column i read from the bottom up.
                sy = H - 1 - k;
                sx = i;
            } else if (code == 2) {
                sy = H - 1 - i;
                sx = W - 1 - k;
            } else {
                sy = k;
                sx = W - 1 - i;
            }
            CopyPixel(bitCount, src[sy], sx, dst[i], k, acc, mask);
        }
        // With 10 pixels the last two still wait in acc and go to byte 1, its other bits zero.
        // With 8 the mask is back at 0x80, and a write here would land past the row.
        if (bitCount == 1 && mask != 0x80)
            dst[i][nPixels / 8] = acc;
    }
}
