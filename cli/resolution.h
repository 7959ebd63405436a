/* resolution.h -- the resolution of a page that does not say

  Every length in the library scales with the page's resolution, so a
  wrong guess makes it look for lines of the wrong size. When the file holds
  no resolution, it is estimated from the size of the page's glyphs: body
  text of East Asian pages is set at about 10.5 pt, and its characters are
  about as high as they are wide.
*/
#ifndef NVORIENT_CLI_RESOLUTION_H
#define NVORIENT_CLI_RESOLUTION_H

#include <cstdint>

struct Pix;

namespace nvcli {

/* Whether a resolution a file gives can be believed: 30 to 4800 dpi, and
   not 72 or 96, which are what screen tools write when they know nothing
   (no scanner works at them). */
bool ResolutionKnown(int32_t dpi);

/* The resolution of a page whose file says xres by yres: the smaller when
   both can be believed, xres when only it can, 0 when xres cannot. */
int32_t BelievedResolution(int32_t xres, int32_t yres);

/* The glyph size of a 1-bit page in pixels: the 80th percentile of the
   longer side of its connected components, leaving out specks and
   components too large to be a character. 0 when the page has too few
   components to tell. */
int32_t GlyphSize(Pix *binaryPage);

/* A resolution from a glyph size: the common scanning resolution (75, 100,
   150, 200, 240, 300, 400, 600, 1200 dpi) nearest to the one at which that
   glyph size is 10.5-pt text. 0 for a glyph size of 0. */
int32_t ResolutionForGlyphSize(int32_t glyphPixels);

/* Both in one: the estimated resolution, or 300 when the page cannot tell. */
int32_t EstimateResolution(Pix *binaryPage);

/* Whether a page that nothing decided is read again enlarged twice
   (EnlargePage in page_io.h): a page whose file gives no resolution that
   can be believed (nor --dpi), searched at an estimate of
   kSmallGlyphDpi or less (glyphs of some 14 pixels or less), read at its
   own size (its detection copy not reduced), its short side at most
   kEnlargedMostSide pixels. Tesseract reads glyphs of 6 to 10 pixels
   poorly at any resolution the search assumes; twice as large it reads
   them as text. Only a page that its first search left undecided is read
   again, before the retry ladder (run.cpp), so no answer of a first search
   changes. */
bool ReadEnlarged(int32_t optionDpi, bool rendered, Pix *page, int32_t reduction, bool decided,
                  int32_t searchedDpi);
constexpr int32_t kSmallGlyphDpi = 100;
constexpr int32_t kEnlargedMostSide = 1200;

} // namespace nvcli

#endif
