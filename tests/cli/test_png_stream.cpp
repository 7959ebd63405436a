// The detection copy of a PNG page decoded row by row: for every kind of
// PNG (grey of every depth, colour maps with and without transparency,
// grey with alpha, colour with and without alpha) it must be the very copy
// ReducePage makes of the page decoded whole; the kinds that are decoded
// whole instead must still give that copy; a damaged file is refused with
// the message a whole decoding gives.
#include <page_io.h>
#include <png_stream.h>

#include "cli_support.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct PngKind {
    const char *name;
    int colourType, bitDepth;
    bool interlaced;
    int paletteSize; // colour maps: entries in PLTE (indices go up to the depth's maximum)
    int transparent; // entries in tRNS (colour maps), or 1 for a grey tRNS
    bool greyPalette;
    int w, h, dpi;
    int32_t reduction;
    bool rowByRow;
    bool refused = false; // by a whole decoding, and so by the copy
};

// Sample c of pixel (x, y): text-like strokes over a gradient, so that
// averaging meets edges, flat paper and every value.
unsigned SampleValue(int x, int y, int c, int maxValue) {
    const bool ink = ((x / 3 + y / 5) % 7 == 0) || ((x * 7 + y * 3 + c * 11) % 23 < 3);
    const unsigned ramp = static_cast<unsigned>((x * 13 + y * 29 + c * 71) % (maxValue + 1));
    return ink ? static_cast<unsigned>(maxValue / 9) : ramp;
}

// Writes `k` with libpng (it can write what Leptonica cannot: grey with
// alpha, any palette, tRNS, interlacing). False when libpng fails.
bool WritePng(const std::string &path, const PngKind &k) {
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_set_check_for_invalid_index(png, 0); // indices past the palette are written too
    png_set_IHDR(png, info, k.w, k.h, k.bitDepth, k.colourType,
                 k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(k.paletteSize > 0 ? k.paletteSize : 1);
    for (int i = 0; i < k.paletteSize; ++i) {
        // Two grey entries: black and white.
        const int v = k.greyPalette && k.paletteSize == 2 ? 255 * i : (i * 97) % 256;
        palette[i].red = static_cast<png_byte>(v);
        palette[i].green = static_cast<png_byte>(k.greyPalette ? v : (i * 31) % 256);
        palette[i].blue = static_cast<png_byte>(k.greyPalette ? v : 255 - v);
    }
    if (k.colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), k.paletteSize);
    std::vector<png_byte> alpha(k.transparent > 0 ? k.transparent : 1);
    for (int i = 0; i < k.transparent; ++i) alpha[i] = static_cast<png_byte>((i * 53) % 256);
    png_color_16 greyKey = {};
    greyKey.gray = 0;
    if (k.transparent > 0)
        png_set_tRNS(png, info, alpha.data(), k.colourType == PNG_COLOR_TYPE_PALETTE ? k.transparent : 0,
                     k.colourType == PNG_COLOR_TYPE_PALETTE ? nullptr : &greyKey);
    if (k.dpi > 0) {
        const png_uint_32 ppm = static_cast<png_uint_32>(k.dpi * 39.37 + 0.5);
        png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    const int channels = k.colourType == PNG_COLOR_TYPE_RGB ? 3
                         : k.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : k.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    const int maxValue = (1 << k.bitDepth) - 1;
    row.assign(png_get_rowbytes(png, info), 0);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < k.h; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < k.w; ++x)
                for (int c = 0; c < channels; ++c) {
                    const unsigned v = SampleValue(x, y, c, maxValue);
                    const size_t sample = static_cast<size_t>(x) * channels + c;
                    if (k.bitDepth == 16) {
                        row[2 * sample] = static_cast<png_byte>(v >> 8);
                        row[2 * sample + 1] = static_cast<png_byte>(v);
                    } else if (k.bitDepth == 8) {
                        row[sample] = static_cast<png_byte>(v);
                    } else {
                        const size_t bit = sample * k.bitDepth;
                        row[bit / 8] |= static_cast<png_byte>(v << (8 - k.bitDepth - bit % 8));
                    }
                }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(fp) == 0;
}

TEST(PngRowByRow, TheCopyIsTheWholePageReduced) {
    setMsgSeverity(L_SEVERITY_NONE);
    ScratchDir dir;
    const int G = PNG_COLOR_TYPE_GRAY, P = PNG_COLOR_TYPE_PALETTE, RGB = PNG_COLOR_TYPE_RGB,
              RGBA = PNG_COLOR_TYPE_RGB_ALPHA, GA = PNG_COLOR_TYPE_GRAY_ALPHA;
    const PngKind kinds[] = {
        // name, type, depth, interlaced, palette, tRNS, grey palette, w, h, dpi, reduction, row by row
        {"grey8", G, 8, false, 0, 0, false, 517, 389, 400, 2, true},
        {"grey8-odd", G, 8, false, 0, 0, false, 203, 157, 1600, 8, true},
        {"grey16", G, 16, false, 0, 0, false, 331, 290, 800, 4, true},
        {"grey4", G, 4, false, 0, 0, false, 333, 201, 1600, 8, true},
        {"grey2", G, 2, false, 0, 0, false, 301, 199, 800, 4, true},
        {"palette8-colour", P, 8, false, 256, 0, false, 401, 300, 800, 4, true},
        {"palette8-grey", P, 8, false, 256, 0, true, 255, 170, 1600, 8, true},
        {"palette4", P, 4, false, 16, 0, false, 299, 211, 400, 2, true},
        {"palette2", P, 2, false, 4, 0, true, 300, 200, 800, 4, true},
        {"palette8-trns", P, 8, false, 256, 100, false, 263, 200, 800, 4, true},
        {"palette8-trns-short", P, 8, false, 100, 50, false, 263, 200, 800, 4, true}, // indices past the map
        {"palette1-trns", P, 1, false, 2, 1, false, 250, 190, 1600, 8, true},
        {"grey-alpha", GA, 8, false, 0, 0, false, 310, 230, 800, 4, true},
        {"rgb", RGB, 8, false, 0, 0, false, 613, 470, 400, 2, true},
        {"rgba", RGBA, 8, false, 0, 0, false, 405, 333, 1600, 8, true},
        {"rgb-no-dpi", RGB, 8, false, 0, 0, false, 333, 250, 0, 1, true}, // small: not reduced
        // An index past the colour map: refused either way.
        {"palette8-short", P, 8, false, 200, 0, false, 401, 300, 800, 4, true, true},
        {"palette4-short", P, 4, false, 5, 0, false, 299, 211, 400, 2, true, true},
        // Decoded whole: the copy is the same all the same.
        {"rgb-interlaced", RGB, 8, true, 0, 0, false, 301, 230, 800, 4, false},
        {"palette1", P, 1, false, 2, 0, true, 250, 190, 1600, 1, false}, // black and white: 1 bit
        {"grey1", G, 1, false, 0, 0, false, 251, 190, 1600, 1, false},       // inverted by Leptonica
        {"palette1-colour", P, 1, false, 2, 0, false, 250, 190, 1600, 8, false},
        {"grey8-trns", G, 8, false, 0, 1, false, 250, 190, 1600, 8, false},
        {"palette4-trns", P, 4, false, 16, 5, false, 250, 190, 1600, 8, false},
    };
    for (const PngKind &k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string path = dir.Path(std::string(k.name) + ".png");
        ASSERT_TRUE(WritePng(path, k));
        nvcli::ImageFile file;
        std::string error;
        ASSERT_TRUE(nvcli::OpenImageFile(path, &file, &error)) << error;

        // The reference: Leptonica's own decoding of the whole page.
        l_pngSetReadStrip16To8(0);
        PIX *whole = pixRead(path.c_str());
        int32_t reduction = 0;
        if (k.refused) {
            EXPECT_EQ(whole, nullptr);
            PIX *page = nvcli::ReadPage(file, 0, &error);
            EXPECT_EQ(page, nullptr);
            pixDestroy(&page);
            std::string copyError;
            EXPECT_EQ(nvcli::ReadDetectionPage(file, 0, 0, &reduction, &copyError), nullptr);
            EXPECT_EQ(copyError, error);
            nvcli::RowDecode status = nvcli::RowDecode::kDone;
            EXPECT_EQ(nvcli::ReadPngReduced(path, k.reduction, nvcli::ReducePage, &status), nullptr);
            EXPECT_EQ(status, nvcli::RowDecode::kDamaged);
            pixDestroy(&whole);
            continue;
        }
        ASSERT_NE(whole, nullptr);
        // The page at full size, decoded row by row where it can be: the
        // very page Leptonica makes.
        PIX *page = nvcli::ReadPage(file, 0, &error);
        ASSERT_NE(page, nullptr) << error;
        ExpectSamePage(page, whole);
        pixDestroy(&page);
        PIX *copy = nvcli::ReadDetectionPage(file, 0, 0, &reduction, &error);
        ASSERT_NE(copy, nullptr) << error;
        EXPECT_EQ(reduction, k.reduction);
        PIX *expected = nvcli::ReducePage(whole, reduction);
        ASSERT_NE(expected, nullptr);
        ExpectSamePage(copy, expected); // the whole page reduced
        l_int32 same = 0;

        // And the copy really was decoded row by row, or really was not.
        if (k.reduction > 1) {
            nvcli::RowDecode status = nvcli::RowDecode::kDone;
            PIX *streamed = nvcli::ReadPngReduced(path, k.reduction, nvcli::ReducePage, &status);
            EXPECT_EQ(streamed != nullptr, k.rowByRow);
            EXPECT_EQ(status, k.rowByRow ? nvcli::RowDecode::kDone : nvcli::RowDecode::kNotRowByRow);
            if (streamed) {
                pixEqual(streamed, expected, &same);
                EXPECT_TRUE(same);
            }
            pixDestroy(&streamed);
        }
        pixDestroy(&expected);
        pixDestroy(&copy);
        pixDestroy(&whole);
    }
}

TEST(PngRowByRow, ADamagedFileIsRefusedAsAWholeDecodingRefusesIt) {
    setMsgSeverity(L_SEVERITY_NONE);
    ScratchDir dir;
    const PngKind grey = {"grey", PNG_COLOR_TYPE_GRAY, 8, false, 0, 0, false, 600, 500, 1600, 8, true};
    ASSERT_TRUE(WritePng(dir.Path("good.png"), grey));
    const std::string png = ReadBytes(dir.Path("good.png"));
    std::string flipped = png;
    flipped[png.size() / 2] = static_cast<char>(flipped[png.size() / 2] ^ 0x55);
    struct Case {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"half.png", png.substr(0, png.size() / 2)},        // in the pixels
        {"no-end.png", png.substr(0, png.size() - 12)},     // the rows all there, IEND gone
        {"flipped.png", flipped},                            // a CRC that does not match
        {"header-only.png", png.substr(0, 8 + 25 + 21)},     // IHDR and pHYs, no pixels
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.Path(c.name), c.bytes);
        nvcli::ImageFile file;
        std::string error;
        ASSERT_TRUE(nvcli::OpenImageFile(dir.Path(c.name), &file, &error)) << error;
        std::string wholeError;
        PIX *whole = nvcli::ReadPage(file, 0, &wholeError);
        EXPECT_EQ(whole, nullptr) << "a whole decoding refuses it";
        pixDestroy(&whole);
        int32_t reduction = 0;
        PIX *copy = nvcli::ReadDetectionPage(file, 0, 0, &reduction, &error);
        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(error, wholeError);
        EXPECT_NE(error.find("cannot decode"), std::string::npos) << error;
        pixDestroy(&copy);
        nvcli::RowDecode status = nvcli::RowDecode::kDone;
        EXPECT_EQ(nvcli::ReadPngReduced(dir.Path(c.name), 8, nvcli::ReducePage, &status), nullptr);
        EXPECT_EQ(status, nvcli::RowDecode::kDamaged);
    }
}

// Out of memory while reducing a band: said so, nothing leaked (the
// sanitizer run checks), whatever band it happens in.
Pix *FailingReduction(Pix *band, int32_t reduction) {
    static int calls = 0;
    if (band == nullptr) { // reset
        calls = reduction;
        return nullptr;
    }
    if (--calls < 0) return nullptr;
    return nvcli::ReducePage(band, reduction);
}

TEST(PngRowByRow, RunningOutOfMemoryInABandIsSaid) {
    setMsgSeverity(L_SEVERITY_NONE);
    ScratchDir dir;
    const PngKind rgb = {"rgb", PNG_COLOR_TYPE_RGB, 8, false, 0, 0, false, 300, 300, 800, 4, true};
    ASSERT_TRUE(WritePng(dir.Path("rgb.png"), rgb));
    const int failAfter[] = {0, 1, 4}; // 300 rows: bands of 64, five of them
    for (int n : failAfter) {
        SCOPED_TRACE(n);
        FailingReduction(nullptr, n);
        nvcli::RowDecode status = nvcli::RowDecode::kDone;
        EXPECT_EQ(nvcli::ReadPngReduced(dir.Path("rgb.png"), 4, FailingReduction, &status), nullptr);
        EXPECT_EQ(status, nvcli::RowDecode::kOutOfMemory);
    }
    FailingReduction(nullptr, 5);
    nvcli::RowDecode status = nvcli::RowDecode::kDone;
    PIX *page = nvcli::ReadPngReduced(dir.Path("rgb.png"), 4, FailingReduction, &status);
    EXPECT_NE(page, nullptr) << "five bands, five reductions";
    EXPECT_EQ(status, nvcli::RowDecode::kDone);
    pixDestroy(&page);
}

} // namespace
