// A page without a resolution: estimated from its glyphs.
#include <resolution.h>

#include "cli_support.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

namespace {

// The table follows 300 dpi for a 40 pixel glyph, or 7.5 dpi a pixel, moved to the nearest common
// value: 37 gives 277.5 and so 300, 27 gives 202.5 and so 200. A size of 400 would give 3000 but
// stops at 1200, and sizes of zero or less give 0, for unknown.
TEST(ResolutionForGlyphSize, NearestCommonResolution) {
    struct Case { int glyph, dpi; };
    const Case cases[] = {{0, 0}, {-3, 0}, {40, 300}, {37, 300}, {44, 300}, {20, 150},
                          {27, 200}, {53, 400}, {80, 600}, {10, 75}, {160, 1200}, {400, 1200}};
    for (const Case &c : cases) EXPECT_EQ(nvcli::ResolutionForGlyphSize(c.glyph), c.dpi) << c.glyph;
}

// The sample pages are set at 10.5 pt and 300 dpi; scaled, they must be
// seen at the scaled resolution.
TEST(EstimateResolution, FindsTheResolutionOfScaledSamplePages) {
    // The expected dpi is 300 times the scale, so 2/3 gives 200.
    struct Case { const char *file; float scale; int dpi; };
    const Case cases[] = {
        {"jpn_h_0.tif", 1.0f, 300}, {"jpn_v_1.tif", 1.0f, 300}, {"chi_sim_h_1.tif", 1.0f, 300},
        {"jpn_h_2.tif", 0.5f, 150}, {"jpn_v_0.tif", 2.0f, 600}, {"chi_sim_v_2.tif", 2.0f / 3, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " x" << c.scale);
        PIX *pix = pixRead(Sample(c.file).c_str());
        ASSERT_NE(pix, nullptr);
        // At scale 1 a clone is taken, so that both branches give a reference of their own and the
        // two pixDestroy calls below stay balanced.
        PIX *scaled = c.scale == 1.0f ? pixClone(pix) : pixScaleBinary(pix, c.scale, c.scale);
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(nvcli::EstimateResolution(scaled), c.dpi) << "glyph size " << nvcli::GlyphSize(scaled);
        pixDestroy(&scaled);
        pixDestroy(&pix);
    }
}

// pixCreate clears the pixels, and 0 is white at 1 bit, so the page is blank. Its glyph size of 0
// must end in a usable 300, not in the 0 that ResolutionForGlyphSize gives.
TEST(EstimateResolution, APageWithoutGlyphsFallsBackTo300) {
    PIX *blank = pixCreate(1000, 1400, 1);
    EXPECT_EQ(nvcli::GlyphSize(blank), 0);
    EXPECT_EQ(nvcli::EstimateResolution(blank), 300);
    pixDestroy(&blank);
    PIX *grey = pixCreate(100, 100, 8);
    EXPECT_EQ(nvcli::GlyphSize(grey), 0) << "only 1-bit pages are measured";
    pixDestroy(&grey);
}

// Only an undecided page of small glyphs, with no resolution to believe
// and read at its own size, small enough, is read again enlarged.
TEST(ReadEnlarged, OnlyUndecidedSmallGlyphPagesOfNoKnownResolution) {
    struct Case {
        const char *what;
        int32_t optionDpi;
        bool rendered;
        int32_t width, height, fileDpi, reduction;
        bool decided;
        int32_t searched;
        bool enlarged;
    };
    // The first row meets every condition; each row that expects false breaks one of them, so a
    // failure points at the condition concerned. The row at kSmallGlyphDpi shows that this bound
    // is included, and the last row is one pixel past the side limit in height.
    const Case cases[] = {
        {"undecided at 75 dpi estimated", 0, false, 640, 480, 0, 1, false, 75, true},
        {"at the bound, 100 dpi", 0, false, 640, 480, 0, 1, false, nvcli::kSmallGlyphDpi, true},
        {"a file that says 72 dpi (not believed)", 0, false, 640, 480, 72, 1, false, 75, true},
        {"decided", 0, false, 640, 480, 0, 1, true, 75, false},
        {"glyphs of text size, 150 dpi", 0, false, 640, 480, 0, 1, false, 150, false},
        {"--dpi given", 300, false, 640, 480, 0, 1, false, 75, false},
        {"a PDF page rendered", 0, true, 640, 480, 0, 1, false, 75, false},
        {"a file's own 200 dpi", 0, false, 640, 480, 200, 1, false, 75, false},
        {"a detection copy reduced", 0, false, 640, 480, 0, 2, false, 75, false},
        {"a large page", 0, false, 3000, nvcli::kEnlargedMostSide + 1, 0, 1, false, 75, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A page without content is enough, since the resolution found from the glyphs is passed
        // in as searched.
        PIX *page = pixCreate(c.width, c.height, 8);
        // The file's own resolution travels in the page itself; 0 stands for a file that gives
        // none.
        pixSetResolution(page, c.fileDpi, c.fileDpi);
        EXPECT_EQ(nvcli::ReadEnlarged(c.optionDpi, c.rendered, page, c.reduction, c.decided, c.searched),
                  c.enlarged);
        pixDestroy(&page);
    }
}

} // namespace
