// The portable rotation kernels: no vector instructions, for processors
// other than x86-64 and as the reference that NVORIENT_KERNELS=portable
// selects. The 1-bit quarter turns go in 8 x 8 bit blocks on a uint64, the
// 1-bit half turn a word at a time, 8 bits pixel by pixel in tiles, 24 bits
// in 4 x 4 pixel blocks moved as 12-byte words (rotate_common.h).
#include "image/rotate_common.h"
#include "image/rotate_kernels.h"

namespace {

// ---- 1 bit, quarter turns ----------------------------------------------------

// Transposes the 8 x 8 bit matrix whose row m is byte 7 - m of x (row 0 in
// the high byte), column 0 being each byte's high bit.
inline uint64_t Transpose8x8(uint64_t x)
{
    x = (x & 0xAA55AA55AA55AA55ULL) | ((x & 0x00AA00AA00AA00AAULL) << 7) | ((x >> 7) & 0x00AA00AA00AA00AAULL);
    x = (x & 0xCCCC3333CCCC3333ULL) | ((x & 0x0000CCCC0000CCCCULL) << 14) | ((x >> 14) & 0x0000CCCC0000CCCCULL);
    x = (x & 0xF0F0F0F00F0F0F0FULL) | ((x & 0x00000000F0F0F0F0ULL) << 28) | ((x >> 28) & 0x00000000F0F0F0F0ULL);
    return x;
}

// The turn in 8 x 8 blocks, for processors without SSE2. Group g is
// pixels 8g .. 8g + 7 of every destination row, that is byte g; the last
// group may be short (its missing rows read as 0, which clears the unused
// low bits), and the last column byte may hold fewer than 8 columns.
template <bool kCw>
void Turn1Blocks8(const Turn<kCw> t)
{
    const int32_t nColBytes = (t.W + 7) / 8, nGroups = (t.H + 7) / 8;
    for (int32_t strip = 0; strip < nGroups; strip += kStripRows1 / 8) {
        const int32_t stripEnd = MinI32(strip + kStripRows1 / 8, nGroups);
        for (int32_t cb = 0; cb < nColBytes; ++cb) {
            const int32_t nCols = MinI32(8, t.W - 8 * cb);
            for (int32_t g = strip; g < stripEnd; ++g) {
                const int32_t nRows = MinI32(8, t.H - 8 * g);
                uint64_t x = 0;
                ROTATE_UNROLL
                for (int32_t m = 0; m < 8; ++m)
                    x = (x << 8) | (m < nRows ? t.SrcRow(8 * g + m)[cb] : 0u);
                x = Transpose8x8(x);
                for (int32_t b = 0; b < nCols; ++b)
                    t.DstRow(8 * cb + b)[g] = static_cast<uint8_t>(x >> (56 - 8 * b));
            }
        }
    }
}

template <bool kCw>
void Turn1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    Turn1Blocks8(Turn<kCw>{src, dst, W, H});
}

void Half1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    const int32_t nBytes = (W + 7) / 8;
    const int pad = 8 * nBytes - W;
    for (int32_t i = 0; i < H; ++i) {
        if (pad != 0)
            ReverseRow1Words<true>(src[H - 1 - i], dst[i], nBytes, pad, 0);
        else
            ReverseRow1Words<false>(src[H - 1 - i], dst[i], nBytes, 0, 0);
    }
}

// ---- 8 bits ------------------------------------------------------------------

template <bool kCw>
void Turn8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    Turn8Pixels(Turn<kCw>{src, dst, W, H}, 0, W, 0, H);
}

void Half8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    for (int32_t i = 0; i < H; ++i) {
        const uint8_t *s = src[H - 1 - i];
        uint8_t *d = dst[i];
        int32_t k = 0;
        for (; k + 8 <= W; k += 8)
            StoreBE64(d + k, LoadLE64(s + W - 8 - k));
        for (; k < W; ++k)
            d[k] = s[W - 1 - k];
    }
}

} // namespace

// ---- 24 bits -----------------------------------------------------------------

void PlainRotateCw24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    Turn24Plain(Turn<true>{src, dst, W, H});
}

void PlainRotateCcw24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    Turn24Plain(Turn<false>{src, dst, W, H});
}

void PlainRotate180_24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    for (int32_t i = 0; i < H; ++i)
        ReverseRow24(src[H - 1 - i], dst[i], W, 0);
}

const RotateKernels kPortableRotateKernels = {"portable",
                                              {{Turn1<true>, Half1, Turn1<false>},
                                               {Turn8<true>, Half8, Turn8<false>},
                                               {PlainRotateCw24, PlainRotate180_24, PlainRotateCcw24}}};
