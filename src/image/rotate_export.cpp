// RotateOrientImage: the second export. Turns a caller's image into the
// caller's buffer; no allocation, no library state.
#include "nvorient.h"

#include "image/rotate_kernels.h"

namespace {

RotateKernel PickKernel(int32_t nOrientation, int32_t nBitCount)
{
    int nDepth;
    switch (nBitCount) {
    case 1: nDepth = 0; break;
    case 8: nDepth = 1; break;
    case 24: nDepth = 2; break;
    default: return nullptr;
    }
    if (nOrientation < 1 || nOrientation > 3)
        return nullptr;
    return ActiveRotateKernels().turn[nDepth][nOrientation - 1];
}

} // namespace

extern "C" NVORIENT_API int32_t RotateOrientImage(const RotateOrientParams *pParams)
{
    const RotateKernel kernel = PickKernel(pParams->nOrientation, pParams->nBitCount);
    // An image without pixels leaves the destination untouched.
    if (kernel != nullptr && pParams->nWidth > 0 && pParams->nHeight > 0)
        kernel(pParams->ppSrcRows, pParams->ppDstRows, pParams->nWidth, pParams->nHeight);
    return 0;
}
