// The --debug-image picture.
#include "debug_image.h"

#include "page_io.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>

namespace nvcli {

// Draws on a 32-bit copy, so the caller's page is left unchanged and stays the caller's to free.
bool WriteDebugImage(Pix *page, const PageResult &result, const std::string &path,
                     std::string *error) {
    PIX *canvas = pixConvertTo32(page);
    if (!canvas) {
        *error = "out of memory drawing the debug image";
        return false;
    }
    const l_int32 h = pixGetHeight(canvas);
    // The frame thickens with the page: a height of 4000 gives 5 pixels, and heights under 2400
    // keep the minimum of 2.
    const l_int32 thick = std::max<l_int32>(2, h / 800);
    // Without a font only the text is lost; the frames are still drawn and the picture written.
    L_BMF *font = bmfCreate(nullptr, h > 2000 ? 14 : 10);
    for (const SampleTest &t : result.tests) {
        if (!t.located) continue;
        const l_uint8 r = t.vote ? 0 : 220, g = t.vote ? 170 : 0, b = t.layoutItem ? 220 : 0;
        // The right and bottom edges count as inside the sample, hence the 1: left 10 and right 19
        // make a box 10 wide.
        BOX *box = boxCreate(t.rect.left, t.rect.top, t.rect.right - t.rect.left + 1,
                             t.rect.bottom - t.rect.top + 1);
        pixRenderBoxArb(canvas, box, thick, r, g, b);
        boxDestroy(&box);
        if (font) {
            char text[96];
            std::snprintf(text, sizeof text, "%.0f %.0f %.0f %.0f%s", t.scores[0], t.scores[1],
                          t.scores[2], t.scores[3], t.vote ? " vote" : "");
            l_uint32 colour = 0;
            composeRGBPixel(r, g, b, &colour);
            // The scores go above the frame unless it is too near the top: top 100 gives 94, while
            // top 20 with bottom 60 gives 84, below it.
            const l_int32 y = t.rect.top > 30 ? t.rect.top - 6 : t.rect.bottom + 24;
            pixSetTextline(canvas, font, text, colour, std::max(0, t.rect.left), y, nullptr,
                           nullptr);
        }
    }
    if (font) {
        char text[96];
        if (result.status == 0)
            std::snprintf(text, sizeof text, "orientation %d (%d degrees)", result.orientation,
                          90 * result.orientation);
        else
            std::snprintf(text, sizeof text, "no orientation found, status %d", result.status);
        l_uint32 blue = 0;
        composeRGBPixel(0, 0, 200, &blue);
        pixSetTextline(canvas, font, text, blue, 10, 40, nullptr, nullptr);
        bmfDestroy(&font);
    }
    const bool ok = WritePage(path, canvas, error, OutputFormat::kPng);
    pixDestroy(&canvas);
    return ok;
}

} // namespace nvcli
