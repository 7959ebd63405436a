// The dispatcher of the rotation kernels: picks, at the first turn, the
// fastest set that this build has and the processor runs (AVX2, else SSE2,
// else portable), or the set that NVORIENT_KERNELS names, so that the tests
// can run every set on the same cases. The choice is made once and never
// changes.
//
// The kernels themselves: rotate_portable.cpp, rotate_sse2.cpp,
// rotate_avx2.cpp, with what they share in rotate_common.h and
// rotate_sse2_blocks.h. How each set works:
//   1 bit   the quarter turn is a transpose with the order of either the
//           source rows (clockwise) or the source columns (counter-
//           clockwise) reversed, done in blocks held in registers: 32
//           source rows x 128 columns with SSE2 or AVX2, 8 x 8 bits on a
//           uint64 otherwise; the blocks are walked in strips of source rows
//           so that each strip passes through the cache once. The half turn
//           reverses the bytes and the bits within them and shifts the row
//           when its width is not a multiple of 8.
//   8 bits  16 x 16 byte transposes (SSE2, also in the AVX2 set), per pixel
//           in tiles otherwise; the half turn is a reversed byte copy.
//   24 bits 4 x 4 pixels, moved as 12-byte words or (AVX2) with byte
//           shuffles, in strips of 64 columns.
// Rows are reached only through the row tables; reads stay inside the
// (W * bits + 7) / 8 bytes of each source row.
#include "image/rotate_kernels.h"

#include <cstdlib>
#include <cstring>

namespace {

bool ProcessorRuns(const RotateKernels &set)
{
#if NVORIENT_KERNELS_AVX2
    if (&set == &kAvx2RotateKernels) {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    }
#endif
    (void)set;
    return true;
}

// Every set of this build, the fastest first.
const RotateKernels *const kSets[] = {
#if NVORIENT_KERNELS_AVX2
    &kAvx2RotateKernels,
#endif
#if NVORIENT_KERNELS_SSE2
    &kSse2RotateKernels,
#endif
    &kPortableRotateKernels,
};

const RotateKernels &Choose()
{
    const char *want = std::getenv("NVORIENT_KERNELS");
    if (want != nullptr) {
        const RotateKernels *named = FindRotateKernels(want);
        if (named != nullptr)
            return *named;
    }
    for (const RotateKernels *set : kSets)
        if (ProcessorRuns(*set))
            return *set;
    return kPortableRotateKernels;
}

} // namespace

const RotateKernels *FindRotateKernels(const char *name)
{
    for (const RotateKernels *set : kSets)
        if (std::strcmp(set->name, name) == 0)
            return ProcessorRuns(*set) ? set : nullptr;
    return nullptr;
}

const RotateKernels &ActiveRotateKernels()
{
    static const RotateKernels &active = Choose();
    return active;
}

void RotateCw1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    ActiveRotateKernels().turn[0][0](src, dst, W, H);
}

void Rotate180_1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    ActiveRotateKernels().turn[0][1](src, dst, W, H);
}

void RotateCcw1(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    ActiveRotateKernels().turn[0][2](src, dst, W, H);
}

void RotateCw8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    ActiveRotateKernels().turn[1][0](src, dst, W, H);
}

void Rotate180_8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    ActiveRotateKernels().turn[1][1](src, dst, W, H);
}

void RotateCcw8(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    ActiveRotateKernels().turn[1][2](src, dst, W, H);
}

void RotateCw24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    ActiveRotateKernels().turn[2][0](src, dst, W, H);
}

void Rotate180_24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    ActiveRotateKernels().turn[2][1](src, dst, W, H);
}

void RotateCcw24(uint8_t *const *src, uint8_t *const *dst, int32_t W, int32_t H)
{
    ActiveRotateKernels().turn[2][2](src, dst, W, H);
}
