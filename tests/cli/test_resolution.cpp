// A page without a resolution: estimated from its glyphs.
#include <resolution.h>

#include "cli_support.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

namespace {

TEST(ResolutionForGlyphSize, NearestCommonResolution) {
    struct Case { int glyph, dpi; };
    const Case cases[] = {{0, 0}, {-3, 0}, {40, 300}, {37, 300}, {44, 300}, {20, 150},
                          {27, 200}, {53, 400}, {80, 600}, {10, 75}, {160, 1200}, {400, 1200}};
    for (const Case &c : cases) EXPECT_EQ(nvcli::ResolutionForGlyphSize(c.glyph), c.dpi) << c.glyph;
}

// The sample pages are set at 10.5 pt and 300 dpi; scaled, they must be
// seen at the scaled resolution.
TEST(EstimateResolution, FindsTheResolutionOfScaledSamplePages) {
    struct Case { const char *file; float scale; int dpi; };
    const Case cases[] = {
        {"jpn_h_0.tif", 1.0f, 300}, {"jpn_v_1.tif", 1.0f, 300}, {"chi_sim_h_1.tif", 1.0f, 300},
        {"jpn_h_2.tif", 0.5f, 150}, {"jpn_v_0.tif", 2.0f, 600}, {"chi_sim_v_2.tif", 2.0f / 3, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " x" << c.scale);
        PIX *pix = pixRead(Sample(c.file).c_str());
        ASSERT_NE(pix, nullptr);
        PIX *scaled = c.scale == 1.0f ? pixClone(pix) : pixScaleBinary(pix, c.scale, c.scale);
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(nvcli::EstimateResolution(scaled), c.dpi) << "glyph size " << nvcli::GlyphSize(scaled);
        pixDestroy(&scaled);
        pixDestroy(&pix);
    }
}

TEST(EstimateResolution, APageWithoutGlyphsFallsBackTo300) {
    PIX *blank = pixCreate(1000, 1400, 1);
    EXPECT_EQ(nvcli::GlyphSize(blank), 0);
    EXPECT_EQ(nvcli::EstimateResolution(blank), 300);
    pixDestroy(&blank);
    PIX *grey = pixCreate(100, 100, 8);
    EXPECT_EQ(nvcli::GlyphSize(grey), 0) << "only 1-bit pages are measured";
    pixDestroy(&grey);
}

} // namespace
