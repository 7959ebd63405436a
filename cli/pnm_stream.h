/* pnm_stream.h -- a binary PNM page decoded row by row

  Leptonica decodes a PNM page whole (0.9 GB for a 15000 x 15000 PPM). A
  binary page (P4 bitmap, P5 grey of 2, 4, 8 or 16 bits, P6 8-bit colour)
  is read here a row at a time after Leptonica's own header parser, in the
  very pixels pixRead makes of it, through a BandReducer (band_reducer.h):
  reduced as it comes, straight into the page, or into a sink. The ASCII
  kinds (P1 to P3) and PAM (P7) are left to Leptonica.
*/
#ifndef NVORIENT_CLI_PNM_STREAM_H
#define NVORIENT_CLI_PNM_STREAM_H

#include "band_reducer.h"

#include <cstdint>
#include <string>

struct Pix;

namespace nvcli {

/* What a PNM file's header says about the page Leptonica decodes. */
struct PnmLayout {
    int32_t width = 0, height = 0;
    int32_t depth = 0;     /* bits a pixel of the decoded page */
    bool rowByRow = false; /* ReadPnmPage can decode it */
};

/* Reads the header. False when Leptonica's parser refuses it. */
bool ReadPnmLayout(const std::string &path, PnmLayout *layout);

/* Decodes the page at `path` reduced by `reduction` (1, 2, 4 or 8) through
   `reduce` (null for 1), or with a `sink` (reduction 1) band by band into
   it (null then, *status kDone when every band went; kNotRowByRow when the
   sink does not take its depth), as ReadTiffPage does. */
Pix *ReadPnmPage(const std::string &path, int32_t reduction, BandReduction reduce, RowDecode *status,
                 const BandSink *sink = nullptr);

} // namespace nvcli

#endif
