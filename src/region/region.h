// Sample-region selection: finding one line of horizontal text or one
// column of vertical text on the page, from the host's text blocks or from
// random windows probed for text lines. Results go to the sample pair of the
// call context.
#ifndef NVORIENT_REGION_REGION_H
#define NVORIENT_REGION_REGION_H

#include <cstdint>

#include "nvorient.h"
#include "orient/context.h"

// Classes a window of the page: 0 horizontal text (rcHorzSample set),
// 1 vertical text (rcVertSample set), 2 none (both zero).
int32_t ProbeTextWindow(const OrientRect &window);

// Checks on ink profiles that rcHorzSample (horizontal) or rcVertSample
// looks like a line of characters.
bool ConfirmTextLines(bool horizontal);

// One pass of random sampling inside rcContent: 0 a sample is set, 1 none.
int32_t SampleRandomRegion(int32_t seed);

// One pass of block-driven selection: 0 a sample is set, 1 no usable sample
// in this pass, 2 no text block, 4 out of memory.
int32_t SelectBlockSample(SamplePair &samples, const TextBlock *blocks, int32_t count, int32_t pass);

// Cuts the rectangle of the direction down to its text line lineNo (from 1)
// and applies the size test: 0 or 1 as SelectBlockSample.
int32_t TrimToLine(SamplePair &samples, bool horizontal, int32_t lineNo);

// ---- Page access shared by the selection files ----------------------------
//
// Windows, strips and host blocks may reach past the page, or lie wholly
// outside it. The helpers below read only pixels of the call's page (columns
// 0 to nWidth - 1, rows 0 to nHeight - 1, through ppPageRows); every pixel
// outside the page counts as white. Inside the page they count exactly what
// a pixel-by-pixel count would.

// res * k / 300 like ScaleRes, but saturated to the int32 range where an
// absurd resolution would make the result wrap.
int32_t ScaleResClamped(int32_t res, int32_t k);

// A 64-bit value saturated to the int32 range.
int32_t ClampToInt32(int64_t v);

// Pixels x0 to x1 of a page row as a word, pixel x0 in the top bit and the
// bits after x1 clear. 0 <= x0 <= x1 < nWidth and x1 - x0 < 64; reads only
// the bytes that hold those pixels.
uint64_t LoadPageBits(const uint8_t *row, int32_t x0, int32_t x1);

// Ink counts of columns x0 to x1 (0 <= x0 <= x1 < nWidth, x1 - x0 < 64) over
// page rows y0 to y1 (none when y0 > y1): counts[i] for column x0 + i. When
// rowInk is not null, the ink of each row over those columns is added to
// rowInk[y - y0]. One sweep down the rows serves all the columns.
void CountColumnInk(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t counts[64], int32_t *rowInk);

// A scan over the lines of a rectangle: rows from the first down to the
// last, or columns from the first leftward to the last. NextInkLines hands
// out one stretch at a time: a line on the page with its ink count, or a
// run of lines that hold no pixel of the page (count 0). A run of n lines
// starts at index and goes on in the scan's direction.
struct InkLines {
    int64_t index;
    int64_t n;
    int32_t count;
};

struct InkLineScan {
    bool bColumns;     // columns, right to left; otherwise rows, top down
    int64_t nNext;     // next line of the scan
    int64_t nLast;     // last line of the scan (none left past it)
    int32_t nLo, nHi;  // counted pixels of a line, cut to the page
    bool bNoPixels;    // the counted pixels miss the page altogether
    int32_t nStopAt;   // rows: the count may stop once it reaches this
    int32_t nLines;    // lines on the page across the scan (nHeight or nWidth)
    int32_t nChunkLo, nChunkHi; // columns counted in counts
    int32_t counts[64];
};

// Rows firstRow to lastRow, counting columns x0 to x1 of each; a row's count
// may stop early once it has reached stopAt (what is returned is then at
// least stopAt), and it is exact below.
void BeginRowScan(InkLineScan &scan, int64_t firstRow, int64_t lastRow, int64_t x0, int64_t x1, int32_t stopAt);
// Columns firstCol down to lastCol, counting rows y0 to y1 of each; counts
// are exact.
void BeginColumnScan(InkLineScan &scan, int64_t firstCol, int64_t lastCol, int64_t y0, int64_t y1);
// The next stretch of the scan; false when the scan is over.
bool NextInkLines(InkLineScan &scan, InkLines &lines);

// Whether a line with count ink pixels reached the threshold t. A count is
// tested after each ink pixel, so a threshold of 0 or less is never reached.
inline bool ReachesInk(int32_t count, int32_t t) { return t > 0 && count >= t; }

// A sample rectangle cut to the page, into clipped. False when nothing of it
// lies on the page (or it is inverted): there is no sample then.
bool ClipSampleToPage(const OrientRect &rc, OrientRect &clipped);

#endif
