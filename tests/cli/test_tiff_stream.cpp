// TIFF pages decoded strip by strip or tile by tile: for every kind of TIFF
// page (grey of every depth and both photometric senses, colour maps, grey
// with alpha, colour in strips large and small, in separate planes, 16-bit,
// JPEG-compressed, in tiles) the page ReadPage gives and the detection copy
// must be the very pixels Leptonica's whole decoding gives (reduced by
// ReducePage); a tiled page, which Leptonica does not read, must give the
// pixels of the same page written in strips. The files are written with
// libtiff at test time.
#include <page_io.h>
#include <tiff_stream.h>

#include "cli_support.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TiffKind {
    const char *name;
    uint16_t spp, bps, photometric, compression;
    bool palette;
    bool tiled;
    int w, h;
    float dpi;        // pixels a unit; 0: no resolution
    bool centimetres; // the unit
    uint32_t rowsPerStrip;
    uint16_t planar;
    uint16_t orientation; // 0: no tag
    int32_t reduction;    // of the detection copy
    bool streamed;        // decoded by tiff_stream
    const char *twin;     // a kind written in strips whose pixels a tiled page must give
};

// Sample c of pixel (x, y): strokes over a gradient, every value met.
unsigned SampleValue(int x, int y, int c, unsigned maxValue) {
    const bool ink = ((x / 3 + y / 5) % 7 == 0) || ((x * 7 + y * 3 + c * 11) % 23 < 3);
    const unsigned ramp = static_cast<unsigned>((x * 13 + y * 29 + c * 71)) % (maxValue + 1);
    return ink ? maxValue / 9 : ramp;
}

// Row y of the kind's pixels, packed as the file holds them (contiguous).
std::vector<uint8_t> Row(const TiffKind &k, int y) {
    const size_t samples = static_cast<size_t>(k.w) * k.spp;
    std::vector<uint8_t> row((samples * k.bps + 7) / 8, 0);
    const unsigned maxValue = (1u << k.bps) - 1;
    for (int x = 0; x < k.w; ++x)
        for (int c = 0; c < k.spp; ++c) {
            const unsigned v = SampleValue(x, y, c, maxValue);
            const size_t s = static_cast<size_t>(x) * k.spp + c;
            if (k.bps == 16) {
                const uint16_t v16 = static_cast<uint16_t>(v);
                std::memcpy(&row[2 * s], &v16, 2); // libtiff takes native order
            } else if (k.bps == 8) {
                row[s] = static_cast<uint8_t>(v);
            } else {
                const size_t bit = s * k.bps;
                row[bit / 8] |= static_cast<uint8_t>(v << (8 - k.bps - bit % 8));
            }
        }
    return row;
}

// Writes `pages` pages of the kind (each the same pixels). False when
// libtiff fails.
bool WriteTiff(const std::string &path, const TiffKind &k, int pages = 1) {
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    bool ok = true;
    for (int page = 0; ok && page < pages; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(k.w));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(k.h));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, k.bps);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, k.spp);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, k.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, k.compression);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, k.planar);
        if (k.compression == COMPRESSION_JPEG) {
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
            if (k.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        if (k.spp == 2 || k.spp == 4) {
            const uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (k.orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, k.orientation);
        if (k.dpi > 0) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, k.dpi);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, k.dpi);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, k.centimetres ? RESUNIT_CENTIMETER : RESUNIT_INCH);
        }
        std::vector<uint16_t> map(k.palette ? 1u << k.bps : 1);
        if (k.palette) {
            std::vector<uint16_t> red(map.size()), green(map.size()), blue(map.size());
            for (size_t i = 0; i < map.size(); ++i) {
                red[i] = static_cast<uint16_t>((i * 97 % 256) * 257);
                green[i] = static_cast<uint16_t>((i * 31 % 256) * 257 + 3);
                blue[i] = static_cast<uint16_t>(65535 - red[i]);
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        }
        if (k.tiled) {
            const uint32_t tw = 48, th = 32;
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, tw);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, th);
            const tmsize_t tileRow = TIFFTileRowSize(tif);
            std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
            for (uint32_t y0 = 0; ok && y0 < static_cast<uint32_t>(k.h); y0 += th)
                for (uint32_t x0 = 0; ok && x0 < static_cast<uint32_t>(k.w); x0 += tw) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t r = 0; r < th && y0 + r < static_cast<uint32_t>(k.h); ++r) {
                        const std::vector<uint8_t> row = Row(k, static_cast<int>(y0 + r));
                        const size_t at = static_cast<size_t>(x0) * k.bps * k.spp / 8;
                        const size_t bytes = std::min(static_cast<size_t>(tileRow), row.size() - at);
                        std::memcpy(&tile[r * static_cast<size_t>(tileRow)], &row[at], bytes);
                    }
                    ok = TIFFWriteTile(tif, tile.data(), x0, y0, 0, 0) >= 0;
                }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, k.rowsPerStrip ? k.rowsPerStrip : static_cast<uint32_t>(k.h));
            // Separate planes (8-bit samples): plane c, every row, holds
            // sample c of every pixel; written one plane after the other.
            const uint16_t planes = k.planar == PLANARCONFIG_SEPARATE ? k.spp : 1;
            for (uint16_t c = 0; ok && c < planes; ++c)
                for (int y = 0; ok && y < k.h; ++y) {
                    std::vector<uint8_t> row = Row(k, y);
                    if (planes > 1) {
                        std::vector<uint8_t> plane(static_cast<size_t>(k.w));
                        for (int x = 0; x < k.w; ++x) plane[x] = row[static_cast<size_t>(x) * k.spp + c];
                        row = plane;
                    }
                    ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), c) >= 0;
                }
        }
        ok = ok && TIFFWriteDirectory(tif) != 0;
    }
    TIFFClose(tif);
    return ok;
}

const uint16_t kNone = COMPRESSION_NONE, kLzw = COMPRESSION_LZW, kG4 = COMPRESSION_CCITTFAX4,
               kZip = COMPRESSION_ADOBE_DEFLATE, kJpeg = COMPRESSION_JPEG, kPack = COMPRESSION_PACKBITS;
const uint16_t kBlack = PHOTOMETRIC_MINISBLACK, kWhite = PHOTOMETRIC_MINISWHITE,
               kMap = PHOTOMETRIC_PALETTE, kRgb = PHOTOMETRIC_RGB, kYcc = PHOTOMETRIC_YCBCR;
const uint16_t kContig = PLANARCONFIG_CONTIG, kSeparate = PLANARCONFIG_SEPARATE;

const TiffKind kKinds[] = {
    // name, spp, bps, photometric, compression, palette, tiled, w, h, dpi, cm, rows a strip,
    // planar, orientation, reduction, streamed, twin
    {"grey8-lzw", 1, 8, kBlack, kLzw, false, false, 517, 389, 400, false, 16, kContig, 0, 2, true, nullptr},
    {"grey8-one-strip", 1, 8, kBlack, kNone, false, false, 203, 157, 1600, false, 0, kContig, 0, 8, true, nullptr},
    {"grey8-white-is-0", 1, 8, kWhite, kZip, false, false, 331, 290, 800, false, 7, kContig, 0, 4, true, nullptr},
    {"grey8-cm", 1, 8, kBlack, kPack, false, false, 300, 200, 315, true, 9, kContig, 0, 4, true, nullptr},
    {"grey8-no-dpi", 1, 8, kBlack, kLzw, false, false, 300, 200, 0, false, 9, kContig, 0, 1, true, nullptr},
    {"grey16", 1, 16, kBlack, kLzw, false, false, 331, 290, 800, false, 5, kContig, 0, 4, true, nullptr},
    {"grey4", 1, 4, kBlack, kNone, false, false, 333, 201, 1600, false, 8, kContig, 0, 8, true, nullptr},
    {"grey2", 1, 2, kBlack, kLzw, false, false, 301, 199, 800, false, 8, kContig, 0, 4, true, nullptr},
    {"bw-g4", 1, 1, kWhite, kG4, false, false, 611, 433, 1600, false, 0, kContig, 0, 1, true, nullptr},
    {"bw-black-is-0", 1, 1, kBlack, kLzw, false, false, 253, 190, 300, false, 4, kContig, 0, 1, true, nullptr},
    {"palette8", 1, 8, kMap, kLzw, true, false, 401, 300, 800, false, 11, kContig, 0, 4, true, nullptr},
    {"palette4", 1, 4, kMap, kNone, true, false, 299, 211, 400, false, 3, kContig, 0, 2, true, nullptr},
    {"palette2", 1, 2, kMap, kLzw, true, false, 300, 200, 800, false, 8, kContig, 0, 4, true, nullptr},
    {"grey-alpha", 2, 8, kBlack, kLzw, false, false, 310, 230, 800, false, 8, kContig, 0, 4, true, nullptr},
    {"rgb-lzw", 3, 8, kRgb, kLzw, false, false, 613, 470, 400, false, 8, kContig, 0, 2, true, nullptr},
    {"rgb-one-strip", 3, 8, kRgb, kLzw, false, false, 405, 333, 1600, false, 0, kContig, 0, 8, true, nullptr},
    {"rgba", 4, 8, kRgb, kLzw, false, false, 405, 333, 1600, false, 16, kContig, 0, 8, true, nullptr},
    {"rgb16", 3, 16, kRgb, kLzw, false, false, 305, 233, 800, false, 16, kContig, 0, 4, true, nullptr},
    {"ycbcr-jpeg", 3, 8, kYcc, kJpeg, false, false, 320, 240, 800, false, 16, kContig, 0, 4, true, nullptr},
    {"rgb-no-dpi", 3, 8, kRgb, kLzw, false, false, 333, 250, 0, false, 8, kContig, 0, 1, true, nullptr},
    // Left to Leptonica: the same pixels all the same.
    {"rgba-one-strip", 4, 8, kRgb, kLzw, false, false, 405, 700, 1600, false, 0, kContig, 0, 8, false, nullptr},
    {"grey8-turned-tag", 1, 8, kBlack, kLzw, false, false, 301, 203, 800, false, 8, kContig,
     ORIENTATION_BOTRIGHT, 4, false, nullptr},
    // Tiles: the pixels of the same page in strips.
    {"grey8-tiles", 1, 8, kBlack, kLzw, false, true, 517, 389, 400, false, 0, kContig, 0, 2, true, "grey8-lzw"},
    {"bw-tiles", 1, 1, kWhite, kG4, false, true, 611, 433, 1600, false, 0, kContig, 0, 1, true, "bw-g4"},
    {"palette4-tiles", 1, 4, kMap, kNone, true, true, 299, 211, 400, false, 0, kContig, 0, 2, true, "palette4"},
    {"grey-alpha-tiles", 2, 8, kBlack, kLzw, false, true, 310, 230, 800, false, 0, kContig, 0, 4, true, "grey-alpha"},
    {"rgb-tiles", 3, 8, kRgb, kLzw, false, true, 613, 470, 400, false, 0, kContig, 0, 2, true, "rgb-lzw"},
    {"rgba-tiles", 4, 8, kRgb, kZip, false, true, 405, 333, 1600, false, 0, kContig, 0, 8, true, "rgba"},
};

// Refused by Leptonica (its check of the scanline's size), and so here.
const TiffKind kColourPlanes = {"rgb-planes", 3, 8, kRgb, kLzw, false, false, 305, 233, 800, false, 16,
                                kSeparate, 0, 4, false, nullptr};

const TiffKind *Kind(const char *name) {
    for (const TiffKind &k : kKinds)
        if (std::string(k.name) == name) return &k;
    return nullptr;
}

TEST(TiffStripByStrip, EveryKindGivesLeptonicasPixels) {
    setMsgSeverity(L_SEVERITY_NONE);
    ScratchDir dir;
    for (const TiffKind &k : kKinds) {
        SCOPED_TRACE(k.name);
        if (k.compression == kJpeg && !TIFFIsCODECConfigured(kJpeg)) continue;
        // Two pages, so that the second is read by its index.
        const std::string path = dir.Path(std::string(k.name) + ".tif");
        ASSERT_TRUE(WriteTiff(path, k, 2));
        std::string reference = path;
        if (k.twin) {
            reference = dir.Path(std::string(k.twin) + "-twin.tif");
            ASSERT_TRUE(WriteTiff(reference, *Kind(k.twin), 2));
        }
        PIX *whole = pixReadTiff(reference.c_str(), 1);
        ASSERT_NE(whole, nullptr) << "Leptonica reads the page in strips";
        nvcli::ImageFile file;
        std::string error;
        ASSERT_TRUE(nvcli::OpenImageFile(path, &file, &error)) << error;
        ASSERT_EQ(file.pageCount, 2);

        PIX *page = nvcli::ReadPage(file, 1, &error);
        ASSERT_NE(page, nullptr) << error;
        ExpectSamePage(page, whole);
        pixDestroy(&page);

        int32_t reduction = 0;
        PIX *copy = nvcli::ReadDetectionPage(file, 1, 0, &reduction, &error);
        ASSERT_NE(copy, nullptr) << error;
        EXPECT_EQ(reduction, k.reduction);
        PIX *expected = nvcli::ReducePage(whole, reduction);
        ExpectSamePage(copy, expected);
        pixDestroy(&copy);

        // And it really was decoded in pieces, or really was not.
        nvcli::RowDecode status = nvcli::RowDecode::kDone;
        PIX *streamed = nvcli::ReadTiffPage(path, 1, k.reduction, nvcli::ReducePage, &status);
        EXPECT_EQ(status, k.streamed ? nvcli::RowDecode::kDone : nvcli::RowDecode::kNotRowByRow);
        if (streamed) ExpectSamePage(streamed, expected);
        pixDestroy(&streamed);
        pixDestroy(&expected);
        pixDestroy(&whole);
    }
}

TEST(TiffStripByStrip, APageLeptonicaRefusesIsRefused) {
    setMsgSeverity(L_SEVERITY_NONE);
    ScratchDir dir;
    const std::string path = dir.Path("good.tif");
    ASSERT_TRUE(WriteTiff(path, *Kind("grey8-lzw")));
    const std::string good = ReadBytes(path);
    // The pixels come first in a file libtiff writes, its directory last:
    // bytes garbled in the middle of the strips.
    std::string cut = good;
    for (size_t i = 200; i < good.size() / 2; ++i) cut[i] = static_cast<char>(0xff ^ i);
    WriteBytes(dir.Path("garbled.tif"), cut);
    ASSERT_TRUE(WriteTiff(dir.Path("planes.tif"), kColourPlanes));
    for (const char *name : {"garbled.tif", "planes.tif"}) {
        SCOPED_TRACE(name);
        nvcli::ImageFile file;
        std::string error;
        ASSERT_TRUE(nvcli::OpenImageFile(dir.Path(name), &file, &error)) << error;
        PIX *leptonica = pixReadTiff(dir.Path(name).c_str(), 0);
        EXPECT_EQ(leptonica, nullptr) << "Leptonica refuses the page";
        pixDestroy(&leptonica);
        PIX *page = nvcli::ReadPage(file, 0, &error);
        EXPECT_EQ(page, nullptr);
        EXPECT_EQ(error, "cannot decode the image; the file may be damaged or truncated");
        pixDestroy(&page);
        int32_t reduction = 0;
        std::string copyError;
        PIX *copy = nvcli::ReadDetectionPage(file, 0, 0, &reduction, &copyError);
        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(copyError, error);
        pixDestroy(&copy);
    }
}

} // namespace
