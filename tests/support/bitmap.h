// Test bitmaps: 1-, 8- and 24-bit images with rows at unrelated addresses
// and guard bytes after every row, plus the plain per-pixel rotation that
// the library's kernels must match byte for byte.
#ifndef NVORIENT_TESTS_SUPPORT_BITMAP_H
#define NVORIENT_TESTS_SUPPORT_BITMAP_H

#include <cstdint>
#include <random>
#include <vector>

// An image with one separately allocated buffer per row. Each row has
// rowBytes pixel bytes followed by kGuard guard bytes of a known value; the
// rows start at scattered offsets inside their buffers.
class TestImage {
public:
    static constexpr int kGuard = 16;
    static constexpr uint8_t kGuardByte = 0xA5;

    TestImage(int width, int height, int bitCount, uint8_t fill = 0);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int RowBytes() const { return m_nRowBytes; }
    uint8_t **Rows() { return m_rows.data(); }
    uint8_t *Row(int y) { return m_rows[y]; }
    const uint8_t *Row(int y) const { return m_rows[y]; }

    bool Bit(int x, int y) const { return (m_rows[y][x >> 3] >> (7 - (x & 7))) & 1; }
    void SetBit(int x, int y, bool on = true);
    void FillRect(int x0, int y0, int x1, int y1, bool on = true);
    void Randomise(std::mt19937 &rng);
    // True when every guard byte still holds its value.
    bool GuardsIntact() const;

private:
    int m_nWidth, m_nHeight, m_nBitCount, m_nRowBytes;
    std::vector<std::vector<uint8_t>> m_buffers;
    std::vector<uint8_t *> m_rows;
};

// The per-pixel rotation, written straight from the definition of the
// turn codes, as the oracle of the fast kernels. Writes nothing for code 0,
// other codes and other depths.
void OracleRotate(int width, int height, int bitCount, uint8_t *const *src, uint8_t *const *dst, int code);

#endif
