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

struct OrientCase {
    SamplePage page;
    bool layoutBlocks;
};

void PrintTo(const OrientCase &c, std::ostream *os) {
    *os << c.page.file << (c.layoutBlocks ? " with layout blocks" : " sampled");
}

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
    pixDestroy(&pix);
    TessHostSetResolution(300);
    TessHostLayout *layout = TessHostAnalysePage(page.Rows(), page.width, page.height, 300);
    ASSERT_NE(layout, nullptr);

    AutoOrientParams params;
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
    const int32_t status = AutoOrient(&params, 0);
    TessHostFreeLayout(layout);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(params.nOrientation, c.page.code);
}

INSTANTIATE_TEST_SUITE_P(Samples, HostAutoOrient, testing::ValuesIn(Cases()), CaseName);

} // namespace
