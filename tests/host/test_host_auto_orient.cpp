// AutoOrient with the Tesseract host on every bundled sample page.
#include "host_samples.h"

#include <nvorient.h>
#include <nvorient_tesseract.h>

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstring>
#include <ostream>
#include <string>

namespace {

// Each sample page runs in both modes. The flag decides whether AutoOrient is handed the layout's
// text blocks or finds pBlocks null and nBlockCount 0.
struct OrientCase {
    SamplePage page;
    bool layoutBlocks;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter, which
// would otherwise be dumped as raw bytes.
void PrintTo(const OrientCase &c, std::ostream *os) {
    *os << c.page.file << (c.layoutBlocks ? " with layout blocks" : " sampled");
}

// Test names may not hold a dot, so the extension is cut, and the suffix keeps a page's two cases
// unique: "jpn_h_1.tif" becomes "jpn_h_1_layout" and "jpn_h_1_sampled".
std::string CaseName(const testing::TestParamInfo<OrientCase> &info) {
    std::string name = info.param.page.file;
    return name.substr(0, name.find('.')) + (info.param.layoutBlocks ? "_layout" : "_sampled");
}

std::vector<OrientCase> Cases() {
    std::vector<OrientCase> cases;
    for (const SamplePage &p : SamplePages()) {
        cases.push_back({p, false});
        cases.push_back({p, true});
    }
    return cases;
}

class HostAutoOrient : public testing::TestWithParam<OrientCase> {};

TEST_P(HostAutoOrient, FindsTheTurnThatPutsTheSampleUpright) {
    const OrientCase c = GetParam();
    char message[256];
    ASSERT_EQ(TessHostInit(c.page.language.c_str(), nullptr, message, sizeof message), 0) << message;
    PIX *pix = LoadSample(c.page, false);
    ASSERT_NE(pix, nullptr);
    nvhost::RowImage page;
    ASSERT_TRUE(nvhost::RowsFromPix(pix, &page));
    // The PIX ends here; from now on the layout analysis and AutoOrient both work from the rows
    // held by page, which must outlive them.
    pixDestroy(&pix);
    TessHostSetResolution(300);
    TessHostLayout *layout = TessHostAnalysePage(page.Rows(), page.width, page.height, 300);
    ASSERT_NE(layout, nullptr);

    AutoOrientParams params;
    // Zeroing matters for the sampled case, which never sets pBlocks or nBlockCount and relies on
    // them being null and 0.
    std::memset(&params, 0, sizeof params);
    params.nWidth = page.width;
    params.nHeight = page.height;
    params.ppRows = page.Rows();
    params.nXRes = params.nYRes = 300;
    params.pfnRecognize = TessHostRecognize;
    params.pfnBlockImage = TessHostBlockImage;
    params.pLayout = TessHostPageLayout(layout);
    params.nOrientation = 0;
    if (c.layoutBlocks) {
        int32_t count = 0;
        params.pBlocks = const_cast<TextBlock *>(TessHostTextBlocks(layout, &count));
        params.nBlockCount = count;
        ASSERT_GT(count, 0);
    }
    // The layout has to live through this call, as params points into it. The status is kept so
    // that the layout can be freed before the checks.
    const int32_t status = AutoOrient(&params, 0);
    TessHostFreeLayout(layout);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(params.nOrientation, c.page.code);
}

INSTANTIATE_TEST_SUITE_P(Samples, HostAutoOrient, testing::ValuesIn(Cases()), CaseName);

} // namespace

namespace {

// The fallback pass over the host's layout: a recogniser that reads nothing
// until the library asks for block images leaves every sampling pass
// without a vote, so the answer can only come from Tesseract's lines as
// TessHostBlockImage draws them.
struct FallbackOnly {
    bool blockImageSeen = false;
    int blockReadings = 0;
};
// Global because neither callback's signature has room for test state; CountingBlockImage writes
// the flag that BlindUntilFallback reads.
FallbackOnly g_fallback;

int32_t BlindUntilFallback(RecogRequest *request) {
    if (!g_fallback.blockImageSeen) return 0; // no result: the turn scores 255
    // Counts calls, whatever TessHostRecognize then returns.
    ++g_fallback.blockReadings;
    return TessHostRecognize(request);
}

int32_t CountingBlockImage(PageLayout *layout, RecogRequest *page, int32_t block, int32_t item,
                           RecogRequest *image, uint8_t phase) {
    // Set before the drawing is delegated, so the first request opens the recogniser even if that
    // drawing fails.
    g_fallback.blockImageSeen = true;
    return TessHostBlockImage(layout, page, block, item, image, phase);
}

class HostFallback : public testing::TestWithParam<const char *> {};

TEST_P(HostFallback, LayoutLinesAloneGiveTheOrientation) {
    // Only the file name matters at first: the loop replaces the whole record with the matching
    // sample's, which brings in the expected code and the language.
    SamplePage page{GetParam(), "jpn", 0, false};
    for (const SamplePage &p : SamplePages())
        if (p.file == page.file) page = p;
    char message[256];
    ASSERT_EQ(TessHostInit(page.language.c_str(), nullptr, message, sizeof message), 0) << message;
    PIX *pix = LoadSample(page, false);
    ASSERT_NE(pix, nullptr);
    nvhost::RowImage rows;
    ASSERT_TRUE(nvhost::RowsFromPix(pix, &rows));
    pixDestroy(&pix);
    TessHostSetResolution(300);
    TessHostLayout *layout = TessHostAnalysePage(rows.Rows(), rows.width, rows.height, 300);
    ASSERT_NE(layout, nullptr);

    AutoOrientParams params;
    std::memset(&params, 0, sizeof params);
    params.nWidth = rows.width;
    params.nHeight = rows.height;
    params.ppRows = rows.Rows();
    params.nXRes = params.nYRes = 300;
    params.pfnRecognize = BlindUntilFallback;
    params.pfnBlockImage = CountingBlockImage;
    params.pLayout = TessHostPageLayout(layout);
    // The state outlives a test case, so it is reset just before AutoOrient; otherwise a flag left
    // by the previous page would let the sampling passes read.
    g_fallback = FallbackOnly();
    const int32_t status = AutoOrient(&params, 0);
    TessHostFreeLayout(layout);
    EXPECT_TRUE(g_fallback.blockImageSeen);
    // Together with the flag this shows that the orientation checked below rests on readings made
    // after a block image was requested.
    EXPECT_GE(g_fallback.blockReadings, 4);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(params.nOrientation, page.code);
}

INSTANTIATE_TEST_SUITE_P(Samples, HostFallback,
                         testing::Values("jpn_h_1.tif", "jpn_h_2.tif", "jpn_v_0.tif", "jpn_v_3.tif"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
