// RotateOrientImage cases: every depth and code over sizes that reach the
// kernels' whole tiles, their ragged edges and single rows and columns, and
// the calls that must leave the destination untouched. Each line carries a
// hash of the whole destination (pixels, padding bits and the guard bytes
// after every row) and the result of comparing it with the per-pixel turn.
#include <cstring>
#include <random>

#include "compare_cases.h"
#include "support/bitmap.h"

namespace {

struct Size {
    int w, h;
};

const Size kSizes[] = {{1, 1}, {3, 5}, {8, 8}, {13, 7}, {16, 16}, {64, 3}, {2, 70}, {33, 17}, {101, 45}, {257, 130}};

// Hash of the rows of img with their guard bytes.
std::string HashRows(const TestImage &img)
{
    PixelHash hash;
    for (int y = 0; y < img.Height(); ++y)
        hash.Add(img.Row(y), static_cast<size_t>(img.RowBytes() + TestImage::kGuard));
    return hash.Text();
}

bool SameRows(const TestImage &a, const TestImage &b)
{
    if (a.Height() != b.Height() || a.RowBytes() != b.RowBytes())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Row(y), b.Row(y), static_cast<size_t>(a.RowBytes() + TestImage::kGuard)) != 0)
            return false;
    return true;
}

// Runs one call with a random source of w x h pixels at the given depth
// (depths the library does not take get an 8-bit source), into a
// destination of dstW x dstH prefilled with the guard value, and writes the
// case's line.
void RunCase(const NvorientLibrary &lib, CaseLog &log, const std::string &name, int w, int h, int bitCount,
             int code, int dstW, int dstH, uint32_t seed)
{
    std::mt19937 rng(seed);
    const int bufferBits = bitCount == 1 || bitCount == 8 || bitCount == 24 ? bitCount : 8;
    TestImage src(w, h, bufferBits);
    src.Randomise(rng);
    TestImage dst(dstW, dstH, bufferBits, TestImage::kGuardByte);
    TestImage expected(dstW, dstH, bufferBits, TestImage::kGuardByte);
    OracleRotate(w, h, bitCount, src.Rows(), expected.Rows(), code);

    RotateOrientParams params;
    std::memset(&params, 0x5A, sizeof params); // reserved fields carry junk
    params.nWidth = w;
    params.nHeight = h;
    params.nBitCount = bitCount;
    params.ppSrcRows = src.Rows();
    params.ppDstRows = dst.Rows();
    params.nOrientation = code;
    const int32_t status = lib.pfnRotateOrientImage(&params);

    const bool bMatch = SameRows(dst, expected) && dst.GuardsIntact();
    if (!bMatch || status != 0)
        log.CountFailure();
    log.Line("rotate " + name + " " + Num(bitCount) + "bit " + Num(w) + "x" + Num(h) + " code " + Num(code) +
             ": status " + Num(status) + ", dst " + Num(dstW) + "x" + Num(dstH) + " hash " + HashRows(dst) +
             (bMatch ? ", per-pixel turn matches" : ", DIFFERS FROM THE PER-PIXEL TURN"));
}

} // namespace

void RunRotationCases(const NvorientLibrary &lib, CaseLog &log)
{
    uint32_t seed = 1;
    for (int bitCount : {1, 8, 24}) {
        for (const Size &s : kSizes) {
            for (int code = 0; code <= 3; ++code) {
                const bool bSwap = code == 1 || code == 3;
                RunCase(lib, log, "turn", s.w, s.h, bitCount, code, bSwap ? s.h : s.w, bSwap ? s.w : s.h, seed++);
            }
        }
    }
    // Calls that write nothing: codes outside 1..3, other depths, no pixels.
    RunCase(lib, log, "code-out-of-range", 13, 7, 1, 4, 7, 13, seed++);
    RunCase(lib, log, "code-out-of-range", 13, 7, 8, -1, 7, 13, seed++);
    RunCase(lib, log, "other-depth", 13, 7, 4, 1, 7, 13, seed++);
    RunCase(lib, log, "other-depth", 13, 7, 32, 2, 13, 7, seed++);
    RunCase(lib, log, "no-pixels", 0, 7, 8, 1, 7, 4, seed++);
    RunCase(lib, log, "no-pixels", 9, 0, 24, 3, 4, 9, seed++);
}
