// Block-driven selection (SelectBlockSample) and the line trimming with its
// size test (TrimToLine).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/context.h"
#include "region/region.h"
#include "support/bitmap.h"
#include "support/fault.h"
#include "support/page_draw.h"

namespace {

const OrientRect kZero = {0, 0, 0, 0};
const OrientRect kStale = {7, 7, 9, 9};

TextBlock Block(int32_t l, int32_t t, int32_t r, int32_t b, uint8_t kind)
{
    TextBlock block = {};
    block.rc = OrientRect{l, t, r, b};
    block.byKind = kind;
    return block;
}

// Horizontal text in a block: lines of 40-pixel glyphs every 80 rows from
// top + 20, glyphs from left + 20, as many as fit 20 pixels short of the
// right edge. The G-th blank row under line i is top + 69 + 80 * i.
void HorizontalText(TestImage &p, const OrientRect &rc, int lines)
{
    const int n = (rc.right - 79 - (rc.left + 20)) / 52 + 1;
    for (int i = 0; i < lines; ++i)
        DrawTextRow(p, rc.left + 20, rc.top + 20 + 80 * i, n, 40, 52);
}

// Vertical text: columns of glyphs every 80 columns from right - 79
// leftward. The G-th blank column left of column i is right - 89 - 80 * i.
void VerticalText(TestImage &p, const OrientRect &rc, int columns)
{
    const int n = (rc.bottom - 79 - (rc.top + 20)) / 52 + 1;
    for (int i = 0; i < columns; ++i)
        DrawTextColumn(p, rc.right - 79 - 80 * i, rc.top + 20, n, 40, 52);
}

const OrientRect kA = {100, 100, 599, 399}; // three lines
const OrientRect kV = {100, 100, 599, 599}; // three columns

void TextA(TestImage &p) { HorizontalText(p, kA, 3); }

// Text columns at 500..539 and 400..439: the G-th blank column left of the
// first is 490, of the second 390.
void TwoColumns(TestImage &p)
{
    DrawTextColumn(p, 500, 120, 8, 40, 52);
    DrawTextColumn(p, 400, 120, 8, 40, 52);
}
void TextV(TestImage &p) { VerticalText(p, kV, 3); }

struct TrimCase {
    const char *name;
    std::function<void(TestImage &)> draw;
    TextBlock block;
    int lineNo;
    int32_t want;
    OrientRect wantHorz, wantVert;
    int xres = 300, yres = 300;
    int width = 1000, height = 1000;
};

const TrimCase kTrimCases[] = {
    // Horizontal blocks: from the block's top to the G-th blank row after
    // the line; later lines from the previous end.
    {"horizontal, line 1", TextA, Block(100, 100, 599, 399, 0), 1, 0, {100, 100, 599, 169}, kZero},
    {"horizontal, line 2", TextA, Block(100, 100, 599, 399, 0), 2, 0, {100, 169, 599, 249}, kZero},
    {"horizontal, line 3", TextA, Block(100, 100, 599, 399, 0), 3, 0, {100, 249, 599, 329}, kZero},
    {"horizontal, line 4 runs to the end of the block", TextA, Block(100, 100, 599, 399, 0), 4, 0,
     {100, 329, 599, 398}, kZero},
    {"horizontal, line 5: the last line found", TextA, Block(100, 100, 599, 399, 0), 5, 0, {100, 249, 599, 329},
     kZero},
    {"horizontal, one line ending with the block", [](TestImage &p) { DrawTextRow(p, 120, 120, 8, 40, 52); },
     Block(100, 100, 599, 159, 0), 1, 0, {100, 100, 599, 158}, kZero},
    {"horizontal, no gap and line 2: zero height", [](TestImage &p) { DrawTextRow(p, 120, 120, 8, 40, 52); },
     Block(100, 100, 599, 159, 0), 2, 1, {100, 100, 599, 100}, kZero},
    {"the first line needs one ink row", [](TestImage &p) { p.FillRect(100, 130, 599, 130); },
     Block(100, 100, 599, 399, 0), 1, 0, {100, 100, 599, 140}, kZero},
    {"a stray ink row in a gap does not end it", [](TestImage &p) {
         TextA(p);
         p.FillRect(100, 185, 599, 185);
     },
     Block(100, 100, 599, 399, 0), 2, 0, {100, 169, 599, 249}, kZero},

    // Vertical blocks: from the G-th blank column left of the column to the
    // block's right; the bottom is bottom - 1.
    {"vertical, column 1", TextV, Block(100, 100, 599, 599, 1), 1, 0, kZero, {510, 100, 599, 598}},
    {"vertical, column 2", TextV, Block(100, 100, 599, 599, 1), 2, 0, kZero, {430, 100, 510, 598}},
    {"vertical, column 3", TextV, Block(100, 100, 599, 599, 1), 3, 0, kZero, {350, 100, 430, 598}},
    {"vertical, column 4 runs to the block's left", TextV, Block(100, 100, 599, 599, 1), 4, 0, kZero,
     {101, 100, 350, 598}},
    {"vertical, column 5: the last column found", TextV, Block(100, 100, 599, 599, 1), 5, 0, kZero,
     {350, 100, 430, 598}},

    // The widest column: line start - x - 1 at most M = 2 * (nXRes * 200 / 300).
    {"column 400 wide is taken", TwoColumns,
     Block(100, 100, 891, 599, 1), 1, 0, kZero, {490, 100, 891, 598}},
    {"column 401 wide is passed over", TwoColumns,
     Block(100, 100, 892, 599, 1), 1, 0, kZero, {390, 100, 490, 598}},
    {"M doubles after the division: 400 at nXRes 301", TwoColumns,
     Block(100, 100, 892, 599, 1), 1, 0, kZero, {390, 100, 490, 598}, 301},
    {"M is 402 at nXRes 302", TwoColumns,
     Block(100, 100, 892, 599, 1), 1, 0, kZero, {490, 100, 892, 598}, 302},
    {"horizontal lines have no such limit", [](TestImage &p) { p.FillRect(100, 120, 599, 560); },
     Block(100, 100, 599, 999, 0), 1, 0, {100, 100, 599, 570}, kZero},

    // Size test: the extent across the line must exceed U = nYRes * 23 / 300.
    {"height 23", [](TestImage &p) { p.FillRect(100, 100, 599, 113); }, Block(100, 100, 599, 399, 0), 1, 1,
     {100, 100, 599, 123}, kZero},
    {"height 24", [](TestImage &p) { p.FillRect(100, 100, 599, 114); }, Block(100, 100, 599, 399, 0), 1, 0,
     {100, 100, 599, 124}, kZero},
    {"height 11 at nYRes 150", [](TestImage &p) { p.FillRect(100, 100, 599, 106); }, Block(100, 100, 599, 399, 0),
     1, 1, {100, 100, 599, 111}, kZero, 300, 150},
    {"height 12 at nYRes 150", [](TestImage &p) { p.FillRect(100, 100, 599, 107); }, Block(100, 100, 599, 399, 0),
     1, 0, {100, 100, 599, 112}, kZero, 300, 150},
    {"width 23, U from nYRes", [](TestImage &p) { p.FillRect(586, 100, 599, 599); }, Block(100, 100, 599, 599, 1),
     1, 1, kZero, {576, 100, 599, 598}, 600, 300},
    {"width 24, U from nYRes", [](TestImage &p) { p.FillRect(585, 100, 599, 599); }, Block(100, 100, 599, 599, 1),
     1, 0, kZero, {575, 100, 599, 598}, 600, 300},

    // Resolutions of 0: no ink line (T = 0) or no gap (G = 0); the whole
    // block is the line.
    {"nXRes 0", TextA, Block(100, 100, 599, 399, 0), 1, 0, {100, 100, 599, 398}, kZero, 0, 300},
    {"nYRes 0", TextA, Block(100, 100, 599, 399, 0), 1, 0, {100, 100, 599, 398}, kZero, 300, 0},

    // Blocks that reach past the page: the page is read as if white beyond
    // its edges, and the sample is cut to the page.
    {"block past the right and bottom", [](TestImage &p) { HorizontalText(p, {100, 100, 699, 499}, 2); },
     Block(100, 100, 899, 699, 0), 1, 0, {100, 100, 699, 169}, kZero, 300, 300, 700, 500},
    {"block past the left and top", TextA, Block(-300, -300, 599, 399, 0), 1, 0, {0, 0, 599, 169}, kZero},
    {"vertical block past the right and bottom", [](TestImage &p) { VerticalText(p, {100, 100, 699, 499}, 2); },
     Block(100, 100, 899, 899, 1), 1, 0, kZero, {610, 100, 699, 499}, 300, 300, 700, 500},
    {"a gap past the page's bottom ends a line", [](TestImage &p) {
         DrawTextRow(p, 120, 120, 8, 40, 52);
         DrawTextRow(p, 120, 460, 8, 40, 52);
     },
     Block(100, 100, 599, 899, 0), 3, 1, {100, 509, 599, 898}, kZero, 300, 300, 1000, 500},
    {"a gap past the page's left ends a column", [](TestImage &p) {
         DrawTextColumn(p, 400, 120, 8, 40, 52);
         DrawTextColumn(p, 0, 120, 8, 40, 52);
     },
     Block(-400, 100, 599, 599, 1), 3, 1, kZero, {-399, 100, -10, 598}},
    {"block wholly off the page", TextA, Block(2000, 2000, 2500, 2500, 0), 1, 1, {2000, 2000, 2500, 2499}, kZero},
    {"block wholly above the page", TextA, Block(100, -900, 599, -100, 0), 1, 1, {100, -900, 599, -101}, kZero},
    {"inverted across its lines", TextA, Block(100, 399, 599, 100, 0), 1, 1, {100, 399, 599, 99}, kZero},
    {"inverted along its lines", TextA, Block(599, 100, 100, 399, 0), 1, 1, {599, 100, 100, 398}, kZero},
    {"vertical, inverted", TextV, Block(599, 100, 100, 599, 1), 1, 1, kZero, {600, 100, 100, 598}},
    {"block of the whole int32 range", TextA, Block(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0), 1, 0,
     {0, 0, 999, 169}, kZero},
    {"vertical block of the whole int32 range", TextV, Block(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1), 1, 0,
     kZero, {430, 0, 510, 999}},
};

void ExpectTrim(OrientContext &ctx, const TrimCase &c, const char *page)
{
    SCOPED_TRACE(page);
    SamplePair samples = {kStale, kStale};
    // One block: pass n takes line n + 1.
    EXPECT_EQ(SelectBlockSample(ctx, samples, &c.block, 1, c.lineNo - 1), c.want);
    EXPECT_EQ(samples.rcHorzSample, c.wantHorz);
    EXPECT_EQ(samples.rcVertSample, c.wantVert);
}

TEST(TrimToLine, Cases)
{
    OrientContext ctx = {};
    for (const TrimCase &c : kTrimCases) {
        SCOPED_TRACE(c.name);
        TestImage img(c.width, c.height, 1);
        c.draw(img);
        UsePage(ctx, img, c.xres, c.yres);
        ExpectTrim(ctx, c, "test image");
        EXPECT_TRUE(img.GuardsIntact());
        InkFramedPage framed(img);
        framed.Use(ctx, c.xres, c.yres);
        ExpectTrim(ctx, c, "page framed in ink");
        ExactRowsPage exact(img);
        exact.Use(ctx, c.xres, c.yres);
        ExpectTrim(ctx, c, "rows of exact length");
    }
}

TEST(TrimToLine, LineNumbersBelowOneTakeTheFirstLine)
{
    OrientContext ctx = {};
    TestImage img(1000, 1000, 1);
    TextA(img);
    UsePage(ctx, img, 300, 300);
    for (int32_t lineNo : {1, 0, -1, INT32_MIN}) {
        SamplePair samples = {kA, kZero};
        EXPECT_EQ(TrimToLine(ctx, samples, true, lineNo), 0) << lineNo;
        EXPECT_EQ(samples.rcHorzSample, (OrientRect{100, 100, 599, 169})) << lineNo;
        // A block without a gap: the line runs to the block's end.
        samples = {{100, 100, 599, 159}, kZero};
        EXPECT_EQ(TrimToLine(ctx, samples, true, lineNo), 0) << lineNo;
        EXPECT_EQ(samples.rcHorzSample, (OrientRect{100, 100, 599, 158})) << lineNo;
    }
}

TEST(TrimToLine, SizeTestReadsBothRectangles)
{
    OrientContext ctx = {};
    // Called on its own, the trimming leaves the other rectangle alone and
    // the size test judges the pair: a wide enough vertical rectangle makes
    // a thin horizontal sample a pass with the thin one cleared.
    TestImage img(1000, 1000, 1);
    img.FillRect(100, 100, 599, 105);
    UsePage(ctx, img, 300, 300);
    SamplePair samples = {{100, 100, 599, 399}, {0, 0, 30, 0}};
    EXPECT_EQ(TrimToLine(ctx, samples, true, 1), 0);
    EXPECT_EQ(samples.rcHorzSample, kZero);
    EXPECT_EQ(samples.rcVertSample, (OrientRect{0, 0, 30, 0}));
}

// ---- Choosing the block ------------------------------------------------------

// Three text blocks of falling area A > B > C, given out of order between
// blocks that are not text.
const TextBlock kBlocks[] = {
    Block(600, 500, 899, 699, 0),   // C: 299 x 199
    Block(0, 0, 999, 999, 2),       // not text, the largest
    Block(100, 100, 599, 399, 0),   // A: 499 x 299
    Block(0, 0, 999, 999, 255),     // not text
    Block(100, 500, 449, 749, 0),   // B: 349 x 249
};

void DrawBlocks(TestImage &p)
{
    HorizontalText(p, kBlocks[2].rc, 3);
    HorizontalText(p, kBlocks[4].rc, 3);
    HorizontalText(p, kBlocks[0].rc, 2);
}

TEST(SelectBlockSample, PassesTakeBlocksByAreaThenFurtherLines)
{
    OrientContext ctx = {};
    TestImage img(1000, 1000, 1);
    DrawBlocks(img);
    UsePage(ctx, img, 300, 300);
    const OrientRect want[] = {
        {100, 100, 599, 169}, // pass 0: A, line 1
        {100, 500, 449, 569}, // pass 1: B, line 1
        {600, 500, 899, 569}, // pass 2: C, line 1
        {100, 169, 599, 249}, // pass 3: A, line 2
        {100, 249, 599, 329}, // pass 4: A, line 3
        {100, 329, 599, 398}, // pass 5: A, line 4 (to the block's end)
        {100, 249, 599, 329}, // pass 6: A, line 5 (the last line found)
    };
    for (int32_t pass = 0; pass < 7; ++pass) {
        SCOPED_TRACE(pass);
        SamplePair samples = {kStale, kStale};
        EXPECT_EQ(SelectBlockSample(ctx, samples, kBlocks, 5, pass), 0);
        EXPECT_EQ(samples.rcHorzSample, want[pass]);
        EXPECT_EQ(samples.rcVertSample, kZero);
    }
    // A negative pass number is taken as the first pass.
    SamplePair samples = {kStale, kStale};
    EXPECT_EQ(SelectBlockSample(ctx, samples, kBlocks, 5, -3), 0);
    EXPECT_EQ(samples.rcHorzSample, want[0]);
}

// Equal areas keep the host's order, whatever the C runtime's qsort does
// with equal keys (the Windows comparison runs this under msvcrt's).
TEST(SelectBlockSample, EqualAreasKeepTheHostsOrder)
{
    OrientContext ctx = {};
    TestImage img(1000, 1400, 1);
    const OrientRect rects[] = {{100, 700, 599, 999}, {100, 100, 599, 399}, {100, 1050, 599, 1349}};
    for (const OrientRect &rc : rects)
        HorizontalText(img, rc, 3);
    UsePage(ctx, img, 300, 300);
    const TextBlock blocks[] = {Block(100, 700, 599, 999, 0), Block(100, 100, 599, 399, 0),
                                Block(100, 1050, 599, 1349, 0), Block(0, 0, 10, 10, 2)};
    for (int32_t pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        SamplePair samples = {kStale, kStale};
        EXPECT_EQ(SelectBlockSample(ctx, samples, blocks, 4, pass), 0);
        EXPECT_EQ(samples.rcHorzSample.top, rects[pass].top);
    }
}

TEST(SelectBlockSample, VerticalBlockFillsTheVerticalRectangle)
{
    OrientContext ctx = {};
    TestImage img(1000, 1000, 1);
    TextV(img);
    UsePage(ctx, img, 300, 300);
    const TextBlock blocks[] = {Block(100, 100, 599, 599, 1)};
    SamplePair samples = {kStale, kStale};
    EXPECT_EQ(SelectBlockSample(ctx, samples, blocks, 1, 0), 0);
    EXPECT_EQ(samples.rcHorzSample, kZero);
    EXPECT_EQ(samples.rcVertSample, (OrientRect{510, 100, 599, 598}));
}

TEST(SelectBlockSample, NoTextBlock)
{
    OrientContext ctx = {};
    TestImage img(100, 100, 1);
    UsePage(ctx, img, 300, 300);
    const TextBlock notText[] = {Block(0, 0, 99, 99, 2), Block(0, 0, 50, 50, 3), Block(0, 0, 99, 99, 255)};
    struct {
        const TextBlock *blocks;
        int32_t count;
        long allocations;
    } cases[] = {{notText, 3, 1}, {notText, 0, 0}, {notText, -1, 0}, {nullptr, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        SamplePair samples = {kStale, kStale};
        CountAllocations count;
        EXPECT_EQ(SelectBlockSample(ctx, samples, c.blocks, c.count, 0), 2);
        EXPECT_EQ(count.Count(), c.allocations);
        EXPECT_EQ(samples.rcHorzSample, kStale);
        EXPECT_EQ(samples.rcVertSample, kStale);
    }
}

TEST(SelectBlockSample, OutOfMemoryLeavesTheRectanglesUntouched)
{
    OrientContext ctx = {};
    TestImage img(1000, 1000, 1);
    DrawBlocks(img);
    UsePage(ctx, img, 300, 300);
    SamplePair samples = {kStale, {1, 2, 3, 4}};
    {
        FailAllocation fail(1);
        EXPECT_EQ(SelectBlockSample(ctx, samples, kBlocks, 5, 0), 4);
        EXPECT_EQ(fail.Attempted(), 1);
        EXPECT_EQ(FaultInjectionLastSize(), 5 * 8u); // count records of 8 bytes
    }
    EXPECT_EQ(samples.rcHorzSample, kStale);
    EXPECT_EQ(samples.rcVertSample, (OrientRect{1, 2, 3, 4}));
    EXPECT_EQ(SelectBlockSample(ctx, samples, kBlocks, 5, 0), 0);
}

TEST(SelectBlockSample, AreasBeyondInt32RankBySize)
{
    OrientContext ctx = {};
    // (right - left) * (bottom - top) beyond the int32 range saturates: a
    // huge block ranks first, a huge inverted one last, real blocks keep
    // their order.
    TestImage img(1000, 1000, 1);
    DrawBlocks(img);
    UsePage(ctx, img, 300, 300);
    const TextBlock blocks[] = {
        Block(70000, 0, 0, 70000, 0),    // area -4.9e9: last
        kBlocks[4],                      // B
        Block(0, 0, 70000, 70000, 0),    // area 4.9e9: first
        kBlocks[2],                      // A
    };
    const int32_t want[] = {0, 0, 0, 1};
    const OrientRect wantHorz[] = {
        {0, 0, 999, 169},     // the huge block over the whole page: A's first line, cut to the page
        {100, 100, 599, 169}, // A
        {100, 500, 449, 569}, // B
        {0, 0, 0, 0},         // the inverted block: nothing on the page
    };
    for (int32_t pass = 0; pass < 4; ++pass) {
        SCOPED_TRACE(pass);
        SamplePair samples = {kStale, kStale};
        EXPECT_EQ(SelectBlockSample(ctx, samples, blocks, 4, pass), want[pass]);
        if (want[pass] == 0)
            EXPECT_EQ(samples.rcHorzSample, wantHorz[pass]);
        else
            EXPECT_EQ(samples.rcHorzSample, (OrientRect{70000, 0, 0, 69999}));
    }
}

} // namespace
