// Quarter-turn kernels for 1-, 8- and 24-bit images.
//
// A quarter turn is a transpose with the order of either the source rows
// (clockwise) or the source columns (counter-clockwise) reversed, so each
// depth has one transpose routine for both, working on blocks held in
// registers:
//   1 bit   32 source rows x 128 columns: a 16 x 16 byte transpose, then
//           movemask gathers one source column into 16 (SSE2) or 32 (AVX2)
//           destination bits; 8 x 8 bit transposes on a uint64 on other
//           processors;
//   8 bits  16 x 16 byte transposes (SSE2), per pixel elsewhere;
//   24 bits 4 x 4 pixels, moved as 12-byte words or with byte shuffles.
// The 1- and 8-bit blocks are walked in strips of source rows: across all
// source columns for each strip, and down the strip for each column block,
// so that the strip's source lines pass through the cache once and each
// destination row receives a run of a cache line or more at a time. The
// larger 24-bit images go in strips of columns instead (see Turn24Plain).
//
// The half turn reverses each row: a reversed byte copy for 8 and 24 bits;
// for 1 bit the bytes and the bits within them are reversed and the row is
// shifted across bytes when its width is not a multiple of 8.
//
// Rows are reached only through the row tables; source and destination
// rows may lie anywhere. Reads stay inside the (W * bits + 7) / 8 bytes of
// each source row; every destination byte is written exactly once, and
// nothing past the (pixels * bits + 7) / 8 bytes of a destination row.
//
// On x86-64 SSE2 is always there; AVX2 forms of the 1-bit kernels and of
// the 24-bit quarter turn are chosen at run time when the processor has
// AVX2. They are left out of Windows builds, where GCC does not align the
// stack for spilled AVX registers. Defining NVORIENT_NO_AVX2 or
// NVORIENT_PORTABLE_KERNELS builds without AVX2 or without any SIMD, so
// that those forms can be tested on any machine.
#include "image/rotate_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__) && !defined(NVORIENT_PORTABLE_KERNELS)
#define NVORIENT_ROTATE_SSE2 1
#include <emmintrin.h>
#else
#define NVORIENT_ROTATE_SSE2 0
#endif

#if NVORIENT_ROTATE_SSE2 && defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32) && !defined(NVORIENT_NO_AVX2)
#define NVORIENT_ROTATE_AVX2 1
#include <immintrin.h>
#define ROTATE_AVX2 __attribute__((target("avx2")))
#else
#define NVORIENT_ROTATE_AVX2 0
#endif

// The block routines are small fixed loops over registers; they must be
// unrolled and inlined to keep the blocks in registers.
#if defined(__GNUC__)
#define ROTATE_UNROLL _Pragma("GCC unroll 16")
#define ROTATE_INLINE inline __attribute__((always_inline))
#define ROTATE_PREFETCH_FOR_WRITE(p) __builtin_prefetch((p), 1)
#else
#define ROTATE_UNROLL
#define ROTATE_INLINE inline
#define ROTATE_PREFETCH_FOR_WRITE(p) ((void)(p))
#endif

namespace {

// ---- small helpers -------------------------------------------------------

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kBigEndian = true;
#else
constexpr bool kBigEndian = false;
#endif

inline uint64_t ByteSwap64(uint64_t v)
{
#if defined(__GNUC__)
    return __builtin_bswap64(v);
#else
    v = ((v >> 8) & 0x00FF00FF00FF00FFULL) | ((v & 0x00FF00FF00FF00FFULL) << 8);
    v = ((v >> 16) & 0x0000FFFF0000FFFFULL) | ((v & 0x0000FFFF0000FFFFULL) << 16);
    return (v >> 32) | (v << 32);
#endif
}

inline uint32_t ByteSwap32(uint32_t v) { return static_cast<uint32_t>(ByteSwap64(v) >> 32); }

// Unaligned little- and big-endian words; memcpy compiles to one move.
inline uint64_t LoadLE64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return kBigEndian ? ByteSwap64(v) : v;
}

inline uint32_t LoadLE32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return kBigEndian ? ByteSwap32(v) : v;
}

inline void StoreLE64(uint8_t *p, uint64_t v)
{
    if (kBigEndian)
        v = ByteSwap64(v);
    std::memcpy(p, &v, 8);
}

inline void StoreLE32(uint8_t *p, uint32_t v)
{
    if (kBigEndian)
        v = ByteSwap32(v);
    std::memcpy(p, &v, 4);
}

inline void StoreBE64(uint8_t *p, uint64_t v)
{
    if (!kBigEndian)
        v = ByteSwap64(v);
    std::memcpy(p, &v, 8);
}

// Reverses the order of the bits inside each byte of v.
inline uint64_t ReverseBitsInBytes(uint64_t v)
{
    v = ((v >> 1) & 0x5555555555555555ULL) | ((v & 0x5555555555555555ULL) << 1);
    v = ((v >> 2) & 0x3333333333333333ULL) | ((v & 0x3333333333333333ULL) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((v & 0x0F0F0F0F0F0F0F0FULL) << 4);
    return v;
}

constexpr std::array<uint8_t, 256> MakeReverseTable()
{
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i))
                r |= 0x80 >> i;
        t[b] = static_cast<uint8_t>(r);
    }
    return t;
}

// kReverse[b] is b with its bit order reversed.
constexpr std::array<uint8_t, 256> kReverse = MakeReverseTable();

#if NVORIENT_ROTATE_AVX2
inline bool HaveAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

// The two quarter turns differ only in which source row gives pixel k of
// every destination row, and which destination row takes source column x:
//   clockwise:         pixel k from source row H - 1 - k, column x to row x;
//   counter-clockwise: pixel k from source row k, column x to row W - 1 - x.
// It is passed by value, so that the compiler keeps it in registers across
// the byte stores (which may alias anything).
template <bool kCw>
struct Turn {
    uint8_t *const *src;
    uint8_t *const *dst;
    int32_t W, H;

    const uint8_t *SrcRow(int32_t k) const { return src[kCw ? H - 1 - k : k]; }
    uint8_t *DstRow(int32_t x) const { return dst[kCw ? x : W - 1 - x]; }
};

// Source rows per strip (see the top of the file), and destination rows
// per strip of columns for 24 bits.
constexpr int32_t kStripRows1 = 512;
constexpr int32_t kStripCols24 = 64;

// ---- 1 bit, quarter turns ------------------------------------------------

#if !NVORIENT_ROTATE_SSE2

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
        const int32_t stripEnd = std::min(strip + kStripRows1 / 8, nGroups);
        for (int32_t cb = 0; cb < nColBytes; ++cb) {
            const int32_t nCols = std::min<int32_t>(8, t.W - 8 * cb);
            for (int32_t g = strip; g < stripEnd; ++g) {
                const int32_t nRows = std::min<int32_t>(8, t.H - 8 * g);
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

#endif

#if NVORIENT_ROTATE_SSE2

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

#endif

#if NVORIENT_ROTATE_AVX2

// Transposes the two 16 x 16 byte matrices in the low and the high lanes of
// r in place.
ROTATE_AVX2 ROTATE_INLINE void Transpose16x16Avx2(__m256i r[16])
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

#endif

#if NVORIENT_ROTATE_SSE2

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

#endif

#if NVORIENT_ROTATE_AVX2

// Block1Sse2 with both 16-row halves in one register: the low lane holds
// pixels 0..15, the high lane pixels 16..31, and one movemask gives the
// whole result.
template <class Store>
ROTATE_AVX2 ROTATE_INLINE void Block1Avx2(const uint8_t *const rows[32], Store store)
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

#endif

#if NVORIENT_ROTATE_SSE2

// The whole blocks of 32 pixels (4 destination bytes) by 128 columns (16
// source bytes): column blocks [0, nColBlocks), pixel blocks [0, nPixBlocks).
template <bool kCw>
void Turn1Sse2(const Turn<kCw> t, int32_t nColBlocks, int32_t nPixBlocks)
{
    for (int32_t strip = 0; strip < nPixBlocks; strip += kStripRows1 / 32) {
        const int32_t stripEnd = std::min(strip + kStripRows1 / 32, nPixBlocks);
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

#endif

#if NVORIENT_ROTATE_AVX2

template <bool kCw>
ROTATE_AVX2 void Turn1Avx2(const Turn<kCw> t, int32_t nColBlocks, int32_t nPixBlocks)
{
    for (int32_t strip = 0; strip < nPixBlocks; strip += kStripRows1 / 32) {
        const int32_t stripEnd = std::min(strip + kStripRows1 / 32, nPixBlocks);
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

#endif

#if NVORIENT_ROTATE_SSE2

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
        const int32_t nPix = std::min<int32_t>(32, t.H - 32 * P);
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
        Block1Sse2(rows, EdgeBlockStore{out, 4 * P, first, nCols, std::min<int32_t>(4, nDstBytes - 4 * P)});
    };
    const auto setRows = [&](int32_t start, int32_t first, int32_t nCols) {
        for (int32_t x = first; x < nCols; ++x)
            out[x] = t.DstRow(8 * start + x);
    };
    if (t.W > 128 * nColBlocks) {
        const int32_t start = std::max<int32_t>(0, nColBytes - 16);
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

#endif

template <bool kCw>
void Turn1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    const Turn<kCw> t{src, dst, W, H};
#if NVORIENT_ROTATE_SSE2
    const int32_t nColBlocks = W / 128, nPixBlocks = H / 32;
#if NVORIENT_ROTATE_AVX2
    if (HaveAvx2())
        Turn1Avx2(t, nColBlocks, nPixBlocks);
    else
#endif
        Turn1Sse2(t, nColBlocks, nPixBlocks);
    Turn1Edges(t, nColBlocks, nPixBlocks);
#else
    Turn1Blocks8(t);
#endif
}

// ---- 1 bit, half turn ------------------------------------------------------

// Destination row d is source row s read from its last pixel to its first.
// Reversing the bytes and the bits of each byte gives the padded row
// backwards: R[j] = reverse(s[nBytes - 1 - j]). Its first `pad` bits are
// the unused low bits of the source's last byte and are shifted out:
//   d[j] = R[j] << pad | R[j + 1] >> (8 - pad),  R[nBytes] = 0,
// which also clears the unused low bits of the destination's last byte.
// Each form below does destination bytes from j on and hands the rest to
// a narrower one.

// Stores the n < 8 most significant bytes of v at p, the highest first.
inline void StoreTopBytes(uint8_t *p, uint64_t v, int32_t n)
{
    if (n & 4) {
        const uint32_t w = static_cast<uint32_t>(v >> 32);
        StoreLE32(p, ByteSwap32(w));
        p += 4;
        v <<= 32;
    }
    if (n & 2) {
        p[0] = static_cast<uint8_t>(v >> 56);
        p[1] = static_cast<uint8_t>(v >> 48);
        p += 2;
        v <<= 16;
    }
    if (n & 1)
        p[0] = static_cast<uint8_t>(v >> 56);
}

// kShift is pad != 0.
template <bool kShift>
ROTATE_INLINE void ReverseRow1Words(const uint8_t *s, uint8_t *d, int32_t nBytes, int pad, int32_t j)
{
    for (; j + 8 <= nBytes; j += 8) {
        // R[j .. j + 7], most significant byte first, are the source bytes
        // nBytes - 8 - j .. nBytes - 1 - j read as a little-endian word
        // with the bits of each byte reversed.
        uint64_t r = ReverseBitsInBytes(LoadLE64(s + nBytes - 8 - j));
        if (kShift)
            r = (r << pad) | (j + 8 < nBytes ? kReverse[s[nBytes - 9 - j]] >> (8 - pad) : 0u);
        StoreBE64(d + j, r);
    }
    const int32_t n = nBytes - j;
    if (n == 0)
        return;
    if (nBytes >= 8) {
        // The last n < 8 bytes come from source bytes 0 .. n - 1: the word
        // of source bytes 0 .. 7, reversed, holds them in its top n bytes
        // once shifted up by the 8 - n bytes that are not wanted.
        StoreTopBytes(d + j, ReverseBitsInBytes(LoadLE64(s)) << (8 * (8 - n) + pad), n);
    } else {
        for (; j < nBytes; ++j) {
            const unsigned r = kReverse[s[nBytes - 1 - j]];
            const unsigned next = j + 1 < nBytes ? kReverse[s[nBytes - 2 - j]] : 0u;
            d[j] = static_cast<uint8_t>((r << pad) | (next >> (8 - pad)));
        }
    }
}

#if NVORIENT_ROTATE_SSE2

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
            const int next = j + 16 < nBytes ? kReverse[s[nBytes - 17 - j]] : 0;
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

#endif

#if NVORIENT_ROTATE_AVX2

template <bool kShift>
ROTATE_AVX2 ROTATE_INLINE void ReverseRow1Avx2(const uint8_t *s, uint8_t *d, int32_t nBytes, int pad)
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
            const int next = j + 32 < nBytes ? kReverse[s[nBytes - 33 - j]] : 0;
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
ROTATE_AVX2 void Rotate180_1Avx2(uint8_t *const *src, uint8_t *const *dst, int32_t H, int32_t nBytes, int pad)
{
    for (int32_t i = 0; i < H; ++i)
        ReverseRow1Avx2<kShift>(src[H - 1 - i], dst[i], nBytes, pad);
    // Clear the upper register halves before SSE code runs again: code
    // that mixes them pays a penalty on every instruction.
    _mm256_zeroupper();
}

#endif

template <bool kShift>
void Rotate180_1Rows(uint8_t *const *src, uint8_t *const *dst, int32_t H, int32_t nBytes, int pad)
{
#if NVORIENT_ROTATE_AVX2
    if (HaveAvx2()) {
        Rotate180_1Avx2<kShift>(src, dst, H, nBytes, pad);
        return;
    }
#endif
#if NVORIENT_ROTATE_SSE2
    Rotate180_1Sse2<kShift>(src, dst, H, nBytes, pad);
#else
    for (int32_t i = 0; i < H; ++i)
        ReverseRow1Words<kShift>(src[H - 1 - i], dst[i], nBytes, pad, 0);
#endif
}

// ---- 8 bits --------------------------------------------------------------

template <bool kCw>
void Turn8Pixels(const Turn<kCw> t, int32_t x0, int32_t x1, int32_t k0, int32_t k1)
{
    constexpr int32_t kTile = 32;
    for (int32_t xt = x0; xt < x1; xt += kTile)
        for (int32_t kt = k0; kt < k1; kt += kTile) {
            const int32_t xe = std::min(xt + kTile, x1), ke = std::min(kt + kTile, k1);
            for (int32_t x = xt; x < xe; ++x) {
                uint8_t *d = t.DstRow(x);
                for (int32_t k = kt; k < ke; ++k)
                    d[k] = t.SrcRow(k)[x];
            }
        }
}

template <bool kCw>
void Turn8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    const Turn<kCw> t{src, dst, W, H};
#if NVORIENT_ROTATE_SSE2
    // 16 x 16 byte blocks; the right and bottom strips that do not fill a
    // block go per pixel.
    constexpr int32_t kStripRows8 = 64;
    const int32_t nColBlocks = W / 16, nPixBlocks = H / 16;
    for (int32_t strip = 0; strip < nPixBlocks; strip += kStripRows8 / 16) {
        const int32_t stripEnd = std::min(strip + kStripRows8 / 16, nPixBlocks);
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
#else
    Turn8Pixels(t, 0, W, 0, H);
#endif
}

void ReverseRow8(const uint8_t *s, uint8_t *d, int32_t n)
{
    int32_t k = 0;
#if NVORIENT_ROTATE_SSE2
    for (; k + 16 <= n; k += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + n - 16 - k));
        v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
        v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + k), v);
    }
#else
    for (; k + 8 <= n; k += 8)
        StoreBE64(d + k, LoadLE64(s + n - 8 - k));
#endif
    for (; k < n; ++k)
        d[k] = s[n - 1 - k];
}

// ---- 24 bits -------------------------------------------------------------

inline uint32_t Load24(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

inline void Store24(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

// Splits the 12 bytes lo (bytes 0..7) and hi (bytes 8..11) into four
// pixels; the byte above each pixel's three is left as it comes.
inline void Split4x24(uint64_t lo, uint32_t hi, uint32_t p[4])
{
    p[0] = static_cast<uint32_t>(lo);
    p[1] = static_cast<uint32_t>(lo >> 24);
    p[2] = static_cast<uint32_t>(lo >> 48) | (hi << 16);
    p[3] = hi >> 8;
}

// Stores the four pixels a, b, c, e (low three bytes each) as 12 bytes.
inline void Store4x24(uint8_t *p, uint32_t a, uint32_t b, uint32_t c, uint32_t e)
{
    a &= 0xFFFFFFu;
    b &= 0xFFFFFFu;
    c &= 0xFFFFFFu;
    StoreLE64(p, a | static_cast<uint64_t>(b) << 24 | static_cast<uint64_t>(c) << 48);
    StoreLE32(p + 8, (c >> 16) | (e << 8));
}

// Turns the 4 x 4 pixels at byte `off` of the source rows src[0..3] into
// the destination rows out[0..3] at byte `at`: four 12-byte reads become
// four 12-byte writes.
ROTATE_INLINE void Block24(const uint8_t *const src[4], int32_t off, uint8_t *const out[4], int32_t at)
{
    uint32_t p[4][4];
    ROTATE_UNROLL
    for (int32_t q = 0; q < 4; ++q)
        Split4x24(LoadLE64(src[q] + off), LoadLE32(src[q] + off + 8), p[q]);
    ROTATE_UNROLL
    for (int32_t c = 0; c < 4; ++c)
        Store4x24(out[c] + at, p[0][c], p[1][c], p[2][c], p[3][c]);
}

// The pixels of the column strip [x0, x1) that fill no 4 x 4 block: the
// columns from xb on, and the last H mod 4 rows; out[] holds the strip's
// destination rows.
template <bool kCw>
ROTATE_INLINE void Turn24StripRest(const Turn<kCw> t, uint8_t *const *out, int32_t x0, int32_t xb, int32_t x1)
{
    for (int32_t x = xb; x < x1; ++x)
        for (int32_t k = 0; k < t.H; ++k)
            Store24(out[x - x0] + 3 * k, Load24(t.SrcRow(k) + 3 * x));
    for (int32_t k = t.H & ~3; k < t.H; ++k)
        for (int32_t x = x0; x < xb; ++x)
            Store24(out[x - x0] + 3 * k, Load24(t.SrcRow(k) + 3 * x));
}

// Every 16 source rows, asks for the destination lines that the strip's
// rows out[0 .. n - 1] will receive 32 rows further down: the strip writes
// n streams at once, more than the hardware prefetchers follow, and
// waiting for each line to be fetched on its first store costs about a
// fifth of the time of a page.
ROTATE_INLINE void PrefetchStripAhead(uint8_t *const *out, int32_t n, int32_t k, int32_t H)
{
    if ((k & 15) != 0 || k + 32 >= H)
        return;
    for (int32_t c = 0; c < n; ++c)
        ROTATE_PREFETCH_FOR_WRITE(out[c] + 3 * (k + 32));
}

// 24 bits are walked in strips of columns rather than rows: a strip of 64
// destination rows is filled from top to bottom of the source, so that the
// destination is written as a few sequential streams and the source read
// with a constant stride, which the hardware prefetchers follow; the
// source lines of one strip are still in L2 for the next.
template <bool kCw>
void Turn24Plain(const Turn<kCw> t)
{
    for (int32_t x0 = 0; x0 < t.W; x0 += kStripCols24) {
        const int32_t x1 = std::min(t.W, x0 + kStripCols24), xb = x0 + ((x1 - x0) & ~3);
        uint8_t *out[kStripCols24];
        for (int32_t x = x0; x < x1; ++x)
            out[x - x0] = t.DstRow(x);
        for (int32_t k = 0; k + 4 <= t.H; k += 4) {
            PrefetchStripAhead(out, x1 - x0, k, t.H);
            const uint8_t *src[4] = {t.SrcRow(k), t.SrcRow(k + 1), t.SrcRow(k + 2), t.SrcRow(k + 3)};
            for (int32_t x = x0; x < xb; x += 4)
                Block24(src, 3 * x, out + (x - x0), 3 * k);
        }
        Turn24StripRest(t, out, x0, xb, x1);
    }
}

#if NVORIENT_ROTATE_AVX2

// Block24 with byte shuffles: each source row's 12 bytes are spread into
// four 32-bit lanes, the 4 x 4 lanes are transposed, and each destination
// row's four pixels are packed back into 12 bytes. Reads 16 bytes from
// each source row.
ROTATE_AVX2 ROTATE_INLINE void Block24Shuffle(const uint8_t *const src[4], int32_t off, uint8_t *const out[4],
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
ROTATE_AVX2 void Turn24Avx2(const Turn<kCw> t)
{
    for (int32_t x0 = 0; x0 < t.W; x0 += kStripCols24) {
        const int32_t x1 = std::min(t.W, x0 + kStripCols24), xb = x0 + ((x1 - x0) & ~3);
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

#endif

template <bool kCw>
void Turn24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    const Turn<kCw> t{src, dst, W, H};
#if NVORIENT_ROTATE_AVX2
    if (HaveAvx2()) {
        Turn24Avx2(t);
        return;
    }
#endif
    Turn24Plain(t);
}

// Destination pixels k .. n - 1 of a reversed row of n pixels.
ROTATE_INLINE void ReverseRow24(const uint8_t *s, uint8_t *d, int32_t n, int32_t k)
{
    // Four pixels at a time: the last four source pixels, read as 12 bytes,
    // become the first four destination pixels.
    for (; k + 4 <= n; k += 4) {
        const uint8_t *p = s + 3 * (n - 4 - k);
        uint32_t px[4];
        Split4x24(LoadLE64(p), LoadLE32(p + 8), px);
        Store4x24(d + 3 * k, px[3], px[2], px[1], px[0]);
    }
    for (; k < n; ++k)
        Store24(d + 3 * k, Load24(s + 3 * (n - 1 - k)));
}

#if NVORIENT_ROTATE_AVX2

// Byte shuffle that puts into byte j of destination vector `out` (of three
// 16-byte vectors holding 16 reversed pixels) its byte from source vector
// `from`, and 0 where that byte lies in another source vector.
constexpr std::array<int8_t, 16> Reverse24Mask(int out, int from)
{
    std::array<int8_t, 16> m{};
    for (int j = 0; j < 16; ++j) {
        const int i = 16 * out + j, src = 3 * (15 - i / 3) + i % 3;
        m[j] = static_cast<int8_t>(src / 16 == from ? src % 16 : -128);
    }
    return m;
}

// 16 pixels (48 bytes, three vectors) at a time. Destination vector 0 takes
// bytes of source vectors 2 and 1, vector 1 of all three, vector 2 of 0
// and 1.
ROTATE_AVX2 void Rotate180_24Avx2(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    static constexpr std::array<int8_t, 16> kMasks[6] = {Reverse24Mask(0, 2), Reverse24Mask(0, 1),
                                                         Reverse24Mask(1, 0), Reverse24Mask(1, 1),
                                                         Reverse24Mask(1, 2), Reverse24Mask(2, 0)};
    static constexpr std::array<int8_t, 16> kLast = Reverse24Mask(2, 1);
    __m128i m[7];
    for (int q = 0; q < 6; ++q)
        m[q] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kMasks[q].data()));
    m[6] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kLast.data()));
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

#endif

} // namespace

void RotateCw1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H) { Turn1<true>(src, dst, W, H); }

void RotateCcw1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H) { Turn1<false>(src, dst, W, H); }

void Rotate180_1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    const int32_t nBytes = (W + 7) / 8;
    const int pad = 8 * nBytes - W;
    if (pad != 0)
        Rotate180_1Rows<true>(src, dst, H, nBytes, pad);
    else
        Rotate180_1Rows<false>(src, dst, H, nBytes, 0);
}

void RotateCw8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H) { Turn8<true>(src, dst, W, H); }

void RotateCcw8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H) { Turn8<false>(src, dst, W, H); }

void Rotate180_8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    for (int32_t i = 0; i < H; ++i)
        ReverseRow8(src[H - 1 - i], dst[i], W);
}

void RotateCw24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H) { Turn24<true>(src, dst, W, H); }

void RotateCcw24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H) { Turn24<false>(src, dst, W, H); }

void Rotate180_24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
#if NVORIENT_ROTATE_AVX2
    if (HaveAvx2()) {
        Rotate180_24Avx2(src, dst, W, H);
        return;
    }
#endif
    for (int32_t i = 0; i < H; ++i)
        ReverseRow24(src[H - 1 - i], dst[i], W, 0);
}

// The tests compile this file a second and a third time, without AVX2 and
// without SIMD, to check those forms on any machine; the settings go with
// each copy.
#undef NVORIENT_ROTATE_SSE2
#undef NVORIENT_ROTATE_AVX2
#undef ROTATE_AVX2
#undef ROTATE_UNROLL
#undef ROTATE_INLINE
#undef ROTATE_PREFETCH_FOR_WRITE
