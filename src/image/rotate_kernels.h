// Quarter-turn kernels shared by COrtImage::Rotate90 and RotateOrientImage,
// one set per instruction set, and the dispatcher that picks one set once.
//
//   rotate_portable.cpp  no vector instructions (every processor)
//   rotate_sse2.cpp      SSE2 (every x86-64)
//   rotate_avx2.cpp      AVX2, built with -mavx2 (x86-64 with GCC or Clang,
//                        not Windows); chosen when the processor has it
//   rotate_kernels.cpp   the dispatcher: the best set the processor runs,
//                        picked at the first turn; NVORIENT_KERNELS=portable,
//                        sse2 or avx2 in the environment asks for one set
//                        (one that this build or processor lacks is ignored)
//
// Each kernel writes exactly the pixel bytes of every destination row, once,
// and nothing beyond them: (pixels * bits + 7) / 8 bytes a row, the unused
// low bits of a 1-bit row's last byte as 0. W and H are the source's width
// and height; they are at least 1. Every set gives the same bytes.
#ifndef NVORIENT_IMAGE_ROTATE_KERNELS_H
#define NVORIENT_IMAGE_ROTATE_KERNELS_H

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#define NVORIENT_KERNELS_SSE2 1
#else
#define NVORIENT_KERNELS_SSE2 0
#endif
#if NVORIENT_KERNELS_SSE2 && defined(__GNUC__) && !defined(_WIN32)
#define NVORIENT_KERNELS_AVX2 1
#else
#define NVORIENT_KERNELS_AVX2 0
#endif

using RotateKernel = void (*)(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);

// One set of kernels: turn[d][c] for depth d (0: 1 bit, 1: 8 bits, 2: 24
// bits) and code c + 1 (clockwise, half turn, counter-clockwise).
struct RotateKernels {
    const char *name;
    RotateKernel turn[3][3];
};

extern const RotateKernels kPortableRotateKernels;
// The portable 24-bit kernels, which the SSE2 set uses too.
void PlainRotateCw24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);
void PlainRotate180_24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);
void PlainRotateCcw24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);
#if NVORIENT_KERNELS_SSE2
extern const RotateKernels kSse2RotateKernels;
// The SSE2 8-bit kernels, which the AVX2 set uses too.
void Sse2RotateCw8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);
void Sse2Rotate180_8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);
void Sse2RotateCcw8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H);
#endif
#if NVORIENT_KERNELS_AVX2
extern const RotateKernels kAvx2RotateKernels;
#endif

// The set in use, picked at the first call (safe on many threads at once).
const RotateKernels &ActiveRotateKernels();

// The set of that name when this build has it and the processor runs it,
// otherwise null.
const RotateKernels *FindRotateKernels(const char *name);

// The kernels of the set in use.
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
