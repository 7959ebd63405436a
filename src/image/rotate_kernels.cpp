// Quarter-turn kernels (plain per-pixel form; block kernels replace these).
#include "image/rotate_kernels.h"

#include <cstring>

namespace {

inline int GetBit(const uint8_t *row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

template <class SrcAt>
void Fill1(uint8_t *const *dst, int32_t nRows, int32_t nPixels, SrcAt srcAt)
{
    for (int32_t i = 0; i < nRows; ++i) {
        uint8_t *out = dst[i];
        uint8_t acc = 0, mask = 0x80;
        for (int32_t k = 0; k < nPixels; ++k) {
            if (srcAt(i, k))
                acc |= mask;
            mask >>= 1;
            if (mask == 0) {
                *out++ = acc;
                acc = 0;
                mask = 0x80;
            }
        }
        if (mask != 0x80)
            *out = acc;
    }
}

} // namespace

void RotateCw1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    Fill1(dst, W, H, [&](int32_t i, int32_t k) { return GetBit(src[H - 1 - k], i); });
}

void RotateCcw1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    Fill1(dst, W, H, [&](int32_t i, int32_t k) { return GetBit(src[k], W - 1 - i); });
}

void Rotate180_1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    Fill1(dst, H, W, [&](int32_t i, int32_t k) { return GetBit(src[H - 1 - i], W - 1 - k); });
}

void RotateCw8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    for (int32_t i = 0; i < W; ++i)
        for (int32_t k = 0; k < H; ++k)
            dst[i][k] = src[H - 1 - k][i];
}

void RotateCcw8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    for (int32_t i = 0; i < W; ++i)
        for (int32_t k = 0; k < H; ++k)
            dst[i][k] = src[k][W - 1 - i];
}

void Rotate180_8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    for (int32_t i = 0; i < H; ++i)
        for (int32_t k = 0; k < W; ++k)
            dst[i][k] = src[H - 1 - i][W - 1 - k];
}

void RotateCw24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    for (int32_t i = 0; i < W; ++i)
        for (int32_t k = 0; k < H; ++k)
            std::memcpy(dst[i] + 3 * k, src[H - 1 - k] + 3 * i, 3);
}

void RotateCcw24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    for (int32_t i = 0; i < W; ++i)
        for (int32_t k = 0; k < H; ++k)
            std::memcpy(dst[i] + 3 * k, src[k] + 3 * (W - 1 - i), 3);
}

void Rotate180_24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    for (int32_t i = 0; i < H; ++i)
        for (int32_t k = 0; k < W; ++k)
            std::memcpy(dst[i] + 3 * k, src[H - 1 - i] + 3 * (W - 1 - k), 3);
}
