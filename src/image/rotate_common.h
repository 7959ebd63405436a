// Shared pieces of the rotation kernels (rotate_portable.cpp,
// rotate_sse2.cpp, rotate_avx2.cpp): the two quarter turns as one walk, the
// word forms of the 1-bit half turn, the 8-bit per-pixel turn and the
// 24-bit forms that need no vector instructions.
//
// Everything here has internal linkage (an anonymous namespace), so the
// copies that rotate_avx2.cpp compiles with AVX2 enabled never stand in for
// those of the other files.
#ifndef NVORIENT_IMAGE_ROTATE_COMMON_H
#define NVORIENT_IMAGE_ROTATE_COMMON_H

#include <cstdint>
#include <cstring>

#include "core/bits.h"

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

inline int32_t MinI32(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t MaxI32(int32_t a, int32_t b) { return a > b ? a : b; }

// Reverses the order of the bits inside each byte of v.
inline uint64_t ReverseBitsInBytes(uint64_t v)
{
    v = ((v >> 1) & 0x5555555555555555ULL) | ((v & 0x5555555555555555ULL) << 1);
    v = ((v >> 2) & 0x3333333333333333ULL) | ((v & 0x3333333333333333ULL) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((v & 0x0F0F0F0F0F0F0F0FULL) << 4);
    return v;
}

// kReverse.v[b] is b with its bit order reversed.
struct ReverseTable {
    uint8_t v[256];
    constexpr ReverseTable() : v()
    {
        for (int b = 0; b < 256; ++b) {
            int r = 0;
            for (int i = 0; i < 8; ++i)
                if (b & (1 << i))
                    r |= 0x80 >> i;
            v[b] = static_cast<uint8_t>(r);
        }
    }
};
constexpr ReverseTable kReverse;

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
            r = (r << pad) | (j + 8 < nBytes ? kReverse.v[s[nBytes - 9 - j]] >> (8 - pad) : 0u);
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
            const unsigned r = kReverse.v[s[nBytes - 1 - j]];
            const unsigned next = j + 1 < nBytes ? kReverse.v[s[nBytes - 2 - j]] : 0u;
            d[j] = static_cast<uint8_t>((r << pad) | (next >> (8 - pad)));
        }
    }
}

// ---- 8 bits ----------------------------------------------------------------

// The quarter turn pixel by pixel, in tiles, over destination rows x0 .. x1
// - 1 and pixels k0 .. k1 - 1.
template <bool kCw>
void Turn8Pixels(const Turn<kCw> t, int32_t x0, int32_t x1, int32_t k0, int32_t k1)
{
    constexpr int32_t kTile = 32;
    for (int32_t xt = x0; xt < x1; xt += kTile)
        for (int32_t kt = k0; kt < k1; kt += kTile) {
            const int32_t xe = MinI32(xt + kTile, x1), ke = MinI32(kt + kTile, k1);
            for (int32_t x = xt; x < xe; ++x) {
                uint8_t *d = t.DstRow(x);
                for (int32_t k = kt; k < ke; ++k)
                    d[k] = t.SrcRow(k)[x];
            }
        }
}

// ---- 24 bits ---------------------------------------------------------------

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
        const int32_t x1 = MinI32(t.W, x0 + kStripCols24), xb = x0 + ((x1 - x0) & ~3);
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

} // namespace

#endif
