/* png_stream.h -- a PNG page decoded row by row into a reduced copy

  A huge PNG page decoded whole holds every pixel twice at its peak (libpng's
  rows and the Pix: 1.6 GB for 15000 x 15000 colour). When only a reduced
  copy is wanted, the rows are decoded one at a time into a band of a few
  rows, in the very pixels Leptonica's pixRead makes of them (colour maps,
  16-bit grey, grey with alpha and colour-mapped transparency as it renders
  them), and each band is reduced as soon as it is full. Every reduction is
  made of 2 x 2 blocks, so a band that starts on a multiple of the reduction
  reduces to exactly the rows the whole page would, while the memory held is
  the reduced page and one band.

  What Leptonica reads in a way that depends on the whole image (interlaced
  files; 1-bit pages (a colour map's depth depends on its colours, and
  1-bit grey is inverted); grey with
  a tRNS chunk; 2- and 4-bit colour maps with transparency; 16-bit colour)
  is not streamed: the caller decodes those whole.
*/
#ifndef NVORIENT_CLI_PNG_STREAM_H
#define NVORIENT_CLI_PNG_STREAM_H

#include "band_reducer.h"

#include <cstdint>
#include <string>

struct Pix;

namespace nvcli {

/* What a PNG file's header says about the page Leptonica decodes from it. */
struct PngLayout {
    int32_t width = 0, height = 0;
    int32_t depth = 0;          /* bits a pixel of the decoded page; a colour map counts 8 */
    int32_t xres = 0, yres = 0; /* pixels an inch, rounded as Leptonica does */
    bool rowByRow = false;      /* ReadPngReduced can decode it */
};

/* Reads the header (IHDR and every chunk before the pixels). False when
   libpng refuses it. */
bool ReadPngLayout(const std::string &path, PngLayout *layout);

/* Decodes the PNG at `path` reduced by `reduction` (2, 4 or 8), band by
   band through `reduce`; the result has the size, pixels and resolution
   `reduce` gives the whole page. A reduction of 1 gives the page itself,
   as pixRead decodes it, without libpng's copy of its rows; with a `sink`
   (reduction 1) it goes to the sink band by band instead: null, *status
   kDone when every band went (kNotRowByRow when the sink does not take its
   depth). Null with *status saying why otherwise
   (kNotRowByRow: the file is one of the kinds this does not stream). */
Pix *ReadPngReduced(const std::string &path, int32_t reduction, BandReduction reduce,
                    RowDecode *status, const BandSink *sink = nullptr);

} // namespace nvcli

#endif
