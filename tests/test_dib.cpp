// CDib and COrtImage: geometry of Create, ownership through Adopt, cropping
// whole bytes out of page rows, the clockwise quarter turn, and the
// out-of-memory paths of each.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "image/dib.h"
#include "support/bitmap.h"
#include "support/fault.h"

namespace {

// The bitmap's bytes per row are the pixel bits rounded up to whole bytes, and the stride is that
// rounded up to a multiple of 4. For 33 pixels at 1 bit, that gives 5 bytes and a stride of 8.
// Width 0 has 0 row bytes but still a stride of 4, so its four row pointers stay distinct.
TEST(Dib, CreateGeometryTable)
{
    const struct {
        int32_t w, h, bits, rowBytes, stride;
    } kCases[] = {
        {10, 3, 1, 2, 4}, {3, 2, 24, 9, 12}, {5, 1, 8, 5, 8}, {0, 4, 1, 0, 4}, {33, 1, 1, 5, 8}, {32, 2, 8, 32, 32},
    };
    for (const auto &c : kCases) {
        CDib dib;
        // Values other than 300 are set beforehand so that the checks below can tell that Create
        // overwrites both resolutions.
        dib.m_nXRes = 200;
        dib.m_nYRes = 400;
        ASSERT_EQ(dib.Create(c.w, c.h, c.bits), 1) << c.w << "x" << c.h << "x" << c.bits;
        EXPECT_EQ(dib.m_nRowBytes, c.rowBytes);
        EXPECT_EQ(dib.m_nStride, c.stride);
        EXPECT_EQ(dib.m_nXRes, 300);
        EXPECT_EQ(dib.m_nYRes, 300);
        // Bottom-up: row i at (h - 1 - i) strides from the buffer's start.
        for (int32_t i = 0; i < c.h; ++i)
            EXPECT_EQ(dib.m_ppRows[i], dib.GetBits() + (c.h - 1 - i) * c.stride);
    }
}

TEST(Dib, CreateRefusesNegativeAndOversizedGeometry)
{
    // The last three overflow in different ways: 65536 x 32768 bytes is exactly 2^31, one more
    // than an int32 holds; INT32_MAX pixels at 24 bits overflow within a single row; and 2^30
    // pixels at 1 bit make rows of 2^27 bytes, which 16 rows bring to 2^31.
    const struct {
        int32_t w, h, bits;
    } kCases[] = {{-1, 5, 1}, {5, -1, 8}, {65536, 32768, 8}, {INT32_MAX, 1, 24}, {1 << 30, 16, 1}};
    for (const auto &c : kCases) {
        CDib dib;
        CountAllocations counter;
        EXPECT_EQ(dib.Create(c.w, c.h, c.bits), 0) << c.w << "x" << c.h << "x" << c.bits;
        // The size has to be refused before memory is requested, not after a failed allocation.
        EXPECT_EQ(counter.Count(), 0);
        EXPECT_EQ(dib.GetBits(), nullptr);
        EXPECT_EQ(dib.m_ppRows, nullptr);
    }
}

TEST(Dib, CreateOutOfMemoryOnEitherBuffer)
{
    {
        CDib dib;
        FailAllocation fail(1); // pixel buffer
        EXPECT_EQ(dib.Create(10, 3, 1), 0);
        EXPECT_EQ(dib.GetBits(), nullptr);
        EXPECT_EQ(dib.m_ppRows, nullptr);
    }
    {
        CDib dib;
        FailAllocation fail(2); // row table: the pixel buffer stays, freed later
        EXPECT_EQ(dib.Create(10, 3, 1), 0);
        // A non-null GetBits() is therefore no proof that Create succeeded; callers must go by its
        // return value.
        EXPECT_NE(dib.GetBits(), nullptr);
        EXPECT_EQ(dib.m_ppRows, nullptr);
        dib.Release();
        EXPECT_EQ(dib.GetBits(), nullptr);
    }
}

TEST(Dib, AdoptMovesBuffersAndKeepsOwnResolution)
{
    CDib src;
    ASSERT_EQ(src.Create(16, 2, 1), 1);
    uint8_t *const bits = src.GetBits();
    COrtImage img;
    img.m_nXRes = 200;
    img.m_nYRes = 400;
    EXPECT_EQ(img.Adopt(src), 1);
    // The same address shows that the buffer changes owner and is not copied. The source must then
    // let go of it, or both destructors would free it.
    EXPECT_EQ(img.GetBits(), bits);
    EXPECT_EQ(img.m_nWidth, 16);
    EXPECT_EQ(img.m_nHeight, 2);
    EXPECT_EQ(img.m_nXRes, 200);
    EXPECT_EQ(img.m_nYRes, 400);
    EXPECT_EQ(src.GetBits(), nullptr);
    EXPECT_EQ(src.m_ppRows, nullptr);
    EXPECT_EQ(src.m_nWidth, 16); // the source keeps its numbers
    // The rectangle is inclusive, so right and bottom are width - 1 and height - 1.
    OrientRect rc = img.GetFullRect();
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 15);
    EXPECT_EQ(rc.bottom, 1);
}

TEST(OrtImage, CropTakesWholeBytesOfThePage)
{
    std::mt19937 rng(7);
    TestImage page(40, 10, 1);
    page.Randomise(rng);
    // Rectangles are inclusive and widen to byte boundaries: columns 13..20 lie in bytes 1..2,
    // giving 16 pixels from byte 1. Columns 7..8 are only two pixels but straddle a boundary, so
    // they also take 16.
    const struct {
        OrientRect rc;
        int32_t width, height, firstByte;
    } kCases[] = {
        {{13, 5, 20, 6}, 16, 2, 1}, {{0, 0, 7, 0}, 8, 1, 0}, {{7, 2, 8, 9}, 16, 8, 0}, {{39, 9, 39, 9}, 8, 1, 4}};
    for (const auto &c : kCases) {
        COrtImage img;
        img.m_nXRes = 200;
        img.m_nYRes = 400;
        img.m_bVertical = 1;
        ASSERT_EQ(img.CropFromRows(page.Rows(), c.rc), 1);
        EXPECT_EQ(img.m_nWidth, c.width);
        EXPECT_EQ(img.m_nHeight, c.height);
        EXPECT_EQ(img.m_nBitCount, 1);
        EXPECT_EQ(img.m_nXRes, 200);
        EXPECT_EQ(img.m_nYRes, 400);
        EXPECT_EQ(img.m_bVertical, 1);
        for (int32_t i = 0; i < c.height; ++i)
            EXPECT_EQ(std::memcmp(img.m_ppRows[i], page.Row(c.rc.top + i) + c.firstByte, c.width / 8), 0);
    }
    EXPECT_TRUE(page.GuardsIntact());
}

TEST(OrtImage, CropOutOfMemoryLeavesNoBuffers)
{
    TestImage page(40, 10, 1, 0xFF);
    COrtImage img;
    // The image owns buffers before the crop, so the null checks below prove that a failed crop
    // has released the old ones. Width and height still read 24 x 7 afterwards and don't show
    // whether pixels exist.
    ASSERT_EQ(img.Create(24, 7, 1), 1);
    FailAllocation fail(1);
    EXPECT_EQ(img.CropFromRows(page.Rows(), OrientRect{13, 5, 20, 6}), 0);
    EXPECT_EQ(img.GetBits(), nullptr);
    EXPECT_EQ(img.m_ppRows, nullptr);
    EXPECT_EQ(img.m_nBitCount, 1);
    EXPECT_EQ(img.m_nWidth, 24);
    EXPECT_EQ(img.m_nHeight, 7);
}

// Fills a 1-bit COrtImage with random pixel bytes.
void FillRandom(COrtImage &img, std::mt19937 &rng)
{
    // Whole bytes are filled, so the unused low bits past the width hold noise too, which a
    // rotation must not carry into visible pixels.
    for (int32_t y = 0; y < img.m_nHeight; ++y)
        for (int32_t b = 0; b < img.m_nRowBytes; ++b)
            img.m_ppRows[y][b] = static_cast<uint8_t>(rng());
}

// The leftmost pixel is the high bit: x = 10 is in byte 1, shifted right by 5.
bool Pixel(const CDib &d, int x, int y) { return (d.m_ppRows[y][x >> 3] >> (7 - (x & 7))) & 1; }

TEST(OrtImage, Rotate90TurnsClockwiseAndFourTurnsRestore)
{
    std::mt19937 rng(11);
    for (const auto &size : {std::pair<int, int>{10, 3}, {1, 1}, {17, 9}, {64, 33}, {129, 70}}) {
        const int W = size.first, H = size.second;
        COrtImage img;
        ASSERT_EQ(img.Create(W, H, 1), 1);
        FillRandom(img, rng);
        COrtImage orig;
        ASSERT_EQ(orig.Create(W, H, 1), 1);
        for (int y = 0; y < H; ++y)
            std::memcpy(orig.m_ppRows[y], img.m_ppRows[y], img.m_nRowBytes);
        // Set only now because Create resets both to 300.
        img.m_nXRes = 200;
        img.m_nYRes = 400;

        // Success is 0 here, whereas Create, Adopt and CropFromRows return 1.
        ASSERT_EQ(img.Rotate90(), 0);
        ASSERT_EQ(img.m_nWidth, H);
        ASSERT_EQ(img.m_nHeight, W);
        EXPECT_EQ(img.m_nXRes, 200); // resolutions are not exchanged
        EXPECT_EQ(img.m_nYRes, 400);
        // Pixel (x, y) moves to (H - 1 - y, x): in the 10 x 3 image the top left corner goes to
        // (2, 0) and the bottom right (9, 2) to (0, 9).
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(Pixel(img, H - 1 - y, x), Pixel(orig, x, y)) << W << "x" << H << " at " << x << "," << y;
        // The unused low bits of each row's last byte are clear.
        if (H % 8 != 0)
            for (int y = 0; y < W; ++y)
                ASSERT_EQ(img.m_ppRows[y][img.m_nRowBytes - 1] & (0xFF >> (H % 8)), 0);

        for (int t = 0; t < 3; ++t)
            ASSERT_EQ(img.Rotate90(), 0);
        ASSERT_EQ(img.m_nWidth, W);
        // Compared pixel by pixel, not by memcmp, because the noise in the original's unused bits
        // need not survive the turns.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(Pixel(img, x, y), Pixel(orig, x, y));
    }
}

TEST(OrtImage, Rotate90OutOfMemoryLeavesTheBitmapUntouched)
{
    std::mt19937 rng(3);
    for (long nFail : {1L, 2L}) {
        COrtImage img;
        ASSERT_EQ(img.Create(10, 3, 1), 1);
        FillRandom(img, rng);
        uint8_t *const bits = img.GetBits();
        uint8_t **const rows = img.m_ppRows;
        // Holds the whole buffer: 3 rows with a stride of 4 bytes.
        uint8_t before[12];
        std::memcpy(before, bits, sizeof before);
        // Armed after Create, so the count covers only the allocations of Rotate90; failing either
        // the first or the second must leave the old buffers in place.
        FailAllocation fail(nFail);
        EXPECT_EQ(img.Rotate90(), 4);
        EXPECT_EQ(img.GetBits(), bits);
        EXPECT_EQ(img.m_ppRows, rows);
        EXPECT_EQ(img.m_nWidth, 10);
        EXPECT_EQ(img.m_nHeight, 3);
        EXPECT_EQ(std::memcmp(before, bits, sizeof before), 0);
    }
}

} // namespace
