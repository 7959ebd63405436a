// A page assembled from bands of decoded rows, each reduced as it is full.
#include "band_reducer.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>

namespace nvcli {

// Rows arrive in ascending order: a decoder fills the words BandRow returns, then calls
// BandRowDone, which hands on a band once its last row is in. Depending on the setup, that band is
// reduced and appended to a smaller page, passed to a sink, or is itself the page. EndBands turns
// the final state into a result and frees the rest. StartBands overwrites the reducer without
// freeing it, so a reused one must be freed first.
bool StartBands(BandReducer *b, int32_t w, int32_t h, int32_t depth, int32_t reduction,
                BandReduction reduce, const BandSink *sink) {
    *b = BandReducer();
    // Refusals here leave outOfMemory false, so EndBands reports kDamaged for them; only a failed
    // pixCreate sets the flag.
    if (w < reduction || h < reduction || reduction < 1 || (reduction > 1 && !reduce) ||
        (sink && reduction != 1))
        return false;
    b->reduction = reduction;
    b->reduce = reduce;
    b->sink = sink;
    // With h = 1003 and reduction 8 this gives 1000; bands hold 64 rows, so the last one has 40
    // and yields 5 of the 125 reduced rows.
    b->usedRows = h / reduction * reduction;
    b->bandRows = sink ? std::min(h, kBandRows)
                       : reduction == 1 ? h : std::max(reduction, kBandRows / reduction * reduction);
    b->band = pixCreate(w, b->bandRows, depth);
    b->outOfMemory = !b->band;
    return b->band != nullptr;
}

uint32_t *BandRow(BandReducer *b, int32_t y) {
    if (y < 0 || y >= b->usedRows) return nullptr;
    const int32_t inBand = y % b->bandRows;
    l_uint32 *line = pixGetData(b->band) + static_cast<size_t>(inBand) * pixGetWpl(b->band);
    // The band is reused, so the row may still hold pixels of an earlier band.
    std::memset(line, 0, static_cast<size_t>(pixGetWpl(b->band)) * 4);
    return line;
}

namespace {

// Reduces the `rows` rows held in the band and appends them to the page.
bool FlushBand(BandReducer *b, int32_t rows) {
    const l_int32 fullRows = pixGetHeight(b->band);
    // The height is cut to the filled rows so that a short last band doesn't reduce stale rows,
    // then restored before any return.
    pixSetHeight(b->band, rows);
    PIX *reduced = b->reduce(b->band, b->reduction);
    pixSetHeight(b->band, fullRows);
    if (!reduced) {
        b->outOfMemory = true;
        return false;
    }
    // Created at the first band, because only the reduced result tells the output's width and
    // depth.
    if (!b->out) {
        b->out = pixCreate(pixGetWidth(reduced), b->usedRows / b->reduction, pixGetDepth(reduced));
        if (b->out) {
            pixSetSpp(b->out, pixGetSpp(reduced));
            pixCopyResolution(b->out, reduced);
            pixSetInputFormat(b->out, pixGetInputFormat(b->band));
        }
    }
    // Equal width and depth mean equal words per line, which the row copy relies on. A mismatch or
    // a colour map ends as outOfMemory too.
    const bool fits = b->out && pixGetWidth(reduced) == pixGetWidth(b->out) &&
                      pixGetDepth(reduced) == pixGetDepth(b->out) && !pixGetColormap(reduced) &&
                      b->outRows + pixGetHeight(reduced) <= pixGetHeight(b->out);
    if (fits) {
        const size_t bytes = static_cast<size_t>(pixGetWpl(reduced)) * 4;
        for (l_int32 y = 0; y < pixGetHeight(reduced); ++y)
            std::memcpy(pixGetData(b->out) + static_cast<size_t>(b->outRows + y) * pixGetWpl(b->out),
                        pixGetData(reduced) + static_cast<size_t>(y) * pixGetWpl(reduced), bytes);
        b->outRows += pixGetHeight(reduced);
    }
    pixDestroy(&reduced);
    if (!fits) b->outOfMemory = true;
    return fits;
}

} // namespace

bool BandRowDone(BandReducer *b, int32_t y) {
    if (y < 0 || y >= b->usedRows) return true;
    const int32_t inBand = y % b->bandRows;
    if (b->sink) {
        // For 150 rows the sink is called at rows 63, 127 and 149, the last time with firstRow 128
        // and 22 rows.
        if (inBand != b->bandRows - 1 && y != b->usedRows - 1) return true;
        if (!b->sink->take(b->sink->context, b->band, y - inBand, inBand + 1)) {
            b->outOfMemory = true;
            return false;
        }
        b->outRows = y + 1;
        return true;
    }
    if (b->reduction == 1) {
        b->outRows = y + 1;
        return true;
    }
    if (inBand == b->bandRows - 1 || y == b->usedRows - 1) return FlushBand(b, inBand + 1);
    return true;
}

bool RowsDone(const BandReducer *b) {
    return b->reduction == 1 ? b->outRows == b->usedRows
                             : b->out && b->outRows == pixGetHeight(b->out);
}

Pix *FinishBands(BandReducer *b) {
    PIX *page = nullptr;
    if (b->sink) {
        // The bands went to the sink.
    } else if (b->reduction == 1 && b->band && b->outRows == b->usedRows) {
        // Clearing the field passes ownership to the caller; otherwise FreeBands below would
        // destroy the returned page.
        page = b->band;
        b->band = nullptr;
    } else if (b->reduction > 1 && b->out && b->outRows == pixGetHeight(b->out)) {
        page = b->out;
        b->out = nullptr;
    }
    FreeBands(b);
    return page;
}

BandsEnd EndBands(BandReducer *b, bool decoded, Pix **page) {
    *page = nullptr;
    const bool outOfMemory = b->outOfMemory;
    // A sink leaves *page null even on success, so completion has to be told from the row count.
    const bool toSink = decoded && b->sink && RowsDone(b);
    if (decoded) *page = FinishBands(b);
    FreeBands(b);
    if (toSink) return BandsEnd::kToSink;
    if (*page) return BandsEnd::kPage;
    return outOfMemory ? BandsEnd::kOutOfMemory : BandsEnd::kDamaged;
}

// pixDestroy nulls each pointer and accepts null, so EndBands can call this again after
// FinishBands.
void FreeBands(BandReducer *b) {
    pixDestroy(&b->band);
    pixDestroy(&b->out);
}

} // namespace nvcli
