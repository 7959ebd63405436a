// Row tables and Leptonica images: the same pixels both ways, ink as black.
#include <bitmap_rows.h>
#include <line_reader.h>

#include "support/bitmap.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

// Widths around the byte and the 32-bit word of Leptonica's rows.
const int kWidths[] = {1, 7, 8, 9, 31, 32, 33, 70};

TEST(PixFromBitRows, SetBitsBecomeBlackPixelsAtTheSamePlaces) {
    std::mt19937 rng(7);
    for (int w : kWidths) {
        SCOPED_TRACE(w);
        TestImage image(w, 5, 1);
        image.Randomise(rng);
        PIX *pix = nvhost::PixFromBitRows(image.Rows(), w, 5, 0);
        ASSERT_NE(pix, nullptr);
        ASSERT_EQ(pixGetWidth(pix), w);
        ASSERT_EQ(pixGetHeight(pix), 5);
        ASSERT_EQ(pixGetDepth(pix), 1);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < w; ++x) {
                l_uint32 v = 0;
                pixGetPixel(pix, x, y, &v);
                ASSERT_EQ(v, image.Bit(x, y) ? 1u : 0u) << x << "," << y;
            }
        pixDestroy(&pix);
    }
}

TEST(PixFromBitRows, IgnoresBitsBeyondTheWidthAndFramesWithWhite) {
    // 10 pixels: the last byte holds 6 bits that are not pixels; set them all.
    TestImage image(10, 3, 1);
    for (int y = 0; y < 3; ++y) image.Row(y)[1] = 0x3F; // pixels 8, 9 off; 6 stray bits on
    image.SetBit(0, 0);
    PIX *pix = nvhost::PixFromBitRows(image.Rows(), 10, 3, 4);
    ASSERT_NE(pix, nullptr);
    EXPECT_EQ(pixGetWidth(pix), 18);
    EXPECT_EQ(pixGetHeight(pix), 11);
    l_int32 count = 0;
    pixCountPixels(pix, &count, nullptr);
    EXPECT_EQ(count, 1) << "only pixel (0,0) is ink";
    l_uint32 v = 0;
    pixGetPixel(pix, 4, 4, &v);
    EXPECT_EQ(v, 1u);
    pixDestroy(&pix);
}

TEST(PixFromBitRows, RefusesEmptyImages) {
    TestImage image(8, 1, 1);
    EXPECT_EQ(nvhost::PixFromBitRows(image.Rows(), 0, 1, 0), nullptr);
    EXPECT_EQ(nvhost::PixFromBitRows(image.Rows(), 8, 0, 0), nullptr);
    EXPECT_EQ(nvhost::PixFromBitRows(image.Rows(), 8, 1, -1), nullptr);
}

TEST(RowsFromPix, RoundTripsEveryDepth) {
    std::mt19937 rng(11);
    struct Case { int pixDepth, rowDepth; };
    const Case cases[] = {{1, 1}, {8, 8}, {32, 24}};
    for (const Case &c : cases)
        for (int w : kWidths) {
            SCOPED_TRACE(testing::Message() << "depth " << c.pixDepth << " width " << w);
            PIX *pix = pixCreate(w, 4, c.pixDepth);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < w; ++x) {
                    l_uint32 v = static_cast<l_uint32>(rng());
                    if (c.pixDepth == 1) v &= 1;
                    else if (c.pixDepth == 8) v &= 0xFF;
                    else v &= 0xFFFFFF00; // red, green, blue; no alpha
                    pixSetPixel(pix, x, y, v);
                }
            nvhost::RowImage rows;
            ASSERT_TRUE(nvhost::RowsFromPix(pix, &rows));
            ASSERT_EQ(rows.depth, c.rowDepth);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < w; ++x) {
                    l_uint32 v = 0;
                    pixGetPixel(pix, x, y, &v);
                    if (c.rowDepth == 1) {
                        ASSERT_EQ(nvhost::InkAt(rows.Rows(), x, y), v == 1);
                    } else if (c.rowDepth == 8) {
                        ASSERT_EQ(rows.rows[y][x], v);
                    } else {
                        ASSERT_EQ(rows.rows[y][3 * x], v >> 24);
                        ASSERT_EQ(rows.rows[y][3 * x + 1], (v >> 16) & 0xFF);
                        ASSERT_EQ(rows.rows[y][3 * x + 2], (v >> 8) & 0xFF);
                    }
                }
            PIX *back = nvhost::PixFromRows(rows);
            ASSERT_NE(back, nullptr);
            l_int32 same = 0;
            pixEqual(pix, back, &same);
            EXPECT_TRUE(same);
            pixDestroy(&back);
            pixDestroy(&pix);
        }
}

TEST(RowsFromPix, RefusesOtherDepths) {
    PIX *pix = pixCreate(5, 5, 4);
    nvhost::RowImage rows;
    EXPECT_FALSE(nvhost::RowsFromPix(pix, &rows));
    pixDestroy(&pix);
}

TEST(RowImage, RefusesAbsurdSizes) {
    nvhost::RowImage image;
    EXPECT_FALSE(image.Create(0, 10, 1));
    EXPECT_FALSE(image.Create(10, -1, 1));
    EXPECT_FALSE(image.Create(70000, 10, 1));
    EXPECT_FALSE(image.Create(30000, 30000, 8)); // 900 million pixels
    EXPECT_FALSE(image.Create(10, 10, 4));
    EXPECT_TRUE(image.Create(10, 10, 24));
    EXPECT_EQ(image.stride % 4, 0);
    EXPECT_GE(image.stride, 30);
}

// The span read of a line: ink touching an end is a cut glyph, left out up
// to the first blank position.
TEST(ReadableSpan, LeavesOutGlyphsCutByEitherEnd) {
    TestImage line(100, 20, 1);
    line.FillRect(0, 5, 6, 15);    // cut glyph at the left end
    line.FillRect(20, 2, 38, 18);  // whole glyphs
    line.FillRect(45, 2, 63, 18);
    line.FillRect(92, 5, 99, 15);  // cut glyph at the right end
    const nvhost::Span span = nvhost::ReadableSpan(line.Rows(), 100, 20, false);
    EXPECT_EQ(span.first, 7);
    EXPECT_EQ(span.last, 91);
}

TEST(ReadableSpan, KeepsEverythingWhenTheEndsAreBlankOrNoGapIsNear) {
    TestImage line(20, 100, 1);
    line.FillRect(2, 10, 18, 30);
    nvhost::Span span = nvhost::ReadableSpan(line.Rows(), 20, 100, true);
    EXPECT_EQ(span.first, 0);
    EXPECT_EQ(span.last, 99);
    // Ink from end to end: nothing to trim.
    TestImage solid(60, 10, 1);
    solid.FillRect(0, 2, 59, 7);
    span = nvhost::ReadableSpan(solid.Rows(), 60, 10, false);
    EXPECT_EQ(span.first, 0);
    EXPECT_EQ(span.last, 59);
}

} // namespace

namespace {

TEST(HasInk, SeesAnyPixelButNotTheBitsBeyondTheWidth) {
    TestImage image(13, 4, 1);
    EXPECT_FALSE(nvhost::HasInk(image.Rows(), 13, 4));
    image.Row(3)[1] = 0x07; // bits of pixels 13..15, not in the image
    EXPECT_FALSE(nvhost::HasInk(image.Rows(), 13, 4));
    image.SetBit(12, 3);
    EXPECT_TRUE(nvhost::HasInk(image.Rows(), 13, 4));
    TestImage other(16, 2, 1);
    other.SetBit(0, 1);
    EXPECT_TRUE(nvhost::HasInk(other.Rows(), 16, 2));
}

} // namespace

namespace {

// Lone glyphs are not read. Each case is an image cropped to its ink, as
// the host reads it, with the line's direction; the decision must not
// depend on the turn, so every case is checked turned a quarter as well
// (the line's direction then swaps, as the library asks).
struct LoneCase {
    const char *name;
    int32_t w, h;
    std::vector<std::array<int32_t, 4>> rects; // ink: left, top, right, bottom
    bool vertical;
    bool lone;
};

TEST(IsLoneGlyph, OneBandNoLongerThanAGlyphAndAHalf) {
    const std::vector<LoneCase> cases = {
        {"one glyph", 40, 40, {{0, 0, 39, 3}, {0, 0, 3, 39}, {36, 0, 39, 39}, {0, 36, 39, 39}}, false, true},
        {"one glyph, vertical line", 40, 40, {{0, 0, 39, 39}}, true, true},
        {"a wide glyph, 1.55 times as long", 62, 40, {{0, 0, 61, 39}}, false, true},
        {"two glyphs", 90, 40, {{0, 0, 39, 39}, {50, 0, 89, 39}}, false, false},
        {"two glyphs in a column", 40, 90, {{0, 0, 39, 39}, {0, 50, 39, 89}}, true, false},
        {"1.6 times as long", 64, 40, {{0, 0, 63, 39}}, false, false},
        {"a glyph in two parts across the line", 40, 40, {{0, 0, 39, 5}, {0, 34, 39, 39}}, false, false},
        {"two short lines", 40, 90, {{0, 0, 39, 39}, {0, 50, 39, 89}}, false, false},
    };
    for (const LoneCase &c : cases) {
        SCOPED_TRACE(c.name);
        PIX *pix = pixCreate(c.w, c.h, 1);
        ASSERT_TRUE(pix);
        for (const auto &r : c.rects)
            pixRasterop(pix, r[0], r[1], r[2] - r[0] + 1, r[3] - r[1] + 1, PIX_SET, nullptr, 0, 0);
        EXPECT_EQ(nvhost::IsLoneGlyph(pix, c.vertical), c.lone);
        for (int quarters = 1; quarters <= 3; ++quarters) {
            PIX *turned = pixRotateOrth(pix, quarters);
            const bool vertical = (quarters % 2 == 1) != c.vertical;
            EXPECT_EQ(nvhost::IsLoneGlyph(turned, vertical), c.lone) << quarters << " quarters";
            pixDestroy(&turned);
        }
        pixDestroy(&pix);
    }
    EXPECT_FALSE(nvhost::IsLoneGlyph(nullptr, false));
}

} // namespace

namespace {

// Ruled lines are cleared from a line image, and nothing else. Each case
// draws glyph boxes (kept) and straight lines (rules, or not), clears some
// gaps in them, and says whether the lines are rules: then all their ink
// goes and the glyphs stay whole, else the image stays as drawn. Every
// case is checked in its four quarter turns too (the line's direction
// swapping with an odd turn, as the library asks): a turned image loses
// the same ink, turned.
struct RuleCase {
    const char *name;
    int32_t w, h;
    bool vertical;
    std::vector<std::array<int32_t, 4>> glyphs; // left, top, right, bottom
    std::vector<std::array<int32_t, 5>> lines;  // start, end across the line; first, last along; thickness
    std::vector<std::array<int32_t, 2>> gaps;   // along: first, last cleared in every line
    bool rules;
};

void DrawLines(TestImage &image, const RuleCase &c, bool on) {
    for (const auto &l : c.lines)
        for (int32_t a = l[2]; a <= l[3]; ++a) {
            bool gap = false;
            for (const auto &g : c.gaps) gap = gap || (a >= g[0] && a <= g[1]);
            if (gap) continue;
            const int32_t at = l[0] + (l[1] - l[0]) * (a - l[2]) / std::max(1, l[3] - l[2]);
            for (int32_t t = 0; t < l[4]; ++t)
                c.vertical ? image.SetBit(at + t, a, on) : image.SetBit(a, at + t, on);
        }
}

TestImage Turn(TestImage &image, int code) {
    const int w = image.Width(), h = image.Height();
    TestImage out(code % 2 ? h : w, code % 2 ? w : h, 1);
    if (code == 0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.SetBit(x, y, image.Bit(x, y));
    } else {
        OracleRotate(w, h, 1, image.Rows(), out.Rows(), code);
    }
    return out;
}

bool SameInk(const TestImage &a, const TestImage &b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Bit(x, y) != b.Bit(x, y)) return false;
    return true;
}

TEST(EraseRules, ClearsStraightRulesAlongTheLineAndKeepsTheGlyphs) {
    // A column of five glyphs 30 wide, 150 long, 5 apart; a line of them.
    const std::vector<std::array<int32_t, 4>> column = {
        {3, 2, 21, 26}, {3, 32, 21, 56}, {3, 62, 21, 86}, {3, 92, 21, 116}, {3, 122, 21, 146}};
    const std::vector<std::array<int32_t, 4>> line = {
        {2, 3, 41, 22}, {52, 3, 91, 22}, {102, 3, 141, 22}, {152, 3, 191, 22}, {202, 3, 241, 22}};
    // Glyphs set close: 20 long, 2 apart, end to end (ink at 92 % of the
    // length).
    std::vector<std::array<int32_t, 4>> close;
    for (int32_t y = 0; y < 150; y += 22) close.push_back({4, y, 24, std::min(149, y + 19)});
    const std::vector<RuleCase> cases = {
        {"a rule beside a column", 30, 150, true, column, {{26, 26, 0, 149, 2}}, {}, true},
        {"a frame's thick border and a thin rule", 34, 150, true,
         {{9, 2, 24, 26}, {9, 32, 24, 56}, {9, 62, 24, 86}, {9, 92, 24, 116}},
         {{0, 0, 0, 149, 6}, {30, 30, 0, 149, 1}}, {}, true},
        {"an underline", 250, 32, false, line, {{27, 27, 0, 249, 2}}, {}, true},
        {"a rule tilted 2 degrees", 250, 40, false, line, {{26, 34, 0, 249, 2}}, {}, true},
        {"a rule broken in three places (4 %)", 30, 150, true, column, {{26, 26, 0, 149, 2}},
         {{20, 21}, {70, 71}, {120, 121}}, true},
        {"a rule along part of the line only", 30, 150, true, column, {{26, 26, 0, 129, 2}}, {}, false},
        {"a rule broken too often (20 %)", 30, 150, true, column, {{26, 26, 0, 149, 2}},
         {{10, 15}, {40, 45}, {70, 75}, {100, 105}, {130, 135}}, false},
        {"a stroke 8 degrees off the line", 30, 150, true, column, {{8, 27, 0, 149, 2}}, {}, false},
        {"glyphs set close, no rule", 30, 150, true, close, {}, {}, false},
        {"too short to be a line", 30, 60, true, {{3, 2, 21, 26}, {3, 32, 21, 56}}, {{26, 26, 0, 59, 2}}, {},
         false},
        {"glyphs touching along their whole length", 30, 150, true, {{3, 0, 21, 149}}, {{26, 26, 0, 149, 2}}, {},
         false},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestImage drawn(c.w, c.h, 1), glyphs(c.w, c.h, 1);
        for (const auto &g : c.glyphs) {
            drawn.FillRect(g[0], g[1], g[2], g[3]);
            glyphs.FillRect(g[0], g[1], g[2], g[3]);
        }
        DrawLines(drawn, c, true);
        TestImage &expected = c.rules ? glyphs : drawn;
        for (int code = 0; code < 4; ++code) {
            SCOPED_TRACE(code);
            TestImage image = Turn(drawn, code);
            const bool vertical = (code % 2 == 1) != c.vertical;
            const int32_t cleared = nvhost::EraseRules(image.Rows(), image.Width(), image.Height(), vertical);
            EXPECT_EQ(cleared > 0, c.rules);
            TestImage want = Turn(expected, code);
            EXPECT_TRUE(SameInk(image, want));
            EXPECT_TRUE(image.GuardsIntact());
        }
        // White margins (the library crops whole bytes) change nothing.
        TestImage framed(c.w + 13, c.h + 6, 1);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) framed.SetBit(x + 9, y + 2, drawn.Bit(x, y));
        nvhost::EraseRules(framed.Rows(), framed.Width(), framed.Height(), c.vertical);
        bool same = true;
        for (int y = 0; y < framed.Height(); ++y)
            for (int x = 0; x < framed.Width(); ++x) {
                const bool inside = x >= 9 && x < c.w + 9 && y >= 2 && y < c.h + 2;
                same = same && framed.Bit(x, y) == (inside && expected.Bit(x - 9, y - 2));
            }
        EXPECT_TRUE(same) << "with white margins";
    }
}

} // namespace
