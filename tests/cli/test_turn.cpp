// Turning a page for fix, band by band: every depth fix turns (1 bit of
// widths that do and do not fill the last byte or band, 8-bit grey and
// colour-mapped, colour with and without alpha, 4 bits by Leptonica), each
// quarter turn, against Leptonica's pixRotateOrth: the same pixels, alpha,
// colour map and the resolution's axes swapped. The same for a page turned
// as it is decoded from a PNG or TIFF file (bands of rows that do and do
// not fill the last band).
#include <page_io.h>
#include <turn.h>

#include "cli_support.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstdint>

namespace {

struct TurnCase {
    const char *name;
    int32_t w, h, depth, spp;
    bool colourMap;
};

// A page of `c`: every pixel different from its neighbours.
Pix *MakePage(const TurnCase &c) {
    PIX *page = pixCreate(c.w, c.h, c.depth);
    for (int32_t y = 0; y < c.h; ++y)
        for (int32_t x = 0; x < c.w; ++x) {
            const l_uint32 v = static_cast<l_uint32>(x * 7 + y * 13 + (x * y) % 11);
            if (c.depth == 32)
                pixSetPixel(page, x, y,
                            (v % 256) << L_RED_SHIFT | ((v * 3) % 256) << L_GREEN_SHIFT |
                                ((v * 5) % 256) << L_BLUE_SHIFT |
                                (c.spp == 4 ? ((v * 7) % 256) << L_ALPHA_SHIFT : 0));
            else
                pixSetPixel(page, x, y, v % (1u << c.depth));
        }
    pixSetSpp(page, c.spp);
    if (c.colourMap) {
        PIXCMAP *map = pixcmapCreate(c.depth);
        for (int i = 0; i < (1 << c.depth); ++i) pixcmapAddColor(map, i, 255 - i, (i * 7) % 256);
        pixSetColormap(page, map);
    }
    pixSetResolution(page, 300, 600);
    return page;
}

// pixEqual leaves the alpha channel out.
void ExpectSameAlpha(Pix *got, Pix *expected) {
    PIX *alpha = pixGetRGBComponent(got, L_ALPHA_CHANNEL);
    PIX *expectedAlpha = pixGetRGBComponent(expected, L_ALPHA_CHANNEL);
    l_int32 same = 0;
    pixEqual(alpha, expectedAlpha, &same);
    EXPECT_TRUE(same) << "the alpha channel differs";
    pixDestroy(&alpha);
    pixDestroy(&expectedAlpha);
}

TEST(TurnPage, EveryDepthAndTurnAsLeptonicaTurnsIt) {
    const TurnCase cases[] = {
        {"bits-odd", 203, 77, 1, 1, false},     // last byte and last band partial
        {"bits-bands", 128, 65, 1, 1, false},   // whole bands
        {"bits-thin", 7, 300, 1, 1, false},     // narrower than a byte
        {"grey", 150, 97, 8, 1, false},
        {"grey-map", 131, 70, 8, 1, true},
        {"colour", 141, 66, 32, 3, false},
        {"colour-alpha", 67, 130, 32, 4, false},
        {"four-bits", 45, 33, 4, 1, false},     // turned by Leptonica
    };
    for (const TurnCase &c : cases) {
        PIX *page = MakePage(c);
        for (int32_t code = 0; code < 4; ++code) {
            SCOPED_TRACE(std::string(c.name) + " turned " + std::to_string(code));
            PIX *turned = nvcli::TurnPage(page, code);
            PIX *expected = pixRotateOrth(page, code);
            pixSetResolution(expected, code % 2 ? 600 : 300, code % 2 ? 300 : 600);
            ExpectSamePage(turned, expected);
            if (c.spp == 4) ExpectSameAlpha(turned, expected);
            pixDestroy(&turned);
            pixDestroy(&expected);
        }
        pixDestroy(&page);
    }
}

TEST(TurnPage, APageTurnedAsItIsDecodedIsThePageTurned) {
    setMsgSeverity(L_SEVERITY_NONE);
    ScratchDir dir;
    const TurnCase cases[] = {
        {"grey", 150, 97, 8, 1, false},
        {"grey-map", 131, 130, 8, 1, true},
        {"colour", 141, 66, 32, 3, false},
        {"colour-alpha", 67, 129, 32, 4, false},
        {"bits", 203, 77, 1, 1, false}, // decoded whole, then turned
    };
    for (const TurnCase &c : cases) {
        PIX *page = MakePage(c);
        for (const char *ext : {".png", ".tif"}) {
            const std::string path = dir.Path(std::string(c.name) + ext);
            ASSERT_EQ(pixWrite(path.c_str(), page, ext[1] == 'p' ? IFF_PNG : IFF_TIFF_ZIP), 0);
            nvcli::ImageFile file;
            std::string error;
            ASSERT_TRUE(nvcli::OpenImageFile(path, &file, &error)) << error;
            PIX *whole = nvcli::ReadPage(file, 0, &error);
            ASSERT_NE(whole, nullptr) << error;
            for (int32_t code = 0; code < 4; ++code) {
                SCOPED_TRACE(std::string(c.name) + ext + " turned " + std::to_string(code));
                PIX *turned = nvcli::ReadTurnedPage(file, 0, code, &error);
                ASSERT_NE(turned, nullptr) << error;
                PIX *expected = pixRotateOrth(whole, code);
                if (code % 2) pixSetResolution(expected, pixGetYRes(whole), pixGetXRes(whole));
                ExpectSamePage(turned, expected);
                if (c.spp == 4) ExpectSameAlpha(turned, expected);
                pixDestroy(&turned);
                pixDestroy(&expected);
            }
            pixDestroy(&whole);
        }
        pixDestroy(&page);
    }
}

} // namespace
