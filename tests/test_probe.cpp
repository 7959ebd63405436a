// The text-line probe (ProbeTextWindow) and the line confirmation
// (ConfirmTextLines), on small synthetic pages.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>

#include "core/context.h"
#include "region/region.h"
#include "support/bitmap.h"
#include "support/fault.h"
#include "support/page_draw.h"

namespace {

const OrientRect kZero = {0, 0, 0, 0};
const OrientRect kStale = {7, 7, 9, 9}; // what the rectangles held before a call

// ---- Layouts on a 400 x 400 window ---------------------------------------

// A line of seven 40-pixel glyphs 12 pixels apart, starting at column 20.
void GlyphLine(TestImage &p, int y) { DrawTextRow(p, 20, y, 7, 40, 52); }
void GlyphColumn(TestImage &p, int x) { DrawTextColumn(p, x, 20, 7, 40, 52); }

// Two text lines with `gap` blank rows between them: rows 20..59 and
// 60 + gap .. 99 + gap. Between the glyphs of a line lie 12 blank columns.
std::function<void(TestImage &)> TwoLines(int gap)
{
    return [gap](TestImage &p) {
        GlyphLine(p, 20);
        GlyphLine(p, 60 + gap);
    };
}

std::function<void(TestImage &)> TwoColumns(int gap)
{
    return [gap](TestImage &p) {
        GlyphColumn(p, 20);
        GlyphColumn(p, 60 + gap);
    };
}

// A solid bar over the whole width: every column gets at least 15 ink
// pixels, so the column scan finds no gap at all.
void Bar(TestImage &p, int y0, int y1) { p.FillRect(0, y0, p.Width() - 1, y1); }

// k ink pixels on row y, 50 columns apart.
void Specks(TestImage &p, int y, int k)
{
    for (int i = 0; i < k; ++i)
        p.SetBit(5 + 50 * i, y);
}

// A bar (rows 10..29) and four text lines at rows 60, 130, 200 and 270,
// 30 blank rows apart. The 10th blank rows of the gaps are 39, 109, 179,
// 249 and 319; with clean gaps the sample runs from 39 to 109.
void Ladder(TestImage &p)
{
    Bar(p, 10, 29);
    for (int y = 60; y <= 270; y += 70)
        GlyphLine(p, y);
}

// For the span test at 150 dpi vertically (G = 5): a bar, g1 blank rows, a
// line of 16-pixel glyphs, 20 blank rows and another bar. The sample runs
// from row 34 to row 50 + g1, a span of 16 + g1.
std::function<void(TestImage &)> SpanLayout(int g1)
{
    return [g1](TestImage &p) {
        Bar(p, 10, 29);
        const int a = 30 + g1;
        DrawTextRow(p, 20, a, 15, 16, 20, 1);
        Bar(p, a + 36, a + 55);
    };
}

void LadderWithSpecks(TestImage &p, int y, int k)
{
    Ladder(p);
    Specks(p, y, k);
}

// A layout of horizontal text turned into vertical text: pixel (x, y) of
// the layout goes to (399 - y, x), so the column scan (right to left) meets
// what the row scan met (top down). A horizontal sample (0, a, 399, b)
// becomes the vertical sample (399 - b, 0, 399 - a, 399).
std::function<void(TestImage &)> Turned(std::function<void(TestImage &)> draw)
{
    return [draw](TestImage &p) {
        TestImage layout(400, 400, 1);
        draw(layout);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                if (layout.Bit(x, y) && 399 - y < p.Width() && x < p.Height())
                    p.SetBit(399 - y, x);
    };
}

void Blank(TestImage &) {}

void Grid(TestImage &p)
{
    for (int y = 20; y < 380; y += 52)
        GlyphLine(p, y);
}

struct ProbeCase {
    const char *name;
    int xres, yres;
    std::function<void(TestImage &)> draw;
    int32_t want;
    OrientRect wantHorz, wantVert;
    OrientRect window = {0, 0, 399, 399};
    int width = 400, height = 400;
};

const ProbeCase kProbeCases[] = {
    {"blank window", 300, 300, Blank, 2, kZero, kZero},
    {"row gap equals column gap", 300, 300, Grid, 2, kZero, kZero},

    // Gap limits: rows by nXRes, columns by nYRes.
    {"row gap 160 allowed", 300, 300, TwoLines(160), 0, {0, 69, 399, 269}, kZero},
    {"row gap 161 refused", 300, 300, TwoLines(161), 2, kZero, kZero},
    {"row gap 161 allowed at nXRes 302", 302, 300, TwoLines(161), 0, {0, 69, 399, 270}, kZero},
    {"row gap 161 refused at nYRes 302", 300, 302, TwoLines(161), 2, kZero, kZero},
    {"column gap 160 allowed", 300, 300, TwoColumns(160), 1, kZero, {10, 0, 210, 399}},
    {"column gap 161 refused", 300, 300, TwoColumns(161), 2, kZero, kZero},
    {"column gap 161 allowed at nYRes 302", 300, 302, TwoColumns(161), 1, kZero, {10, 0, 211, 399}},
    {"column gap 161 refused at nXRes 302", 302, 300, TwoColumns(161), 2, kZero, kZero},

    // The column scan visits the window's right column, which the row scan
    // does not count: a short rule there, in rows that are blank otherwise,
    // starts the column scan and moves the sample one gap to the right.
    {"ink in the window's right column only", 300, 300,
     [](TestImage &p) {
         TwoColumns(160)(p);
         p.FillRect(399, 0, 399, 18);
     },
     1, kZero, {210, 0, 389, 399}},

    // The sample spans the window across its lines.
    {"horizontal sample spans the window's width", 300, 300, TwoLines(160), 0, {5, 69, 395, 269}, kZero,
     {5, 0, 395, 399}},
    {"vertical sample spans the window's height", 300, 300, TwoColumns(160), 1, kZero, {10, 3, 210, 396},
     {0, 3, 399, 396}},

    // Two counted gaps are needed: the second one below the line.
    {"two gaps", 300, 300, [](TestImage &p) {
         Bar(p, 300, 319);
         GlyphLine(p, 340);
     }, 0, {0, 329, 399, 389},
     kZero},
    {"one gap: the window ends 9 rows under the line", 300, 300,
     [](TestImage &p) {
         Bar(p, 300, 319);
         GlyphLine(p, 350);
     }, 2, kZero, kZero},

    // Start and end of the sample: a start needs at most 4 ink pixels on
    // the gap's G-th row, an end at most 5.
    {"clean gaps", 300, 300, Ladder, 0, {0, 39, 399, 109}, kZero},
    {"start row with 4 pixels", 300, 300, [](TestImage &p) { LadderWithSpecks(p, 39, 4); }, 0,
     {0, 39, 399, 109}, kZero},
    {"start row with 5 pixels: the next gap starts", 300, 300, [](TestImage &p) { LadderWithSpecks(p, 39, 5); },
     0, {0, 109, 399, 179}, kZero},
    {"end row with 5 pixels", 300, 300, [](TestImage &p) { LadderWithSpecks(p, 109, 5); }, 0,
     {0, 39, 399, 109}, kZero},
    {"end row with 6 pixels: the line is given up", 300, 300, [](TestImage &p) { LadderWithSpecks(p, 109, 6); },
     0, {0, 179, 399, 249}, kZero},

    // The span must exceed nXRes * 21 / 300 (U and G from nYRes 150 are
    // small enough for so thin a line to be confirmed).
    {"span 21 refused", 300, 150, SpanLayout(5), 2, kZero, kZero},
    {"span 22 accepted", 300, 150, SpanLayout(6), 0, {0, 34, 399, 56}, kZero},
    {"span 21 accepted at nXRes 285", 285, 150, SpanLayout(5), 0, {0, 34, 399, 55}, kZero},

    // No ink line with T = 0, no gap with G = 0.
    {"T = 0 at nXRes 19", 19, 300, TwoLines(160), 2, kZero, kZero},
    {"G = 0 at nYRes 29", 300, 29, TwoLines(160), 2, kZero, kZero},

    // Windows that reach past the page read it as white.
    {"window past the right and bottom edges", 300, 300, TwoLines(160), 0, {0, 69, 399, 269}, kZero,
     {0, 0, 399, 399}, 380, 380},
    {"vertical text, window past the right and bottom edges", 300, 300, TwoColumns(160), 1, kZero,
     {10, 0, 210, 399}, {0, 0, 399, 399}, 380, 380},
    {"end row past the page's bottom", 300, 300, TwoLines(160), 0, {0, 69, 399, 269}, kZero, {0, 0, 399, 399},
     400, 265},
    {"vertical, end column past the page's left", 300, 300,
     [](TestImage &p) {
         DrawTextColumn(p, 180, 20, 7, 40, 52);
         DrawTextColumn(p, 0, 20, 7, 40, 52);
     },
     1, kZero, {-10, 0, 170, 399}, {-50, 0, 399, 399}},
    // Position 0 stands for "none": a gap whose G-th blank column is
    // column 0 ends the sample at the next column, -1, white off the page.
    {"end column 0 is no end", 300, 300,
     [](TestImage &p) {
         DrawTextColumn(p, 180, 20, 7, 40, 52);
         DrawTextColumn(p, 10, 20, 7, 40, 52);
     },
     1, kZero, {-1, 0, 170, 399}, {-50, 0, 399, 399}},
    {"window past the left and top edges", 300, 300, TwoLines(160), 0, {-20, 69, 379, 269}, kZero,
     {-20, -30, 379, 369}},
    {"window wholly right of and below the page", 300, 300, TwoLines(160), 2, kZero, kZero,
     {1000, 1000, 1399, 1399}},
    {"window wholly left of and above the page", 300, 300, TwoLines(160), 2, kZero, kZero,
     {-500, -500, -101, -101}},
    {"vertical ladder", 300, 300, Turned(Ladder), 1, kZero, {290, 0, 360, 399}},
    {"vertical ladder, start column with 5 pixels", 300, 300,
     Turned([](TestImage &p) { LadderWithSpecks(p, 39, 5); }), 1, kZero, {220, 0, 290, 399}},
    {"vertical ladder, end column with 6 pixels", 300, 300,
     Turned([](TestImage &p) { LadderWithSpecks(p, 109, 6); }), 1, kZero, {150, 0, 220, 399}},
    {"window past the bottom edge, start column with 4 pixels", 300, 300,
     Turned([](TestImage &p) { LadderWithSpecks(p, 39, 4); }), 1, kZero, {290, 0, 360, 399}, {0, 0, 399, 399},
     400, 380},
    {"window past the right edge, start row with 4 pixels", 300, 300,
     [](TestImage &p) { LadderWithSpecks(p, 39, 4); }, 0, {0, 39, 399, 109}, kZero, {0, 0, 399, 399}, 380},
    {"inverted window", 300, 300, TwoLines(160), 2, kZero, kZero, {399, 399, 0, 0}},
};

void ExpectProbe(OrientContext &ctx, const ProbeCase &c, const char *page)
{
    SCOPED_TRACE(page);
    ctx.samples.rcHorzSample = kStale;
    ctx.samples.rcVertSample = kStale;
    EXPECT_EQ(ProbeTextWindow(ctx, c.window), c.want);
    EXPECT_EQ(ctx.samples.rcHorzSample, c.wantHorz);
    EXPECT_EQ(ctx.samples.rcVertSample, c.wantVert);
}

TEST(ProbeTextWindow, Cases)
{
    OrientContext ctx = {};
    for (const ProbeCase &c : kProbeCases) {
        SCOPED_TRACE(c.name);
        TestImage img(c.width, c.height, 1);
        c.draw(img);
        UsePage(ctx, img, c.xres, c.yres);
        ExpectProbe(ctx, c, "test image");
        EXPECT_TRUE(img.GuardsIntact());

        // The same page framed in ink: a read off the page would count it.
        InkFramedPage framed(img);
        framed.Use(ctx, c.xres, c.yres);
        ExpectProbe(ctx, c, "page framed in ink");

        // Rows of exactly their length, for AddressSanitizer.
        ExactRowsPage exact(img);
        exact.Use(ctx, c.xres, c.yres);
        ExpectProbe(ctx, c, "rows of exact length");
    }
}

TEST(ProbeTextWindow, OutOfMemoryInConfirmationYieldsNoSample)
{
    OrientContext ctx = {};
    TestImage img(400, 400, 1);
    TwoLines(160)(img);
    UsePage(ctx, img, 300, 300);
    const OrientRect window = {0, 0, 399, 399};
    {
        FailAllocation fail(1);
        ctx.samples.rcHorzSample = kStale;
        ctx.samples.rcVertSample = kStale;
        EXPECT_EQ(ProbeTextWindow(ctx, window), 2);
        EXPECT_EQ(fail.Attempted(), 1);
    }
    EXPECT_EQ(ctx.samples.rcHorzSample, kZero);
    EXPECT_EQ(ctx.samples.rcVertSample, kZero);
    // With memory the same window holds a sample.
    EXPECT_EQ(ProbeTextWindow(ctx, window), 0);
}

// ---- Confirmation ----------------------------------------------------------

// Puts pixel (a, b) of a pattern: (x, y) for a horizontal sample, (y, x)
// for the same pattern turned into a vertical one.
struct Plot {
    TestImage &img;
    bool bTurned;
    void operator()(int a, int b) const { bTurned ? img.SetBit(b, a) : img.SetBit(a, b); }
};

// 100 positions by `rows` lines: every position but those in `gaps` holds
// 16 ink pixels on a diagonal pattern (so no line is full and every line
// has text), the gap positions none.
void DiagonalText(const Plot &put, int rows, std::initializer_list<int> gaps)
{
    for (int c = 0; c < 100; ++c) {
        bool bGap = false;
        for (int g : gaps)
            bGap = bGap || g == c;
        if (bGap)
            continue;
        for (int j = 0; j < 16; ++j)
            put(c, (c + j) % rows);
    }
}

// 96 positions with 19 or 20 ink pixels each (rows 0 up and row 25), four
// gap positions 48..51: the divisor is (99 - 4) * 25 = 2375 and the density
// total * 100 / 2375.
void DensityText(const Plot &put, int total)
{
    const int base = total / 96;
    int extra = total % 96; // columns that get one pixel more
    for (int c = 0; c < 100; ++c) {
        if (c >= 48 && c <= 51)
            continue;
        const int k = base + (extra > 0 ? 1 : 0);
        if (extra > 0)
            --extra;
        put(c, 25);
        for (int y = 0; y < k - 1; ++y)
            put(c, y);
    }
}

// Diagonal text with gap position A = 40 and position B = 60 holding
// `own` pixels (rows 5 up), crossed by `rules` full lines on rows 10, 12,
// 14 that leave A and B out, or (bCoverAll) cross them too.
void RuledText(const Plot &put, int rules, int own, bool bCoverAll)
{
    DiagonalText(put, 26, {40, 60});
    for (int y = 5; y < 5 + own; ++y)
        put(60, y);
    for (int r = 0; r < rules; ++r)
        for (int c = 0; c < 100; ++c)
            if (bCoverAll || (c != 40 && c != 60))
                put(c, 10 + 2 * r);
}

// Diagonal text with gap position A = 40 and B = 60 holding 2 pixels, and
// on row 26 a rule of `length` pixels that leaves A and B out: a line is
// full from (99 - 0) * 95 / 100 = 94 pixels on.
void RuleOfLength(const Plot &put, int length)
{
    DiagonalText(put, 26, {40, 60});
    put(60, 5);
    put(60, 6);
    for (int c = 0, n = 0; n < length; ++c) {
        if (c != 40 && c != 60) {
            put(c, 26);
            ++n;
        }
    }
}

struct ConfirmCase {
    const char *name;
    std::function<void(const Plot &)> draw;
    OrientRect rect; // as a horizontal sample; turned for the vertical one
    bool want;
};

const ConfirmCase kConfirmCases[] = {
    {"solid black", [](const Plot &p) { for (int y = 0; y < 26; ++y) for (int x = 0; x < 100; ++x) p(x, y); },
     {0, 0, 99, 25}, false},
    {"no line above T", [](const Plot &p) { for (int y = 0; y < 26; ++y) for (int x = 0; x < 15; ++x) p(x * 6 + y % 6, y); },
     {0, 0, 99, 25}, false},
    {"blank", [](const Plot &) {}, {0, 0, 99, 25}, false},
    {"one gap position", [](const Plot &p) { DiagonalText(p, 26, {50}); }, {0, 0, 99, 25}, false},
    {"two gap positions", [](const Plot &p) { DiagonalText(p, 26, {50, 51}); }, {0, 0, 99, 25}, true},
    {"text lines 23 apart", [](const Plot &p) { DiagonalText(p, 24, {50, 51}); }, {0, 0, 99, 23}, true},
    {"text lines 22 apart", [](const Plot &p) { DiagonalText(p, 23, {50, 51}); }, {0, 0, 99, 22}, false},
    {"density 80", [](const Plot &p) { DensityText(p, 1900); }, {0, 0, 99, 25}, true},
    {"density 80.97 truncates to 80", [](const Plot &p) { DensityText(p, 1923); }, {0, 0, 99, 25}, true},
    {"density 81", [](const Plot &p) { DensityText(p, 1924); }, {0, 0, 99, 25}, false},

    // Allowance: gap positions are those below allowance + 2, the
    // allowance being the number of full lines when there are 2 or fewer.
    {"no rule, B with 1 pixel is a gap", [](const Plot &p) { RuledText(p, 0, 1, false); }, {0, 0, 99, 25}, true},
    {"no rule, B with 2 pixels is not", [](const Plot &p) { RuledText(p, 0, 2, false); }, {0, 0, 99, 25}, false},
    {"one rule, B with 2 pixels is a gap", [](const Plot &p) { RuledText(p, 1, 2, false); }, {0, 0, 99, 25}, true},
    {"one rule, B with 3 pixels is not", [](const Plot &p) { RuledText(p, 1, 3, false); }, {0, 0, 99, 25}, false},
    {"two rules, B with 3 pixels is a gap", [](const Plot &p) { RuledText(p, 2, 3, false); }, {0, 0, 99, 25}, true},
    {"two rules, B with 4 pixels is not", [](const Plot &p) { RuledText(p, 2, 4, false); }, {0, 0, 99, 25}, false},
    {"three rules: no allowance, B with 1 pixel", [](const Plot &p) { RuledText(p, 3, 1, false); }, {0, 0, 99, 25},
     true},
    {"three rules: no allowance, B with 2 pixels", [](const Plot &p) { RuledText(p, 3, 2, false); }, {0, 0, 99, 25},
     false},
    {"a rule of 94 pixels is a full line", [](const Plot &p) { RuleOfLength(p, 94); }, {0, 0, 99, 26}, true},
    {"a rule of 93 pixels is not", [](const Plot &p) { RuleOfLength(p, 93); }, {0, 0, 99, 26}, false},
    {"a rule through the characters keeps their gaps", [](const Plot &p) { RuledText(p, 1, 1, true); },
     {0, 0, 99, 25}, true},
    {"three rules through them fill the gaps", [](const Plot &p) { RuledText(p, 3, 0, true); }, {0, 0, 99, 25},
     false},

    // Inverted rectangles find no text.
    {"inverted across the lines", [](const Plot &p) { DiagonalText(p, 26, {50, 51}); }, {0, 25, 99, 0}, false},
    {"inverted along the lines", [](const Plot &p) { DiagonalText(p, 26, {50, 51}); }, {99, 0, 0, 25}, false},

    // Positions and lines past the page are white. Read as ink, they would
    // raise the density above 80 or fill the gap positions.
    {"positions past the page's end", [](const Plot &p) { DensityText(p, 1900); }, {0, 0, 139, 25}, true},
    {"lines before the page's start", [](const Plot &p) { DensityText(p, 1900); }, {0, -10, 99, 25}, true},
    {"wholly off the page", [](const Plot &p) { DensityText(p, 1900); }, {200, 0, 299, 25}, false},
};

// Pages of 100 x 30 pixels (30 x 100 turned), 300 dpi.
bool Confirm(OrientContext &ctx, const ConfirmCase &c, bool bTurned, uint8_t **rows, int w, int h)
{
    UsePage(ctx, rows, w, h, 300, 300);
    const OrientRect r = c.rect;
    const OrientRect turned = {r.top, r.left, r.bottom, r.right};
    ctx.samples.rcHorzSample = bTurned ? kStale : r;
    ctx.samples.rcVertSample = bTurned ? turned : kStale;
    const bool bResult = ConfirmTextLines(ctx, !bTurned);
    // The confirmation writes nothing.
    EXPECT_EQ(ctx.samples.rcHorzSample, bTurned ? kStale : r);
    EXPECT_EQ(ctx.samples.rcVertSample, bTurned ? turned : kStale);
    return bResult;
}

TEST(ConfirmTextLines, Cases)
{
    OrientContext ctx = {};
    for (const ConfirmCase &c : kConfirmCases) {
        SCOPED_TRACE(c.name);
        for (bool bTurned : {false, true}) {
            SCOPED_TRACE(bTurned ? "vertical" : "horizontal");
            const int w = bTurned ? 30 : 100, h = bTurned ? 100 : 30;
            TestImage img(w, h, 1);
            c.draw(Plot{img, bTurned});
            EXPECT_EQ(Confirm(ctx, c, bTurned, img.Rows(), w, h), c.want);
            InkFramedPage framed(img);
            EXPECT_EQ(Confirm(ctx, c, bTurned, framed.Rows(), w, h), c.want) << "page framed in ink";
            ExactRowsPage exact(img);
            EXPECT_EQ(Confirm(ctx, c, bTurned, exact.Rows(), w, h), c.want) << "rows of exact length";
        }
    }
}

TEST(ConfirmTextLines, UseTheirOwnResolutions)
{
    OrientContext ctx = {};
    // The same pattern, lines 25 apart: a horizontal sample takes U from
    // nYRes (46 at 600 dpi: refused), a vertical one from nXRes (23 at 300).
    TestImage horz(100, 30, 1);
    DiagonalText(Plot{horz, false}, 26, {50, 51});
    UsePage(ctx, horz, 300, 600);
    ctx.samples.rcHorzSample = {0, 0, 99, 25};
    EXPECT_FALSE(ConfirmTextLines(ctx, true));

    TestImage vert(30, 100, 1);
    DiagonalText(Plot{vert, true}, 26, {50, 51});
    UsePage(ctx, vert, 300, 600);
    ctx.samples.rcVertSample = {0, 0, 25, 99};
    EXPECT_TRUE(ConfirmTextLines(ctx, false));
    UsePage(ctx, vert, 600, 300); // U 46 from nXRes; T 30 is too much as well
    EXPECT_FALSE(ConfirmTextLines(ctx, false));
}

TEST(ConfirmTextLines, OutOfMemoryIsNotConfirmed)
{
    OrientContext ctx = {};
    TestImage img(100, 30, 1);
    DiagonalText(Plot{img, false}, 26, {50, 51});
    UsePage(ctx, img, 300, 300);
    ctx.samples.rcHorzSample = {0, 0, 99, 25};
    {
        FailAllocation fail(1);
        EXPECT_FALSE(ConfirmTextLines(ctx, true));
        EXPECT_EQ(fail.Attempted(), 1);
    }
    EXPECT_TRUE(ConfirmTextLines(ctx, true));
}

TEST(ConfirmTextLines, ProfileHoldsOneCounterPerPosition)
{
    OrientContext ctx = {};
    TestImage img(100, 30, 1);
    DiagonalText(Plot{img, false}, 26, {50, 51});
    UsePage(ctx, img, 300, 300);
    ctx.samples.rcHorzSample = {0, 0, 99, 25};
    CountAllocations count;
    EXPECT_TRUE(ConfirmTextLines(ctx, true));
    EXPECT_EQ(count.Count(), 1);
    EXPECT_EQ(FaultInjectionLastSize(), 100 * sizeof(int32_t));
}

// ---- Pixels off the page count as white ------------------------------------

// Random text: lines of small glyphs, some columns of them, and specks.
void RandomText(TestImage &p, std::mt19937 &rng)
{
    const int n = 2 + static_cast<int>(rng() % 5);
    for (int i = 0; i < n; ++i) {
        const int size = 12 + static_cast<int>(rng() % 30);
        const int pitch = size + 3 + static_cast<int>(rng() % 10);
        const int x = static_cast<int>(rng() % static_cast<unsigned>(p.Width()));
        const int y = static_cast<int>(rng() % static_cast<unsigned>(p.Height()));
        const bool bColumn = rng() % 3 == 0;
        const int room = (bColumn ? p.Height() - y : p.Width() - x) - size;
        const int count = room > 0 ? room / pitch + 1 : 0;
        if (y + size > p.Height() || x + size > p.Width())
            continue;
        if (bColumn)
            DrawTextColumn(p, x, y, count, size, pitch, 1 + static_cast<int>(rng() % 2));
        else
            DrawTextRow(p, x, y, count, size, pitch, 1 + static_cast<int>(rng() % 2));
    }
    for (int i = 0; i < 40; ++i)
        p.SetBit(static_cast<int>(rng() % static_cast<unsigned>(p.Width())),
                 static_cast<int>(rng() % static_cast<unsigned>(p.Height())));
}

// The page copied into a larger white one at (dx, dy).
TestImage Embed(const TestImage &small, int dx, int dy, int extraW, int extraH)
{
    TestImage big(small.Width() + extraW, small.Height() + extraH, 1);
    for (int y = 0; y < small.Height(); ++y)
        for (int x = 0; x < small.Width(); ++x)
            if (small.Bit(x, y))
                big.SetBit(x + dx, y + dy);
    return big;
}

int Pick(std::mt19937 &rng, int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); }

TEST(ConfirmTextLines, PixelsOffThePageCountAsWhite)
{
    OrientContext ctx = {};
    // A rectangle that reaches past the page is judged as on a larger page
    // that is white around it, for every resolution, a negative one
    // (every line and position above T) included.
    std::mt19937 rng(2024);
    const int res[] = {300, 150, 90, -300};
    int nConfirmed = 0, nTrials = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int w = Pick(rng, 40, 160), h = Pick(rng, 30, 120);
        TestImage small(w, h, 1);
        RandomText(small, rng);
        const int m = 45; // margins off the byte grid
        TestImage big = Embed(small, m, m, 2 * m, 2 * m);
        const int left = Pick(rng, -40, w), top = Pick(rng, -40, h);
        const OrientRect rc = {left, top, left + Pick(rng, 0, 80), top + Pick(rng, 0, 80)};
        const OrientRect moved = {rc.left + m, rc.top + m, rc.right + m, rc.bottom + m};
        const int xres = res[rng() % 4], yres = res[rng() % 4];
        for (bool bHorizontal : {true, false}) {
            OrientRect &slot = bHorizontal ? ctx.samples.rcHorzSample : ctx.samples.rcVertSample;
            slot = rc;
            UsePage(ctx, small, xres, yres);
            const bool bSmall = ConfirmTextLines(ctx, bHorizontal);
            slot = moved;
            UsePage(ctx, big, xres, yres);
            const bool bBig = ConfirmTextLines(ctx, bHorizontal);
            EXPECT_EQ(bSmall, bBig) << "trial " << trial << " rect " << rc << " res " << xres << "/" << yres
                                    << (bHorizontal ? " horizontal" : " vertical");
            nConfirmed += bBig;
            ++nTrials;
        }
    }
    // The trials reach both outcomes.
    EXPECT_GT(nConfirmed, nTrials / 20);
    EXPECT_LT(nConfirmed, nTrials - nTrials / 20);
}

TEST(ProbeTextWindow, WindowsPastThePageSeeWhite)
{
    OrientContext ctx = {};
    // A window that reaches past the right and bottom edges probes as on a
    // page that continues white.
    std::mt19937 rng(77);
    int nFound = 0;
    for (int trial = 0; trial < 150; ++trial) {
        const int w = Pick(rng, 250, 420), h = Pick(rng, 250, 420);
        TestImage small(w, h, 1);
        for (int k = 0; k < 3; ++k)
            RandomText(small, rng);
        if (trial % 2 == 0) {
            // Regular text lines, so that many windows hold a sample.
            const bool bColumns = rng() % 2 == 0;
            const int size = Pick(rng, 24, 40), gap = Pick(rng, 14, 60);
            for (int pos = 10; pos + size < (bColumns ? w : h); pos += size + gap) {
                if (bColumns)
                    DrawTextColumn(small, pos, 5, (h - 5 - size) / (size + 8) + 1, size, size + 8);
                else
                    DrawTextRow(small, 5, pos, (w - 5 - size) / (size + 8) + 1, size, size + 8);
            }
        }
        TestImage big = Embed(small, 0, 0, 450, 450);
        const OrientRect window = {Pick(rng, 0, w - 50), Pick(rng, 0, h - 50), 0, 0};
        const OrientRect win = {window.left, window.top, window.left + 399, window.top + 399};
        UsePage(ctx, small, 300, 300);
        const int32_t rSmall = ProbeTextWindow(ctx, win);
        const SamplePair sSmall = ctx.samples;
        UsePage(ctx, big, 300, 300);
        const int32_t rBig = ProbeTextWindow(ctx, win);
        EXPECT_EQ(rSmall, rBig) << "trial " << trial;
        EXPECT_EQ(sSmall.rcHorzSample, ctx.samples.rcHorzSample) << "trial " << trial;
        EXPECT_EQ(sSmall.rcVertSample, ctx.samples.rcVertSample) << "trial " << trial;
        nFound += rBig != 2;
    }
    EXPECT_GT(nFound, 10);
}

} // namespace
