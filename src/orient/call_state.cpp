// The start of an AutoOrient call: the copy of the caller's record into the
// call state, the early exit, and the page's content box.
#include <algorithm>
#include <cstring>

#include "core/geometry.h"
#include "core/tuning.h"
#include "orient/search.h"
#include "region/page_ink.h"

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

// Whether the line at the side holds at least minInk ink pixels. Columns
// are counted 64 at a time with the page-ink counters, and the counts of the
// last group are kept, so each side's walk reads a row's bytes once per 64
// columns.
struct ColumnSide {
    const OrientContext &ctx;
    int32_t x0, x1;     // the columns that may be counted
    int32_t y0, y1;     // the rows counted
    int32_t minInk;     // 1 or more
    int32_t nGroup = -1; // first column of the group counted last
    int32_t counts[64] = {};

    bool Inked(int32_t x)
    {
        if (y0 > y1)
            return false;
        const int32_t first = std::max(x0, x & ~63);
        if (first != nGroup) {
            nGroup = first;
            const int32_t last = std::min(x1, (x & ~63) + 63);
            if (minInk < (1 << 30))
                CountColumnInkUpTo(ctx, first, last, y0, y1, minInk, nullptr, counts);
            else
                CountColumnInk(ctx, first, last, y0, y1, counts, nullptr);
        }
        return counts[x - first] >= minInk;
    }
};

} // namespace

void FindContentBox(const OrientContext &ctx, OrientRect &area, int32_t minInk)
{
    uint8_t *const *rows = ctx.ppPageRows;
    const int32_t m = kContentMargin;
    const int32_t l = area.left, t = area.top, r = area.right, b = area.bottom;
    const int32_t cx0 = l + m, cx1 = r - m - 1; // columns counted on a row
    const int32_t ry0 = t + m, ry1 = b - m - 1; // rows counted on a column
    auto rowInked = [&](int32_t y) {
        return minInk <= 0 || (cx0 <= cx1 && CountPageRowInkUpTo(ctx, rows[y], cx0, cx1, minInk) >= minInk);
    };

    // Rows phase: both sides move inward until their row holds enough ink.
    int32_t top = t + m, bottom = b - m - 1;
    bool bTopMoving = true, bBottomMoving = true;
    while ((bTopMoving || bBottomMoving) && top < bottom) {
        if (bTopMoving) {
            if (rowInked(top))
                bTopMoving = false;
            else
                ++top;
        }
        if (bBottomMoving) {
            if (rowInked(bottom))
                bBottomMoving = false;
            else
                --bottom;
        }
    }

    // Columns phase, over the rows of the area, not those just found.
    int32_t left = l + m, right = r - m;
    bool bLeftMoving = true, bRightMoving = true;
    ColumnSide leftSide{ctx, l, r, ry0, ry1, minInk};
    ColumnSide rightSide{ctx, l, r, ry0, ry1, minInk};
    while ((bLeftMoving || bRightMoving) && left < right) {
        if (bLeftMoving) {
            if (minInk <= 0 || leftSide.Inked(left))
                bLeftMoving = false;
            else
                ++left;
        }
        if (bRightMoving) {
            if (minInk <= 0 || rightSide.Inked(right))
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
