/* turn.h -- a page turned by the orientation code, keeping what it holds

  fix turns 1-, 8- and 24-bit pixels with the library's RotateOrientImage;
  a colour map goes with the indices, an alpha channel is turned as an
  8-bit plane of its own. Pages of 2, 4 or 16 bits, which the library does
  not turn, are turned by Leptonica's pixRotateOrth. Either way no pixel
  value changes, and the resolution follows the axes (swapped by a quarter
  turn).

  The library's pages are turned a band of 64 source columns (or rows) at a
  time into the turned page, so turning a page holds the page, the turned
  page and two small bands: nothing else at full size.
*/
#ifndef NVORIENT_CLI_TURN_H
#define NVORIENT_CLI_TURN_H

#include <cstdint>
#include <string>

struct Pix;

namespace nvcli {

struct ImageFile;

/* Page `index` of `file` (as ReadPage decodes it) after `code` clockwise
   quarter turns. A grey or colour TIFF or PNG page that the row decoders
   read is turned band by band as it is decoded, so the page is held only
   turned; others are decoded whole and turned by TurnPage. Null with
   *error set when the page is unreadable, too large or memory ran out
   (*tooLarge set for those two, when given; see kPageMemoryMB). */
Pix *ReadTurnedPage(const ImageFile &file, int32_t index, int32_t code, std::string *error,
                    bool *tooLarge = nullptr);

/* The page after `code` clockwise quarter turns (0 to 3); for 0 the page
   itself (a clone: read it, do not change it). Null when memory ran out. */
Pix *TurnPage(Pix *page, int32_t code);

} // namespace nvcli

#endif
