// TessHostInkBlock: one text block around the glyph-sized ink of a page.
#include "nvorient_tesseract.h"

#include "bitmap_rows.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>

extern "C" int TessHostInkBlock(uint8_t **ppRows, int32_t nWidth, int32_t nHeight, int32_t dpi,
                                TextBlock *pBlock, int32_t *pnPieces) {
    if (pnPieces) *pnPieces = 0;
    if (!ppRows || !pBlock || nWidth <= 0 || nHeight <= 0) return -1;
    const int32_t res = dpi > 0 ? dpi : 300;
    // A glyph of 6 to 72 points: smaller pieces are specks (or the dots of
    // a glyph, which lie inside its box anyway), larger ones pictures,
    // frames and rules.
    const int32_t least = std::max(2, res / 60);
    const int32_t most = res;
    PIX *pix = nvhost::PixFromBitRows(ppRows, nWidth, nHeight, 0);
    if (!pix) return -1;
    BOXA *boxes = pixConnCompBB(pix, 8);
    pixDestroy(&pix);
    if (!boxes) return -1;
    int32_t left = nWidth, top = nHeight, right = -1, bottom = -1, pieces = 0;
    const int32_t n = boxaGetCount(boxes);
    for (int32_t i = 0; i < n; ++i) {
        l_int32 x, y, w, h;
        if (boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h) != 0) continue;
        if (std::max(w, h) < least || w > most || h > most) continue;
        ++pieces;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + w - 1);
        bottom = std::max(bottom, y + h - 1);
    }
    boxaDestroy(&boxes);
    if (pnPieces) *pnPieces = pieces;
    if (right < 0) return 1;
    std::memset(pBlock, 0, sizeof *pBlock);
    // The library scans a block for lines without its bottom row and its
    // right column (horizontal kind) or its left column (vertical kind):
    // one more on each of those sides, inside the page.
    pBlock->rc.left = std::max(0, left - 1);
    pBlock->rc.top = top;
    pBlock->rc.right = std::min(nWidth - 1, right + 1);
    pBlock->rc.bottom = std::min(nHeight - 1, bottom + 1);
    // Lines run along the longer side of the ink: a label or heading of a
    // line or two is wider than high when upright, higher than wide when
    // turned a quarter (or written vertically).
    pBlock->byKind = (right - left) >= (bottom - top) ? 0 : 1;
    return 0;
}
