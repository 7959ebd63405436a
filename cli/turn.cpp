// Turning a page for fix.
#include "turn.h"

#include <bitmap_rows.h>
#include <nvorient.h>

#include <leptonica/allheaders.h>

#include <cstring>

namespace nvcli {

namespace {

// A 1-, 8- or 32-bit plane turned by RotateOrientImage (32 bits as 24-bit
// RGB).
Pix *TurnPlane(Pix *plane, int32_t code) {
    nvhost::RowImage src, dst;
    if (!nvhost::RowsFromPix(plane, &src)) return nullptr;
    const bool quarter = code % 2 == 1;
    if (!dst.Create(quarter ? src.height : src.width, quarter ? src.width : src.height, src.depth))
        return nullptr;
    RotateOrientParams params;
    std::memset(&params, 0, sizeof params);
    params.nWidth = src.width;
    params.nHeight = src.height;
    params.nBitCount = src.depth;
    params.ppSrcRows = src.Rows();
    params.ppDstRows = dst.Rows();
    params.nOrientation = code;
    RotateOrientImage(&params);
    return nvhost::PixFromRows(dst);
}

} // namespace

Pix *TurnPage(Pix *page, int32_t code) {
    PIX *turned = nullptr;
    const l_int32 d = pixGetDepth(page);
    if (code == 0) {
        turned = pixCopy(nullptr, page);
    } else if (d == 1 || d == 8 || d == 32) {
        turned = TurnPlane(page, code);
        if (turned && pixGetColormap(page)) pixSetColormap(turned, pixcmapCopy(pixGetColormap(page)));
        if (turned && d == 32 && pixGetSpp(page) == 4) {
            PIX *alpha = pixGetRGBComponent(page, L_ALPHA_CHANNEL);
            PIX *alphaTurned = alpha ? TurnPlane(alpha, code) : nullptr;
            if (alphaTurned) {
                pixSetRGBComponent(turned, alphaTurned, L_ALPHA_CHANNEL);
                pixSetSpp(turned, 4);
            } else {
                pixDestroy(&turned);
            }
            pixDestroy(&alphaTurned);
            pixDestroy(&alpha);
        }
    } else {
        turned = pixRotateOrth(page, code);
    }
    if (!turned) return nullptr;
    if (code % 2 == 1) pixSetResolution(turned, pixGetYRes(page), pixGetXRes(page));
    else pixCopyResolution(turned, page);
    return turned;
}

} // namespace nvcli
