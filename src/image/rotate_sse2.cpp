// The SSE2 rotation kernels, for every x86-64 processor: the 1-bit quarter
// turns in blocks of 32 source rows by 128 columns (a 16 x 16 byte
// transpose, then movemask gathers one source column into 16 destination
// bits), the 1-bit half turn 16 bytes at a time, 8 bits in 16 x 16 byte
// transposes. 24 bits take the plain 4 x 4 pixel blocks of the portable set.
#include "image/rotate_kernels.h"

#if NVORIENT_KERNELS_SSE2

#include "image/rotate_common.h"
#include "image/rotate_sse2_blocks.h"

namespace {

// ---- 1 bit -------------------------------------------------------------------


// The whole blocks of 32 pixels (4 destination bytes) by 128 columns (16
// source bytes): column blocks [0, nColBlocks), pixel blocks [0, nPixBlocks).
template <bool kCw>
void Turn1Sse2(const Turn<kCw> t, int32_t nColBlocks, int32_t nPixBlocks)
{
    for (int32_t strip = 0; strip < nPixBlocks; strip += kStripRows1 / 32) {
        const int32_t stripEnd = MinI32(strip + kStripRows1 / 32, nPixBlocks);
        for (int32_t cb = 0; cb < nColBlocks; ++cb) {
            // The destination rows of the block's 128 columns, looked up
            // once for the whole strip.
            uint8_t *out[128];
            for (int32_t x = 0; x < 128; ++x)
                out[x] = t.DstRow(128 * cb + x);
            for (int32_t P = strip; P < stripEnd; ++P) {
                const uint8_t *rows[32];
                for (int32_t i = 0; i < 32; ++i)
                    rows[i] = t.SrcRow(32 * P + i) + 16 * cb;
                Block1Sse2(rows, WholeBlockStore{out, 4 * P});
            }
        }
    }
}

template <bool kCw>
void Turn1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    const Turn<kCw> t{src, dst, W, H};
    const int32_t nColBlocks = W / 128, nPixBlocks = H / 32;
    Turn1Sse2(t, nColBlocks, nPixBlocks);
    Turn1Edges(t, nColBlocks, nPixBlocks);
}

void Half1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    const int32_t nBytes = (W + 7) / 8;
    const int pad = 8 * nBytes - W;
    if (pad != 0)
        Rotate180_1Sse2<true>(src, dst, H, nBytes, pad);
    else
        Rotate180_1Sse2<false>(src, dst, H, nBytes, 0);
}

// ---- 8 bits ------------------------------------------------------------------

template <bool kCw>
void Turn8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    const Turn<kCw> t{src, dst, W, H};
    // 16 x 16 byte blocks; the right and bottom strips that do not fill a
    // block go per pixel.
    constexpr int32_t kStripRows8 = 64;
    const int32_t nColBlocks = W / 16, nPixBlocks = H / 16;
    for (int32_t strip = 0; strip < nPixBlocks; strip += kStripRows8 / 16) {
        const int32_t stripEnd = MinI32(strip + kStripRows8 / 16, nPixBlocks);
        for (int32_t cb = 0; cb < nColBlocks; ++cb)
            for (int32_t J = strip; J < stripEnd; ++J) {
                __m128i r[16];
                ROTATE_UNROLL
                for (int32_t j = 0; j < 16; ++j)
                    r[j] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.SrcRow(16 * J + j) + 16 * cb));
                Transpose16x16(r);
                ROTATE_UNROLL
                for (int32_t c = 0; c < 16; ++c)
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(t.DstRow(16 * cb + c) + 16 * J), r[c]);
            }
    }
    Turn8Pixels(t, 16 * nColBlocks, W, 0, H);
    Turn8Pixels(t, 0, 16 * nColBlocks, 16 * nPixBlocks, H);
}

void ReverseRow8(const uint8_t *s, uint8_t *d, int32_t n)
{
    int32_t k = 0;
    for (; k + 16 <= n; k += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + n - 16 - k));
        v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
        v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + k), v);
    }
    for (; k < n; ++k)
        d[k] = s[n - 1 - k];
}

} // namespace

void Sse2RotateCw8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H) { Turn8<true>(src, dst, W, H); }

void Sse2RotateCcw8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H) { Turn8<false>(src, dst, W, H); }

void Sse2Rotate180_8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    for (int32_t i = 0; i < H; ++i)
        ReverseRow8(src[H - 1 - i], dst[i], W);
}

const RotateKernels kSse2RotateKernels = {"sse2",
                                          {{Turn1<true>, Half1, Turn1<false>},
                                           {Sse2RotateCw8, Sse2Rotate180_8, Sse2RotateCcw8},
                                           {PlainRotateCw24, PlainRotate180_24, PlainRotateCcw24}}};

#endif
