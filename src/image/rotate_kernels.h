// Quarter-turn kernels shared by COrtImage::Rotate90 and RotateOrientImage.
//
// Each writes exactly the pixel bytes of every destination row, once, and
// nothing beyond them: (pixels * bits + 7) / 8 bytes a row, the unused low
// bits of a 1-bit row's last byte as 0. W and H are the source's width and
// height; they are at least 1.
#ifndef NVORIENT_IMAGE_ROTATE_KERNELS_H
#define NVORIENT_IMAGE_ROTATE_KERNELS_H

#include <cstdint>

// Code 1 (clockwise): dst(i, k) = src(H - 1 - k, i); dst has W rows of H px.
void RotateCw1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);
void RotateCw8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);
void RotateCw24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);

// Code 3 (counter-clockwise): dst(i, k) = src(k, W - 1 - i).
void RotateCcw1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);
void RotateCcw8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);
void RotateCcw24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);

// Code 2 (half turn): dst(i, k) = src(H - 1 - i, W - 1 - k); dst has H rows.
void Rotate180_1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);
void Rotate180_8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);
void Rotate180_24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);

#endif
