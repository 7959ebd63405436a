// Page access for the selection files: ink counts along rows and down
// columns, a word at a time, reading only pixels that lie on the page.
#include <cstdint>
#include <cstring>

#include "region/page_ink.h"

namespace {

// Ink of page row `row` over columns x0..x1 (on the page, x0 <= x1), a word
// at a time; stops once the count has reached stopAt.
inline __attribute__((always_inline)) int32_t CountRowInk(const OrientContext &ctx, const uint8_t *row, int32_t x0,
                                                          int32_t x1, int32_t stopAt)
{
    const int32_t rowBytes = PageRowBytes(ctx);
    const int32_t bLast = x1 >> 3;
    int32_t b = x0 >> 3;
    uint64_t w = LoadRowWord(row, b, rowBytes) & (~0ull >> (x0 & 7));
    int32_t n = 0;
    if (bLast - b >= 8) {
        n = PopCount64(w);
        b += 8;
        // Whole words inside the range: the order of their bits does not
        // matter for a count.
        while (bLast - b >= 8 && n < stopAt) {
            uint64_t v;
            std::memcpy(&v, row + b, 8);
            if (v != 0)
                n += PopCount64(v);
            b += 8;
        }
        if (n >= stopAt)
            return n;
        w = LoadRowWord(row, b, rowBytes);
    }
    w &= ~0ull << (63 - (x1 - 8 * b));
    return w != 0 ? n + PopCount64(w) : n;
}

} // namespace

int32_t CountPageRowInk(const OrientContext &ctx, const uint8_t *row, int32_t x0, int32_t x1)
{
    return CountRowInk(ctx, row, x0, x1, INT32_MAX);
}

int32_t CountPageRowInkUpTo(const OrientContext &ctx, const uint8_t *row, int32_t x0, int32_t x1, int32_t stopAt)
{
    return CountRowInk(ctx, row, x0, x1, stopAt);
}

void CountColumnInkUpTo(const OrientContext &ctx, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t limit,
                        const uint64_t *inkRows, int32_t counts[64])
{
    // Columns that reached the limit take no further part, and once all of
    // them have, the remaining rows are not read: a dense window costs a few
    // rows per column chunk.
    uint8_t *const *rows = ctx.ppPageRows;
    const int32_t rowBytes = PageRowBytes(ctx);
    const int32_t b = x0 >> 3;
    const uint64_t mask = WordSpan(x0 - 8 * b, x1 - 8 * b);
    // k planes of bit-sliced counters start at 2^k - limit, so that a carry
    // out of the top plane means that the column has reached limit.
    int k = 0;
    while ((1 << k) < limit)
        ++k;
    const int32_t start = (1 << k) - limit;
    uint64_t planes[31];
    for (int i = 0; i < k; ++i)
        planes[i] = (start >> i) & 1 ? mask : 0;
    uint64_t reached = 0;
    // Adds row y; true once every column has reached the limit.
    auto addRow = [&](int32_t y) {
        uint64_t carry = LoadRowWord(rows[y], b, rowBytes) & mask & ~reached;
        if (carry == 0)
            return false;
        // All k planes, without testing the carry on the way: on mixed ink
        // a fixed count of steps beats a branch that cannot be predicted.
        for (int i = 0; i < k; ++i) {
            const uint64_t next = planes[i] & carry;
            planes[i] ^= carry;
            carry = next;
        }
        reached |= carry;
        return reached == mask;
    };
    if (inkRows == nullptr) {
        for (int32_t y = y0; y <= y1; ++y)
            if (addRow(y))
                break;
    } else {
        const int32_t nRows = y1 - y0 + 1;
        bool bDone = false;
        for (int32_t wi = 0; wi < (nRows + 63) / 64 && !bDone; ++wi)
            for (uint64_t m = inkRows[wi]; m != 0 && !bDone; m &= m - 1)
                bDone = addRow(y0 + 64 * wi + __builtin_ctzll(m));
    }

    for (int i = 0; i < 64; ++i)
        counts[i] = 0;
    // Columns that stayed blank still hold the start value in every plane.
    uint64_t changed = 0;
    for (int i = 0; i < k; ++i)
        changed |= planes[i] ^ ((start >> i) & 1 ? mask : 0);
    if ((changed | reached) == 0)
        return;
    const int shift = x0 - 8 * b;
    for (int i = 0; i <= x1 - x0; ++i) {
        const int bit = 63 - shift - i; // column x0 + i
        if ((reached >> bit) & 1) {
            counts[i] = limit;
            continue;
        }
        if (((changed >> bit) & 1) == 0)
            continue;
        int32_t v = 0;
        for (int j = 0; j < k; ++j)
            v |= static_cast<int32_t>((planes[j] >> bit) & 1) << j;
        counts[i] = v - start;
    }
}



void CountColumnInk(const OrientContext &ctx, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t counts[64],
                    int32_t *rowInk)
{
    uint8_t *const *rows = ctx.ppPageRows;
    const int32_t rowBytes = PageRowBytes(ctx);
    const int32_t b = x0 >> 3;
    const uint64_t mask = WordSpan(x0 - 8 * b, x1 - 8 * b);
    // Bit-sliced counters: planes[k] holds bit k of every column's count, in
    // the column's place of the row word. Adding a row is a ripple-carry
    // addition of its word, which stops as soon as no carry is left.
    uint64_t planes[33] = {};
    int nPlanes = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        uint64_t carry = LoadRowWord(rows[y], b, rowBytes) & mask;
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
    // Bit 63 - (x0 - 8 * b) of a word is column x0.
    const int shift = x0 - 8 * b;
    for (int k = 0; k < nPlanes; ++k) {
        for (uint64_t p = planes[k] << shift; p != 0; p &= p - 1) {
            const int bit = __builtin_ctzll(p);
            counts[63 - bit] += static_cast<int32_t>(1u << k);
        }
    }
}

void BeginRowScan(const OrientContext &ctx, InkLineScan &scan, int64_t firstRow, int64_t lastRow, int64_t x0,
                  int64_t x1, int32_t stopAt, uint64_t *inkRows, int32_t nInkRowWords)
{
    const AutoOrientParams &p = ctx.params;
    scan.pCtx = &ctx;
    scan.bColumns = false;
    scan.nNext = firstRow;
    scan.nLast = lastRow;
    const int64_t lo = Max64(x0, 0), hi = Min64(x1, static_cast<int64_t>(p.nWidth) - 1);
    scan.bNoPixels = lo > hi;
    scan.nLo = scan.bNoPixels ? 0 : static_cast<int32_t>(lo);
    scan.nHi = scan.bNoPixels ? 0 : static_cast<int32_t>(hi);
    scan.nStopAt = stopAt;
    scan.nLines = p.nHeight;
    // The rows to mark run from the first row on the page; the column just
    // right of the counted ones is tested as well.
    const int64_t rowLo = Max64(firstRow, 0), rowHi = Min64(lastRow, static_cast<int64_t>(p.nHeight) - 1);
    const bool bMark =
        inkRows != nullptr && !scan.bNoPixels && rowHi - rowLo + 1 <= 64 * static_cast<int64_t>(nInkRowWords);
    scan.pInkRows = bMark ? inkRows : nullptr;
    scan.nInkRowBase = rowLo;
    scan.nExtraColumn = x1 + 1 >= 0 && x1 + 1 < p.nWidth ? static_cast<int32_t>(x1 + 1) : -1;
    if (bMark)
        for (int32_t i = 0; i < nInkRowWords; ++i)
            inkRows[i] = 0;
}

void BeginColumnScan(const OrientContext &ctx, InkLineScan &scan, int64_t firstCol, int64_t lastCol, int64_t y0,
                     int64_t y1, int32_t stopAt, const InkLineScan *rowScan)
{
    const AutoOrientParams &p = ctx.params;
    scan.pCtx = &ctx;
    scan.bColumns = true;
    scan.nNext = firstCol;
    scan.nLast = lastCol;
    const int64_t lo = Max64(y0, 0), hi = Min64(y1, static_cast<int64_t>(p.nHeight) - 1);
    scan.bNoPixels = lo > hi;
    scan.nLo = scan.bNoPixels ? 0 : static_cast<int32_t>(lo);
    scan.nHi = scan.bNoPixels ? 0 : static_cast<int32_t>(hi);
    scan.nStopAt = stopAt;
    scan.nLines = p.nWidth;
    // Rows that the row scan found blank across these columns are skipped.
    const bool bSkip = rowScan != nullptr && rowScan->pInkRows != nullptr && !scan.bNoPixels &&
                       rowScan->nInkRowBase == scan.nLo && rowScan->nLo <= Max64(lastCol, 0) &&
                       Min64(firstCol, static_cast<int64_t>(p.nWidth) - 1) <= static_cast<int64_t>(rowScan->nHi) + 1;
    scan.pInkRows = bSkip ? rowScan->pInkRows : nullptr;
    scan.nInkRowBase = scan.nLo;
    scan.nExtraColumn = -1;
}

bool NextInkLines(InkLineScan &scan, InkLines &lines)
{
    lines.index = scan.nNext;
    lines.counts = nullptr;
    if (!scan.bColumns) {
        if (scan.nNext > scan.nLast)
            return false;
        int64_t end; // last row of a run without page pixels
        if (scan.bNoPixels || scan.nNext >= scan.nLines)
            end = scan.nLast;
        else if (scan.nNext < 0)
            end = Min64(scan.nLast, -1);
        else {
            // Up to 64 rows of the page at a time.
            const int64_t last = Min64(Min64(scan.nLast, static_cast<int64_t>(scan.nLines) - 1), scan.nNext + 63);
            const OrientContext &ctx = *scan.pCtx;
            uint8_t *const *rows = ctx.ppPageRows;
            const int32_t first = static_cast<int32_t>(scan.nNext);
            const int32_t n = static_cast<int32_t>(last - scan.nNext + 1);
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t *row = rows[first + i];
                scan.counts[i] = CountRowInk(ctx, row, scan.nLo, scan.nHi, scan.nStopAt);
                if (scan.pInkRows != nullptr) {
                    const int32_t x = scan.nExtraColumn;
                    if (scan.counts[i] > 0 || (x >= 0 && (row[x >> 3] & (0x80 >> (x & 7))) != 0)) {
                        const int64_t bit = first + i - scan.nInkRowBase;
                        scan.pInkRows[bit >> 6] |= 1ull << (bit & 63);
                    }
                }
            }
            lines.n = n;
            lines.counts = scan.counts;
            scan.nNext = last + 1;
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
        // The columns from x leftward to the start of the eighth byte to
        // the left, so that each row is read as one word.
        const int32_t x = static_cast<int32_t>(scan.nNext);
        const int64_t lowest = Max64(scan.nLast, 0);
        const int32_t lo = static_cast<int32_t>(Max64(lowest, static_cast<int64_t>((x >> 3) - 7) * 8));
        int32_t ascending[64];
        if (scan.nStopAt >= 1 && scan.nStopAt < (1 << 30))
            CountColumnInkUpTo(*scan.pCtx, lo, x, scan.nLo, scan.nHi, scan.nStopAt, scan.pInkRows, ascending);
        else
            CountColumnInk(*scan.pCtx, lo, x, scan.nLo, scan.nHi, ascending, nullptr);
        const int32_t n = x - lo + 1;
        for (int32_t i = 0; i < n; ++i)
            scan.counts[i] = ascending[n - 1 - i];
        lines.n = n;
        lines.counts = scan.counts;
        scan.nNext = static_cast<int64_t>(lo) - 1;
        return true;
    }
    lines.n = scan.nNext - end + 1;
    scan.nNext = end - 1;
    return true;
}

bool ClipSampleToPage(const OrientContext &ctx, const OrientRect &rc, OrientRect &clipped)
{
    const AutoOrientParams &p = ctx.params;
    const int64_t left = Max64(rc.left, 0), top = Max64(rc.top, 0);
    const int64_t right = Min64(rc.right, static_cast<int64_t>(p.nWidth) - 1);
    const int64_t bottom = Min64(rc.bottom, static_cast<int64_t>(p.nHeight) - 1);
    if (left > right || top > bottom)
        return false;
    clipped = OrientRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                         static_cast<int32_t>(bottom)};
    return true;
}
