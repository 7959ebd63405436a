// The start of an AutoOrient call: the copy of the caller's record into the
// call state, the early exit, and the page's content box.
#include <algorithm>
#include <cstring>

#include "core/bits.h"
#include "core/geometry.h"
#include "core/tuning.h"
#include "orient/search.h"

bool StartCall(OrientContext &ctx, const AutoOrientParams &caller)
{
    std::memcpy(&ctx.params, &caller, sizeof(AutoOrientParams));
    return ctx.params.pBlocks != nullptr && ctx.params.nBlockCount == 0;
}

void InitCallState(OrientContext &ctx)
{
    ctx.ppPageRows = ctx.params.ppRows;
    OrientRect area = {0, 0, ctx.params.nWidth - 1, ctx.params.nHeight - 1};
    // The horizontal resolution serves for rows and columns alike.
    FindContentBox(ctx, area, ScaleRes(ctx.params.nXRes, kContentInk));
    ctx.rcContent = area;
}

namespace {

// Ink pixels of row y over columns x0..x1 (x0 <= x1), counted a byte at a
// time; the count stops once it reaches limit, which is all the content box
// needs to know.
int32_t CountRowInk(const uint8_t *row, int32_t x0, int32_t x1, int32_t limit)
{
    const int32_t b0 = x0 >> 3, b1 = x1 >> 3;
    const uint8_t headMask = static_cast<uint8_t>(0xFF >> (x0 & 7));
    const uint8_t tailMask = static_cast<uint8_t>(0xFF << (7 - (x1 & 7)));
    if (b0 == b1)
        return PopCount8(row[b0] & headMask & tailMask);
    int32_t n = PopCount8(row[b0] & headMask);
    int32_t b = b0 + 1;
    // Whole words while the count is short of the limit; blank words cost a
    // load and a test.
    for (; b + 8 <= b1 && n < limit; b += 8) {
        const uint64_t w = Load64(row + b);
        if (w != 0)
            n += PopCount64(w);
    }
    for (; b < b1 && n < limit; ++b)
        n += PopCount8(row[b]);
    return n + PopCount8(row[b1] & tailMask);
}

// Whether column x holds at least minInk ink pixels over rows y0..y1.
// Columns are counted 64 at a time (eight bytes of every row, within the
// bytes b0..b1 that the area covers), and the counts of the last group are
// kept, so each side's walk reads a row's bytes once per 64 columns.
struct ColumnCounter {
    uint8_t *const *rows;
    int32_t y0, y1, minInk;
    int32_t b0, b1; // bytes of a row that may be read
    int32_t nGroup = -1;
    int32_t counts[64];

    void CountGroup(int32_t nFirstByte)
    {
        const int32_t nBytes = std::min<int32_t>(8, b1 - nFirstByte + 1);
        for (int32_t &c : counts)
            c = 0;
        for (int32_t y = y0; y <= y1; ++y) {
            uint64_t w = 0;
            std::memcpy(&w, rows[y] + nFirstByte, static_cast<size_t>(nBytes));
            while (w != 0) {
                // Byte k of the group holds columns 8k (bit 7) to 8k + 7.
                const int p = __builtin_ctzll(w);
                w &= w - 1;
                int32_t &c = counts[(p & ~7) + 7 - (p & 7)];
                if (c < minInk)
                    ++c;
            }
        }
    }

    bool Inked(int32_t x)
    {
        if (y0 > y1)
            return false;
        const int32_t nFirstByte = std::max(b0, (x >> 3) & ~7);
        if (nFirstByte != nGroup) {
            nGroup = nFirstByte;
            CountGroup(nFirstByte);
        }
        return counts[x - 8 * nFirstByte] >= minInk;
    }
};

} // namespace

void FindContentBox(const OrientContext &ctx, OrientRect &area, int32_t minInk)
{
    uint8_t *const *rows = ctx.ppPageRows;
    const int32_t l = area.left, t = area.top, r = area.right, b = area.bottom;
    const int32_t cx0 = l + 32, cx1 = r - 33; // columns counted on a row
    const int32_t ry0 = t + 32, ry1 = b - 33; // rows counted on a column

    // Rows phase: both sides move inward until their row holds enough ink.
    int32_t top = t + 32, bottom = b - 33;
    bool bTopMoving = true, bBottomMoving = true;
    while ((bTopMoving || bBottomMoving) && top < bottom) {
        if (bTopMoving) {
            const bool bInked = minInk <= 0 || (cx0 <= cx1 && CountRowInk(rows[top], cx0, cx1, minInk) >= minInk);
            if (bInked)
                bTopMoving = false;
            else
                ++top;
        }
        if (bBottomMoving) {
            const bool bInked =
                minInk <= 0 || (cx0 <= cx1 && CountRowInk(rows[bottom], cx0, cx1, minInk) >= minInk);
            if (bInked)
                bBottomMoving = false;
            else
                --bottom;
        }
    }

    // Columns phase, over the rows of the area, not those just found.
    int32_t left = l + 32, right = r - 32;
    bool bLeftMoving = true, bRightMoving = true;
    ColumnCounter leftCounter{rows, ry0, ry1, minInk, l >> 3, r >> 3, -1, {}};
    ColumnCounter rightCounter{rows, ry0, ry1, minInk, l >> 3, r >> 3, -1, {}};
    while ((bLeftMoving || bRightMoving) && left < right) {
        if (bLeftMoving) {
            if (minInk <= 0 || leftCounter.Inked(left))
                bLeftMoving = false;
            else
                ++left;
        }
        if (bRightMoving) {
            if (minInk <= 0 || rightCounter.Inked(right))
                bRightMoving = false;
            else
                --right;
        }
    }

    area.left = left;
    area.top = top;
    area.right = right;
    area.bottom = bottom;
}
