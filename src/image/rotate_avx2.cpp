// The AVX2 rotation kernels, compiled with -mavx2 and chosen at run time
// when the processor has AVX2: the 1-bit quarter turns with both 16-row
// halves of a block in one register, the 1-bit half turn 32 bytes at a time,
// the 24-bit quarter turn with byte shuffles and the 24-bit half turn 16
// pixels at a time. 8 bits use the SSE2 forms. Left out of Windows builds,
// where GCC does not align the stack for spilled AVX registers.
#include "image/rotate_kernels.h"

#if NVORIENT_KERNELS_AVX2

#include <immintrin.h>

#include "image/rotate_common.h"
#include "image/rotate_sse2_blocks.h"

namespace {

// ---- 1 bit -------------------------------------------------------------------

// Transposes the two 16 x 16 byte matrices in the low and the high lanes of
// r in place.
ROTATE_INLINE void Transpose16x16Avx2(__m256i r[16])
{
    __m256i a[16], b[16];
    ROTATE_UNROLL
    for (int i = 0; i < 8; ++i) {
        a[2 * i] = _mm256_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
        a[2 * i + 1] = _mm256_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
    }
    ROTATE_UNROLL
    for (int i = 0; i < 4; ++i) {
        b[4 * i + 0] = _mm256_unpacklo_epi16(a[4 * i], a[4 * i + 2]);
        b[4 * i + 1] = _mm256_unpackhi_epi16(a[4 * i], a[4 * i + 2]);
        b[4 * i + 2] = _mm256_unpacklo_epi16(a[4 * i + 1], a[4 * i + 3]);
        b[4 * i + 3] = _mm256_unpackhi_epi16(a[4 * i + 1], a[4 * i + 3]);
    }
    ROTATE_UNROLL
    for (int h = 0; h < 2; ++h) {
        ROTATE_UNROLL
        for (int q = 0; q < 4; ++q) {
            a[8 * h + 2 * q] = _mm256_unpacklo_epi32(b[8 * h + q], b[8 * h + 4 + q]);
            a[8 * h + 2 * q + 1] = _mm256_unpackhi_epi32(b[8 * h + q], b[8 * h + 4 + q]);
        }
    }
    ROTATE_UNROLL
    for (int m = 0; m < 8; ++m) {
        r[2 * m] = _mm256_unpacklo_epi64(a[m], a[8 + m]);
        r[2 * m + 1] = _mm256_unpackhi_epi64(a[m], a[8 + m]);
    }
}

// Block1Sse2 with both 16-row halves in one register: the low lane holds
// pixels 0..15, the high lane pixels 16..31, and one movemask gives the
// whole result.
template <class Store>
ROTATE_INLINE void Block1Avx2(const uint8_t *const rows[32], Store store)
{
    __m256i r[16];
    ROTATE_UNROLL
    for (int32_t j = 0; j < 16; ++j) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[LoadOrder16(j)]));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[16 + LoadOrder16(j)]));
        r[j] = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    }
    Transpose16x16Avx2(r);
    ROTATE_UNROLL
    for (int32_t c = 0; c < 16; ++c) {
        if (!store.Wants(c))
            continue;
        __m256i v = r[c];
        ROTATE_UNROLL
        for (int32_t b = 0; b < 8; ++b) {
            store(8 * c + b, static_cast<uint32_t>(_mm256_movemask_epi8(v)));
            v = _mm256_add_epi8(v, v);
        }
    }
}

template <bool kCw>
void Turn1Avx2(const Turn<kCw> t, int32_t nColBlocks, int32_t nPixBlocks)
{
    for (int32_t strip = 0; strip < nPixBlocks; strip += kStripRows1 / 32) {
        const int32_t stripEnd = MinI32(strip + kStripRows1 / 32, nPixBlocks);
        for (int32_t cb = 0; cb < nColBlocks; ++cb) {
            uint8_t *out[128];
            for (int32_t x = 0; x < 128; ++x)
                out[x] = t.DstRow(128 * cb + x);
            for (int32_t P = strip; P < stripEnd; ++P) {
                const uint8_t *rows[32];
                for (int32_t i = 0; i < 32; ++i)
                    rows[i] = t.SrcRow(32 * P + i) + 16 * cb;
                Block1Avx2(rows, WholeBlockStore{out, 4 * P});
            }
        }
    }
    // Clear the upper register halves before SSE code runs again: code
    // that mixes them pays a penalty on every instruction.
    _mm256_zeroupper();
}

template <bool kCw>
void Turn1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    const Turn<kCw> t{src, dst, W, H};
    const int32_t nColBlocks = W / 128, nPixBlocks = H / 32;
    Turn1Avx2(t, nColBlocks, nPixBlocks);
    Turn1Edges(t, nColBlocks, nPixBlocks);
}

template <bool kShift>
ROTATE_INLINE void ReverseRow1Avx2(const uint8_t *s, uint8_t *d, int32_t nBytes, int pad)
{
    // Bit reversal by nibbles: reverse(b) = low[b & 15] | high[b >> 4].
    static constexpr uint8_t kLow[16] = {0x00, 0x80, 0x40, 0xC0, 0x20, 0xA0, 0x60, 0xE0,
                                         0x10, 0x90, 0x50, 0xD0, 0x30, 0xB0, 0x70, 0xF0};
    static constexpr uint8_t kHigh[16] = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};
    static constexpr uint8_t kBackwards[16] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(kLow)));
    const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(kHigh)));
    const __m256i reverseLane =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(kBackwards)));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i keepHigh = _mm256_set1_epi8(static_cast<char>(0xFF << pad));
    const __m256i keepLow = _mm256_set1_epi8(static_cast<char>(0xFF >> (8 - pad)));
    const __m128i left = _mm_cvtsi32_si128(pad), right = _mm_cvtsi32_si128(8 - pad);
    int32_t j = 0;
    for (; j + 32 <= nBytes; j += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + nBytes - 32 - j));
        v = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverseLane), _MM_SHUFFLE(1, 0, 3, 2));
        v = _mm256_or_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble)),
                            _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
        if (kShift) {
            const int next = j + 32 < nBytes ? kReverse.v[s[nBytes - 33 - j]] : 0;
            // (high lane of v, next) and then R[j + 1 .. j + 32].
            const __m256i upper = _mm256_permute2x128_si256(v, _mm256_castsi128_si256(_mm_cvtsi32_si128(next)), 0x21);
            const __m256i after = _mm256_alignr_epi8(upper, v, 1);
            v = _mm256_or_si256(_mm256_and_si256(_mm256_sll_epi16(v, left), keepHigh),
                                _mm256_and_si256(_mm256_srl_epi16(after, right), keepLow));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + j), v);
    }
    // The rest in 16-byte steps; inlined here, so VEX-encoded like the
    // loop above.
    ReverseRow1Sse2<kShift>(s, d, nBytes, pad, j);
}

template <bool kShift>
void Rotate180_1Avx2(uint8_t *const *src, uint8_t *const *dst, int32_t H, int32_t nBytes, int pad)
{
    for (int32_t i = 0; i < H; ++i)
        ReverseRow1Avx2<kShift>(src[H - 1 - i], dst[i], nBytes, pad);
    // Clear the upper register halves before SSE code runs again: code
    // that mixes them pays a penalty on every instruction.
    _mm256_zeroupper();
}

void Half1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    const int32_t nBytes = (W + 7) / 8;
    const int pad = 8 * nBytes - W;
    if (pad != 0)
        Rotate180_1Avx2<true>(src, dst, H, nBytes, pad);
    else
        Rotate180_1Avx2<false>(src, dst, H, nBytes, 0);
}

// ---- 24 bits -----------------------------------------------------------------

// Block24 with byte shuffles: each source row's 12 bytes are spread into
// four 32-bit lanes, the 4 x 4 lanes are transposed, and each destination
// row's four pixels are packed back into 12 bytes. Reads 16 bytes from
// each source row.
ROTATE_INLINE void Block24Shuffle(const uint8_t *const src[4], int32_t off, uint8_t *const out[4],
                                              int32_t at)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    __m128i r[4];
    ROTATE_UNROLL
    for (int32_t q = 0; q < 4; ++q)
        r[q] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src[q] + off)), spread);
    const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpacklo_epi32(r[2], r[3]);
    const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
    const __m128i c[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3),
                          _mm_unpackhi_epi64(t2, t3)};
    ROTATE_UNROLL
    for (int32_t q = 0; q < 4; ++q) {
        const __m128i v = _mm_shuffle_epi8(c[q], pack);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out[q] + at), v);
        const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
        std::memcpy(out[q] + at + 8, &last, 4);
    }
}

// Turn24Plain with shuffled blocks wherever their 16-byte reads stay
// inside the rows.
template <bool kCw>
void Turn24Avx2(const Turn<kCw> t)
{
    for (int32_t x0 = 0; x0 < t.W; x0 += kStripCols24) {
        const int32_t x1 = MinI32(t.W, x0 + kStripCols24), xb = x0 + ((x1 - x0) & ~3);
        uint8_t *out[kStripCols24];
        for (int32_t x = x0; x < x1; ++x)
            out[x - x0] = t.DstRow(x);
        for (int32_t k = 0; k + 4 <= t.H; k += 4) {
            PrefetchStripAhead(out, x1 - x0, k, t.H);
            const uint8_t *src[4] = {t.SrcRow(k), t.SrcRow(k + 1), t.SrcRow(k + 2), t.SrcRow(k + 3)};
            for (int32_t x = x0; x < xb; x += 4) {
                if (3 * x + 16 <= 3 * t.W)
                    Block24Shuffle(src, 3 * x, out + (x - x0), 3 * k);
                else
                    Block24(src, 3 * x, out + (x - x0), 3 * k);
            }
        }
        Turn24StripRest(t, out, x0, xb, x1);
    }
}

template <bool kCw>
void Turn24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    Turn24Avx2(Turn<kCw>{src, dst, W, H});
}

// Byte shuffle that puts into byte j of destination vector `out` (of three
// 16-byte vectors holding 16 reversed pixels) its byte from source vector
// `from`, and 0 where that byte lies in another source vector.
struct Mask16 {
    int8_t v[16];
};

constexpr Mask16 Reverse24Mask(int out, int from)
{
    Mask16 m{};
    for (int j = 0; j < 16; ++j) {
        const int i = 16 * out + j, src = 3 * (15 - i / 3) + i % 3;
        m.v[j] = static_cast<int8_t>(src / 16 == from ? src % 16 : -128);
    }
    return m;
}


// 16 pixels (48 bytes, three vectors) at a time. Destination vector 0 takes
// bytes of source vectors 2 and 1, vector 1 of all three, vector 2 of 0
// and 1.
void Rotate180_24Avx2(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    static constexpr Mask16 kMasks[6] = {Reverse24Mask(0, 2), Reverse24Mask(0, 1),
                                                         Reverse24Mask(1, 0), Reverse24Mask(1, 1),
                                                         Reverse24Mask(1, 2), Reverse24Mask(2, 0)};
    static constexpr Mask16 kLast = Reverse24Mask(2, 1);
    __m128i m[7];
    for (int q = 0; q < 6; ++q)
        m[q] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kMasks[q].v));
    m[6] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kLast.v));
    for (int32_t i = 0; i < H; ++i) {
        const uint8_t *s = src[H - 1 - i];
        uint8_t *d = dst[i];
        int32_t k = 0;
        for (; k + 16 <= W; k += 16) {
            const uint8_t *p = s + 3 * (W - 16 - k);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32));
            const __m128i o0 = _mm_or_si128(_mm_shuffle_epi8(c, m[0]), _mm_shuffle_epi8(b, m[1]));
            const __m128i o1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m[2]), _mm_shuffle_epi8(b, m[3])),
                                            _mm_shuffle_epi8(c, m[4]));
            const __m128i o2 = _mm_or_si128(_mm_shuffle_epi8(a, m[5]), _mm_shuffle_epi8(b, m[6]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 3 * k), o0);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 3 * k + 16), o1);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 3 * k + 32), o2);
        }
        ReverseRow24(s, d, W, k);
    }
}

} // namespace

const RotateKernels kAvx2RotateKernels = {"avx2",
                                          {{Turn1<true>, Half1, Turn1<false>},
                                           {Sse2RotateCw8, Sse2Rotate180_8, Sse2RotateCcw8},
                                           {Turn24<true>, Rotate180_24Avx2, Turn24<false>}}};

#endif
