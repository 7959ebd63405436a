// Sample-region selection: finding one line of horizontal text or one
// column of vertical text on the page, from the host's text blocks or from
// random windows probed for text lines. Results go to the sample pair of the
// call context.
#ifndef NVORIENT_REGION_REGION_H
#define NVORIENT_REGION_REGION_H

#include <cstdint>
#include <cstring>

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

// A 64-bit value saturated to the int32 range.
int32_t ClampToInt32(int64_t v);

// 64 pixels of a page row from byte b on, pixel 8 * b in the top bit. Bytes
// at or past rowBytes, the end of the row, are not read and give white.
inline uint64_t LoadRowWord(const uint8_t *row, int32_t b, int32_t rowBytes)
{
    uint64_t w = 0;
    if (rowBytes - b >= 8) {
        std::memcpy(&w, row + b, 8);
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
        w = __builtin_bswap64(w);
#endif
        return w;
    }
    for (int32_t i = 0; b + i < rowBytes; ++i)
        w |= static_cast<uint64_t>(row[b + i]) << (56 - 8 * i);
    return w;
}

// The bits of word positions from to to (0 <= from <= to <= 63; position 0
// is the top bit).
inline uint64_t WordSpan(int32_t from, int32_t to) { return (~0ull >> from) & (~0ull << (63 - to)); }

// Ink pixels in a word.
inline int32_t PopCount64(uint64_t w)
{
#if defined(__POPCNT__)
    return __builtin_popcountll(w);
#else
    // Without the instruction the builtin is a library call; this is faster.
    w = w - ((w >> 1) & 0x5555555555555555ull);
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int32_t>((w * 0x0101010101010101ull) >> 56);
#endif
}

// Bytes in a row of the call's page.
inline int32_t PageRowBytes()
{
    return static_cast<int32_t>((static_cast<int64_t>(g_orientContext.params.nWidth) + 7) / 8);
}

// Ink pixels of a page row over columns x0 to x1 (0 <= x0 <= x1 < nWidth).
int32_t CountPageRowInk(const uint8_t *row, int32_t x0, int32_t x1);

// Ink counts of columns x0 to x1 (0 <= x0 <= x1 < nWidth, both in the eight
// bytes from x0 / 8 on) over page rows y0 to y1 (none when y0 > y1):
// counts[i] for column x0 + i. When rowInk is not null, the ink of each row
// over those columns is added to rowInk[y - y0]. One sweep down the rows
// serves all the columns.
void CountColumnInk(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t counts[64], int32_t *rowInk);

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
void BeginRowScan(InkLineScan &scan, int64_t firstRow, int64_t lastRow, int64_t x0, int64_t x1, int32_t stopAt,
                  uint64_t *inkRows = nullptr, int32_t nInkRowWords = 0);
// Columns firstCol down to lastCol, counting rows y0 to y1 of each, with
// the same stopping rule. With rowScan, a finished row scan over the same
// rows that marked its ink rows across these columns, the rows it found
// blank are not read.
void BeginColumnScan(InkLineScan &scan, int64_t firstCol, int64_t lastCol, int64_t y0, int64_t y1, int32_t stopAt,
                     const InkLineScan *rowScan = nullptr);
// The next stretch of the scan; false when the scan is over.
bool NextInkLines(InkLineScan &scan, InkLines &lines);

// Whether a line with count ink pixels reached the threshold t. A count is
// tested after each ink pixel, so a threshold of 0 or less is never reached.
inline bool ReachesInk(int32_t count, int32_t t) { return t > 0 && count >= t; }

// A sample rectangle cut to the page, into clipped. False when nothing of it
// lies on the page (or it is inverted): there is no sample then.
bool ClipSampleToPage(const OrientRect &rc, OrientRect &clipped);

#endif
