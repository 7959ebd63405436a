// Page access for the selection files: ink counts along rows and down
// columns, a word at a time, reading only pixels that lie on the page.
#include <cstdint>
#include <cstring>

#include "orient/context.h"
#include "region/region.h"

namespace {

inline uint64_t FromBigEndian(uint64_t w)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return w;
#else
    return __builtin_bswap64(w);
#endif
}

inline int PopCount64(uint64_t w) { return __builtin_popcountll(w); }

inline int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }

// Ink of page row `row` over columns x0..x1 (on the page, x0 <= x1), one
// word at a time; stops once the count has reached stopAt.
int32_t CountRowInk(const uint8_t *row, int32_t x0, int32_t x1, int32_t stopAt)
{
    int32_t n = 0;
    int32_t x = x0;
    for (;;) {
        const bool bLast = x1 - x < 64;
        n += PopCount64(LoadPageBits(row, x, bLast ? x1 : x + 63));
        if (bLast || n >= stopAt)
            return n;
        x += 64;
    }
}

} // namespace

int32_t ClampToInt32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t ScaleResClamped(int32_t res, int32_t k)
{
    return ClampToInt32(static_cast<int64_t>(res) * k / 300);
}

uint64_t LoadPageBits(const uint8_t *row, int32_t x0, int32_t x1)
{
    const int32_t b0 = x0 >> 3;
    const int32_t nBytes = (x1 >> 3) - b0 + 1; // 1 to 9
    const uint8_t *p = row + b0;
    uint64_t w = 0;
    if (nBytes >= 8) {
        std::memcpy(&w, p, 8);
        w = FromBigEndian(w);
    } else {
        for (int32_t i = 0; i < nBytes; ++i)
            w |= static_cast<uint64_t>(p[i]) << (56 - 8 * i);
    }
    const int shift = x0 & 7;
    w <<= shift;
    if (nBytes == 9) // only when x0 is not on a byte boundary
        w |= static_cast<uint64_t>(p[8] >> (8 - shift));
    const int32_t len = x1 - x0 + 1;
    return len >= 64 ? w : w & ~(~0ull >> len);
}

void CountColumnInk(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t counts[64], int32_t *rowInk)
{
    uint8_t *const *rows = g_orientContext.ppPageRows;
    // Bit-sliced counters: bit i of planes[k] is bit k of the count of
    // column x0 + i. Adding a row is a ripple-carry addition of its word,
    // which stops as soon as no carry is left.
    uint64_t planes[33] = {};
    int nPlanes = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        uint64_t carry = LoadPageBits(rows[y], x0, x1);
        if (carry == 0)
            continue;
        if (rowInk != nullptr)
            rowInk[y - y0] += PopCount64(carry);
        int k = 0;
        while (carry != 0) {
            const uint64_t next = planes[k] & carry;
            planes[k] ^= carry;
            carry = next;
            ++k;
        }
        if (k > nPlanes)
            nPlanes = k;
    }
    for (int i = 0; i < 64; ++i)
        counts[i] = 0;
    for (int k = 0; k < nPlanes; ++k) {
        for (uint64_t p = planes[k]; p != 0; p &= p - 1) {
            const int bit = __builtin_ctzll(p);
            counts[63 - bit] += static_cast<int32_t>(1u << k);
        }
    }
}

void BeginRowScan(InkLineScan &scan, int64_t firstRow, int64_t lastRow, int64_t x0, int64_t x1, int32_t stopAt)
{
    const AutoOrientParams &p = g_orientContext.params;
    scan.bColumns = false;
    scan.nNext = firstRow;
    scan.nLast = lastRow;
    const int64_t lo = Max64(x0, 0), hi = Min64(x1, static_cast<int64_t>(p.nWidth) - 1);
    scan.bNoPixels = lo > hi;
    scan.nLo = scan.bNoPixels ? 0 : static_cast<int32_t>(lo);
    scan.nHi = scan.bNoPixels ? 0 : static_cast<int32_t>(hi);
    scan.nStopAt = stopAt;
    scan.nLines = p.nHeight;
    scan.nChunkLo = 1;
    scan.nChunkHi = 0;
}

void BeginColumnScan(InkLineScan &scan, int64_t firstCol, int64_t lastCol, int64_t y0, int64_t y1)
{
    const AutoOrientParams &p = g_orientContext.params;
    scan.bColumns = true;
    scan.nNext = firstCol;
    scan.nLast = lastCol;
    const int64_t lo = Max64(y0, 0), hi = Min64(y1, static_cast<int64_t>(p.nHeight) - 1);
    scan.bNoPixels = lo > hi;
    scan.nLo = scan.bNoPixels ? 0 : static_cast<int32_t>(lo);
    scan.nHi = scan.bNoPixels ? 0 : static_cast<int32_t>(hi);
    scan.nStopAt = INT32_MAX;
    scan.nLines = p.nWidth;
    scan.nChunkLo = 1; // no chunk counted yet
    scan.nChunkHi = 0;
}

bool NextInkLines(InkLineScan &scan, InkLines &lines)
{
    lines.index = scan.nNext;
    lines.count = 0;
    if (!scan.bColumns) {
        if (scan.nNext > scan.nLast)
            return false;
        int64_t end; // last row of a run without page pixels
        if (scan.bNoPixels || scan.nNext >= scan.nLines)
            end = scan.nLast;
        else if (scan.nNext < 0)
            end = Min64(scan.nLast, -1);
        else {
            const uint8_t *row = g_orientContext.ppPageRows[scan.nNext];
            lines.n = 1;
            lines.count = CountRowInk(row, scan.nLo, scan.nHi, scan.nStopAt);
            ++scan.nNext;
            return true;
        }
        lines.n = end - scan.nNext + 1;
        scan.nNext = end + 1;
        return true;
    }

    if (scan.nNext < scan.nLast)
        return false;
    int64_t end; // last column (leftmost) of a run without page pixels
    if (scan.bNoPixels || scan.nNext < 0)
        end = scan.nLast;
    else if (scan.nNext >= scan.nLines)
        end = Max64(scan.nLast, scan.nLines);
    else {
        const int32_t x = static_cast<int32_t>(scan.nNext);
        if (x < scan.nChunkLo || x > scan.nChunkHi) {
            // Count the columns from x leftward to the start of the eighth
            // byte to the left, so that each row is read as one word.
            const int64_t lowest = Max64(scan.nLast, 0);
            const int32_t lo = static_cast<int32_t>(Max64(lowest, static_cast<int64_t>((x >> 3) - 7) * 8));
            CountColumnInk(lo, x, scan.nLo, scan.nHi, scan.counts, nullptr);
            scan.nChunkLo = lo;
            scan.nChunkHi = x;
        }
        lines.n = 1;
        lines.count = scan.counts[x - scan.nChunkLo];
        --scan.nNext;
        return true;
    }
    lines.n = scan.nNext - end + 1;
    scan.nNext = end - 1;
    return true;
}

bool ClipSampleToPage(const OrientRect &rc, OrientRect &clipped)
{
    const AutoOrientParams &p = g_orientContext.params;
    const int64_t left = Max64(rc.left, 0), top = Max64(rc.top, 0);
    const int64_t right = Min64(rc.right, static_cast<int64_t>(p.nWidth) - 1);
    const int64_t bottom = Min64(rc.bottom, static_cast<int64_t>(p.nHeight) - 1);
    if (left > right || top > bottom)
        return false;
    clipped = OrientRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                         static_cast<int32_t>(bottom)};
    return true;
}
