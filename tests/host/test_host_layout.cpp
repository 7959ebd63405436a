// Tesseract's layout analysis as nvorient's page layout, and the two-phase
// drawing of its lines.
#include "host_samples.h"

#include <nvorient.h>
#include <nvorient_tesseract.h>

#include "support/bitmap.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstring>
#include <ostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct AnalysedPage {
    nvhost::RowImage rows;
    TessHostLayout *layout = nullptr;
    ~AnalysedPage() { TessHostFreeLayout(layout); }
};

std::unique_ptr<AnalysedPage> Analyse(const std::string &file) {
    auto page = std::make_unique<AnalysedPage>();
    SamplePage sample{file, "jpn", 0, false};
    PIX *pix = LoadSample(sample, false);
    EXPECT_NE(pix, nullptr) << file;
    if (!pix) return page;
    nvhost::RowsFromPix(pix, &page->rows);
    pixDestroy(&pix);
    page->layout = TessHostAnalysePage(page->rows.Rows(), page->rows.width, page->rows.height, 300);
    EXPECT_NE(page->layout, nullptr);
    return page;
}

RecogRequest Blank() {
    RecogRequest r;
    std::memset(&r, 0, sizeof r);
    return r;
}

// Every line of every block, measured and drawn as the library does it.
struct DrawnLines {
    int lines = 0, horizontal = 0, vertical = 0;
};

DrawnLines DrawAll(AnalysedPage &page) {
    DrawnLines drawn;
    PageLayout *layout = TessHostPageLayout(page.layout);
    for (int32_t b = 0; b < layout->nLayoutBlockCount; ++b) {
        const LayoutBlock &block = layout->pLayoutBlocks[b];
        EXPECT_EQ(block.byType, 2);
        EXPECT_GT(block.pItems->nItemCount, 0);
        for (int32_t j = 0; j < block.pItems->nItemCount; ++j) {
            RecogRequest pageRequest = Blank();
            pageRequest.nWidth = layout->nPageWidth;
            pageRequest.nHeight = layout->nPageHeight;
            pageRequest.ppRows = layout->ppPageImageRows;
            pageRequest.byDirection = 2;
            RecogRequest item = Blank();
            EXPECT_EQ(TessHostBlockImage(layout, &pageRequest, b, j, &item, 0), 0);
            const int32_t w = item.nWidth, h = item.nHeight;
            EXPECT_GT(w, 0);
            EXPECT_GT(h, 0);
            TestImage bitmap(w, h, 1, 0xFF); // the library does not clear it
            item.ppRows = bitmap.Rows();
            item.byDirection = 7;
            EXPECT_EQ(TessHostBlockImage(layout, &pageRequest, b, j, &item, 1), 0);
            EXPECT_TRUE(bitmap.GuardsIntact());
            EXPECT_LE(item.nWidth, w);
            EXPECT_LE(item.nHeight, h);
            EXPECT_TRUE(item.byDirection == 0 || item.byDirection == 1);
            // The drawing is the page's pixels of the line and its margin.
            OrientRect rc;
            EXPECT_EQ(TessHostItemRect(page.layout, b, j, &rc), 0);
            const int32_t left = std::max(0, rc.left - 4), top = std::max(0, rc.top - 4);
            int mismatches = 0;
            for (int32_t y = 0; y < item.nHeight; ++y)
                for (int32_t x = 0; x < item.nWidth; ++x)
                    mismatches += bitmap.Bit(x, y) != nvhost::InkAt(page.rows.Rows(), left + x, top + y);
            EXPECT_EQ(mismatches, 0);
            ++drawn.lines;
            (item.byDirection ? drawn.vertical : drawn.horizontal) += 1;
        }
    }
    return drawn;
}

TEST(HostLayout, PageLayoutRecordDescribesThePage) {
    auto page = Analyse("jpn_h_0.tif");
    ASSERT_NE(page->layout, nullptr);
    PageLayout *layout = TessHostPageLayout(page->layout);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->nPageWidth, page->rows.width);
    EXPECT_EQ(layout->nPageHeight, page->rows.height);
    EXPECT_EQ(layout->ppPageImageRows, page->rows.Rows());
    EXPECT_GT(layout->nLayoutBlockCount, 0);
    EXPECT_NE(layout->pLayoutBlocks, nullptr);
}

struct LayoutCase {
    const char *file;
    bool vertical; // how the lines stand in the image
};

void PrintTo(const LayoutCase &c, std::ostream *os) {
    *os << c.file << (c.vertical ? " (standing lines)" : " (lying lines)");
}

class HostLayoutLines : public testing::TestWithParam<LayoutCase> {};

TEST_P(HostLayoutLines, AreDrawnWithTheirDirection) {
    const LayoutCase c = GetParam();
    auto page = Analyse(c.file);
    ASSERT_NE(page->layout, nullptr);
    const DrawnLines drawn = DrawAll(*page);
    EXPECT_GE(drawn.lines, 12) << "the sample pages hold 17 to 20 lines";
    // Nearly every line stands the way the page's text does.
    EXPECT_GE(c.vertical ? drawn.vertical : drawn.horizontal, drawn.lines * 9 / 10);

    int32_t count = 0;
    const TextBlock *blocks = TessHostTextBlocks(page->layout, &count);
    ASSERT_GT(count, 0);
    ASSERT_NE(blocks, nullptr);
    int kind = -1;
    int64_t textArea = 0;
    for (int32_t i = 0; i < count; ++i) {
        const OrientRect &rc = blocks[i].rc;
        EXPECT_GE(rc.left, 0);
        EXPECT_GE(rc.top, 0);
        EXPECT_LT(rc.right, page->rows.width);
        EXPECT_LT(rc.bottom, page->rows.height);
        if (blocks[i].byKind < 2) {
            const int64_t area = static_cast<int64_t>(rc.right - rc.left + 1) * (rc.bottom - rc.top + 1);
            if (area > textArea) { textArea = area; kind = blocks[i].byKind; }
        }
    }
    EXPECT_EQ(kind, c.vertical ? 1 : 0) << "the largest text block";
}

INSTANTIATE_TEST_SUITE_P(Samples, HostLayoutLines,
                         testing::Values(LayoutCase{"jpn_h_0.tif", false},
                                         LayoutCase{"jpn_h_1.tif", true},
                                         LayoutCase{"jpn_v_0.tif", true},
                                         LayoutCase{"jpn_v_3.tif", false}),
                         [](const testing::TestParamInfo<LayoutCase> &info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(HostLayout, DrawsNoMoreThanTheLibraryAllocated) {
    auto page = Analyse("jpn_h_0.tif");
    ASSERT_NE(page->layout, nullptr);
    PageLayout *layout = TessHostPageLayout(page->layout);
    RecogRequest pageRequest = Blank();
    pageRequest.ppRows = layout->ppPageImageRows;
    RecogRequest item = Blank();
    ASSERT_EQ(TessHostBlockImage(layout, &pageRequest, 0, 0, &item, 0), 0);
    const int32_t w = item.nWidth / 2, h = item.nHeight / 2;
    TestImage bitmap(w, h, 1);
    item.nWidth = w;
    item.nHeight = h;
    item.ppRows = bitmap.Rows();
    EXPECT_EQ(TessHostBlockImage(layout, &pageRequest, 0, 0, &item, 1), 0);
    EXPECT_TRUE(bitmap.GuardsIntact());
    EXPECT_EQ(item.nWidth, w);
    EXPECT_EQ(item.nHeight, h);
}

TEST(HostLayout, RefusesLayoutsItDidNotMakeAndMissingItems) {
    auto page = Analyse("jpn_h_0.tif");
    ASSERT_NE(page->layout, nullptr);
    PageLayout *layout = TessHostPageLayout(page->layout);
    PageLayout foreign;
    std::memset(&foreign, 0, sizeof foreign);
    RecogRequest pageRequest = Blank();
    struct Case {
        PageLayout *layout;
        int32_t block, item;
    };
    const Case cases[] = {
        {&foreign, 0, 0},
        {nullptr, 0, 0},
        {layout, -1, 0},
        {layout, layout->nLayoutBlockCount, 0},
        {layout, 0, -1},
        {layout, 0, layout->pLayoutBlocks[0].pItems->nItemCount},
    };
    for (const Case &c : cases) {
        RecogRequest item = Blank();
        item.nWidth = 123;
        item.nHeight = 45;
        EXPECT_EQ(TessHostBlockImage(c.layout, &pageRequest, c.block, c.item, &item, 0), -1);
        EXPECT_EQ(item.nWidth, 0);
        EXPECT_EQ(item.nHeight, 0);
        OrientRect rc;
        if (c.layout == layout) EXPECT_EQ(TessHostItemRect(page->layout, c.block, c.item, &rc), -1);
    }
    EXPECT_EQ(TessHostBlockImage(layout, &pageRequest, 0, 0, nullptr, 0), -1);
    // Phase 1 without rows to draw into.
    RecogRequest item = Blank();
    ASSERT_EQ(TessHostBlockImage(layout, &pageRequest, 0, 0, &item, 0), 0);
    EXPECT_EQ(TessHostBlockImage(layout, &pageRequest, 0, 0, &item, 1), -1);
}

TEST(HostLayout, ABlankPageHasNoTextBlocks) {
    nvhost::RowImage blank;
    blank.Create(800, 600, 1);
    TessHostLayout *layout = TessHostAnalysePage(blank.Rows(), 800, 600, 300);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(TessHostPageLayout(layout)->nLayoutBlockCount, 0);
    int32_t count = -1;
    TessHostTextBlocks(layout, &count);
    EXPECT_EQ(count, 0);
    TessHostFreeLayout(layout);
    EXPECT_EQ(TessHostAnalysePage(nullptr, 800, 600, 300), nullptr);
    EXPECT_EQ(TessHostAnalysePage(blank.Rows(), 0, 600, 300), nullptr);
}

} // namespace

// The block around a page's glyph-sized ink, for pages of a line or two.
namespace {

// Ink over w x h pixels from (left, top).
void FillRect(TestImage &page, int32_t left, int32_t top, int32_t w, int32_t h) {
    page.FillRect(left, top, left + w - 1, top + h - 1);
}

// A glyph-like blob: a ring of w x h with strokes 4 pixels thick.
void Glyph(TestImage &page, int32_t left, int32_t top, int32_t w, int32_t h) {
    FillRect(page, left, top, w, 4);
    FillRect(page, left, top + h - 4, w, 4);
    FillRect(page, left, top, 4, h);
    FillRect(page, left + w - 4, top, 4, h);
}

struct InkCase {
    const char *name;
    bool column;       // glyphs one below the other
    bool clutter;      // specks, a rule line and a picture besides
    int32_t atRight;   // glyphs end this far from the page's right edge
};

void PrintTo(const InkCase &c, std::ostream *os) { *os << c.name; }

class HostInkBlock : public testing::TestWithParam<InkCase> {};

TEST_P(HostInkBlock, EnclosesTheGlyphsAndRunsAlongTheirLine) {
    const InkCase c = GetParam();
    const int32_t w = 1200, h = 900;
    TestImage page(w, h, 1);
    // Three glyphs of 60 x 50 pixels (about 1/5 inch at 300 dpi), 10 apart.
    const int32_t stepX = c.column ? 0 : 70, stepY = c.column ? 60 : 0;
    const int32_t left = c.column ? w - c.atRight - 60 : w - c.atRight - 200, top = 300;
    for (int32_t i = 0; i < 3; ++i) Glyph(page, left + i * stepX, top + i * stepY, 60, 50);
    const int32_t right = c.column ? left + 59 : left + 199;
    const int32_t bottom = c.column ? top + 169 : top + 49;
    if (c.clutter) {
        for (int32_t i = 0; i < 30; ++i) FillRect(page, (i * 97) % (w - 2), (i * 61) % 280, 2, 2);
        FillRect(page, 20, 600, 1100, 3);   // a rule, far longer than a glyph
        FillRect(page, 30, 620, 500, 350 - 80); // a picture
    }
    TextBlock block;
    std::memset(&block, 0xAB, sizeof block);
    int32_t pieces = -1;
    ASSERT_EQ(TessHostInkBlock(page.Rows(), w, h, 300, &block, &pieces), 0);
    EXPECT_EQ(pieces, 3) << "the glyphs, not the specks, the rule or the picture";
    EXPECT_EQ(block.rc.left, left - 1);
    EXPECT_EQ(block.rc.top, top);
    EXPECT_EQ(block.rc.right, std::min(w - 1, right + 1));
    EXPECT_EQ(block.rc.bottom, bottom + 1);
    EXPECT_EQ(block.byKind, c.column ? 1 : 0);
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&block);
    for (size_t i = sizeof block.rc + 1; i < sizeof block; ++i) EXPECT_EQ(raw[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Pages, HostInkBlock,
                         testing::Values(InkCase{"Row", false, false, 400},
                                         InkCase{"Column", true, false, 400},
                                         InkCase{"RowAmongClutter", false, true, 400},
                                         InkCase{"ColumnAmongClutter", true, true, 400},
                                         InkCase{"RowAtTheRightEdge", false, false, 0}),
                         [](const testing::TestParamInfo<InkCase> &info) { return info.param.name; });

TEST(HostInkBlock, NoGlyphSizedInkNoBlock) {
    TestImage page(800, 600, 1);
    TextBlock block;
    int32_t pieces = -1;
    EXPECT_EQ(TessHostInkBlock(page.Rows(), 800, 600, 300, &block, &pieces), 1) << "blank";
    EXPECT_EQ(pieces, 0);
    for (int32_t i = 0; i < 40; ++i) FillRect(page, (i * 89) % 790, (i * 53) % 590, 3, 3);
    FillRect(page, 10, 300, 780, 2);
    EXPECT_EQ(TessHostInkBlock(page.Rows(), 800, 600, 300, &block, nullptr), 1)
        << "specks and a rule";
    EXPECT_EQ(TessHostInkBlock(nullptr, 800, 600, 300, &block, &pieces), -1);
    EXPECT_EQ(TessHostInkBlock(page.Rows(), 0, 600, 300, &block, &pieces), -1);
    EXPECT_EQ(TessHostInkBlock(page.Rows(), 800, 600, 300, nullptr, &pieces), -1);
}

// The lines of the ink block, and the layout made of them for the
// library's fallback pass.

// Glyphs of g x g pixels set in lines: `lines` lines of `glyphs` glyphs
// each, the lines `pitch` apart (rows from the top at `top`, or columns
// from the right at `right`), the glyphs 10 pixels apart along the line.
struct SetLines {
    std::vector<OrientRect> expected; // each line's rectangle, reading order
};

SetLines DrawLines(TestImage &page, bool columns, int32_t lines, int32_t glyphs, int32_t g,
                   int32_t pitch, int32_t start) {
    SetLines set;
    for (int32_t k = 0; k < lines; ++k) {
        const int32_t across = columns ? start - k * pitch - g + 1 : start + k * pitch;
        for (int32_t i = 0; i < glyphs; ++i) {
            const int32_t along = 100 + i * (g + 10);
            if (columns) Glyph(page, across, along, g, g);
            else Glyph(page, along, across, g, g);
        }
        const int32_t length = glyphs * (g + 10) - 10;
        set.expected.push_back(columns ? OrientRect{across, 100, across + g - 1, 100 + length - 1}
                                       : OrientRect{100, across, 100 + length - 1, across + g - 1});
    }
    return set;
}

struct InkLinesCase {
    const char *name;
    bool columns;   // vertical lines (block kind 1)
    int32_t lines, glyphs;
    int32_t pitch;  // from one line to the next, glyphs 60 pixels
    bool frame;     // a frame around them all
    bool strokes;   // one more line: a glyph of three strokes side by side
};

void PrintTo(const InkLinesCase &c, std::ostream *os) { *os << c.name; }

class HostInkLines : public testing::TestWithParam<InkLinesCase> {};

TEST_P(HostInkLines, AreTheLinesOfTheBlockInReadingOrder) {
    const InkLinesCase c = GetParam();
    const int32_t w = 1400, h = 1400, g = 60;
    TestImage page(w, h, 1);
    SetLines set = DrawLines(page, c.columns, c.lines, c.glyphs, g, c.pitch, c.columns ? 1100 : 200);
    if (c.strokes) {
        // Three bars 12 pixels thick and 12 apart, as in 川 or 三: pieces
        // of their own, one glyph across, after the last line.
        const int32_t across = c.columns ? 1100 - c.lines * c.pitch - g + 1 : 200 + c.lines * c.pitch;
        for (int32_t b = 0; b < 3; ++b) {
            if (c.columns) FillRect(page, across + b * 24, 100, 12, g);
            else FillRect(page, 100, across + b * 24, g, 12);
        }
        set.expected.push_back(c.columns ? OrientRect{across, 100, across + 59, 100 + g - 1}
                                         : OrientRect{100, across, 100 + g - 1, across + 59});
    }
    if (c.frame) {
        // A frame 30 pixels around the lines, under an inch each way: a
        // piece of glyph size that spans them all.
        OrientRect around = set.expected[0];
        for (const OrientRect &r : set.expected) {
            around.left = std::min(around.left, r.left);
            around.top = std::min(around.top, r.top);
            around.right = std::max(around.right, r.right);
            around.bottom = std::max(around.bottom, r.bottom);
        }
        const int32_t fl = around.left - 30, ft = around.top - 30;
        const int32_t fw = around.right - around.left + 61, fh = around.bottom - around.top + 61;
        ASSERT_LE(std::max(fw, fh), 300);
        FillRect(page, fl, ft, fw, 6);
        FillRect(page, fl, ft + fh - 6, fw, 6);
        FillRect(page, fl, ft, 6, fh);
        FillRect(page, fl + fw - 6, ft, 6, fh);
    }
    // Specks, and a run of slivers thinner than any glyph along one side.
    for (int32_t i = 0; i < 25; ++i) FillRect(page, 60 + (i * 97) % 1200, 1300 + (i * 7) % 40, 2, 2);
    for (int32_t i = 0; i < 6; ++i) {
        if (c.columns) FillRect(page, 70, 100 + i * 40, 4, 38);
        else FillRect(page, 100 + i * 40, 1250, 38, 4);
    }
    TextBlock block;
    std::memset(&block, 0, sizeof block);
    block.rc = OrientRect{0, 0, w - 1, h - 1};
    block.byKind = c.columns ? 1 : 0;
    std::vector<OrientRect> lines(16);
    const int32_t n = TessHostInkLines(page.Rows(), w, h, 300, &block, lines.data(), 16);
    ASSERT_EQ(n, static_cast<int32_t>(set.expected.size()));
    for (int32_t k = 0; k < n; ++k) {
        SCOPED_TRACE(testing::Message() << "line " << k);
        const OrientRect &want = set.expected[static_cast<size_t>(k)];
        EXPECT_EQ(lines[static_cast<size_t>(k)].left, want.left);
        EXPECT_EQ(lines[static_cast<size_t>(k)].top, want.top);
        EXPECT_EQ(lines[static_cast<size_t>(k)].right, want.right);
        EXPECT_EQ(lines[static_cast<size_t>(k)].bottom, want.bottom);
    }
    // Fewer places than lines: the first ones, and the count of them all.
    std::vector<OrientRect> first(1);
    EXPECT_EQ(TessHostInkLines(page.Rows(), w, h, 300, &block, first.data(), 1), n);
    EXPECT_EQ(first[0].left, lines[0].left);
    EXPECT_EQ(first[0].top, lines[0].top);
    EXPECT_EQ(TessHostInkLines(page.Rows(), w, h, 300, &block, nullptr, 0), n);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HostInkLines,
    testing::Values(InkLinesCase{"OneColumnOfTwoGlyphs", true, 1, 2, 100, false, false},
                    InkLinesCase{"TwoColumnsRightToLeft", true, 2, 3, 100, false, false},
                    InkLinesCase{"ThreeRowsTopDown", false, 3, 4, 100, false, false},
                    InkLinesCase{"RowsSetCloseStillApart", false, 2, 3, 80, false, false},
                    InkLinesCase{"ColumnsInAFrame", true, 2, 2, 110, true, false},
                    InkLinesCase{"RowsInAFrame", false, 2, 3, 110, true, false},
                    InkLinesCase{"AColumnAndAGlyphOfStrokes", true, 1, 3, 100, false, true},
                    InkLinesCase{"ARowAndAGlyphOfStrokes", false, 1, 3, 100, false, true}),
    [](const testing::TestParamInfo<InkLinesCase> &info) { return info.param.name; });

// A label in a thin-stroked Ming face set large: most glyphs are whole
// pieces (three rings 150 pixels a side here), but one falls apart into its
// bars (six, 60 long, in two groups 30 pixels apart, as the strokes of 言).
// The bars outnumber the rings, yet the line is one: the glyphs' size is
// the rings', so they are no frames and the groups of bars no lines of
// their own (each such group read confidently in a half turn).
TEST(HostInkLines, AGlyphFallenIntoStrokesStaysInItsLine) {
    const int32_t w = 1400, h = 600, top = 200;
    TestImage page(w, h, 1);
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t x = 300 + k * 180;
        FillRect(page, x, top, 150, 6);
        FillRect(page, x, top + 144, 150, 6);
        FillRect(page, x, top, 6, 150);
        FillRect(page, x + 144, top, 6, 150);
    }
    for (int32_t b = 0; b < 6; ++b) FillRect(page, 100, top + 12 * b + (b >= 3 ? 54 : 0), 60, 6);
    TextBlock block;
    std::memset(&block, 0, sizeof block);
    block.rc = OrientRect{0, 0, w - 1, h - 1};
    block.byKind = 0;
    OrientRect lines[4];
    ASSERT_EQ(TessHostInkLines(page.Rows(), w, h, 400, &block, lines, 4), 1);
    EXPECT_EQ(lines[0].left, 100);
    EXPECT_EQ(lines[0].right, 300 + 2 * 180 + 149);
    EXPECT_EQ(lines[0].top, top);
    EXPECT_EQ(lines[0].bottom, top + 149);
}

TEST(HostInkLines, OnlyTheBlocksOwnInkAndOnlyTextKinds) {
    const int32_t w = 1000, h = 800;
    TestImage page(w, h, 1);
    DrawLines(page, false, 2, 3, 60, 100, 100); // rows at 100 and 200
    DrawLines(page, false, 1, 3, 60, 100, 600); // a row at 600, outside the block
    TextBlock block;
    std::memset(&block, 0, sizeof block);
    block.rc = OrientRect{0, 0, w - 1, 400};
    OrientRect lines[4];
    EXPECT_EQ(TessHostInkLines(page.Rows(), w, h, 300, &block, lines, 4), 2);
    EXPECT_EQ(lines[1].top, 200);
    block.rc = OrientRect{0, 500, w - 1, h - 1};
    EXPECT_EQ(TessHostInkLines(page.Rows(), w, h, 300, &block, lines, 4), 1);
    block.rc = OrientRect{0, 420, w - 1, 560};
    EXPECT_EQ(TessHostInkLines(page.Rows(), w, h, 300, &block, lines, 4), 0) << "no ink there";
    block.byKind = 2;
    EXPECT_EQ(TessHostInkLines(page.Rows(), w, h, 300, &block, lines, 4), -1) << "not text";
    block.byKind = 0;
    EXPECT_EQ(TessHostInkLines(nullptr, w, h, 300, &block, lines, 4), -1);
    EXPECT_EQ(TessHostInkLines(page.Rows(), 0, h, 300, &block, lines, 4), -1);
    EXPECT_EQ(TessHostInkLines(page.Rows(), w, h, 300, nullptr, lines, 4), -1);
    EXPECT_EQ(TessHostInkLines(page.Rows(), w, h, 300, &block, nullptr, 4), -1);
    EXPECT_EQ(TessHostInkLines(page.Rows(), w, h, 300, &block, lines, -1), -1);
}

// Light print on a dark board (a sign binarised as it stands): the board is
// one piece larger than any glyph, and the ink left inside each light
// glyph (its counter) is of glyph size. Those counters stand in a line like
// glyphs, but its box is nearly all ink: no line of print. The same glyphs
// dark on paper are one.
TEST(HostInkLines, LightPrintOnADarkGroundIsNoLine) {
    const int32_t w = 1000, h = 600;
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "light on dark" : "dark on light");
        TestImage page(w, h, 1);
        if (dark) page.FillRect(50, 50, 949, 449); // the board
        for (int32_t i = 0; i < 4; ++i) {
            // A glyph's strokes, 10 pixels thick, around a counter of 40 x 60.
            const int32_t x = 150 + i * 140, y = 150;
            page.FillRect(x, y, x + 59, y + 79, !dark);
            page.FillRect(x + 10, y + 10, x + 49, y + 69, dark);
        }
        TextBlock block;
        std::memset(&block, 0, sizeof block);
        block.rc = OrientRect{0, 0, w - 1, h - 1};
        OrientRect lines[4];
        EXPECT_EQ(TessHostInkLines(page.Rows(), w, h, 300, &block, lines, 4), dark ? 0 : 1);
    }
}

// The layout of the ink block's lines serves the library as Tesseract's
// does: one text block (the ink block), whose items are its lines, drawn
// with the block's direction and placed on the page.
TEST(HostInkLayout, ItsItemsAreTheBlocksLinesDrawnFromThePage) {
    for (const bool columns : {false, true}) {
        SCOPED_TRACE(columns ? "columns" : "rows");
        const int32_t w = 1200, h = 1000;
        TestImage page(w, h, 1);
        const SetLines set = DrawLines(page, columns, 3, 3, 60, 100, columns ? 900 : 200);
        TextBlock block;
        std::memset(&block, 0, sizeof block);
        block.rc = OrientRect{0, 0, w - 1, h - 1};
        block.byKind = columns ? 1 : 0;
        TessHostLayout *layout = TessHostInkLayout(page.Rows(), w, h, 300, &block, 2);
        ASSERT_NE(layout, nullptr);
        int32_t count = 0;
        const TextBlock *blocks = TessHostTextBlocks(layout, &count);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(blocks[0].byKind, block.byKind);
        EXPECT_EQ(blocks[0].rc.right, block.rc.right);
        PageLayout *record = TessHostPageLayout(layout);
        ASSERT_EQ(record->nLayoutBlockCount, 1);
        EXPECT_EQ(record->pLayoutBlocks[0].byType, 2);
        ASSERT_EQ(record->pLayoutBlocks[0].pItems->nItemCount, 2) << "the first two of three lines";
        for (int32_t j = 0; j < 2; ++j) {
            OrientRect rc;
            ASSERT_EQ(TessHostItemRect(layout, 0, j, &rc), 0);
            EXPECT_EQ(rc.left, set.expected[static_cast<size_t>(j)].left);
            EXPECT_EQ(rc.top, set.expected[static_cast<size_t>(j)].top);
            RecogRequest item = Blank();
            ASSERT_EQ(TessHostBlockImage(record, nullptr, 0, j, &item, 0), 0);
            TestImage bitmap(item.nWidth, item.nHeight, 1, 0xFF);
            item.ppRows = bitmap.Rows();
            item.byDirection = 7;
            ASSERT_EQ(TessHostBlockImage(record, nullptr, 0, j, &item, 1), 0);
            EXPECT_EQ(item.byDirection, columns ? 1 : 0);
            int mismatches = 0;
            for (int32_t y = 0; y < item.nHeight; ++y)
                for (int32_t x = 0; x < item.nWidth; ++x)
                    mismatches += bitmap.Bit(x, y) != page.Bit(rc.left - 4 + x, rc.top - 4 + y);
            EXPECT_EQ(mismatches, 0);
        }
        OrientRect none;
        EXPECT_EQ(TessHostItemRect(layout, 0, 2, &none), -1);
        TessHostFreeLayout(layout);
    }
}

TEST(HostInkLayout, NoLineNoLayout) {
    TestImage page(800, 600, 1);
    TextBlock block;
    std::memset(&block, 0, sizeof block);
    block.rc = OrientRect{0, 0, 799, 599};
    EXPECT_EQ(TessHostInkLayout(page.Rows(), 800, 600, 300, &block, 8), nullptr) << "blank";
    Glyph(page, 100, 100, 60, 60);
    TessHostLayout *one = TessHostInkLayout(page.Rows(), 800, 600, 300, &block, 8);
    EXPECT_NE(one, nullptr);
    TessHostFreeLayout(one);
    EXPECT_EQ(TessHostInkLayout(page.Rows(), 800, 600, 300, &block, 0), nullptr) << "no place";
    EXPECT_EQ(TessHostInkLayout(nullptr, 800, 600, 300, &block, 8), nullptr);
    EXPECT_EQ(TessHostInkLayout(page.Rows(), 800, 600, 300, nullptr, 8), nullptr);
    block.byKind = 2;
    EXPECT_EQ(TessHostInkLayout(page.Rows(), 800, 600, 300, &block, 8), nullptr);
}

} // namespace

// The bounded count of glyph-sized pieces agrees with the block's count
// (Leptonica's 8-connected components) and stops just past its limit.
namespace {

TEST(HostGlyphPieces, CountsAsTheInkBlockDoesAndStopsPastTheLimit) {
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const int32_t w = 200 + static_cast<int32_t>(random() % 700);
        const int32_t h = 150 + static_cast<int32_t>(random() % 500);
        const int32_t dpi = round % 2 ? 200 : 300;
        TestImage page(w, h, 1);
        // Blobs of every size from specks to larger than an inch, rings,
        // and pieces touching only at a corner.
        const int blobs = static_cast<int>(random() % 120);
        for (int i = 0; i < blobs; ++i) {
            const int32_t bw = 1 + static_cast<int32_t>(random() % (random() % 4 ? 40 : 400));
            const int32_t bh = 1 + static_cast<int32_t>(random() % (random() % 4 ? 40 : 400));
            const int32_t x = static_cast<int32_t>(random() % w), y = static_cast<int32_t>(random() % h);
            const int32_t cw = std::min(bw, w - x), ch = std::min(bh, h - y);
            if (random() % 3) FillRect(page, x, y, cw, ch);
            else if (cw > 8 && ch > 8) Glyph(page, x, y, cw, ch);
            if (random() % 4 == 0 && x + cw + 3 < w && y + ch + 3 < h)
                FillRect(page, x + cw, y + ch, 3, 3); // meets the blob at a corner
        }
        TextBlock block;
        int32_t expected = -1;
        TessHostInkBlock(page.Rows(), w, h, dpi, &block, &expected);
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << expected << " pieces");
        EXPECT_EQ(TessHostGlyphPieces(page.Rows(), w, h, dpi, 1 << 20), expected);
        for (const int32_t limit : {0, 5, 40})
            EXPECT_EQ(TessHostGlyphPieces(page.Rows(), w, h, dpi, limit), std::min(expected, limit + 1))
                << "limit " << limit;
    }
}

TEST(HostGlyphPieces, ASamplePageHasHundredsAndBadArgumentsNone) {
    PIX *pix = LoadSample(SamplePage{"jpn_h_0.tif", "jpn", 0, false}, false);
    ASSERT_NE(pix, nullptr);
    nvhost::RowImage rows;
    ASSERT_TRUE(nvhost::RowsFromPix(pix, &rows));
    pixDestroy(&pix);
    TextBlock block;
    int32_t expected = -1;
    ASSERT_EQ(TessHostInkBlock(rows.Rows(), rows.width, rows.height, 300, &block, &expected), 0);
    EXPECT_GT(expected, 500);
    EXPECT_EQ(TessHostGlyphPieces(rows.Rows(), rows.width, rows.height, 300, 1 << 20), expected);
    EXPECT_EQ(TessHostGlyphPieces(rows.Rows(), rows.width, rows.height, 300, 40), 41);
    EXPECT_EQ(TessHostGlyphPieces(nullptr, 10, 10, 300, 40), -1);
    EXPECT_EQ(TessHostGlyphPieces(rows.Rows(), 0, 10, 300, 40), -1);
    EXPECT_EQ(TessHostGlyphPieces(rows.Rows(), rows.width, rows.height, 300, -1), -1);
}

} // namespace
