/* tiff_stream.h -- a TIFF page decoded strip by strip (or tile by tile)

  Leptonica decodes a TIFF page whole, and a colour page twice over at its
  peak (libtiff's RGBA raster and the Pix: 1.8 GB for 15000 x 15000). Here
  libtiff hands the page over a few rows at a time (TIFFReadScanline for
  strips, TIFFReadTile for tiles, TIFFRGBAImageGet for a band of rows of
  what only libtiff's RGBA conversion reads), in the very pixels pixReadTiff
  makes of them (grey of 1 to 16 bits with its photometric inversion, colour
  maps of 2 to 8 bits, grey with alpha as RGBA, colour), and the rows go
  through a BandReducer (band_reducer.h): reduced as they come, or straight
  into a page at full size without a second copy.

  Tiled pages, which Leptonica does not read at all, are read here too.

  What this does not read the way Leptonica does is left to Leptonica
  (RowDecode::kNotRowByRow): 1-bit colour maps (their depth follows their
  colours), an orientation tag other than top-left, grey with alpha in
  separate planes, colour in strips of more than kMaxBandRows rows that is
  not plain 8-bit RGB, and what Leptonica refuses (the caller then gets
  Leptonica's refusal).
*/
#ifndef NVORIENT_CLI_TIFF_STREAM_H
#define NVORIENT_CLI_TIFF_STREAM_H

#include "band_reducer.h"

#include <cstdint>
#include <string>

struct Pix;

namespace nvcli {

/* What a TIFF page's directory says about the page Leptonica decodes. */
struct TiffLayout {
    int32_t width = 0, height = 0;
    int32_t depth = 0;          /* bits a pixel of the decoded page; a colour map counts 8 */
    int32_t xres = 0, yres = 0; /* pixels an inch, as Leptonica reads them */
    bool tiled = false;
    bool streamed = false;      /* ReadTiffPage can decode it */
};

/* Reads page `index`'s directory. False when libtiff refuses it. */
bool ReadTiffLayout(const std::string &path, int32_t index, TiffLayout *layout);

/* Rows of the largest band a colour page read through libtiff's RGBA
   conversion may take at once (its strips or tiles are decoded whole). */
const int32_t kMaxBandRows = 512;

/* Decodes page `index` reduced by `reduction` (1, 2, 4 or 8) band by band
   through `reduce` (which may be null for 1): the result has the size,
   pixels and resolution `reduce` gives the whole page as pixReadTiff
   decodes it. Null with *status saying why otherwise. With a `sink`
   (reduction 1) the page goes to it band by band: null, *status kDone when
   every band went (kNotRowByRow when the sink does not take its depth). */
Pix *ReadTiffPage(const std::string &path, int32_t index, int32_t reduction, BandReduction reduce,
                  RowDecode *status, const BandSink *sink = nullptr);

} // namespace nvcli

#endif
