// AutoOrient: the entry, the call state and the page's content box.
#include <cstring>

#include "nvorient.h"
#include "orient/context.h"

OrientContext g_orientContext;

extern "C" NVORIENT_API int32_t AutoOrient(AutoOrientParams *pParams, uint16_t highThresholds)
{
    std::memcpy(&g_orientContext.params, pParams, sizeof(AutoOrientParams));

    // A host that passes a block array with no blocks has no text to offer.
    if (g_orientContext.params.pBlocks != nullptr && g_orientContext.params.nBlockCount == 0) {
        pParams->nOrientation = 0;
        return 0;
    }
    return RunOrientSearch(pParams, highThresholds);
}

void InitCallState()
{
    OrientContext &g = g_orientContext;
    g.ppPageRows = g.params.ppRows;
    OrientRect area = {0, 0, g.params.nWidth - 1, g.params.nHeight - 1};
    // The horizontal resolution serves for rows and columns alike.
    FindContentBox(g.ppPageRows, area, ScaleRes(g.params.nXRes, 15));
    g.rcContent = area;
}

namespace {

inline int PopCount8(uint8_t b) { return __builtin_popcount(b); }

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
    for (int32_t b = b0 + 1; b < b1 && n < limit; ++b)
        n += PopCount8(row[b]);
    return n + PopCount8(row[b1] & tailMask);
}

// Ink counts of the eight columns of byte column b over rows y0..y1, each
// capped once it reaches limit. One sweep down the rows serves all eight
// columns, so the column phase reads each row byte once per byte column.
void CountByteColumns(uint8_t *const *rows, int32_t b, int32_t y0, int32_t y1, int32_t limit, int32_t counts[8])
{
    for (int j = 0; j < 8; ++j)
        counts[j] = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t v = rows[y][b];
        if (v == 0)
            continue;
        bool bAllFull = true;
        for (int j = 0; j < 8; ++j) {
            if (counts[j] < limit) {
                counts[j] += (v >> (7 - j)) & 1;
                bAllFull = bAllFull && counts[j] >= limit;
            }
        }
        if (bAllFull)
            break;
    }
}

// Whether column x holds at least minInk ink pixels over rows y0..y1, with a
// cache of the last byte column counted.
struct ColumnCounter {
    uint8_t *const *rows;
    int32_t y0, y1, minInk;
    int32_t nCachedByte = -1;
    int32_t counts[8];

    bool Inked(int32_t x)
    {
        if (y0 > y1)
            return minInk <= 0;
        if ((x >> 3) != nCachedByte) {
            nCachedByte = x >> 3;
            CountByteColumns(rows, nCachedByte, y0, y1, minInk, counts);
        }
        return counts[x & 7] >= minInk;
    }
};

} // namespace

void FindContentBox(uint8_t *const *rows, OrientRect &area, int32_t minInk)
{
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
    ColumnCounter leftCounter{rows, ry0, ry1, minInk, -1, {}};
    ColumnCounter rightCounter{rows, ry0, ry1, minInk, -1, {}};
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
