// Bit counting for 1-bit rows, portable to every x86-64 (no POPCNT needed)
// and to other targets: the compiler's builtins would otherwise become
// calls into the runtime library on baseline x86-64.
#ifndef NVORIENT_IMAGE_BITS_H
#define NVORIENT_IMAGE_BITS_H

#include <cstdint>
#include <cstring>

inline int PopCount64(uint64_t w)
{
    w = w - ((w >> 1) & 0x5555555555555555ull);
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((w * 0x0101010101010101ull) >> 56);
}

inline int PopCount8(uint8_t b)
{
    unsigned v = b - ((b >> 1) & 0x55u);
    v = (v & 0x33u) + ((v >> 2) & 0x33u);
    return static_cast<int>((v + (v >> 4)) & 0x0Fu);
}

// Eight bytes of a row from p, in memory order, whatever its alignment.
inline uint64_t Load64(const uint8_t *p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

#endif
