// Fuzzes RotateOrientImage for every depth and code against the per-pixel
// oracle, with rows exactly as long as they must be (so a read or write past
// a row is caught) and a guard of bytes after each destination row.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "nvorient.h"
#include "support/bitmap.h"

namespace {

// Each row is a malloc block of its own, so an overrun by a single byte leaves the block. nBytes
// is the row's length without the nExtra guard bytes.
struct Rows {
    std::vector<uint8_t *> ptrs;
    int nBytes = 0;
    Rows(int n, int nBytes_, int nExtra) : ptrs(n > 0 ? n : 1, nullptr), nBytes(nBytes_)
    {
        for (int i = 0; i < n; ++i)
            ptrs[i] = static_cast<uint8_t *>(std::malloc(nBytes + nExtra > 0 ? nBytes + nExtra : 1));
    }
    ~Rows()
    {
        for (uint8_t *p : ptrs)
            std::free(p);
    }
};

const int kGuard = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const int W = fdp.ConsumeIntegralInRange<int>(1, 200);
    const int H = fdp.ConsumeIntegralInRange<int>(1, 200);
    const int kDepths[] = {1, 8, 24, 16, 32, 0};
    const int bits = kDepths[fdp.ConsumeIntegralInRange<int>(0, 5)];
    // Codes -1 and 4 lie outside the four quarter turns; like 0 and 2 they keep the W x H shape
    // below.
    const int code = fdp.ConsumeIntegralInRange<int>(-1, 4);
    // Depth 0 has its buffers sized as if a pixel took 8 bits.
    const int pixelBits = bits > 0 ? bits : 8;

    Rows src(H, (W * pixelBits + 7) / 8, 0);
    for (int y = 0; y < H; ++y)
        for (int b = 0; b < src.nBytes; ++b)
            src.ptrs[y][b] = fdp.ConsumeIntegral<uint8_t>();

    const bool bQuarter = code == 1 || code == 3;
    const int dW = bQuarter ? H : W, dH = bQuarter ? W : H;
    const int dstBytes = (dW * pixelBits + 7) / 8;
    // Both tables start from the same 0x5A fill, so comparing dstBytes + kGuard bytes also checks
    // the guard and the unused bits of a row's last byte: both routines must leave those in the
    // same state.
    Rows got(dH, dstBytes, kGuard), want(dH, dstBytes, kGuard);
    for (int y = 0; y < dH; ++y) {
        std::memset(got.ptrs[y], 0x5A, dstBytes + kGuard);
        std::memset(want.ptrs[y], 0x5A, dstBytes + kGuard);
    }

    RotateOrientParams p;
    std::memset(&p, 0, sizeof p);
    p.nWidth = W;
    p.nHeight = H;
    p.nBitCount = bits;
    p.ppSrcRows = src.ptrs.data();
    p.ppDstRows = got.ptrs.data();
    p.nOrientation = code;
    // Success is required for every combination drawn above, depth 0 and the codes -1 and 4
    // included.
    if (RotateOrientImage(&p) != 0)
        std::abort();
    OracleRotate(W, H, bits, src.ptrs.data(), want.ptrs.data(), code);
    for (int y = 0; y < dH; ++y)
        if (std::memcmp(got.ptrs[y], want.ptrs[y], dstBytes + kGuard) != 0)
            std::abort();
    return 0;
}
