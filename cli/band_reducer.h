/* band_reducer.h -- a page put together from bands of decoded rows

  The row decoders (png_stream.h, tiff_stream.h) hand over a page a row at a
  time, in the pixels Leptonica's own decoders make. A BandReducer keeps a
  band of a few rows; when the band is full it is reduced straight away and
  appended to the reduced page, so the memory held is the reduced page and
  one band, never the page at full size. Every reduction is made of 2 x 2
  blocks, so a band that starts on a multiple of the reduction reduces to
  exactly the rows the whole page would; the rows past the last whole block
  (which a reduction of the whole page drops too) are skipped.

  With a reduction of 1 the rows go straight into the page (no band): a
  page decoded at full size without a second copy in the decoder; or, with
  a BandSink, each band goes to the sink and no page is made here.

  Plain data with explicit ownership, so that decoders that report errors
  by longjmp (libpng) can keep it behind a pointer.
*/
#ifndef NVORIENT_CLI_BAND_REDUCER_H
#define NVORIENT_CLI_BAND_REDUCER_H

#include <cstdint>

struct Pix;

namespace nvcli {

/* How a band of rows is reduced: as the caller reduces a whole page. It
   returns a new Pix (null when out of memory) and leaves `band` as it is. */
typedef Pix *(*BandReduction)(Pix *band, int32_t reduction);

/* Where the bands of a page at full size go instead of into one page (a
   page turned as it is decoded, see turn.h): `take` is told each band in
   order, its first `rows` rows being the page's rows from `firstRow`; it
   leaves the band as it is and returns false when out of memory, which
   stops the decoding. `accepts` says whether it takes pages of `depth`
   bits a pixel (the decoders check before decoding). */
struct BandSink {
    bool (*accepts)(int32_t depth);
    bool (*take)(void *context, Pix *band, int32_t firstRow, int32_t rows);
    void *context;
};

/* Rows a band holds: a multiple of the reduction, about this many. */
const int32_t kBandRows = 64;

struct BandReducer {
    int32_t reduction = 1;
    int32_t bandRows = 0;  /* rows of `band` */
    int32_t usedRows = 0;  /* rows of the page that go into the result */
    BandReduction reduce = nullptr;
    Pix *band = nullptr;   /* the rows waiting; the page itself at reduction 1 */
    Pix *out = nullptr;    /* the reduced page (reduction > 1) */
    const BandSink *sink = nullptr; /* where the bands go instead (reduction 1) */
    int32_t outRows = 0;   /* reduced rows written */
    bool outOfMemory = false;
};

/* Prepares for a w x h page of `depth` bits a pixel reduced by `reduction`
   (1, 2, 4 or 8; `reduce` may be null for 1). The caller then gives
   b->band what the decoded page carries (samples a pixel, colour map,
   resolution, input format): the reduction sees it, and at reduction 1 the
   band is the page. False when out of memory or the page is smaller than
   one block. With a `sink` (reduction 1) the bands go to it. */
bool StartBands(BandReducer *b, int32_t w, int32_t h, int32_t depth, int32_t reduction,
                BandReduction reduce, const BandSink *sink = nullptr);

/* Where row `y` of the page goes (Leptonica's words, cleared), or null when
   the row is past the last whole block and is not wanted. */
uint32_t *BandRow(BandReducer *b, int32_t y);

/* Row `y` is written: reduces the band when it is full. False when out of
   memory (b->outOfMemory). */
bool BandRowDone(BandReducer *b, int32_t y);

/* The page, when every wanted row came; the caller owns it. Null otherwise,
   and always with a sink (see RowsDone). */
Pix *FinishBands(BandReducer *b);

/* Every wanted row came (into the page, or to the sink). */
bool RowsDone(const BandReducer *b);

/* How a decoding through a reducer ended. */
/* How a row decoder (png_stream.h, tiff_stream.h, pnm_stream.h) ended:
   the page decoded; a page it does not read the way Leptonica does (the
   caller decodes it whole instead); a damaged file; out of memory. */
enum class RowDecode { kDone, kNotRowByRow, kDamaged, kOutOfMemory };

enum class BandsEnd { kPage, kToSink, kOutOfMemory, kDamaged };

/* Ends a decoding that read every row (`decoded`) or stopped: *page gets
   the page for kPage (the caller owns it), null otherwise; the reducer is
   freed. */
BandsEnd EndBands(BandReducer *b, bool decoded, Pix **page);

/* Frees what the reducer still holds. */
void FreeBands(BandReducer *b);

} // namespace nvcli

#endif
