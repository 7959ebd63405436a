// The text-line probe (ProbeTextWindow) and the line confirmation
// (ConfirmTextLines), on small synthetic pages.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "orient/context.h"
#include "region/region.h"
#include "support/bitmap.h"
#include "support/fault.h"
#include "support/page_draw.h"

namespace {

const OrientRect kZero = {0, 0, 0, 0};
const OrientRect kStale = {7, 7, 9, 9}; // what the rectangles held before a call

std::ostream &operator<<(std::ostream &os, const OrientRect &r)
{
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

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
    {"window past the left and top edges", 300, 300, TwoLines(160), 0, {-20, 69, 379, 269}, kZero,
     {-20, -30, 379, 369}},
    {"window wholly right of and below the page", 300, 300, TwoLines(160), 2, kZero, kZero,
     {1000, 1000, 1399, 1399}},
    {"window wholly left of and above the page", 300, 300, TwoLines(160), 2, kZero, kZero,
     {-500, -500, -101, -101}},
    {"inverted window", 300, 300, TwoLines(160), 2, kZero, kZero, {399, 399, 0, 0}},
};

void ExpectProbe(const ProbeCase &c, const char *page)
{
    SCOPED_TRACE(page);
    g_orientContext.samples.rcHorzSample = kStale;
    g_orientContext.samples.rcVertSample = kStale;
    EXPECT_EQ(ProbeTextWindow(c.window), c.want);
    EXPECT_EQ(g_orientContext.samples.rcHorzSample, c.wantHorz);
    EXPECT_EQ(g_orientContext.samples.rcVertSample, c.wantVert);
}

TEST(ProbeTextWindow, Cases)
{
    for (const ProbeCase &c : kProbeCases) {
        SCOPED_TRACE(c.name);
        TestImage img(c.width, c.height, 1);
        c.draw(img);
        UsePage(img, c.xres, c.yres);
        ExpectProbe(c, "test image");
        EXPECT_TRUE(img.GuardsIntact());

        // The same page framed in ink: a read off the page would count it.
        InkFramedPage framed(img);
        framed.Use(c.xres, c.yres);
        ExpectProbe(c, "page framed in ink");

        // Rows of exactly their length, for AddressSanitizer.
        ExactRowsPage exact(img);
        exact.Use(c.xres, c.yres);
        ExpectProbe(c, "rows of exact length");
    }
}

TEST(ProbeTextWindow, OutOfMemoryInConfirmationYieldsNoSample)
{
    TestImage img(400, 400, 1);
    TwoLines(160)(img);
    UsePage(img, 300, 300);
    const OrientRect window = {0, 0, 399, 399};
    {
        FailAllocation fail(1);
        g_orientContext.samples.rcHorzSample = kStale;
        g_orientContext.samples.rcVertSample = kStale;
        EXPECT_EQ(ProbeTextWindow(window), 2);
        EXPECT_EQ(fail.Attempted(), 1);
    }
    EXPECT_EQ(g_orientContext.samples.rcHorzSample, kZero);
    EXPECT_EQ(g_orientContext.samples.rcVertSample, kZero);
    // With memory the same window holds a sample.
    EXPECT_EQ(ProbeTextWindow(window), 0);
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
bool Confirm(const ConfirmCase &c, bool bTurned, uint8_t **rows, int w, int h)
{
    UsePage(rows, w, h, 300, 300);
    const OrientRect r = c.rect;
    const OrientRect turned = {r.top, r.left, r.bottom, r.right};
    g_orientContext.samples.rcHorzSample = bTurned ? kStale : r;
    g_orientContext.samples.rcVertSample = bTurned ? turned : kStale;
    const bool bResult = ConfirmTextLines(!bTurned);
    // The confirmation writes nothing.
    EXPECT_EQ(g_orientContext.samples.rcHorzSample, bTurned ? kStale : r);
    EXPECT_EQ(g_orientContext.samples.rcVertSample, bTurned ? turned : kStale);
    return bResult;
}

TEST(ConfirmTextLines, Cases)
{
    for (const ConfirmCase &c : kConfirmCases) {
        SCOPED_TRACE(c.name);
        for (bool bTurned : {false, true}) {
            SCOPED_TRACE(bTurned ? "vertical" : "horizontal");
            const int w = bTurned ? 30 : 100, h = bTurned ? 100 : 30;
            TestImage img(w, h, 1);
            c.draw(Plot{img, bTurned});
            EXPECT_EQ(Confirm(c, bTurned, img.Rows(), w, h), c.want);
            InkFramedPage framed(img);
            EXPECT_EQ(Confirm(c, bTurned, framed.Rows(), w, h), c.want) << "page framed in ink";
            ExactRowsPage exact(img);
            EXPECT_EQ(Confirm(c, bTurned, exact.Rows(), w, h), c.want) << "rows of exact length";
        }
    }
}

TEST(ConfirmTextLines, UseTheirOwnResolutions)
{
    // The same pattern, lines 25 apart: a horizontal sample takes U from
    // nYRes (46 at 600 dpi: refused), a vertical one from nXRes (23 at 300).
    TestImage horz(100, 30, 1);
    DiagonalText(Plot{horz, false}, 26, {50, 51});
    UsePage(horz, 300, 600);
    g_orientContext.samples.rcHorzSample = {0, 0, 99, 25};
    EXPECT_FALSE(ConfirmTextLines(true));

    TestImage vert(30, 100, 1);
    DiagonalText(Plot{vert, true}, 26, {50, 51});
    UsePage(vert, 300, 600);
    g_orientContext.samples.rcVertSample = {0, 0, 25, 99};
    EXPECT_TRUE(ConfirmTextLines(false));
    UsePage(vert, 600, 300); // U 46 from nXRes; T 30 is too much as well
    EXPECT_FALSE(ConfirmTextLines(false));
}

TEST(ConfirmTextLines, OutOfMemoryIsNotConfirmed)
{
    TestImage img(100, 30, 1);
    DiagonalText(Plot{img, false}, 26, {50, 51});
    UsePage(img, 300, 300);
    g_orientContext.samples.rcHorzSample = {0, 0, 99, 25};
    {
        FailAllocation fail(1);
        EXPECT_FALSE(ConfirmTextLines(true));
        EXPECT_EQ(fail.Attempted(), 1);
    }
    EXPECT_TRUE(ConfirmTextLines(true));
}

TEST(ConfirmTextLines, ProfileHoldsOneCounterPerPosition)
{
    TestImage img(100, 30, 1);
    DiagonalText(Plot{img, false}, 26, {50, 51});
    UsePage(img, 300, 300);
    g_orientContext.samples.rcHorzSample = {0, 0, 99, 25};
    CountAllocations count;
    EXPECT_TRUE(ConfirmTextLines(true));
    EXPECT_EQ(count.Count(), 1);
    EXPECT_EQ(FaultInjectionLastSize(), 100 * sizeof(int32_t));
}

} // namespace
