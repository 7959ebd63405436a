// The start of an AutoOrient call: the copy of the record, the early exit,
// and the page's content box.
#include <gtest/gtest.h>

#include <cstring>

#include "nvorient.h"
#include "core/context.h"
#include "core/geometry.h"
#include "orient/search.h"
#include "support/bitmap.h"

namespace {

int g_nCallbacks = 0;
int32_t CountingRecognize(RecogRequest *) { return ++g_nCallbacks, 0; }
int32_t CountingBlockImage(PageLayout *, RecogRequest *, int32_t, int32_t, RecogRequest *, uint8_t)
{
    return ++g_nCallbacks, 0;
}

TEST(AutoOrientEntry, EmptyBlockArrayExitsAtOnce)
{
    TestImage page(200, 200, 1);
    TextBlock blocks[1] = {};
    AutoOrientParams p;
    std::memset(&p, 0, sizeof p);
    p.nWidth = 200;
    p.nHeight = 200;
    p.ppRows = page.Rows();
    p.nXRes = p.nYRes = 300;
    p.pBlocks = blocks;
    p.nBlockCount = 0;
    p.pfnRecognize = CountingRecognize;
    p.pfnBlockImage = CountingBlockImage;
    p.nOrientation = 2;
    std::memset(p.reserved4, 0x77, sizeof p.reserved4);
    g_nCallbacks = 0;

    EXPECT_EQ(AutoOrient(&p, 0), 0);
    EXPECT_EQ(p.nOrientation, 0);
    EXPECT_EQ(g_nCallbacks, 0);
    // The start of the call copies the record whole, reserved bytes
    // included, and says that the call ends there; nothing else is done:
    // the content box is not searched.
    OrientContext ctx = {};
    ctx.rcContent = OrientRect{1, 2, 3, 4};
    EXPECT_TRUE(StartCall(ctx, p));
    EXPECT_EQ(std::memcmp(&ctx.params, &p, sizeof p), 0);
    EXPECT_EQ(ctx.rcContent.left, 1);
    EXPECT_EQ(ctx.rcContent.bottom, 4);
    p.pBlocks = nullptr;
    EXPECT_FALSE(StartCall(ctx, p)) << "no block array: the search runs";
}

// A record that cannot be used fails at once: nothing of the page is read
// (its row table holds null rows, so any read would crash) and the host is
// never called. No recogniser is status 2; a page without a row table or
// without pixels holds no sample, status 1; the orientation is 0.
TEST(AutoOrientEntry, UnusableRecordsFailWithoutReadingOrCallingBack)
{
    uint8_t *nullRows[64] = {};
    TextBlock blocks[1] = {{{0, 0, 10, 10}, 0, {0, 0, 0}}};
    const struct {
        const char *name;
        int32_t w, h;
        bool bRows, bRecognize, bBlocks;
        int32_t nBlockCount;
        int32_t status;
    } cases[] = {
        {"no recogniser", 64, 64, true, false, false, 0, 2},
        {"no recogniser, with blocks", 64, 64, true, false, true, 1, 2},
        {"no row table", 64, 64, false, true, false, 0, 1},
        {"width 0", 0, 64, true, true, false, 0, 1},
        {"height 0", 64, 0, true, true, true, 1, 1},
        {"negative width", -5, 64, true, true, false, 0, 1},
        {"negative height", 64, INT32_MIN, true, true, false, 0, 1},
        {"no recogniser and no rows", 0, 0, false, false, false, 0, 2},
        {"an empty block array still ends the call first", 64, 64, false, false, true, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AutoOrientParams p;
        std::memset(&p, 0, sizeof p);
        p.nWidth = c.w;
        p.nHeight = c.h;
        p.ppRows = c.bRows ? nullRows : nullptr;
        p.nXRes = p.nYRes = 300;
        p.pBlocks = c.bBlocks ? blocks : nullptr;
        p.nBlockCount = c.nBlockCount;
        p.pfnRecognize = c.bRecognize ? CountingRecognize : nullptr;
        p.pfnBlockImage = CountingBlockImage;
        p.nOrientation = 3;
        g_nCallbacks = 0;
        EXPECT_EQ(AutoOrient(&p, 0), c.status);
        EXPECT_EQ(p.nOrientation, 0);
        EXPECT_EQ(g_nCallbacks, 0);
    }
    EXPECT_EQ(AutoOrient(nullptr, 0), NVORIENT_STATUS_UNUSABLE) << "no record at all";
}

struct BoxCase {
    const char *name;
    int w, h, xres;
    void (*draw)(TestImage &);
    OrientRect want;
};

void Blank(TestImage &) {}
void OneRule(TestImage &p) { p.FillRect(300, 500, 699, 500); }
void Block(TestImage &p) { p.FillRect(100, 120, 399, 300); }
void OutsideMargins(TestImage &p)
{
    p.FillRect(0, 0, 31, 599);     // left margin columns
    p.FillRect(0, 0, 599, 31);     // top margin rows
    p.FillRect(0, 567, 599, 599);  // the 33 bottom rows
    p.FillRect(568, 0, 599, 599);  // columns r - 31 and beyond
}
void RightEdgeColumn(TestImage &p) { p.FillRect(567, 100, 567, 300); } // column r - 32

TEST(ContentBox, Table)
{
    const BoxCase kCases[] = {
        // Blank page: each pair of sides meets near the middle.
        {"blank", 600, 600, 300, Blank, {300, 299, 299, 299}},
        // One thin rule on row 500: top and bottom stop on it; no column
        // holds 15 ink pixels, so left and right meet.
        {"one rule", 1000, 1000, 300, OneRule, {500, 500, 499, 500}},
        {"block", 600, 600, 300, Block, {100, 120, 399, 300}},
        // minInk 0 below 20 dpi: the box is the area less its margins.
        {"low dpi", 600, 400, 19, Blank, {32, 32, 567, 366}},
        // Too few rows or columns to examine any: the box stays inverted.
        {"tiny", 60, 50, 300, Blank, {32, 32, 27, 16}},
        {"margins never count", 600, 600, 300, OutsideMargins, {300, 299, 299, 299}},
        // Column r - 32 counts for the right side only, never for a row.
        {"right edge column", 600, 600, 300, RightEdgeColumn, {567, 299, 567, 299}},
    };
    for (const auto &c : kCases) {
        TestImage page(c.w, c.h, 1);
        c.draw(page);
        OrientContext ctx = {};
        ctx.params.nWidth = c.w;
        ctx.params.nHeight = c.h;
        ctx.ppPageRows = page.Rows();
        OrientRect area = {0, 0, c.w - 1, c.h - 1};
        FindContentBox(ctx, area, ScaleRes(c.xres, 15));
        EXPECT_EQ(area.left, c.want.left) << c.name;
        EXPECT_EQ(area.top, c.want.top) << c.name;
        EXPECT_EQ(area.right, c.want.right) << c.name;
        EXPECT_EQ(area.bottom, c.want.bottom) << c.name;
    }
}

TEST(ContentBox, InitCallStateUsesTheHorizontalResolution)
{
    // 14 ink pixels in a row and a column: enough at 280 dpi (minInk 14),
    // not at 300 dpi (15), whatever the vertical resolution says.
    TestImage page(400, 400, 1);
    page.FillRect(100, 200, 113, 200);
    page.FillRect(250, 150, 250, 163);
    for (int xres : {280, 300}) {
        OrientContext ctx = {};
        ctx.params.nWidth = 400;
        ctx.params.nHeight = 400;
        ctx.params.ppRows = page.Rows();
        ctx.params.nXRes = xres;
        ctx.params.nYRes = 600;
        InitCallState(ctx);
        EXPECT_EQ(ctx.ppPageRows, page.Rows());
        const OrientRect &rc = ctx.rcContent;
        if (xres == 280) {
            // Only row 200 and column 250 hold 14 ink pixels.
            EXPECT_EQ(rc.top, 200);
            EXPECT_EQ(rc.bottom, 200);
            EXPECT_EQ(rc.left, 250);
            EXPECT_EQ(rc.right, 250);
        } else {
            EXPECT_GE(rc.top, rc.bottom);
            EXPECT_GE(rc.left, rc.right);
        }
    }
}

} // namespace
