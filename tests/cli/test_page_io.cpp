// Reading pages: formats, multi-page TIFF, binarisation, and every way a
// file can be unusable, refused with a message before anything big is
// allocated.
#include <page_io.h>

#include "cli_support.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string PngChunk(const std::string &type, const std::string &data) {
    return BigEndian(static_cast<uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

// A valid PNG header claiming w x h pixels, with no pixel data at all.
std::string PngHeaderOnly(uint32_t w, uint32_t h) {
    const std::string ihdr = BigEndian(w) + BigEndian(h) + std::string("\x01\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IEND", "");
}

struct BadFile {
    const char *name;
    std::string bytes;
    const char *message;
    bool atOpen; // refused when opened, else when the page is read
};

TEST(ImageFiles, UnusableFilesAreRefusedWithAReason) {
    setMsgSeverity(L_SEVERITY_NONE);
    ScratchDir dir;
    PIX *sample = pixRead(Sample("jpn_h_0.tif").c_str());
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(pixWrite(dir.Path("good.png").c_str(), sample, IFF_PNG), 0);
    pixDestroy(&sample);
    const std::string png = ReadBytes(dir.Path("good.png"));
    const BadFile cases[] = {
        {"empty.png", "", "empty", true},
        {"text.png", "this is not an image\n", "not an image", true},
        {"truncated.png", png.substr(0, png.size() / 3), "cannot decode", false},
        {"huge.png", PngHeaderOnly(100000, 100000), "larger than nvorient accepts", false},
        {"wide.png", PngHeaderOnly(40000, 10), "larger than nvorient accepts", false},
        {"huge.pbm", "P4\n30000 30000\n", "larger than nvorient accepts", false},
    };
    for (const BadFile &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.Path(c.name), c.bytes);
        nvcli::ImageFile file;
        std::string error;
        const bool opened = nvcli::OpenImageFile(dir.Path(c.name), &file, &error);
        if (c.atOpen) {
            EXPECT_FALSE(opened);
        } else {
            ASSERT_TRUE(opened) << error;
            EXPECT_EQ(nvcli::ReadPage(file, 0, &error), nullptr);
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    nvcli::ImageFile file;
    std::string error;
    EXPECT_FALSE(nvcli::OpenImageFile(dir.Path("missing.png"), &file, &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(nvcli::OpenImageFile(dir.Dir(), &file, &error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
}

TEST(ImageFiles, MultiPageTiffPagesAreReadOneByOne) {
    ScratchDir dir;
    const std::string path = dir.Path("three.tif");
    const char *pages[] = {"jpn_h_0.tif", "jpn_v_1.tif", "chi_sim_h_1.tif"};
    for (int i = 0; i < 3; ++i) {
        PIX *p = pixRead(Sample(pages[i]).c_str());
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(pixWriteTiff(path.c_str(), p, IFF_TIFF_G4, i ? "a" : "w"), 0);
        pixDestroy(&p);
    }
    nvcli::ImageFile file;
    std::string error;
    ASSERT_TRUE(nvcli::OpenImageFile(path, &file, &error)) << error;
    EXPECT_TRUE(file.isTiff);
    ASSERT_EQ(file.pageCount, 3);
    for (int i = 0; i < 3; ++i) {
        PIX *page = nvcli::ReadPage(file, i, &error);
        PIX *expected = pixRead(Sample(pages[i]).c_str());
        ASSERT_NE(page, nullptr) << error;
        l_int32 same = 0;
        pixEqual(page, expected, &same);
        EXPECT_TRUE(same) << "page " << i;
        EXPECT_EQ(pixGetXRes(page), 300);
        pixDestroy(&page);
        pixDestroy(&expected);
    }
}

TEST(ImageFiles, GreyAndColourPagesAreBinarisedToTheirText) {
    PIX *bits = pixRead(Sample("jpn_v_0.tif").c_str());
    ASSERT_NE(bits, nullptr);
    // A grey page on uneven paper: light grey background getting darker to
    // the right, dark grey ink.
    PIX *grey = pixConvert1To8(nullptr, bits, 200, 40);
    const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey);
    for (l_int32 y = 0; y < h; ++y)
        for (l_int32 x = 0; x < w; ++x) {
            l_uint32 v;
            pixGetPixel(grey, x, y, &v);
            if (v > 100) pixSetPixel(grey, x, y, v - static_cast<l_uint32>(50 * x / w));
        }
    PIX *colour = pixConvertTo32(grey);
    for (const auto method : {nvcli::Binarisation::kOtsu, nvcli::Binarisation::kSauvola})
    for (PIX *page : {grey, colour}) {
        SCOPED_TRACE(testing::Message() << pixGetDepth(page) << " bits, "
                                        << (method == nvcli::Binarisation::kOtsu ? "Otsu" : "Sauvola"));
        PIX *binary = nvcli::BinarisePage(page, method);
        ASSERT_NE(binary, nullptr);
        ASSERT_EQ(pixGetDepth(binary), 1);
        l_int32 diff = 0, ink = 0;
        pixCountPixels(bits, &ink, nullptr);
        PIX *x = pixXor(nullptr, binary, bits);
        pixCountPixels(x, &diff, nullptr);
        EXPECT_LT(diff, ink / 50) << "binarised as the original bits, within 2 %";
        pixDestroy(&x);
        pixDestroy(&binary);
    }
    pixDestroy(&colour);
    pixDestroy(&grey);
    pixDestroy(&bits);
}

// A scan of a book page: faint grey print on light paper, the paper inside
// the scanner's dark background. Sauvola's threshold keeps the strokes
// (Otsu's, after background normalisation, loses most of them).
TEST(ImageFiles, FaintPrintInsideADarkFrameKeepsItsStrokes) {
    PIX *bits = pixRead(Sample("jpn_v_0.tif").c_str());
    ASSERT_NE(bits, nullptr);
    const l_int32 w = pixGetWidth(bits), h = pixGetHeight(bits);
    const l_int32 fw = w / 8, fh = h / 8; // the frame: an eighth of each side
    PIX *grey = pixConvert1To8(nullptr, bits, 215, 150);
    for (l_int32 y = 0; y < h; ++y)
        for (l_int32 x = 0; x < w; ++x)
            if (x < fw || x >= w - fw || y < fh || y >= h - fh) pixSetPixel(grey, x, y, 15);
    PIX *binary = nvcli::BinarisePage(grey, nvcli::Binarisation::kSauvola);
    ASSERT_NE(binary, nullptr);
    BOX *inside = boxCreate(fw + 20, fh + 20, w - 2 * fw - 40, h - 2 * fh - 40);
    PIX *want = pixClipRectangle(bits, inside, nullptr);
    PIX *got = pixClipRectangle(binary, inside, nullptr);
    l_int32 ink = 0, diff = 0;
    pixCountPixels(want, &ink, nullptr);
    ASSERT_GT(ink, 1000) << "the sample has text inside the frame";
    PIX *x = pixXor(nullptr, got, want);
    pixCountPixels(x, &diff, nullptr);
    EXPECT_LT(diff, ink / 20) << "the print inside the frame, within 5 %";
    for (PIX *q : {x, got, want, binary, grey, bits}) pixDestroy(&q);
    boxDestroy(&inside);
}

// Draws bars across a run at (x, y): `widths` alternate bar and space, in
// modules of `module` pixels, each bar `length` long; lying (turned a
// quarter) when `lying`. Returns the run's extent across the bars.
l_int32 DrawBars(PIX *page, l_int32 x, l_int32 y, const std::vector<int> &widths, l_int32 module,
                 l_int32 length, bool lying) {
    l_int32 at = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        const l_int32 w = widths[i] * module;
        if (i % 2 == 0) {
            if (lying) pixRasterop(page, x, y + at, length, w, PIX_SET, nullptr, 0, 0);
            else pixRasterop(page, x + at, y, w, length, PIX_SET, nullptr, 0, 0);
        }
        at += w;
    }
    return at;
}

// The bar and space widths of a barcode of `bars` bars, 1 to 4 modules.
std::vector<int> BarcodeWidths(int bars) {
    std::vector<int> widths;
    uint32_t state = 7;
    for (int i = 0; i < 2 * bars - 1; ++i) {
        state = state * 1664525u + 1013904223u;
        widths.push_back(1 + static_cast<int>((state >> 16) % 4));
    }
    return widths;
}

// Set pixels of `a` and `b` that differ, within `box` (whole page when null)
// or outside it (`outside`).
l_int32 Differing(PIX *a, PIX *b, BOX *box, bool outside) {
    PIX *x = pixXor(nullptr, a, b);
    if (box && outside) pixClearInRect(x, box);
    PIX *in = box && !outside ? pixClipRectangle(x, box, nullptr) : pixClone(x);
    l_int32 n = 0;
    pixCountPixels(in, &n, nullptr);
    pixDestroy(&in);
    pixDestroy(&x);
    return n;
}

// A ticket's or a label's barcode on a page of text, standing and lying,
// clean and with its thin bars lost (as blur and a threshold lose them):
// its bars are cleared, and nothing else of the page.
TEST(Barcodes, BarsAreClearedAndTheTextKept) {
    setMsgSeverity(L_SEVERITY_NONE);
    struct Case { const char *what; int bars; l_int32 module, length; bool lying, thinLost; };
    const Case cases[] = {{"standing", 30, 2, 60, false, false}, {"lying", 30, 2, 60, true, false},
                          {"small", 24, 1, 20, false, false},   {"thin bars lost", 40, 2, 50, false, true}};
    PIX *text = pixRead(Sample("jpn_h_0.tif").c_str());
    ASSERT_NE(text, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PIX *page = pixCopy(nullptr, text);
        // A blank place for the barcode, below the text's last lines.
        const l_int32 x = 200, y = pixGetHeight(page) - 260;
        pixRasterop(page, x - 10, y - 10, 800, 240, PIX_CLR, nullptr, 0, 0);
        PIX *before = pixCopy(nullptr, page);
        std::vector<int> widths = BarcodeWidths(c.bars);
        if (c.thinLost)
            for (size_t i = 0; i < widths.size(); i += 2)
                if (widths[i] == 1) widths[i] = 0; // a bar of one module gone
        const l_int32 extent = DrawBars(page, x, y, widths, c.module, c.length, c.lying);
        BOX *code = c.lying ? boxCreate(x, y, c.length, extent) : boxCreate(x, y, extent, c.length);
        PIX *drawn = pixCopy(nullptr, page);
        EXPECT_GE(nvcli::EraseBarcodes(page), nvcli::kBarcodeBars);
        EXPECT_EQ(Differing(page, before, code, false), 0) << "the barcode's bars cleared";
        EXPECT_EQ(Differing(page, drawn, code, true), 0) << "nothing cleared outside it";
        boxDestroy(&code);
        for (PIX *q : {drawn, before, page}) pixDestroy(&q);
    }
    pixDestroy(&text);
}

// BinarisePage clears a barcode from a page it binarises (grey or colour),
// and leaves a 1-bit page as it is, bars and all.
TEST(Barcodes, AreClearedFromGreyPagesAndOneBitPagesPassAsTheyAre) {
    setMsgSeverity(L_SEVERITY_NONE);
    PIX *page = pixRead(Sample("jpn_h_0.tif").c_str());
    ASSERT_NE(page, nullptr);
    const l_int32 x = 200, y = pixGetHeight(page) - 260;
    pixRasterop(page, x - 10, y - 10, 800, 240, PIX_CLR, nullptr, 0, 0);
    const l_int32 extent = DrawBars(page, x, y, BarcodeWidths(30), 2, 60, false);
    BOX *code = boxCreate(x, y, extent, 60);
    PIX *grey = pixConvert1To8(nullptr, page, 255, 0);
    ASSERT_NE(grey, nullptr);
    PIX *fromGrey = nvcli::BinarisePage(grey, nvcli::Binarisation::kOtsu);
    PIX *fromBits = nvcli::BinarisePage(page, nvcli::Binarisation::kOtsu);
    ASSERT_NE(fromGrey, nullptr);
    ASSERT_NE(fromBits, nullptr);
    PIX *inCode = pixClipRectangle(fromGrey, code, nullptr);
    l_int32 left = -1;
    pixCountPixels(inCode, &left, nullptr);
    EXPECT_EQ(left, 0) << "the bars binarised from grey are cleared";
    l_int32 same = 0;
    pixEqual(fromBits, page, &same);
    EXPECT_TRUE(same) << "a 1-bit page comes out bit for bit";
    boxDestroy(&code);
    for (PIX *q : {inCode, fromBits, fromGrey, grey, page}) pixDestroy(&q);
}

// What is no barcode is left alone: pages of text (tables and vertical
// writing among them), the underlines of a page's lines one under another,
// a few bars side by side, dashed rules.
TEST(Barcodes, PagesWithoutBarcodesAreLeftAsTheyAre) {
    setMsgSeverity(L_SEVERITY_NONE);
    for (const char *file : {"jpn_h_0.tif", "jpn_h_2.tif", "jpn_v_0.tif", "jpn_v_3.tif",
                             "chi_sim_h_1.tif", "chi_sim_v_2.tif"}) {
        SCOPED_TRACE(file);
        PIX *page = pixRead(Sample(file).c_str());
        ASSERT_NE(page, nullptr);
        PIX *before = pixCopy(nullptr, page);
        EXPECT_EQ(nvcli::EraseBarcodes(page), 0);
        EXPECT_EQ(Differing(page, before, nullptr, false), 0);
        pixDestroy(&before);
        pixDestroy(&page);
    }
    struct Case { const char *what; std::vector<int> widths; l_int32 module, length; bool lying; };
    const Case cases[] = {
        // 16 underlines 3 px thick, 40 px apart.
        {"underlines", std::vector<int>(31, 0), 3, 600, true},
        {"a few bars", BarcodeWidths(nvcli::kBarcodeBars - 1), 2, 60, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PIX *page = pixCreate(1200, 1000, 1);
        std::vector<int> widths = c.widths;
        if (widths[0] == 0)
            for (size_t i = 0; i < widths.size(); ++i) widths[i] = i % 2 == 0 ? 1 : 13;
        DrawBars(page, 100, 100, widths, c.module, c.length, c.lying);
        EXPECT_EQ(nvcli::EraseBarcodes(page), 0);
        pixDestroy(&page);
    }
    // Dashed rules, standing and lying: bars end to end, not side by side.
    PIX *page = pixCreate(1200, 1000, 1);
    for (int i = 0; i < 30; ++i) {
        pixRasterop(page, 100, 100 + 30 * i, 2, 20, PIX_SET, nullptr, 0, 0);
        pixRasterop(page, 200 + 30 * i, 50, 20, 2, PIX_SET, nullptr, 0, 0);
    }
    EXPECT_EQ(nvcli::EraseBarcodes(page), 0);
    pixDestroy(&page);
}

// A page enlarged twice keeps its pixels (each one four), in every depth,
// and says no resolution.
TEST(ImageFiles, EnlargedPagesAreTwiceAsLargeWithoutResolution) {
    PIX *bits = pixRead(Sample("jpn_h_0.tif").c_str());
    ASSERT_NE(bits, nullptr);
    pixSetResolution(bits, 72, 72);
    PIX *grey = pixConvert1To8(nullptr, bits, 255, 0);
    PIX *colour = pixConvertTo32(grey);
    pixCopyResolution(grey, bits);
    pixCopyResolution(colour, bits);
    for (PIX *page : {bits, grey, colour}) {
        SCOPED_TRACE(testing::Message() << pixGetDepth(page) << " bits");
        PIX *big = nvcli::EnlargePage(page);
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(pixGetWidth(big), 2 * pixGetWidth(page));
        EXPECT_EQ(pixGetHeight(big), 2 * pixGetHeight(page));
        EXPECT_EQ(pixGetXRes(big), 0);
        // Binarised and halved, the text's own bits: exactly from a 1-bit
        // page, within an eighth (the strokes' edges) from grey.
        PIX *binary = nvcli::BinarisePage(big);
        ASSERT_NE(binary, nullptr);
        PIX *halved = pixReduceRankBinary2(binary, 2, nullptr);
        ASSERT_NE(halved, nullptr);
        l_int32 ink = 0, diff = 0;
        pixCountPixels(bits, &ink, nullptr);
        PIX *x = pixXor(nullptr, halved, bits);
        pixCountPixels(x, &diff, nullptr);
        EXPECT_LE(diff, pixGetDepth(page) == 1 ? 0 : ink / 8);
        for (PIX *q : {x, halved, binary, big}) pixDestroy(&q);
    }
    for (PIX *q : {colour, grey, bits}) pixDestroy(&q);
}

TEST(ImageFiles, DepthsAreNormalisedFor1_8And24Bits) {
    struct Case { int in, out; bool colourMap; };
    const Case cases[] = {{1, 1, false}, {2, 8, false}, {4, 8, false}, {8, 8, false},
                          {16, 8, false}, {32, 32, false}, {8, 8, true}, {1, 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << (c.colourMap ? " with colour map" : ""));
        PIX *p = pixCreate(20, 10, c.in);
        if (c.colourMap) pixSetColormap(p, pixcmapCreateLinear(c.in, 1 << c.in));
        if (c.colourMap && c.in == 1) pixSetPixel(p, 3, 4, 1); // index 1: white in a linear map
        PIX *n = nvcli::NormaliseDepth(p);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(pixGetDepth(n), c.out);
        EXPECT_EQ(pixGetColormap(n), nullptr);
        if (c.colourMap && c.in == 1) {
            // Black entries are ink (set bits) once the map is gone.
            l_uint32 white = 9, black = 9;
            pixGetPixel(n, 3, 4, &white);
            pixGetPixel(n, 0, 0, &black);
            EXPECT_EQ(white, 0u);
            EXPECT_EQ(black, 1u);
        }
        pixDestroy(&n);
        pixDestroy(&p);
    }
}

TEST(ImageFiles, WritesByExtension) {
    ScratchDir dir;
    PIX *bits = pixCreate(30, 20, 1);
    PIX *grey = pixCreate(30, 20, 8);
    std::string error;
    EXPECT_TRUE(nvcli::WritePage(dir.Path("a.png"), bits, &error)) << error;
    {
        nvcli::PageWriter book;
        ASSERT_TRUE(book.Open(dir.Path("a.TIF"), &error)) << error;
        EXPECT_EQ(book.Format(), nvcli::OutputFormat::kTiff);
        EXPECT_TRUE(book.Add(bits, &error)) << error;
        EXPECT_TRUE(book.Add(grey, &error)) << error;
        EXPECT_TRUE(book.Commit(&error)) << error;
    }
    EXPECT_TRUE(nvcli::WritePage(dir.Path("a.jpg"), grey, &error)) << error;
    EXPECT_TRUE(nvcli::WritePage(dir.Path("a.pbm"), bits, &error)) << error;
    nvcli::ImageFile tiff;
    ASSERT_TRUE(nvcli::OpenImageFile(dir.Path("a.TIF"), &tiff, &error));
    EXPECT_EQ(tiff.pageCount, 2);
    for (const char *name : {"a.png", "a.jpg", "a.pbm"}) {
        nvcli::ImageFile f;
        EXPECT_TRUE(nvcli::OpenImageFile(dir.Path(name), &f, &error)) << name << error;
    }
    EXPECT_FALSE(nvcli::WritePage(dir.Path("a.jpg"), bits, &error));
    EXPECT_NE(error.find("JPEG cannot hold a 1-bit page"), std::string::npos);
    EXPECT_FALSE(nvcli::WritePage(dir.Path("a.gif2"), bits, &error));
    EXPECT_NE(error.find("unknown output format"), std::string::npos);
    EXPECT_FALSE(nvcli::WritePage(dir.Path("no/such/folder/a.png"), bits, &error));
    EXPECT_NE(error.find("No such file or directory; check that the folder"), std::string::npos)
        << error;
    {
        nvcli::PageWriter one;
        ASSERT_TRUE(one.Open(dir.Path("b.png"), &error));
        EXPECT_TRUE(one.Add(bits, &error));
        EXPECT_FALSE(one.Add(bits, &error)) << "a PNG holds one page";
    }
    EXPECT_EQ(ReadBytes(dir.Path("b.png")), "") << "nothing committed, nothing there";
    pixDestroy(&bits);
    pixDestroy(&grey);
}

// The detection copy: how far a page is reduced, by its depth, resolution
// and size.
TEST(DetectionCopy, ReductionFollowsResolutionAndSize) {
    struct Case {
        int32_t w, h, depth, dpi, reduction;
    };
    const Case cases[] = {
        {2480, 3508, 8, 300, 1},     // A4 at 300 dpi: as it is
        {3307, 4677, 8, 400, 2},     // 400 dpi: to 200
        {2834, 4008, 8, 399, 1},     // halved it would be under 200
        {4960, 7016, 32, 600, 2},    // 600 dpi: to 300
        {9920, 14032, 32, 1200, 4},  // 1200 dpi: to 300
        {600, 400, 8, 2400, 8},      // a small label at 2400 dpi: to 300
        {600, 400, 8, 4800, 8},      // at most 8 (to 600)
        {4000, 3000, 32, 0, 1},      // a 12-megapixel photo, no resolution
        {4100, 4100, 32, 0, 2},      // over 16 million pixels
        {15000, 15000, 32, 0, 4},    // a huge page without a resolution
        {15000, 15000, 32, 300, 4},  // or at 300 dpi: memory first
        {32767, 7600, 8, 0, 4},      // the largest page: 4 is enough
        {4960, 7016, 8, 72, 2},      // 72 dpi is no resolution: only the size
        {9920, 14032, 1, 1200, 1},   // 1-bit pages are kept
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" +
                     std::to_string(c.depth) + " at " + std::to_string(c.dpi));
        EXPECT_EQ(nvcli::DetectionReduction(c.w, c.h, c.depth, c.dpi), c.reduction);
    }
}

// A grey sample page at `scale` times its 300 dpi, with resolution `dpi`.
PIX *GreyPage(double scale, int dpi) {
    PIX *bits = pixRead(Sample("jpn_h_0.tif").c_str());
    PIX *grey = pixConvert1To8(nullptr, bits, 255, 0);
    PIX *page = pixScale(grey, static_cast<float>(scale), static_cast<float>(scale));
    pixSetResolution(page, dpi, dpi);
    pixDestroy(&grey);
    pixDestroy(&bits);
    return page;
}

TEST(DetectionCopy, PagesAreReadReducedWithTheirResolution) {
    setMsgSeverity(L_SEVERITY_NONE);
    ScratchDir dir;
    PIX *fine = GreyPage(2.0, 600);
    ASSERT_NE(fine, nullptr);
    const l_int32 w = pixGetWidth(fine), h = pixGetHeight(fine);
    ASSERT_EQ(pixWrite(dir.Path("fine.jpg").c_str(), fine, IFF_JFIF_JPEG), 0);
    ASSERT_EQ(pixWrite(dir.Path("fine.png").c_str(), fine, IFF_PNG), 0);
    // Colour with transparency at 600 dpi: the transparent half is black
    // underneath, and must come out white.
    PIX *rgba = pixConvertTo32(fine);
    pixSetSpp(rgba, 4);
    for (l_int32 y = 0; y < h; ++y)
        for (l_int32 x = 0; x < w; ++x) {
            l_uint32 *px = pixGetData(rgba) + y * pixGetWpl(rgba) + x;
            *px = x < w / 2 ? 0 : (*px | 0xff); // left: black and transparent
        }
    ASSERT_EQ(pixWrite(dir.Path("alpha.png").c_str(), rgba, IFF_PNG), 0);
    PIX *bits = pixRead(Sample("jpn_h_0.tif").c_str());
    pixSetResolution(bits, 1200, 1200);
    ASSERT_EQ(pixWrite(dir.Path("bits.tif").c_str(), bits, IFF_TIFF_G4), 0);
    pixDestroy(&bits);
    pixDestroy(&rgba);
    pixDestroy(&fine);

    struct Case {
        const char *file;
        int32_t dpiOption, reduction, resolution;
    };
    const Case cases[] = {
        {"fine.jpg", 0, 2, 300},   // decoded at half size
        {"fine.png", 0, 2, 300},   // reduced after decoding
        {"fine.png", 300, 1, 600}, // --dpi 300: the page is as fine as needed
        {"alpha.png", 0, 2, 300},
        {"bits.tif", 0, 1, 1200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " --dpi " + std::to_string(c.dpiOption));
        nvcli::ImageFile file;
        std::string error;
        ASSERT_TRUE(nvcli::OpenImageFile(dir.Path(c.file), &file, &error)) << error;
        int32_t reduction = 0;
        PIX *page = nvcli::ReadDetectionPage(file, 0, c.dpiOption, &reduction, &error);
        ASSERT_NE(page, nullptr) << error;
        EXPECT_EQ(reduction, c.reduction);
        const l_int32 full = std::string(c.file) == "bits.tif" ? w / 2 : w;
        EXPECT_NEAR(pixGetWidth(page), full / c.reduction, 1);
        EXPECT_EQ(pixGetXRes(page), c.resolution);
        EXPECT_EQ(pixGetYRes(page), c.resolution);
        if (std::string(c.file) == "alpha.png") {
            EXPECT_EQ(pixGetSpp(page), 3);
            l_int32 r = 0, g = 0, b = 0;
            pixGetRGBPixel(page, pixGetWidth(page) / 8, pixGetHeight(page) / 2, &r, &g, &b);
            EXPECT_EQ(r + g + b, 3 * 255); // the transparent black is white paper
        }
        pixDestroy(&page);
    }
}

TEST(DetectionCopy, AResolutionThatCannotBeBelievedIsNotHalved) {
    PIX *page = GreyPage(0.5, 72);
    ASSERT_NE(page, nullptr);
    const int reductions[] = {2, 4, 8};
    for (int r : reductions) {
        PIX *reduced = nvcli::ReducePage(page, r);
        ASSERT_NE(reduced, nullptr);
        EXPECT_EQ(pixGetXRes(reduced), 0) << r; // not 36, which would be believed
        EXPECT_EQ(pixGetWidth(reduced), pixGetWidth(page) / r);
        pixDestroy(&reduced);
    }
    pixSetResolution(page, 600, 400);
    PIX *reduced = nvcli::ReducePage(page, 2);
    EXPECT_EQ(pixGetXRes(reduced), 300);
    EXPECT_EQ(pixGetYRes(reduced), 200);
    pixDestroy(&reduced);
    pixDestroy(&page);
}

} // namespace
