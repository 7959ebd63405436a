// The SSE2 block routines of the 1-bit kernels, shared by rotate_sse2.cpp
// and rotate_avx2.cpp (which compiles them VEX-encoded, next to its own
// AVX2 blocks): the 16 x 16 byte transpose, the 32 x 128 pixel block, the
// blocks at the right and bottom edges, and the reversed 1-bit row. Internal
// linkage, as in rotate_common.h.
#ifndef NVORIENT_IMAGE_ROTATE_SSE2_BLOCKS_H
#define NVORIENT_IMAGE_ROTATE_SSE2_BLOCKS_H

#include <emmintrin.h>

#include "image/rotate_common.h"

namespace {

// Transposes the 16 x 16 byte matrix r (r[j] is row j) in place.
ROTATE_INLINE void Transpose16x16(__m128i r[16])
{
    __m128i a[16], b[16];
    ROTATE_UNROLL
    for (int i = 0; i < 8; ++i) {
        a[2 * i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
        a[2 * i + 1] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
    }
    ROTATE_UNROLL
    for (int i = 0; i < 4; ++i) {
        b[4 * i + 0] = _mm_unpacklo_epi16(a[4 * i], a[4 * i + 2]);
        b[4 * i + 1] = _mm_unpackhi_epi16(a[4 * i], a[4 * i + 2]);
        b[4 * i + 2] = _mm_unpacklo_epi16(a[4 * i + 1], a[4 * i + 3]);
        b[4 * i + 3] = _mm_unpackhi_epi16(a[4 * i + 1], a[4 * i + 3]);
    }
    // b[4i + q] holds columns 4q .. 4q + 3 of rows 4i .. 4i + 3.
    ROTATE_UNROLL
    for (int h = 0; h < 2; ++h) {
        ROTATE_UNROLL
        for (int q = 0; q < 4; ++q) {
            a[8 * h + 2 * q] = _mm_unpacklo_epi32(b[8 * h + q], b[8 * h + 4 + q]);
            a[8 * h + 2 * q + 1] = _mm_unpackhi_epi32(b[8 * h + q], b[8 * h + 4 + q]);
        }
    }
    // a[8h + m] holds columns 2m and 2m + 1 of rows 8h .. 8h + 7.
    ROTATE_UNROLL
    for (int m = 0; m < 8; ++m) {
        r[2 * m] = _mm_unpacklo_epi64(a[m], a[8 + m]);
        r[2 * m + 1] = _mm_unpackhi_epi64(a[m], a[8 + m]);
    }
}

// Where the 128 results of a 1-bit block go: result x (block column x,
// 32 pixels as a little-endian word) belongs at byte `offset` of
// destination row out[x].
struct WholeBlockStore {
    uint8_t *const *out;
    int32_t offset;
    // Whether any of block columns 8c .. 8c + 7 is stored.
    bool Wants(int32_t) const { return true; }
    void operator()(int32_t x, uint32_t bits) const { std::memcpy(out[x] + offset, &bits, 4); }
};

// The same for a block at the right or bottom edge: only the columns
// [first, nCols) that are not done elsewhere and exist, and only the
// nBytes (1..4) bytes that the destination rows have.
struct EdgeBlockStore {
    uint8_t *const *out;
    int32_t offset, first, nCols, nBytes;
    bool Wants(int32_t c) const { return 8 * c + 8 > first && 8 * c < nCols; }
    void operator()(int32_t x, uint32_t bits) const
    {
        if (x < first || x >= nCols)
            return;
        if (nBytes == 4) {
            std::memcpy(out[x] + offset, &bits, 4);
            return;
        }
        for (int32_t i = 0; i < nBytes; ++i)
            out[x][offset + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
};

// Stands in for the source rows below the image in a bottom block.
alignas(16) constexpr uint8_t kZeroRow[16] = {};

// Pixels of a block of 16 source rows, in the order the rows are loaded:
// movemask takes bit j from byte j and the word is stored little-endian,
// so loading pixels 7..0, 15..8 brings them out most significant bit first.
constexpr int32_t LoadOrder16(int32_t j) { return j < 8 ? 7 - j : 23 - j; }

// Turns the block of 32 pixels by 128 source columns whose 16 source bytes
// in each row, in pixel order, start at rows[0..31].
//
// After a byte transpose of 16 source rows, vector c holds column byte c of
// those rows; the high bits of its bytes are one source column, gathered by
// movemask into 16 destination bits, and adding the vector to itself
// brings up the next column. Two such halves make one 32-bit result.
template <class Store>
ROTATE_INLINE void Block1Sse2(const uint8_t *const rows[32], Store store)
{
    __m128i r[2][16];
    ROTATE_UNROLL
    for (int32_t h = 0; h < 2; ++h) {
        ROTATE_UNROLL
        for (int32_t j = 0; j < 16; ++j)
            r[h][j] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[16 * h + LoadOrder16(j)]));
        Transpose16x16(r[h]);
    }
    ROTATE_UNROLL
    for (int32_t c = 0; c < 16; ++c) {
        if (!store.Wants(c))
            continue;
        __m128i lo = r[0][c], hi = r[1][c];
        ROTATE_UNROLL
        for (int32_t b = 0; b < 8; ++b) {
            store(8 * c + b, static_cast<uint32_t>(_mm_movemask_epi8(lo)) |
                                 static_cast<uint32_t>(_mm_movemask_epi8(hi)) << 16);
            lo = _mm_add_epi8(lo, lo);
            hi = _mm_add_epi8(hi, hi);
        }
    }
}

// The blocks at the right edge (fewer than 128 columns left, from column
// 128 nColBlocks on) and at the bottom (fewer than 32 pixels left, from
// pixel 32 nPixBlocks on). A right-edge block is the 16 bytes that end each
// source row, of which it stores only the columns not done yet; below the
// image, rows of zeros give the missing pixels. Rows shorter than 16 bytes
// are copied into a zeroed buffer first, so that nothing outside them is
// read.
template <bool kCw>
void Turn1Edges(const Turn<kCw> t, int32_t nColBlocks, int32_t nPixBlocks)
{
    const int32_t nColBytes = (t.W + 7) / 8, nDstBytes = (t.H + 7) / 8;
    uint8_t *out[128];
    const uint8_t *rows[32];
    alignas(16) uint8_t narrow[32][16];
    // Pixel block P of the 128 columns from source byte `start` on,
    // storing block columns [first, nCols) to the rows in out.
    const auto turnBlock = [&](int32_t start, int32_t first, int32_t nCols, int32_t P) {
        const int32_t nPix = MinI32(32, t.H - 32 * P);
        const int32_t nBytes = nColBytes - start;
        for (int32_t i = 0; i < 32; ++i) {
            if (i >= nPix) {
                rows[i] = kZeroRow;
            } else if (nBytes >= 16) {
                rows[i] = t.SrcRow(32 * P + i) + start;
            } else {
                std::memset(narrow[i], 0, 16);
                std::memcpy(narrow[i], t.SrcRow(32 * P + i) + start, static_cast<size_t>(nBytes));
                rows[i] = narrow[i];
            }
        }
        Block1Sse2(rows, EdgeBlockStore{out, 4 * P, first, nCols, MinI32(4, nDstBytes - 4 * P)});
    };
    const auto setRows = [&](int32_t start, int32_t first, int32_t nCols) {
        for (int32_t x = first; x < nCols; ++x)
            out[x] = t.DstRow(8 * start + x);
    };
    if (t.W > 128 * nColBlocks) {
        const int32_t start = MaxI32(0, nColBytes - 16);
        const int32_t first = 128 * nColBlocks - 8 * start, nCols = t.W - 8 * start;
        setRows(start, first, nCols);
        for (int32_t P = 0; 32 * P < t.H; ++P)
            turnBlock(start, first, nCols, P);
    }
    if (t.H > 32 * nPixBlocks)
        for (int32_t cb = 0; cb < nColBlocks; ++cb) {
            setRows(16 * cb, 0, 128);
            turnBlock(16 * cb, 0, 128, nPixBlocks);
        }
}

template <bool kShift>
ROTATE_INLINE void ReverseRow1Sse2(const uint8_t *s, uint8_t *d, int32_t nBytes, int pad, int32_t j)
{
    const __m128i m1 = _mm_set1_epi8(0x55), m2 = _mm_set1_epi8(0x33), m4 = _mm_set1_epi8(0x0F);
    const __m128i keepHigh = _mm_set1_epi8(static_cast<char>(0xFF << pad));
    const __m128i keepLow = _mm_set1_epi8(static_cast<char>(0xFF >> (8 - pad)));
    const __m128i left = _mm_cvtsi32_si128(pad), right = _mm_cvtsi32_si128(8 - pad);
    for (; j + 16 <= nBytes; j += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + nBytes - 16 - j));
        // Bytes in reverse order, then the bits of each byte.
        v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
        v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        v = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 1), m1), _mm_slli_epi16(_mm_and_si128(v, m1), 1));
        v = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 2), m2), _mm_slli_epi16(_mm_and_si128(v, m2), 2));
        v = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 4), m4), _mm_slli_epi16(_mm_and_si128(v, m4), 4));
        if (kShift) {
            // R[j + 1 .. j + 16]; byte shifts are 16-bit shifts with the
            // bits that cross into the neighbouring byte masked off.
            const int next = j + 16 < nBytes ? kReverse.v[s[nBytes - 17 - j]] : 0;
            const __m128i after = _mm_or_si128(_mm_srli_si128(v, 1), _mm_slli_si128(_mm_cvtsi32_si128(next), 15));
            v = _mm_or_si128(_mm_and_si128(_mm_sll_epi16(v, left), keepHigh),
                             _mm_and_si128(_mm_srl_epi16(after, right), keepLow));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + j), v);
    }
    ReverseRow1Words<kShift>(s, d, nBytes, pad, j);
}

template <bool kShift>
void Rotate180_1Sse2(uint8_t *const *src, uint8_t *const *dst, int32_t H, int32_t nBytes, int pad)
{
    for (int32_t i = 0; i < H; ++i)
        ReverseRow1Sse2<kShift>(src[H - 1 - i], dst[i], nBytes, pad, 0);
}

} // namespace

#endif
