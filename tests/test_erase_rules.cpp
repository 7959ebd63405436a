// COrtImage::EraseRuleLines: which runs are recorded and cleared in row and
// column mode, runs that wrap into the next line, the untouched bottom row,
// the resolutions used, out of memory; and the word-wide scan against a
// plain pixel-by-pixel scan on random and structured samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/dib.h"
#include "support/fault.h"
#include "support/reference_eraser.h"

namespace {

// ---- helpers ----

// A sample built from text rows: '#' ink, anything else white. Unused bits
// of each row's last byte and the stride padding are set, so that a scan
// that reads them as pixels, or writes them, shows.
void Build(COrtImage &img, const std::vector<std::string> &art, int32_t xres = 300, int32_t yres = 300)
{
    const int32_t h = static_cast<int32_t>(art.size());
    const int32_t w = h > 0 ? static_cast<int32_t>(art[0].size()) : 0;
    ASSERT_EQ(img.Create(w, h, 1), 1);
    img.m_nXRes = xres;
    img.m_nYRes = yres;
    std::memset(img.GetBits(), 0xFF, static_cast<size_t>(img.m_nStride) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (art[y][x] != '#')
                img.m_ppRows[y][x / 8] = static_cast<uint8_t>(img.m_ppRows[y][x / 8] & ~(0x80 >> (x % 8)));
}

// Width x height, white, padding set; pixels added with Ink.
void Blank(COrtImage &img, int32_t w, int32_t h, int32_t xres = 300, int32_t yres = 300)
{
    Build(img, std::vector<std::string>(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.')), xres,
          yres);
}

void Ink(COrtImage &img, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            img.m_ppRows[y][x / 8] = static_cast<uint8_t>(img.m_ppRows[y][x / 8] | (0x80 >> (x % 8)));
}

bool Px(const COrtImage &img, int32_t x, int32_t y) { return (img.m_ppRows[y][x / 8] & (0x80 >> (x % 8))) != 0; }

std::vector<uint8_t> Buffer(const COrtImage &img)
{
    const size_t n = static_cast<size_t>(img.m_nStride) * static_cast<size_t>(img.m_nHeight);
    return std::vector<uint8_t>(img.GetBits(), img.GetBits() + n);
}

// The same pixels in a second bitmap.
void Clone(const COrtImage &src, COrtImage &dst)
{
    ASSERT_EQ(dst.Create(src.m_nWidth, src.m_nHeight, 1), 1);
    dst.m_nXRes = src.m_nXRes;
    dst.m_nYRes = src.m_nYRes;
    std::memcpy(dst.GetBits(), src.GetBits(),
                static_cast<size_t>(src.m_nStride) * static_cast<size_t>(src.m_nHeight));
}

// Runs the library and the plain scan on copies and compares every byte of
// the buffer (pixels, unused bits, padding).
void ExpectSameAsReference(const COrtImage &img, int32_t rowMode, const std::string &what)
{
    COrtImage got, want;
    Clone(img, got);
    Clone(img, want);
    ASSERT_EQ(got.EraseRuleLines(rowMode), 1) << what;
    ReferenceEraseRuleLines(want, rowMode);
    ASSERT_EQ(Buffer(got), Buffer(want)) << what << " rowMode " << rowMode;
}

// ---- behaviour on small samples ----

// One run in row mode: ink at columns x0..x1 of row y, white around it.
struct RowRunCase {
    const char *name;
    int32_t width, height, yres;
    int32_t x0, x1, y;
    bool bCleared;
};

TEST(EraseRuleLines, RowModeRunsAgainstMinimumAndLimit)
{
    const RowRunCase kCases[] = {
        // 300 dpi: m = 23, a run must exceed 46; width 50 puts L at 40.
        {"46 px at 300 dpi is not recorded", 50, 4, 300, 1, 46, 1, false},
        {"47 px at 300 dpi is recorded and cleared", 50, 4, 300, 1, 47, 1, true},
        // 200 dpi: m = 15 (15.33 truncated); width 35, L = 28.
        {"30 px at 200 dpi stays", 35, 3, 200, 2, 31, 0, false},
        {"31 px at 200 dpi is cleared", 35, 3, 200, 2, 32, 0, true},
        // 600 dpi: m = 46; width 100, L = 80.
        {"92 px at 600 dpi stays", 100, 3, 600, 1, 92, 0, false},
        {"93 px at 600 dpi is cleared", 100, 3, 600, 1, 93, 0, true},
        // Width 100 at 300 dpi: L = 80.
        {"columns 5..94 (90 px) are cleared", 100, 6, 300, 5, 94, 3, true},
        {"columns 5..84 (80 px, not above L) stay", 100, 6, 300, 5, 84, 3, false},
        {"columns 5..85 (81 px) are cleared", 100, 6, 300, 5, 85, 3, true},
        {"a run from column 0 is cleared", 100, 2, 300, 0, 90, 0, true},
        {"a run ending at the last column has no white end", 100, 3, 300, 9, 99, 2, false},
        // The vertical resolution sets m in row mode.
        {"yres 0: m = 0, 10 px over L = 9 are cleared", 12, 2, 0, 1, 10, 0, true},
        {"yres 13: m = 0, 9 px not above L = 9 stay", 12, 2, 13, 1, 9, 0, false},
    };
    for (const RowRunCase &c : kCases) {
        COrtImage img;
        Blank(img, c.width, c.height, 300, c.yres);
        Ink(img, c.x0, c.y, c.x1, c.y);
        COrtImage before;
        Clone(img, before);
        ASSERT_EQ(img.EraseRuleLines(1), 1) << c.name;
        for (int32_t x = 0; x < c.width; ++x) {
            const bool bWasInk = x >= c.x0 && x <= c.x1;
            ASSERT_EQ(Px(img, x, c.y), bWasInk && !c.bCleared) << c.name << " column " << x;
        }
        ExpectSameAsReference(before, 1, c.name);
    }
}

TEST(EraseRuleLines, RowModeUsesVerticalResolutionAndColumnModeHorizontal)
{
    // xres 200 (m = 15), yres 300 (m = 23). A 40-px run along a row, and a
    // 40-px run down a column, on a 50 x 52 sample: L is 40 in row mode
    // and (51 * 80) / 100 = 40 in column mode, so a 41-px span is needed.
    const struct {
        int32_t rowMode, len;
        bool bCleared;
    } kCases[] = {
        {1, 41, false}, // 41 <= 2 * 23: not recorded in row mode
        {1, 47, true},  // 47 > 46, 47 > 40
        {0, 41, true},  // 41 > 2 * 15 and 41 > 40
        {0, 40, false}, // recorded, but 40 is not above L
    };
    for (const auto &c : kCases) {
        COrtImage img;
        Blank(img, 50, 52, 200, 300);
        if (c.rowMode)
            Ink(img, 1, 10, c.len, 10);
        else
            Ink(img, 7, 1, 7, c.len);
        ASSERT_EQ(img.EraseRuleLines(c.rowMode), 1);
        const bool bStillThere = c.rowMode ? Px(img, 1, 10) : Px(img, 7, 1);
        EXPECT_EQ(bStillThere, !c.bCleared) << "rowMode " << c.rowMode << " len " << c.len;
    }
}

TEST(EraseRuleLines, ColumnModeLimitOnFiftyOneRows)
{
    // 51 rows: the line length is 50, L = 40; the bottom row is not part of
    // the columns, so a run down to row 49 is ended by nothing. At 200 dpi
    // horizontally, runs above 30 pixels are recorded.
    const struct {
        int32_t y0, y1;
        bool bCleared;
    } kCases[] = {
        {2, 42, true},   // 41 px, white at 43
        {2, 41, false},  // 40 px
        {0, 48, true},   // from the top, white at 49
        {1, 49, false},  // reaches row 49, continues into the next column's top (white): end position 0
    };
    for (const auto &c : kCases) {
        COrtImage img;
        Blank(img, 20, 51, 200, 300);
        Ink(img, 11, c.y0, 11, c.y1);
        COrtImage before;
        Clone(img, before);
        ASSERT_EQ(img.EraseRuleLines(0), 1);
        for (int32_t y = c.y0; y <= c.y1; ++y)
            ASSERT_EQ(Px(img, 11, y), !c.bCleared) << c.y0 << ".." << c.y1 << " row " << y;
        ExpectSameAsReference(before, 0, "column case");
    }
}

TEST(EraseRuleLines, WrappedRunsAndRulesAcrossTheWholeSample)
{
    // Row mode, width 100 (L = 80).
    {
        // A rule across the whole width: it wraps to column 0 of the next
        // row (white there) and is recorded with end position 0: it stays.
        COrtImage img;
        Blank(img, 100, 5);
        Ink(img, 0, 2, 99, 2);
        const std::vector<uint8_t> before = Buffer(img);
        ASSERT_EQ(img.EraseRuleLines(1), 1);
        EXPECT_EQ(Buffer(img), before);
    }
    {
        // A run from column 5 of row 2 that wraps and ends at column 95 of
        // row 3: the pair (5, 2) - (95, 3) spans 90 > 80, so columns 5..94
        // of row 2 are cleared; row 2's columns 95..99 and all of row 3 stay.
        COrtImage img;
        Blank(img, 100, 6);
        Ink(img, 5, 2, 99, 2);
        Ink(img, 0, 3, 94, 3);
        COrtImage before;
        Clone(img, before);
        ASSERT_EQ(img.EraseRuleLines(1), 1);
        for (int32_t x = 0; x < 100; ++x) {
            ASSERT_EQ(Px(img, x, 2), x >= 95) << "row 2 column " << x;
            ASSERT_EQ(Px(img, x, 3), x <= 94) << "row 3 column " << x;
        }
        ExpectSameAsReference(before, 1, "wrapped, end after start");
    }
    {
        // Wrapping over a whole inked row: start (10, 1), rows 2 full, end
        // (50, 3): 40 is not above 80, nothing changes.
        COrtImage img;
        Blank(img, 100, 6);
        Ink(img, 10, 1, 99, 1);
        Ink(img, 0, 2, 99, 2);
        Ink(img, 0, 3, 49, 3);
        const std::vector<uint8_t> before = Buffer(img);
        ASSERT_EQ(img.EraseRuleLines(1), 1);
        EXPECT_EQ(Buffer(img), before);
    }
    // Column mode, 60 x 101: the line length is 100 and L = 80. Column 9
    // is inked from row 20 to the last scanned row, so its run goes on at
    // the top of column 10, which is inked down to row 89 (white at 90):
    // the pair (20, column 9) - (90, column 10) spans 70 and stays.
    {
        COrtImage img;
        Blank(img, 60, 101);
        Ink(img, 9, 20, 9, 99);
        Ink(img, 10, 0, 10, 89);
        COrtImage before;
        Clone(img, before);
        ASSERT_EQ(img.EraseRuleLines(0), 1);
        EXPECT_EQ(Buffer(img), Buffer(before));
        ExpectSameAsReference(before, 0, "column wrap 70");
    }
    {
        // Column 9 from row 5 to the bottom of the scanned rows, column 10
        // from row 0 to 94 (white at 95): (5, col 9) - (95, col 10) spans
        // 90 > 80: rows 5..94 of column 9 are cleared, rows 95..99 stay,
        // column 10 stays.
        COrtImage img;
        Blank(img, 60, 101);
        Ink(img, 9, 5, 9, 99);
        Ink(img, 10, 0, 10, 94);
        COrtImage before;
        Clone(img, before);
        ASSERT_EQ(img.EraseRuleLines(0), 1);
        for (int32_t y = 0; y < 100; ++y) {
            ASSERT_EQ(Px(img, 9, y), y >= 95) << "column 9 row " << y;
            ASSERT_EQ(Px(img, 10, y), y <= 94) << "column 10 row " << y;
        }
        ExpectSameAsReference(before, 0, "column wrap 90");
    }
    {
        // A wrap across a band of 64 columns: column 63 to column 64.
        COrtImage img;
        Blank(img, 130, 101);
        Ink(img, 63, 5, 63, 99);
        Ink(img, 64, 0, 64, 99);
        Ink(img, 65, 0, 65, 94);
        COrtImage before;
        Clone(img, before);
        ASSERT_EQ(img.EraseRuleLines(0), 1);
        for (int32_t y = 0; y < 100; ++y)
            ASSERT_EQ(Px(img, 63, y), y >= 95) << "column 63 row " << y;
        ExpectSameAsReference(before, 0, "wrap across bands");
    }
}

TEST(EraseRuleLines, WrappedRunLengthCountsEveryLineItCrosses)
{
    // Line length 100 (L = 80) at 1240 dpi: m = 95, a run must exceed 190
    // pixels. A run from position 5 of line 2 that wraps and ends at
    // position e of line 3 is 95 + e pixels long: e = 96 gives 191
    // (recorded; 96 - 5 = 91 > 80, so positions 5..95 of line 2 are
    // cleared), e = 95 gives 190 (not recorded). With a whole inked line
    // between, the run is 100 pixels longer. A run from position 0 is
    // 100 + e pixels long.
    const struct {
        const char *name;
        int32_t p0, nFullLines, e;
        bool bCleared;
    } kCases[] = {
        {"191 px over two lines", 5, 0, 96, true},
        {"190 px over two lines", 5, 0, 95, false},
        {"a whole line between", 5, 1, 96, true},
        {"191 px from a line's start", 0, 0, 91, true},
        {"190 px from a line's start", 0, 0, 90, false},
    };
    for (const auto &c : kCases) {
        for (int32_t rowMode = 0; rowMode <= 1; ++rowMode) {
            for (int32_t firstLine : {2, 62, 63}) { // in column mode 63 -> 64 crosses a band
                COrtImage img;
                const int32_t lastLine = firstLine + c.nFullLines + 1;
                if (rowMode)
                    Blank(img, 100, lastLine + 3, 1240, 1240);
                else
                    Blank(img, lastLine + 3, 101, 1240, 1240);
                auto inkLine = [&](int32_t line, int32_t p0, int32_t p1) {
                    if (rowMode)
                        Ink(img, p0, line, p1, line);
                    else
                        Ink(img, line, p0, line, p1);
                };
                inkLine(firstLine, c.p0, 99);
                for (int32_t k = 1; k <= c.nFullLines; ++k)
                    inkLine(firstLine + k, 0, 99);
                inkLine(lastLine, 0, c.e - 1);
                COrtImage before;
                Clone(img, before);
                ASSERT_EQ(img.EraseRuleLines(rowMode), 1);
                const std::string what = std::string(c.name) + ", rowMode " + std::to_string(rowMode) +
                                         ", first line " + std::to_string(firstLine);
                for (int32_t p = 0; p < 100; ++p) {
                    const bool bInk = rowMode ? Px(img, p, firstLine) : Px(img, firstLine, p);
                    const bool bWant = p >= c.p0 && !(c.bCleared && p < c.e);
                    ASSERT_EQ(bInk, bWant) << what << " position " << p;
                }
                ExpectSameAsReference(before, rowMode, what);
            }
        }
    }
}

TEST(EraseRuleLines, ThickRuleClearedLineByLine)
{
    // A rule 3 rows thick from column 4 to 95, white at both ends: each of
    // its rows is a run of its own and is cleared. Its copy turned by a
    // quarter is cleared in column mode.
    COrtImage img;
    Blank(img, 100, 10);
    Ink(img, 4, 3, 95, 5);
    Ink(img, 20, 0, 22, 8); // a short stroke across the rule
    ASSERT_EQ(img.EraseRuleLines(1), 1);
    for (int32_t y = 3; y <= 5; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_EQ(Px(img, x, y), false) << x << "," << y;
    EXPECT_TRUE(Px(img, 21, 2));
    EXPECT_TRUE(Px(img, 21, 6));

    COrtImage col;
    Blank(col, 10, 101);
    Ink(col, 3, 4, 5, 95);
    ASSERT_EQ(col.EraseRuleLines(0), 1);
    for (int32_t x = 3; x <= 5; ++x)
        for (int32_t y = 0; y < 100; ++y)
            ASSERT_EQ(Px(col, x, y), false) << x << "," << y;
}

TEST(EraseRuleLines, BottomRowNeverScannedNorChanged)
{
    for (int32_t rowMode = 0; rowMode <= 1; ++rowMode) {
        // A long white-ended run in the bottom row, and a column that is
        // ink from row 1 into the bottom row.
        COrtImage img;
        Blank(img, 100, 101);
        Ink(img, 2, 100, 97, 100);
        Ink(img, 50, 1, 50, 100);
        COrtImage before;
        Clone(img, before);
        ASSERT_EQ(img.EraseRuleLines(rowMode), 1);
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_EQ(Px(img, x, 100), Px(before, x, 100)) << "rowMode " << rowMode << " column " << x;
        // In column mode the column run from row 1 reaches the last scanned
        // row and wraps to column 51's top (white): end position 0, kept.
        EXPECT_TRUE(Px(img, 50, 1));
    }
}

TEST(EraseRuleLines, NothingLongLeavesSampleUnchanged)
{
    // Noise inside cells of 40 x 8 pixels with white borders: no run along
    // a row exceeds 34 pixels, none down a column 6, so nothing is even
    // recorded (no allocation).
    std::mt19937 rng(7);
    COrtImage img;
    Blank(img, 203, 77);
    for (int32_t y = 0; y < 77; ++y)
        for (int32_t x = 0; x < 203; ++x)
            if (x % 40 >= 1 && x % 40 <= 34 && y % 8 >= 1 && y % 8 <= 6 && (rng() & 1))
                Ink(img, x, y, x, y);
    for (int32_t rowMode = 0; rowMode <= 1; ++rowMode) {
        COrtImage copy;
        Clone(img, copy);
        CountAllocations counter;
        ASSERT_EQ(copy.EraseRuleLines(rowMode), 1);
        EXPECT_EQ(counter.Count(), 0) << "rowMode " << rowMode;
        EXPECT_EQ(Buffer(copy), Buffer(img)) << "rowMode " << rowMode;
    }
}

TEST(EraseRuleLines, DegenerateGeometryIsLeftAlone)
{
    const struct {
        int32_t w, h;
    } kCases[] = {{0, 5}, {9, 0}, {9, 1}, {1, 2}, {1, 1}, {64, 2}, {65, 2}};
    for (const auto &c : kCases) {
        for (int32_t rowMode = 0; rowMode <= 1; ++rowMode) {
            COrtImage img;
            ASSERT_EQ(img.Create(c.w, c.h, 1), 1);
            img.m_nXRes = img.m_nYRes = 0; // every run counts
            if (c.h > 0)
                std::memset(img.GetBits(), 0xFF, static_cast<size_t>(img.m_nStride) * static_cast<size_t>(c.h));
            COrtImage before;
            Clone(img, before);
            ASSERT_EQ(img.EraseRuleLines(rowMode), 1);
            EXPECT_EQ(Buffer(img), Buffer(before)) << c.w << "x" << c.h << " rowMode " << rowMode;
            ExpectSameAsReference(before, rowMode, "degenerate");
        }
    }
    COrtImage empty; // no buffers at all
    EXPECT_EQ(empty.EraseRuleLines(1), 1);
    EXPECT_EQ(empty.EraseRuleLines(0), 1);
}

TEST(EraseRuleLines, GeometryAndFieldsStay)
{
    COrtImage img;
    Blank(img, 100, 20, 240, 360);
    Ink(img, 1, 3, 97, 3);
    img.m_bVertical = 1;
    uint8_t *const pBits = img.GetBits();
    uint8_t **const ppRows = img.m_ppRows;
    ASSERT_EQ(img.EraseRuleLines(1), 1);
    EXPECT_FALSE(Px(img, 50, 3));
    EXPECT_EQ(img.m_nWidth, 100);
    EXPECT_EQ(img.m_nHeight, 20);
    EXPECT_EQ(img.m_nBitCount, 1);
    EXPECT_EQ(img.m_nXRes, 240);
    EXPECT_EQ(img.m_nYRes, 360);
    EXPECT_EQ(img.m_bVertical, 1);
    EXPECT_EQ(img.GetBits(), pBits);
    EXPECT_EQ(img.m_ppRows, ppRows);
}

// ---- out of memory ----

TEST(EraseRuleLines, OutOfMemoryWhileRecordingLeavesPixelsUnchanged)
{
    // Allocation 1 is the run list's first buffer (1024 points); allocation
    // 2 its growth, reached with more than 512 runs.
    const struct {
        const char *name;
        int32_t rowMode, nRuns;
        long failAt;
    } kCases[] = {
        {"row mode, first buffer", 1, 3, 1},
        {"column mode, first buffer", 0, 3, 1},
        {"row mode, growth", 1, 600, 2},
        {"column mode, growth", 0, 600, 2},
    };
    for (const auto &c : kCases) {
        COrtImage img;
        if (c.rowMode) {
            Blank(img, 100, c.nRuns + 1);
            for (int32_t y = 0; y < c.nRuns; ++y)
                Ink(img, 2, y, 97, y);
        } else {
            Blank(img, c.nRuns, 101);
            for (int32_t x = 0; x < c.nRuns; ++x)
                Ink(img, x, 2, x, 97);
        }
        const std::vector<uint8_t> before = Buffer(img);
        {
            FailAllocation fail(c.failAt);
            EXPECT_EQ(img.EraseRuleLines(c.rowMode), 0) << c.name;
            EXPECT_EQ(fail.Attempted(), c.failAt) << c.name;
        }
        EXPECT_EQ(Buffer(img), before) << c.name;
        // With memory, the same sample is cleared.
        ASSERT_EQ(img.EraseRuleLines(c.rowMode), 1) << c.name;
        EXPECT_FALSE(c.rowMode ? Px(img, 50, 0) : Px(img, 0, 50)) << c.name;
    }
}

TEST(EraseRuleLines, FailedShrinkOfRunListStillErases)
{
    // One run: allocation 1 records it, allocation 2 is the shrink to the
    // count, which may fail without harm.
    COrtImage img;
    Blank(img, 100, 4);
    Ink(img, 3, 1, 96, 1);
    FailAllocation fail(2);
    EXPECT_EQ(img.EraseRuleLines(1), 1);
    EXPECT_EQ(fail.Attempted(), 2);
    EXPECT_FALSE(Px(img, 50, 1));
}

// ---- word-wide scan against the plain scan ----

// Random samples of many shapes, built so that the cases where a scan can
// go wrong come up often: noise of several densities; strokes whose length
// lies next to the recording minimum or the erase limit; strokes that
// start or end next to a byte or a 64-pixel word boundary or at a line's
// end; runs that wrap from one line into the next; whole rows and columns.
class RandomSample {
public:
    explicit RandomSample(uint32_t seed) : m_rng(seed) {}

    int32_t Uniform(int32_t lo, int32_t hi) // lo..hi inclusive
    {
        return lo + static_cast<int32_t>(m_rng() % static_cast<uint32_t>(hi - lo + 1));
    }

    // A position on a line of n pixels, often next to a boundary.
    int32_t Position(int32_t n)
    {
        int32_t p;
        switch (Uniform(0, 3)) {
        case 0: p = 64 * Uniform(0, n / 64) + Uniform(-3, 3); break;
        case 1: p = 8 * Uniform(0, n / 8) + Uniform(-1, 1); break;
        case 2: p = n - 1 - Uniform(0, 2); break;
        default: p = Uniform(0, n - 1); break;
        }
        return std::max(0, std::min(n - 1, p));
    }

    // A run length around one of the two thresholds, or any.
    int32_t Length(int32_t lineLength, int32_t m)
    {
        const int32_t limit = lineLength * 80 / 100;
        switch (Uniform(0, 2)) {
        case 0: return std::max(1, limit + Uniform(-1, 2));
        case 1: return std::max(1, 2 * m + Uniform(0, 2));
        default: return Uniform(1, lineLength + 1);
        }
    }

    void Fill(COrtImage &img, int kind)
    {
        const int32_t w = img.m_nWidth, h = img.m_nHeight;
        if (kind == 0) {
            const uint32_t threshold = Uniform(0, 1) ? 100u * static_cast<uint32_t>(Uniform(1, 6))
                                                     : 1016u + static_cast<uint32_t>(Uniform(0, 7)); // of 1024
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    if ((m_rng() & 1023) < threshold)
                        Ink(img, x, y, x, y);
            return;
        }
        const int32_t mRow = img.m_nYRes * 23 / 300, mCol = img.m_nXRes * 23 / 300;
        const int nStrokes = Uniform(1, 12);
        for (int k = 0; k < nStrokes; ++k) {
            const int shape = Uniform(0, 6);
            if (shape <= 1) { // along a row
                const int32_t y = Uniform(0, h - 1), x0 = Position(w);
                const int32_t x1 = std::min(w - 1, x0 + Length(w, mRow) - 1);
                Ink(img, x0, y, x1, y);
            } else if (shape <= 3) { // down a column
                if (h < 2)
                    continue;
                const int32_t x = Uniform(0, w - 1), y0 = Position(h - 1);
                const int32_t y1 = std::min(h - 1, y0 + Length(h - 1, mCol) - 1);
                Ink(img, x, y0, x, y1);
            } else if (shape == 4) { // a row's end wrapping into the next row
                const int32_t y = Uniform(0, std::max(0, h - 2));
                Ink(img, Position(w), y, w - 1, y);
                if (y + 1 < h)
                    Ink(img, 0, y + 1, Position(w), y + 1);
            } else if (shape == 5) { // a column's end wrapping into the next column
                if (h < 2)
                    continue;
                const int32_t x = Uniform(0, w - 1);
                Ink(img, x, Position(h - 1), x, h - 1 - Uniform(0, 1));
                if (x + 1 < w)
                    Ink(img, x + 1, 0, x + 1, Position(h - 1));
            } else if (Uniform(0, 1)) {
                Ink(img, 0, Uniform(0, h - 1), w - 1, Uniform(0, h - 1));
            } else {
                const int32_t x = Uniform(0, w - 1);
                Ink(img, x, 0, x, h - 1);
            }
        }
    }

private:
    std::mt19937 m_rng;
};

TEST(EraseRuleLines, MatchesPixelByPixelScan)
{
    RandomSample gen(20240611);
    const int32_t kResolutions[] = {300, 200, 600, 0, 13, 26, 40, 75, 100, 150};
    for (int iter = 0; iter < 4000; ++iter) {
        int32_t w, h;
        switch (iter % 4) {
        case 0: w = gen.Uniform(1, 20); h = gen.Uniform(1, 8); break;
        case 1: w = gen.Uniform(1, 140); h = gen.Uniform(1, 140); break;
        case 2: w = gen.Uniform(120, 330); h = gen.Uniform(2, 40); break;
        default: w = gen.Uniform(2, 40); h = gen.Uniform(60, 200); break;
        }
        const int32_t xres = kResolutions[gen.Uniform(0, 9)], yres = kResolutions[gen.Uniform(0, 9)];
        COrtImage img;
        Blank(img, w, h, xres, yres);
        gen.Fill(img, iter % 5 == 0 ? 0 : 1);
        const std::string what = "iteration " + std::to_string(iter) + ", " + std::to_string(w) + "x" +
                                 std::to_string(h) + " res " + std::to_string(xres) + "/" + std::to_string(yres);
        ExpectSameAsReference(img, 1, what);
        ExpectSameAsReference(img, 0, what);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

// A negative resolution makes the minimum negative: every run counts, and
// white pixels outside runs still record nothing.
TEST(EraseRuleLines, NegativeResolutionCountsEveryRun)
{
    COrtImage img;
    Blank(img, 20, 3, -300, -300);
    Ink(img, 1, 0, 18, 0);   // 18 px > 16 (L of 20): cleared
    Ink(img, 1, 1, 10, 1);   // too short
    COrtImage before;
    Clone(img, before);
    ASSERT_EQ(img.EraseRuleLines(1), 1);
    EXPECT_FALSE(Px(img, 5, 0));
    EXPECT_TRUE(Px(img, 5, 1));
    ExpectSameAsReference(before, 1, "negative resolution");
    ExpectSameAsReference(before, 0, "negative resolution");
}

} // namespace
