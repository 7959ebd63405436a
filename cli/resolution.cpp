// Estimating a page's resolution from its glyphs.
#include "resolution.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace nvcli {

namespace {
// Glyph size, in pixels, of 10.5-pt East Asian text at 300 dpi (the ink of
// a character fills about nine tenths of its 44-pixel square).
const double kGlyphAt300 = 40.0;
const int kCommon[] = {75, 100, 150, 200, 240, 300, 400, 600, 1200};
} // namespace

bool ResolutionKnown(int32_t dpi) { return dpi >= 30 && dpi <= 4800 && dpi != 72 && dpi != 96; }

int32_t BelievedResolution(int32_t xres, int32_t yres) {
    if (!ResolutionKnown(xres)) return 0;
    return yres >= 30 && yres <= 4800 ? std::min(xres, yres) : xres;
}

int32_t GlyphSize(Pix *binaryPage) {
    if (!binaryPage || pixGetDepth(binaryPage) != 1) return 0;
    const l_int32 pw = pixGetWidth(binaryPage), ph = pixGetHeight(binaryPage);
    BOXA *boxes = pixConnCompBB(binaryPage, 8);
    if (!boxes) return 0;
    std::vector<int32_t> sizes;
    const l_int32 n = boxaGetCount(boxes);
    // A component may be up to an eighth of the page's short side, and at least 8 pixels, so a
    // tiny page still has a usable range: 2400 by 3300 allows 300 pixels.
    const l_int32 largest = std::max<l_int32>(8, std::min(pw, ph) / 8);
    for (l_int32 i = 0; i < n; ++i) {
        l_int32 x, y, w, h;
        boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
        const l_int32 s = std::max(w, h);
        if (s >= 3 && s <= largest) sizes.push_back(s);
    }
    boxaDestroy(&boxes);
    if (sizes.size() < 20) return 0;
    // East Asian characters often break into several components, so the median could measure
    // parts; the 80th percentile lies nearer whole characters. With 100 sizes k is 80, and k stays
    // below the size for any count.
    const size_t k = sizes.size() * 8 / 10;
    std::nth_element(sizes.begin(), sizes.begin() + static_cast<long>(k), sizes.end());
    return sizes[k];
}

int32_t ResolutionForGlyphSize(int32_t glyphPixels) {
    if (glyphPixels <= 0) return 0;
    const double dpi = glyphPixels * 300.0 / kGlyphAt300;
    int best = kCommon[0];
    // Distances are compared as ratios: 115 pixels give 862.5 dpi, which is 1.44 times 600 but
    // only 1.39 times below 1200, so 1200 wins though 600 is nearer by subtraction. A tie keeps
    // the smaller.
    for (int c : kCommon)
        if (std::fabs(std::log(dpi / c)) < std::fabs(std::log(dpi / best))) best = c;
    return best;
}

int32_t EstimateResolution(Pix *binaryPage) {
    const int32_t dpi = ResolutionForGlyphSize(GlyphSize(binaryPage));
    return dpi > 0 ? dpi : 300;
}

bool ReadEnlarged(int32_t optionDpi, bool rendered, Pix *page, int32_t reduction, bool decided,
                  int32_t searchedDpi) {
    // The null test on page has to precede the Leptonica calls below, which read its resolution
    // and sides.
    if (decided || optionDpi > 0 || rendered || reduction != 1 || !page) return false;
    if (BelievedResolution(pixGetXRes(page), pixGetYRes(page)) > 0) return false;
    if (std::min(pixGetWidth(page), pixGetHeight(page)) > kEnlargedMostSide) return false;
    return searchedDpi > 0 && searchedDpi <= kSmallGlyphDpi;
}

} // namespace nvcli
