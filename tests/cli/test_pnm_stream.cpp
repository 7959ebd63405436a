// Binary PNM pages decoded row by row: each kind (P4 bitmaps, P5 grey of 2,
// 4, 8 and 16 bits, P6 colour) gives the page and the reduced copy
// Leptonica's whole decoding gives; ASCII and 16-bit colour pages are left
// to Leptonica and give its pixels all the same; a short file is refused as
// Leptonica refuses it.
#include <page_io.h>
#include <pnm_stream.h>

#include "cli_support.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstdint>
#include <string>

namespace {

struct PnmKind {
    const char *name;
    const char *magic;
    int maxValue; // 0 for a bitmap
    int channels;
    bool ascii;
    int w, h;
    int32_t reduction; // at --dpi 1600
    bool rowByRow;
};

// The file's bytes: a header, then strokes over a gradient.
std::string PnmBytes(const PnmKind &k) {
    std::string s = std::string(k.magic) + "\n# a comment\n" + std::to_string(k.w) + " " + std::to_string(k.h) + "\n";
    if (k.maxValue) s += std::to_string(k.maxValue) + "\n";
    for (int y = 0; y < k.h; ++y) {
        if (!k.maxValue) {
            for (int x = 0; x < k.w; x += 8) {
                unsigned byte = 0;
                for (int b = 0; b < 8; ++b)
                    if (x + b < k.w && ((x + b) / 3 + y / 2) % 5 == 0) byte |= 0x80u >> b;
                s += static_cast<char>(byte);
            }
            continue;
        }
        for (int x = 0; x < k.w; ++x)
            for (int c = 0; c < k.channels; ++c) {
                const bool ink = ((x / 3 + y / 5) % 7 == 0);
                const int v = ink ? k.maxValue / 9 : (x * 13 + y * 29 + c * 71) % (k.maxValue + 1);
                if (k.ascii) s += std::to_string(v) + " ";
                else if (k.maxValue > 255) s += std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
                else s += static_cast<char>(v);
            }
    }
    return s;
}

TEST(PnmRowByRow, EveryKindGivesLeptonicasPixels) {
    setMsgSeverity(L_SEVERITY_NONE);
    ScratchDir dir;
    const PnmKind kinds[] = {
        // name, magic, max, channels, ascii, w, h, reduction, row by row
        {"bitmap", "P4", 0, 1, false, 203, 97, 1, true},
        {"grey8", "P5", 255, 1, false, 517, 389, 8, true},
        {"grey4", "P5", 15, 1, false, 333, 201, 8, true},
        {"grey2", "P5", 3, 1, false, 301, 199, 8, true},
        {"grey16", "P5", 65535, 1, false, 331, 290, 8, true},
        {"colour", "P6", 255, 3, false, 613, 470, 8, true},
        // Left to Leptonica.
        {"grey-ascii", "P2", 255, 1, true, 120, 90, 8, false},
        {"colour16", "P6", 65535, 3, false, 140, 100, 8, false},
    };
    for (const PnmKind &k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string path = dir.Path(std::string(k.name) + ".pnm");
        WriteBytes(path, PnmBytes(k));
        PIX *whole = pixRead(path.c_str());
        ASSERT_NE(whole, nullptr) << "Leptonica reads it";
        nvcli::ImageFile file;
        std::string error;
        ASSERT_TRUE(nvcli::OpenImageFile(path, &file, &error)) << error;
        PIX *page = nvcli::ReadPage(file, 0, &error);
        ExpectSamePage(page, whole);
        pixDestroy(&page);
        int32_t reduction = 0;
        PIX *copy = nvcli::ReadDetectionPage(file, 0, 1600, &reduction, &error);
        ASSERT_NE(copy, nullptr) << error;
        EXPECT_EQ(reduction, k.reduction);
        PIX *expected = nvcli::ReducePage(whole, reduction);
        ExpectSamePage(copy, expected);
        nvcli::RowDecode status = nvcli::RowDecode::kDone;
        PIX *streamed = nvcli::ReadPnmPage(path, k.reduction, nvcli::ReducePage, &status);
        EXPECT_EQ(status, k.rowByRow ? nvcli::RowDecode::kDone : nvcli::RowDecode::kNotRowByRow);
        if (streamed) ExpectSamePage(streamed, expected);
        pixDestroy(&streamed);
        pixDestroy(&copy);
        pixDestroy(&expected);
        pixDestroy(&whole);
    }
}

TEST(PnmRowByRow, AShortFileIsRefusedAsLeptonicaRefusesIt) {
    setMsgSeverity(L_SEVERITY_NONE);
    ScratchDir dir;
    const PnmKind colour = {"colour", "P6", 255, 3, false, 613, 470, 8, true};
    const std::string bytes = PnmBytes(colour);
    const std::string path = dir.Path("short.ppm");
    WriteBytes(path, bytes.substr(0, bytes.size() - 100));
    PIX *leptonica = pixRead(path.c_str());
    EXPECT_EQ(leptonica, nullptr);
    pixDestroy(&leptonica);
    nvcli::ImageFile file;
    std::string error;
    ASSERT_TRUE(nvcli::OpenImageFile(path, &file, &error)) << error;
    EXPECT_EQ(nvcli::ReadPage(file, 0, &error), nullptr);
    EXPECT_EQ(error, "cannot decode the image; the file may be damaged or truncated");
    int32_t reduction = 0;
    std::string copyError;
    EXPECT_EQ(nvcli::ReadDetectionPage(file, 0, 1600, &reduction, &copyError), nullptr);
    EXPECT_EQ(copyError, error);
}

} // namespace
