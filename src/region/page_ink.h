// Page access for the selection and the content box: ink counts along rows
// and down columns of the call's page, a word at a time.
//
// Windows, strips and host blocks may reach past the page, or lie wholly
// outside it. The helpers below read only pixels of the call's page (columns
// 0 to nWidth - 1, rows 0 to nHeight - 1, through ppPageRows); every pixel
// outside the page counts as white. Inside the page they count exactly what
// a pixel-by-pixel count would.
#ifndef NVORIENT_REGION_PAGE_INK_H
#define NVORIENT_REGION_PAGE_INK_H

#include <cstdint>

#include "core/bits.h"
#include "core/context.h"
#include "core/geometry.h"

// 64 pixels of a page row from byte b on, pixel 8 * b in the top bit. Bytes
// at or past rowBytes, the end of the row, are not read and give white.
inline uint64_t LoadRowWord(const uint8_t *row, int32_t b, int32_t rowBytes)
{
    return LoadMsbFirst(row, b, rowBytes - b);
}

// Bytes in a row of the call's page.
inline int32_t PageRowBytes(const OrientContext &ctx)
{
    return static_cast<int32_t>((static_cast<int64_t>(ctx.params.nWidth) + 7) / 8);
}

// Ink pixels of a page row over columns x0 to x1 (0 <= x0 <= x1 < nWidth).
int32_t CountPageRowInk(const OrientContext &ctx, const uint8_t *row, int32_t x0, int32_t x1);

// The same count, which may stop once it has reached stopAt: what is
// returned is then at least stopAt, and it is exact below.
int32_t CountPageRowInkUpTo(const OrientContext &ctx, const uint8_t *row, int32_t x0, int32_t x1, int32_t stopAt);

// Ink counts of columns x0 to x1 (0 <= x0 <= x1 < nWidth, both in the eight
// bytes from x0 / 8 on) over page rows y0 to y1 (none when y0 > y1):
// counts[i] for column x0 + i. When rowInk is not null, the ink of each row
// over those columns is added to rowInk[y - y0]. One sweep down the rows
// serves all the columns.
void CountColumnInk(const OrientContext &ctx, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t counts[64],
                    int32_t *rowInk);

// Like CountColumnInk without the row ink, but a count may stop once it
// reaches limit (1 <= limit < 2^30): counts below limit are exact, the
// others come out as limit. When inkRows is not null, only the rows y0 + i
// whose bit i is set in it are read; the others must hold no ink in these
// columns.
void CountColumnInkUpTo(const OrientContext &ctx, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t limit,
                        const uint64_t *inkRows, int32_t counts[64]);

// A scan over the lines of a rectangle: rows from the first down to the
// last, or columns from the first leftward to the last. NextInkLines hands
// out one stretch at a time, n lines from index on in the scan's direction:
// lines on the page with their ink counts (counts[i] for the i-th line of
// the stretch), or a run of lines that hold no pixel of the page (counts
// null: every count is 0).
struct InkLines {
    int64_t index;
    int64_t n;
    const int32_t *counts;
};

struct InkLineScan {
    const OrientContext *pCtx; // the call whose page is scanned
    bool bColumns;     // columns, right to left; otherwise rows, top down
    int64_t nNext;     // next line of the scan
    int64_t nLast;     // last line of the scan (none left past it)
    int32_t nLo, nHi;  // counted pixels of a line, cut to the page
    bool bNoPixels;    // the counted pixels miss the page altogether
    int32_t nStopAt;   // a line's count may stop once it reaches this
    int32_t nLines;    // lines on the page across the scan (nHeight or nWidth)
    uint64_t *pInkRows;   // rows with ink (bit y - nInkRowBase), or null
    int64_t nInkRowBase;
    int32_t nExtraColumn; // row scan: the column right of the counted ones, or -1
    int32_t counts[64];
};

// Rows firstRow to lastRow, counting columns x0 to x1 of each; a row's count
// may stop early once it has reached stopAt (what is returned is then at
// least stopAt), and it is exact below. When inkRows (nInkRowWords words)
// is not null and holds a bit for each row of the scan on the page, the
// scan marks there the rows with ink in columns x0 to x1 + 1.
void BeginRowScan(const OrientContext &ctx, InkLineScan &scan, int64_t firstRow, int64_t lastRow, int64_t x0,
                  int64_t x1, int32_t stopAt, uint64_t *inkRows = nullptr, int32_t nInkRowWords = 0);
// Columns firstCol down to lastCol, counting rows y0 to y1 of each, with
// the same stopping rule. With rowScan, a finished row scan over the same
// rows that marked its ink rows across these columns, the rows it found
// blank are not read.
void BeginColumnScan(const OrientContext &ctx, InkLineScan &scan, int64_t firstCol, int64_t lastCol, int64_t y0,
                     int64_t y1, int32_t stopAt, const InkLineScan *rowScan = nullptr);
// The next stretch of the scan; false when the scan is over.
bool NextInkLines(InkLineScan &scan, InkLines &lines);

// Whether a line with count ink pixels reached the threshold t. A count is
// tested after each ink pixel, so a threshold of 0 or less is never reached.
inline bool ReachesInk(int32_t count, int32_t t) { return t > 0 && count >= t; }

// A sample rectangle cut to the page, into clipped. False when nothing of it
// lies on the page (or it is inverted): there is no sample then.
bool ClipSampleToPage(const OrientContext &ctx, const OrientRect &rc, OrientRect &clipped);

#endif
