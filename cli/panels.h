/* panels.h -- the panels of a photograph: a sign, a card, a lit box

  A sign photographed in a street is a small panel of one colour (a green
  street sign, a blue shop sign, a white card) holding a few glyphs of
  another, in a scene of foliage, windows, wires and gradients. Binarised
  as one page, the scene becomes glyph-sized ink everywhere, and the sign's
  light print on its dark ground becomes the holes of a slab of ink. A panel
  found on its own and binarised against its own colour gives the glyphs as
  dark ink on white, whatever the polarity, with nothing of the scene.

  FindPanels looks for them on a reduced copy of the page (its long side
  about kPanelWorkSide pixels): regions of near-uniform colour, grown from
  pixel to pixel while each step is small and the colour stays near the
  region's mean; a region is a panel when
    - its outline, holes filled, is nearly convex (kPanelSolidity) and
      nearly a rectangle (kPanelRectangularity: its hull against the least
      rectangle around it, in any direction, so a sign tilted a few
      degrees still counts);
    - it holds other colours (the glyphs) over kPanelLeastHoles to
      kPanelMostHoles of its area;
    - it is not most of the page (kPanelMostCover): a scan is one big
      panel, the paper, and the page's own binarisation reads it already;
    - the ink it holds, binarised at full size by its distance from the
      panel's own colour around it (Otsu's threshold over the panel), is
      strokes, not blobs: at most kPanelMostSolid of it is in solid pieces
      (windows, lamps, dots of foliage, the holes of a glyph read as a
      panel of their own).
      Lines across the panel (wires, the grid of a tiled wall) are erased
      from its ink first.
  Every panel is offered apart, its ink on white, cropped with a margin;
  panels whose ink reads most like strokes (its pieces longest against
  their thickness) come first.
*/
#ifndef NVORIENT_CLI_PANELS_H
#define NVORIENT_CLI_PANELS_H

#include <cstdint>
#include <vector>

struct Pix;

namespace nvcli {

/* The reduced copy's long side, in pixels, that panels are looked for on. */
constexpr int32_t kPanelWorkSide = 256;

constexpr double kPanelRectangularity = 0.85;
constexpr double kPanelSolidity = 0.85;
constexpr double kPanelLeastHoles = 0.04;
constexpr double kPanelMostHoles = 0.6;
constexpr double kPanelMostCover = 0.8;
constexpr double kPanelMostSolid = 0.5;

/* One panel: its ink as a 1-bit page of its own (ink set, white around it),
   whose pixel (0, 0) is the page's (x, y); the panel's box on the page
   (inclusive); and how far its ink reads as strokes (the median length of
   its pieces over their mean thickness). */
struct Panel {
    Pix *ink = nullptr;
    int32_t x = 0, y = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    double strokeRatio = 0;
};

/* The page's panels, best first, at most `most` of them. A 1-bit page has
   none (it has no colour to tell a panel by). The caller destroys each
   panel's ink (DestroyPanels). Empty also when memory ran out. */
std::vector<Panel> FindPanels(Pix *page, int32_t most);

void DestroyPanels(std::vector<Panel> *panels);

} // namespace nvcli

#endif
