// RotateOrientImage against the per-pixel oracle: every depth and code on
// randomised sizes, rows at unrelated addresses with guard bytes, and the
// cases that must write nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#include "image/rotate_kernels.h"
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

// Sizes where the fast kernels change from one form to another: the 1-bit
// quarter turns work in blocks of 128 columns by 32 rows, take the right
// edge as the 16 bytes that end each row (or copy rows shorter than 16
// bytes), and walk strips of 512 rows; the 1-bit half turn goes in steps
// of 32, 16 and 8 bytes with a shift when the width is not a multiple of 8;
// 24 bits go in 4 x 4 pixels (read 16 bytes at a time where that fits) and
// strips of 64 columns.
const struct {
    int w, h;
} kKernelEdgeSizes[] = {{120, 40},  {121, 33},  {127, 31}, {128, 32}, {129, 96},  {136, 97},   {248, 95},
                        {255, 64},  {256, 65},  {257, 63}, {263, 33}, {300, 520}, {131, 1100}, {37, 1030},
                        {1030, 21}, {2480, 35}, {2483, 9}, {1, 600}, {600, 1}};

TEST(RotateOrientImage, MatchesTheOracleAcrossKernelBlocksAndStrips)
{
    std::mt19937 rng(31);
    for (int bits : {1, 8, 24})
        for (int code : {1, 2, 3})
            for (const auto &s : kKernelEdgeSizes)
                CheckAgainstOracle(s.w, s.h, bits, code, rng);
}

// Every kernel set that this build has and this processor runs: the
// portable one everywhere, SSE2 on x86-64, AVX2 where the processor has it.
std::vector<const RotateKernels *> AvailableSets()
{
    std::vector<const RotateKernels *> sets;
    for (const char *name : {"portable", "sse2", "avx2"})
        if (const RotateKernels *set = FindRotateKernels(name))
            sets.push_back(set);
    return sets;
}

TEST(RotateKernels, TheOverrideNamesTheSetInUse)
{
    const std::vector<const RotateKernels *> sets = AvailableSets();
    ASSERT_FALSE(sets.empty());
    EXPECT_STREQ(sets.front()->name, "portable");
#if defined(__x86_64__)
    EXPECT_NE(FindRotateKernels("sse2"), nullptr) << "every x86-64 runs SSE2";
#endif
    EXPECT_EQ(FindRotateKernels("mmx"), nullptr);
    const char *want = std::getenv("NVORIENT_KERNELS");
    if (want == nullptr || FindRotateKernels(want) == nullptr) {
        // Without an override that this build can follow: the fastest set.
        EXPECT_STREQ(ActiveRotateKernels().name, sets.back()->name);
        return;
    }
    EXPECT_STREQ(ActiveRotateKernels().name, want);
    RecordProperty("kernels", want);
}

// Every set, whichever the dispatcher picked, on the same sizes.
TEST(RotateKernels, EverySetMatchesTheOracle)
{
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> size(1, 300);
    std::vector<std::pair<int, int>> sizes;
    for (const auto &s : kKernelEdgeSizes)
        sizes.emplace_back(s.w, s.h);
    for (int n = 0; n < 8; ++n)
        sizes.emplace_back(size(rng), size(rng));
    const int kBits[3] = {1, 8, 24};
    for (const RotateKernels *set : AvailableSets())
        for (int d = 0; d < 3; ++d)
            for (int code = 1; code <= 3; ++code)
                for (const auto &wh : sizes) {
                    const int bits = kBits[d], W = wh.first, H = wh.second;
                    const bool bQuarter = code == 1 || code == 3;
                    TestImage src(W, H, bits), got(bQuarter ? H : W, bQuarter ? W : H, bits);
                    src.Randomise(rng);
                    got.Randomise(rng);
                    TestImage want(got.Width(), got.Height(), bits);
                    for (int y = 0; y < got.Height(); ++y)
                        std::memcpy(want.Row(y), got.Row(y), got.RowBytes());
                    set->turn[d][code - 1](src.Rows(), got.Rows(), W, H);
                    OracleRotate(W, H, bits, src.Rows(), want.Rows(), code);
                    ASSERT_TRUE(SameRows(got, want) && got.GuardsIntact())
                        << set->name << ": " << W << "x" << H << " bits " << bits << " code " << code;
                }
}

#if defined(__linux__)

// Rows that each sit against a page that may not be touched, right after
// the row's last byte or right before its first, so that reading or
// writing any byte outside a row crashes the test.
class FencedRows {
public:
    FencedRows(int nRows, int rowBytes, bool bFenceAfter)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t dataBytes = (static_cast<size_t>(rowBytes) + page - 1) / page * page;
        const size_t slot = dataBytes + page;
        m_nBytes = slot * static_cast<size_t>(nRows);
        void *base = mmap(nullptr, m_nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_pBase = base == MAP_FAILED ? nullptr : static_cast<uint8_t *>(base);
        for (int y = 0; m_pBase != nullptr && y < nRows; ++y) {
            uint8_t *s = m_pBase + slot * static_cast<size_t>(y);
            uint8_t *fence = bFenceAfter ? s + dataBytes : s;
            m_bFenced = m_bFenced && mprotect(fence, page, PROT_NONE) == 0;
            m_rows.push_back(bFenceAfter ? s + dataBytes - rowBytes : s + page);
        }
    }
    ~FencedRows()
    {
        if (m_pBase != nullptr)
            munmap(m_pBase, m_nBytes);
    }
    FencedRows(const FencedRows &) = delete;
    FencedRows &operator=(const FencedRows &) = delete;

    bool Ok() const { return m_pBase != nullptr && m_bFenced; }
    uint8_t **Rows() { return m_rows.data(); }

private:
    uint8_t *m_pBase = nullptr;
    size_t m_nBytes = 0;
    bool m_bFenced = true;
    std::vector<uint8_t *> m_rows;
};

TEST(RotateOrientImage, TouchesNoByteOutsideTheRows)
{
    // The edges where the kernels read whole words or blocks: rows shorter
    // than 16 bytes, the 16 bytes that end a row, the last bytes of a
    // reversed row, the last 24-bit pixel.
    const struct {
        int w, h;
    } kSizes[] = {{120, 40}, {121, 33}, {129, 96}, {257, 63}, {263, 33}, {37, 70}, {1030, 9}, {600, 1}, {1, 60}};
    std::mt19937 rng(8);
    for (bool bFenceAfter : {true, false})
        for (int bits : {1, 8, 24})
            for (int code : {1, 2, 3})
                for (const auto &s : kSizes) {
                    const bool bQuarter = code == 1 || code == 3;
                    const int dW = bQuarter ? s.h : s.w, dH = bQuarter ? s.w : s.h;
                    TestImage src(s.w, s.h, bits), want(dW, dH, bits);
                    src.Randomise(rng);
                    OracleRotate(s.w, s.h, bits, src.Rows(), want.Rows(), code);
                    FencedRows fencedSrc(s.h, src.RowBytes(), bFenceAfter);
                    FencedRows fencedDst(dH, want.RowBytes(), bFenceAfter);
                    ASSERT_TRUE(fencedSrc.Ok() && fencedDst.Ok());
                    for (int y = 0; y < s.h; ++y)
                        std::memcpy(fencedSrc.Rows()[y], src.Row(y), src.RowBytes());
                    RotateOrientParams p = Params(src, want, bits, code);
                    p.ppSrcRows = fencedSrc.Rows();
                    p.ppDstRows = fencedDst.Rows();
                    RotateOrientImage(&p);
                    for (int y = 0; y < dH; ++y)
                        ASSERT_EQ(std::memcmp(fencedDst.Rows()[y], want.Row(y), want.RowBytes()), 0)
                            << s.w << "x" << s.h << " bits " << bits << " code " << code << " row " << y;
                }
}

#endif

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
