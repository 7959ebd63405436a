// Bit and byte helpers for 1-bit rows, in one place for the whole library:
// counting ink bits, loading row bytes as words (in memory order, or with
// the first pixel in the top bit), byte order.
//
// The helpers have internal linkage (static), so that a file built with
// other instruction-set flags (image/rotate_avx2.cpp) keeps its copies to
// itself.
//
// Counting is portable to every x86-64 (no POPCNT needed) and to other
// targets: the compiler's builtin would otherwise become a call into the
// runtime library on baseline x86-64.
#ifndef NVORIENT_CORE_BITS_H
#define NVORIENT_CORE_BITS_H

#include <cstdint>
#include <cstring>

// Set bits (ink pixels) of a word.
static inline int32_t PopCount64(uint64_t w)
{
#if defined(__POPCNT__)
    return __builtin_popcountll(w);
#else
    w = w - ((w >> 1) & 0x5555555555555555ull);
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int32_t>((w * 0x0101010101010101ull) >> 56);
#endif
}

static inline int32_t PopCount8(uint8_t b)
{
    unsigned v = b - ((b >> 1) & 0x55u);
    v = (v & 0x33u) + ((v >> 2) & 0x33u);
    return static_cast<int32_t>((v + (v >> 4)) & 0x0Fu);
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kBigEndian = true;
#else
constexpr bool kBigEndian = false;
#endif

static inline uint64_t ByteSwap64(uint64_t v)
{
#if defined(__GNUC__)
    return __builtin_bswap64(v);
#else
    v = ((v >> 8) & 0x00FF00FF00FF00FFULL) | ((v & 0x00FF00FF00FF00FFULL) << 8);
    v = ((v >> 16) & 0x0000FFFF0000FFFFULL) | ((v & 0x0000FFFF0000FFFFULL) << 16);
    return (v >> 32) | (v << 32);
#endif
}

static inline uint32_t ByteSwap32(uint32_t v) { return static_cast<uint32_t>(ByteSwap64(v) >> 32); }

// Eight bytes of a row from p, in memory order, whatever its alignment.
static inline uint64_t Load64(const uint8_t *p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Unaligned little- and big-endian words; memcpy compiles to one move.
static inline uint64_t LoadLE64(const uint8_t *p) { return kBigEndian ? ByteSwap64(Load64(p)) : Load64(p); }

static inline uint32_t LoadLE32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return kBigEndian ? ByteSwap32(v) : v;
}

static inline uint64_t LoadBE64(const uint8_t *p) { return kBigEndian ? Load64(p) : ByteSwap64(Load64(p)); }

static inline void StoreLE64(uint8_t *p, uint64_t v)
{
    if (kBigEndian)
        v = ByteSwap64(v);
    std::memcpy(p, &v, 8);
}

static inline void StoreLE32(uint8_t *p, uint32_t v)
{
    if (kBigEndian)
        v = ByteSwap32(v);
    std::memcpy(p, &v, 4);
}

static inline void StoreBE64(uint8_t *p, uint64_t v)
{
    if (!kBigEndian)
        v = ByteSwap64(v);
    std::memcpy(p, &v, 8);
}

// Bytes b to b + nBytes - 1 of a row as one word, the first pixel (the top
// bit of byte b) in the word's top bit; with nBytes below 8 the missing low
// bytes are 0, and nBytes of 0 or less gives 0. Reads no byte past them and
// none before the row's first.
static inline uint64_t LoadMsbFirst(const uint8_t *row, int32_t b, int32_t nBytes)
{
    if (nBytes >= 8)
        return LoadBE64(row + b);
    if (nBytes <= 0)
        return 0;
    if (b + nBytes >= 8) {
        // Eight bytes that end with the last one wanted; those before the
        // first are shifted out.
        return LoadBE64(row + b + nBytes - 8) << (8 * (8 - nBytes));
    }
    uint64_t v = 0;
    for (int32_t i = 0; i < nBytes; ++i)
        v |= static_cast<uint64_t>(row[b + i]) << (56 - 8 * i);
    return v;
}

// The bits of word positions from to to (0 <= from <= to <= 63; position 0
// is the top bit).
static inline uint64_t WordSpan(int32_t from, int32_t to) { return (~0ull >> from) & (~0ull << (63 - to)); }

#endif
