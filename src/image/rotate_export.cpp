// RotateOrientImage: the second export. Turns a caller's image into the
// caller's buffer; no allocation, no library state.
#include "nvorient.h"

#include "image/rotate_kernels.h"

namespace {

using Kernel = void (*)(uint8_t *const *, uint8_t *const *, int32_t, int32_t);

Kernel PickKernel(int32_t nOrientation, int32_t nBitCount)
{
    static const Kernel kTable[3][3] = {
        {RotateCw1, RotateCw8, RotateCw24},
        {Rotate180_1, Rotate180_8, Rotate180_24},
        {RotateCcw1, RotateCcw8, RotateCcw24},
    };
    int nDepth;
    switch (nBitCount) {
    case 1: nDepth = 0; break;
    case 8: nDepth = 1; break;
    case 24: nDepth = 2; break;
    default: return nullptr;
    }
    if (nOrientation < 1 || nOrientation > 3)
        return nullptr;
    return kTable[nOrientation - 1][nDepth];
}

} // namespace

extern "C" NVORIENT_API int32_t RotateOrientImage(const RotateOrientParams *pParams)
{
    const Kernel kernel = PickKernel(pParams->nOrientation, pParams->nBitCount);
    // An image without pixels leaves the destination untouched.
    if (kernel != nullptr && pParams->nWidth > 0 && pParams->nHeight > 0)
        kernel(pParams->ppSrcRows, pParams->ppDstRows, pParams->nWidth, pParams->nHeight);
    return 0;
}
