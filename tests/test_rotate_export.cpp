// RotateOrientImage against the per-pixel oracle: every depth and code on
// randomised sizes, rows at unrelated addresses with guard bytes, and the
// cases that must write nothing at all.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "nvorient.h"
#include "support/bitmap.h"

namespace {

RotateOrientParams Params(TestImage &src, TestImage &dst, int bitCount, int code)
{
    RotateOrientParams p;
    std::memset(&p, 0, sizeof p);
    p.nWidth = src.Width();
    p.nHeight = src.Height();
    p.nBitCount = bitCount;
    p.ppSrcRows = src.Rows();
    p.ppDstRows = dst.Rows();
    p.nOrientation = code;
    return p;
}

bool SameRows(TestImage &a, TestImage &b)
{
    if (a.Height() != b.Height() || a.RowBytes() != b.RowBytes())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Row(y), b.Row(y), a.RowBytes()) != 0)
            return false;
    return true;
}

void CheckAgainstOracle(int W, int H, int bits, int code, std::mt19937 &rng)
{
    TestImage src(W, H, bits);
    src.Randomise(rng);
    const bool bQuarter = code == 1 || code == 3;
    const int dW = bQuarter ? H : W, dH = bQuarter ? W : H;
    // The destination starts with noise, so a byte that the kernel fails to
    // write shows up as a difference.
    TestImage got(dW, dH, bits), want(dW, dH, bits);
    got.Randomise(rng);
    for (int y = 0; y < dH; ++y)
        std::memcpy(want.Row(y), got.Row(y), got.RowBytes());
    RotateOrientParams p = Params(src, got, bits, code);
    ASSERT_EQ(RotateOrientImage(&p), 0);
    OracleRotate(W, H, bits, src.Rows(), want.Rows(), code);
    ASSERT_TRUE(SameRows(got, want)) << W << "x" << H << " bits " << bits << " code " << code;
    ASSERT_TRUE(got.GuardsIntact()) << W << "x" << H << " bits " << bits << " code " << code;
    ASSERT_TRUE(src.GuardsIntact());
}

TEST(RotateOrientImage, MatchesTheOracleOnRandomSizes)
{
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> size(1, 300);
    for (int bits : {1, 8, 24})
        for (int code : {1, 2, 3})
            for (int n = 0; n < 40; ++n)
                CheckAgainstOracle(size(rng), size(rng), bits, code, rng);
}

TEST(RotateOrientImage, MatchesTheOracleOnBlockEdges)
{
    // Sizes around the kernels' block sizes, where tails begin.
    std::mt19937 rng(5);
    const int kSizes[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129};
    for (int bits : {1, 8, 24})
        for (int code : {1, 2, 3})
            for (int w : kSizes)
                for (int h : {1, 8, 9, 64, 65})
                    CheckAgainstOracle(w, h, bits, code, rng);
}

TEST(RotateOrientImage, WritesNothingForOtherCodesDepthsAndEmptyImages)
{
    std::mt19937 rng(9);
    const struct {
        int w, h, bits, code;
    } kCases[] = {{10, 3, 1, 0}, {10, 3, 8, 4}, {10, 3, 24, -1}, {10, 3, 16, 1}, {10, 3, 32, 2},
                  {10, 3, 0, 3}, {0, 3, 8, 1},  {10, 0, 1, 2},   {-4, 3, 8, 3}};
    for (const auto &c : kCases) {
        TestImage src(c.w > 0 ? c.w : 1, 3, c.bits > 0 && c.bits <= 32 ? c.bits : 8);
        src.Randomise(rng);
        TestImage dst(16, 16, 24, 0x5A);
        RotateOrientParams p = Params(src, dst, c.bits, c.code);
        p.nWidth = c.w;
        p.nHeight = c.h;
        EXPECT_EQ(RotateOrientImage(&p), 0);
        bool bUntouched = dst.GuardsIntact();
        for (int y = 0; y < 16; ++y)
            for (int b = 0; b < dst.RowBytes(); ++b)
                bUntouched = bUntouched && dst.Row(y)[b] == 0x5A;
        EXPECT_TRUE(bUntouched) << c.w << "x" << c.h << " bits " << c.bits << " code " << c.code;
    }
}

TEST(RotateOrientImage, WorkedExamples)
{
    // Code 3 on an 8-bit image 4 wide and 2 high.
    TestImage src8(4, 2, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            src8.Row(y)[x] = static_cast<uint8_t>(10 * y + x);
    TestImage dst8(2, 4, 8);
    RotateOrientParams p = Params(src8, dst8, 8, 3);
    RotateOrientImage(&p);
    EXPECT_EQ(dst8.Row(0)[0], 3);  // src(0, 3)
    EXPECT_EQ(dst8.Row(0)[1], 13); // src(1, 3)
    EXPECT_EQ(dst8.Row(3)[1], 10); // src(1, 0)

    // Code 2 on a 1-bit image 10 x 3: dst(0, 0) is src(2, 9); the six low
    // bits of each second byte are 0.
    TestImage src1(10, 3, 1);
    src1.SetBit(9, 2);
    TestImage dst1(10, 3, 1, 0xFF);
    p = Params(src1, dst1, 1, 2);
    RotateOrientImage(&p);
    EXPECT_EQ(dst1.Row(0)[0], 0x80);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(dst1.Row(y)[1] & 0x3F, 0);

    // Code 1 on 24 bits keeps the byte order of every pixel.
    TestImage src24(2, 1, 24);
    const uint8_t px[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(src24.Row(0), px, 6);
    TestImage dst24(1, 2, 24);
    p = Params(src24, dst24, 24, 1);
    RotateOrientImage(&p);
    EXPECT_EQ(std::memcmp(dst24.Row(0), px, 3), 0);
    EXPECT_EQ(std::memcmp(dst24.Row(1), px + 3, 3), 0);
}

TEST(RotateOrientImage, TurnsComposeToTheIdentity)
{
    std::mt19937 rng(77);
    for (int bits : {1, 8, 24}) {
        TestImage src(37, 21, bits);
        src.Randomise(rng);
        TestImage a(21, 37, bits), b(37, 21, bits);
        RotateOrientParams p = Params(src, a, bits, 1);
        RotateOrientImage(&p);
        p = Params(a, b, bits, 3);
        RotateOrientImage(&p);
        // Padding bits of the 1-bit source are part of its random bytes;
        // compare the pixels only.
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37 * bits / 8; ++x)
                ASSERT_EQ(b.Row(y)[x], src.Row(y)[x]) << bits;
        if (bits == 1)
            for (int y = 0; y < 21; ++y)
                for (int x = 32; x < 37; ++x)
                    ASSERT_EQ(b.Bit(x, y), src.Bit(x, y));
    }
}

} // namespace
