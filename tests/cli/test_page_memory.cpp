// Large pages in bounded memory, and the page memory limit: a colour page
// written at test time (a sample scaled up five times, about 110 MB
// decoded) is detected without holding it (its peak beside a small page's
// peak in the same test), fixed holding only its turned copy, and past a
// lowered limit (NVORIENT_PAGE_MEMORY_MB) refused with exit status 6 and
// nothing written where it must be held whole (BMP, which Leptonica decodes
// whole; fix of any format), while a page read in pieces still passes.
#include <page_io.h>

#include "cli_support.h"
#include "json.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
const bool kMeasuresMemory = false; // AddressSanitizer's own memory hides the page's
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kMeasuresMemory = false;
#else
const bool kMeasuresMemory = true;
#endif
#else
const bool kMeasuresMemory = true;
#endif

const int kScale = 5;

// The sample page (turned a quarter, 300 dpi) as colour, kScale times larger.
Pix *LargeColourPage() {
    PIX *sample = pixRead(Sample("jpn_h_1.tif").c_str());
    PIX *grey = sample ? pixConvertTo8(sample, 0) : nullptr;
    PIX *big = grey ? pixScale(grey, kScale, kScale) : nullptr;
    PIX *colour = big ? pixConvertTo32(big) : nullptr;
    if (colour) pixSetResolution(colour, 300 * kScale, 300 * kScale);
    pixDestroy(&sample);
    pixDestroy(&grey);
    pixDestroy(&big);
    return colour;
}

int64_t Megabytes(int64_t bytes) { return bytes >> 20; }

bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class PageMemory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setMsgSeverity(L_SEVERITY_NONE);
        dir_ = new ScratchDir;
        PIX *page = LargeColourPage();
        ASSERT_NE(page, nullptr);
        pageBytes_ = static_cast<int64_t>(pixGetWpl(page)) * 4 * pixGetHeight(page);
        ASSERT_EQ(pixWrite(Path("big.tif").c_str(), page, IFF_TIFF_LZW), 0);
        ASSERT_EQ(pixWrite(Path("big.pnm").c_str(), page, IFF_PNM), 0);
        ASSERT_EQ(pixWrite(Path("big.bmp").c_str(), page, IFF_BMP), 0);
        ASSERT_EQ(pixWriteJpeg(Path("big.jpg").c_str(), page, 90, 0), 0);
        pixDestroy(&page);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Path(const std::string &name) { return dir_->Path(name); }
    static ScratchDir *dir_;
    static int64_t pageBytes_;
};

ScratchDir *PageMemory::dir_ = nullptr;
int64_t PageMemory::pageBytes_ = 0;

TEST_F(PageMemory, AHugePageIsDetectedAndFixedWithoutAWholeCopy) {
    if (!kMeasuresMemory) GTEST_SKIP() << "peak memory is not the page's under AddressSanitizer";
    const int64_t mb = Megabytes(pageBytes_);
    ASSERT_GT(mb, 90) << "the page must dwarf what the search itself takes";
    // The same work on a small page: the models, the search, the command.
    const CommandResult small = RunNvorient({"detect", "--json", Sample("jpn_h_1.tif")});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    const long base = small.peakKb / 1024;

    const CommandResult detect = RunNvorient({"detect", "--json", Path("big.tif")});
    ASSERT_EQ(detect.exitCode, 0) << detect.err;
    Json result;
    ASSERT_TRUE(ParseJson(Lines(detect.out)[0], &result));
    EXPECT_EQ(result["orientation"].number, 1);
    EXPECT_EQ(result["reduction"].number, 4);
    // Decoded whole, Leptonica would hold the page twice (libtiff's raster
    // and the Pix); read in pieces, only the reduced copy.
    EXPECT_LT(detect.peakKb / 1024 - base, mb / 2)
        << "peak " << detect.peakKb / 1024 << " MB against " << base << " MB for a small page; the page is "
        << mb << " MB";

    // fix holds the turned page (turned as it is decoded), nothing else at
    // full size: before, the page, its rows, the turned rows and the turned
    // page.
    const CommandResult fix = RunNvorient({"fix", Path("big.tif"), Path("fixed.tif")});
    ASSERT_EQ(fix.exitCode, 0) << fix.err;
    EXPECT_LT(fix.peakKb / 1024 - base, mb + mb / 2)
        << "peak " << fix.peakKb / 1024 << " MB against " << base << " MB for a small page; the page is "
        << mb << " MB";
    PIX *fixed = pixRead(Path("fixed.tif").c_str());
    PIX *page = pixRead(Path("big.tif").c_str());
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(page, nullptr);
    PIX *expected = pixRotateOrth(page, 1);
    l_int32 same = 0;
    pixEqual(fixed, expected, &same);
    EXPECT_TRUE(same) << "the fixed page is the page turned";
    pixDestroy(&fixed);
    pixDestroy(&page);
    pixDestroy(&expected);
}

TEST_F(PageMemory, PastTheLimitAPageIsRefusedWithItsOwnStatus) {
    // A limit below the page's size, above its detection copy's.
    const int64_t mb = Megabytes(pageBytes_);
    const std::string limit = std::string(nvcli::kPageMemoryVariable) + "=" + std::to_string(mb / 2);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int exitCode;
        const char *output; // must not appear (fix past the limit writes nothing)
    };
    const Case cases[] = {
        // Read in pieces: only the reduced copy is held.
        {"detect, TIFF", {"detect", Path("big.tif")}, 0, nullptr},
        {"detect, JPEG", {"detect", Path("big.jpg")}, 0, nullptr},
        {"detect, PNM", {"detect", Path("big.pnm")}, 0, nullptr},
        // Decoded whole: the page itself is past the limit.
        {"detect, BMP", {"detect", Path("big.bmp")}, 6, nullptr},
        {"fix, BMP into PNG", {"fix", Path("big.bmp"), Path("out.png")}, 6, "out.png"},
        // Turned at full size.
        {"fix, TIFF", {"fix", Path("big.tif"), Path("out.tif")}, 6, "out.tif"},
        {"fix, TIFF into PNG", {"fix", Path("big.tif"), Path("out.png")}, 6, "out.png"},
        {"fix, JPEG without re-encoding", {"fix", Path("big.jpg"), Path("out.jpg")}, 6, "out.jpg"},
        {"fix, PNM", {"fix", Path("big.pnm"), Path("out.pnm")}, 6, "out.pnm"},
    };
    const std::string before = ReadBytes(Path("big.tif"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult r = RunNvorient(c.args, {limit});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 6) {
            EXPECT_NE(r.err.find("more than nvorient's limit of " + std::to_string(mb / 2) + " MB for one page; set " +
                                 nvcli::kPageMemoryVariable),
                      std::string::npos)
                << r.err;
            if (c.output) EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
        }
        if (c.output) EXPECT_FALSE(Exists(Path(c.output))) << "nothing is written past the limit";
    }
    EXPECT_EQ(ReadBytes(Path("big.tif")), before);
    // Within the limit the same fix is done.
    const CommandResult allowed =
        RunNvorient({"fix", Path("big.tif"), Path("out.tif")},
                    {std::string(nvcli::kPageMemoryVariable) + "=" + std::to_string(4 * mb)});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_TRUE(Exists(Path("out.tif")));
}

TEST_F(PageMemory, TheWorstStatusOfABatchOrdersTooLargeAmongTheOthers) {
    const std::string limit = std::string(nvcli::kPageMemoryVariable) + "=" + std::to_string(Megabytes(pageBytes_) / 2);
    // A page past the limit beside a good page: 6; beside a missing file: 3.
    EXPECT_EQ(RunNvorient({"detect", Path("big.bmp"), Sample("jpn_h_1.tif")}, {limit}).exitCode, 6);
    EXPECT_EQ(RunNvorient({"detect", Path("big.bmp"), Path("missing.png")}, {limit}).exitCode, 3);
}

} // namespace
