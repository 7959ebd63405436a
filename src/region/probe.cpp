// The text-line probe: does a window of the page hold lines of horizontal
// text or columns of vertical text, and which one line can be cut out of it.
//
// ProbeTextWindow scans the window once row by row and once column by
// column for gaps, runs of blank lines. Horizontal text has long gaps
// between its ink rows, vertical text between its ink columns; the longer
// gap wins, and the winning scan marks one text line between two
// consecutive gaps. ConfirmTextLines then checks on ink profiles that the
// line looks like a line of characters.
#include <cstdint>

#include "core/geometry.h"
#include "core/status.h"
#include "core/tuning.h"
#include "image/alloc.h"
#include "region/page_ink.h"
#include "region/region.h"

namespace {

// State of one probe scan. Line positions are page coordinates; 0 stands
// for "none", as it does in the rectangles built from them.
struct GapScan {
    int32_t nInk;          // T: ink pixels that make an ink line
    int32_t nGap;          // G: blank lines that make a gap
    bool bStarted;         // an ink line has been seen
    int64_t nRun;          // blank lines since the last ink line
    int64_t nOpenGap;      // length of the current run once it reached G lines
    int64_t nLongest;      // longest gap closed by an ink line
    int64_t nGaps;         // runs of G or more blank lines after the first ink line
    int64_t nStartGap;     // number of the gap chosen as start, 0 for none
    int64_t nStartPos;     // G-th blank line of the start gap
    int64_t nEndPos;       // G-th blank line of the gap after it
};

void BeginGapScan(GapScan &s, int32_t ink, int32_t gap)
{
    s = GapScan{};
    s.nInk = ink;
    s.nGap = gap;
}

// Whether the next blank line may still set the end position (the line
// after the start gap's successor reached G lines without an end).
inline bool EndPending(const GapScan &s)
{
    return s.nEndPos == 0 && s.nStartGap != 0 && s.nGaps == s.nStartGap + 1;
}

void ScanLine(GapScan &s, int64_t index, int32_t count)
{
    if (ReachesInk(count, s.nInk)) {
        s.bStarted = true;
        s.nRun = 0;
        s.nLongest = Max64(s.nLongest, s.nOpenGap);
        s.nOpenGap = 0;
        return;
    }
    if (!s.bStarted)
        return;
    ++s.nRun;
    if (s.nRun == s.nGap) {
        ++s.nGaps;
        s.nOpenGap += s.nGap;
        // A gap can start the sample only at a nearly clean line.
        if (count < kStartLineInk && s.nStartGap == 0) {
            s.nStartGap = s.nGaps;
            s.nStartPos = index;
        }
    }
    if (s.nRun > s.nGap)
        ++s.nOpenGap;
    if (EndPending(s)) {
        if (count <= kCleanLineInk)
            s.nEndPos = index;
        else
            s.nStartGap = 0; // give the line up; a later gap may start anew
    }
}

// n blank lines without page pixels (count 0), from first on in steps of
// step. Long runs cost O(1): away from the G-th line and from a pending
// end, a blank line only lengthens the run.
void ScanBlankRun(GapScan &s, int64_t first, int64_t step, int64_t n)
{
    int64_t i = 0;
    while (i < n) {
        if (!s.bStarted)
            return;
        if (!EndPending(s)) {
            if (s.nRun < static_cast<int64_t>(s.nGap) - 1) {
                const int64_t k = Min64(n - i, s.nGap - 1 - s.nRun);
                s.nRun += k;
                i += k;
                continue;
            }
            if (s.nRun > s.nGap) {
                s.nRun += n - i;
                s.nOpenGap += n - i;
                return;
            }
        }
        ScanLine(s, first + i * step, 0);
        ++i;
    }
}

void RunGapScan(InkLineScan &lines, GapScan &s)
{
    const int64_t step = lines.bColumns ? -1 : 1;
    InkLines stretch;
    while (NextInkLines(lines, stretch)) {
        if (stretch.counts == nullptr) {
            ScanBlankRun(s, stretch.index, step, stretch.n);
            continue;
        }
        for (int64_t i = 0; i < stretch.n; ++i)
            ScanLine(s, stretch.index + i * step, stretch.counts[i]);
    }
}

} // namespace

int32_t ProbeTextWindow(OrientContext &ctx, const OrientRect &window)
{
    OrientContext &g = ctx;
    const int32_t xres = g.params.nXRes, yres = g.params.nYRes;
    const int32_t T = ScaleRes(xres, kLineInk);
    const int32_t G = ScaleRes(yres, kGapLines);
    const int64_t maxRowGap = ScaleRes(xres, kMaxProbeGap);
    const int64_t maxColGap = ScaleRes(yres, kMaxProbeGap);
    const int64_t minSpan = ScaleRes(xres, kMinLineSpan);
    const int64_t left = window.left, top = window.top, right = window.right, bottom = window.bottom;
    OrientRect &horz = g.samples.rcHorzSample;
    OrientRect &vert = g.samples.rcVertSample;

    // Rows top to bottom - 1, counting columns left to right - 1. A row's
    // count may stop at T: only blank rows need their exact count.
    // The row scan also marks the rows that hold ink, so that the column
    // scan reads only those (for windows of up to 4096 rows).
    uint64_t inkRows[64];
    InkLineScan rowLines;
    GapScan rows;
    BeginGapScan(rows, T, G);
    BeginRowScan(ctx, rowLines, top, bottom - 1, left, right - 1, T > 0 ? T : INT32_MAX, inkRows, 64);
    RunGapScan(rowLines, rows);

    // A row gap above the limit rules the window out whatever the columns
    // hold, so their scan is skipped.
    if (rows.nLongest <= maxRowGap) {
        // Columns right to left + 1, counting rows top to bottom - 1.
        InkLineScan colLines;
        GapScan cols;
        BeginGapScan(cols, T, G);
        BeginColumnScan(ctx, colLines, right, left + 1, top, bottom - 1, T > 0 ? T : INT32_MAX, &rowLines);
        RunGapScan(colLines, cols);

        const int64_t Cr = rows.nLongest, Cc = cols.nLongest;
        if (Cc <= maxColGap) {
            if (Cr > Cc) {
                if (rows.nGaps >= 2 && rows.nStartPos != 0 && rows.nEndPos != 0 &&
                    rows.nEndPos - rows.nStartPos > minSpan) {
                    horz = OrientRect{window.left, static_cast<int32_t>(rows.nStartPos), window.right,
                                      static_cast<int32_t>(rows.nEndPos)};
                    if (ConfirmTextLines(ctx, true)) {
                        ClearRect(vert);
                        return kProbeHorizontal;
                    }
                }
            } else if (Cc > Cr) {
                // The column scan runs leftward: the start lies right of the end.
                if (cols.nGaps >= 2 && cols.nStartPos != 0 && cols.nEndPos != 0 &&
                    cols.nStartPos - cols.nEndPos > minSpan) {
                    ClearRect(horz);
                    vert = OrientRect{static_cast<int32_t>(cols.nEndPos), window.top,
                                      static_cast<int32_t>(cols.nStartPos), window.bottom};
                    if (ConfirmTextLines(ctx, false))
                        return kProbeVertical;
                }
            }
        }
    }
    ClearRect(horz);
    ClearRect(vert);
    return kProbeNoText;
}

// The confirmation sees its rectangle as a stack of lines (rows of a
// horizontal sample, columns of a vertical one) made of positions (columns,
// or rows). The position profile holds one counter per position on the
// page; positions and lines outside the page hold no ink and are accounted
// for without storage, so a rectangle inside the page is judged exactly as
// it stands and one that reaches past the page as if the rest were white.
bool ConfirmTextLines(const OrientContext &ctx, bool horizontal)
{
    const OrientContext &g = ctx;
    const OrientRect &rc = horizontal ? g.samples.rcHorzSample : g.samples.rcVertSample;
    const int32_t T = ScaleRes(g.params.nXRes, kLineInk);
    const int64_t U =
        horizontal ? ScaleRes(g.params.nYRes, kMinLineExtent) : ScaleRes(g.params.nXRes, kMinLineExtent);
    const int64_t L0 = horizontal ? rc.top : rc.left, L1 = horizontal ? rc.bottom : rc.right;
    const int64_t P0 = horizontal ? rc.left : rc.top, P1 = horizontal ? rc.right : rc.bottom;
    // An inverted rectangle has no line or no position, hence no text.
    if (L1 < L0 || P1 < P0)
        return false;

    const int64_t nLinesOnPage = horizontal ? g.params.nHeight : g.params.nWidth;
    const int64_t nPositionsOnPage = horizontal ? g.params.nWidth : g.params.nHeight;
    const int64_t q0 = Max64(P0, 0), q1 = Min64(P1, nPositionsOnPage - 1); // positions on the page
    const int64_t k0 = Max64(L0, 0), k1 = Min64(L1, nLinesOnPage - 1);     // lines on the page
    const int64_t nProfile = q1 >= q0 ? q1 - q0 + 1 : 0;

    int32_t *profile = NewArray<int32_t>(static_cast<size_t>(nProfile));
    if (profile == nullptr)
        return false;
    for (int64_t i = 0; i < nProfile; ++i)
        profile[i] = 0;

    const int64_t fullAt = (P1 - P0) * kFullLinePercent / 100; // ink of a full line
    uint64_t totalInk = 0;
    int64_t nFull = 0;
    int64_t Lfirst = 0, Llast = -1; // text lines on the page, none yet
    bool bTextLine = false;
    int64_t nPageLines = 0;         // lines whose pixels were counted

    auto takeLine = [&](int64_t line, int32_t count) {
        totalInk += static_cast<uint64_t>(count);
        if (count > T) {
            if (!bTextLine)
                Lfirst = line;
            bTextLine = true;
            Llast = line;
        }
        if (count >= fullAt)
            ++nFull;
        ++nPageLines;
    };

    if (nProfile > 0 && k0 <= k1) {
        uint8_t *const *rows = g.ppPageRows;
        const int32_t p0 = static_cast<int32_t>(q0), p1 = static_cast<int32_t>(q1);
        if (horizontal) {
            // Lines are rows: their counts a word at a time, the profile a
            // chunk of columns at a time down the rows.
            for (int64_t y = k0; y <= k1; ++y)
                takeLine(y, CountPageRowInk(ctx, rows[y], p0, p1));
            int32_t counts[64];
            for (int32_t x = p0; x <= p1;) {
                const int32_t hi = static_cast<int32_t>(Min64(p1, static_cast<int64_t>(x >> 3) * 8 + 63));
                CountColumnInk(ctx, x, hi, static_cast<int32_t>(k0), static_cast<int32_t>(k1), counts, nullptr);
                for (int32_t c = x; c <= hi; ++c)
                    profile[c - p0] = counts[c - x];
                if (hi == p1)
                    break;
                x = hi + 1;
            }
        } else {
            // Eight bytes of columns at a time, adding each row's ink to
            // its position's counter.
            int32_t counts[64];
            for (int64_t x = k0; x <= k1;) {
                const int32_t lo = static_cast<int32_t>(x);
                const int32_t hi = static_cast<int32_t>(Min64(k1, (x >> 3) * 8 + 63));
                CountColumnInk(ctx, lo, hi, p0, p1, counts, profile);
                for (int32_t c = lo; c <= hi; ++c)
                    takeLine(c, counts[c - lo]);
                x = static_cast<int64_t>(hi) + 1;
            }
        }
    }

    // Lines that hold no pixel of the page have no ink.
    const int64_t nBlankLines = (L1 - L0 + 1) - nPageLines;
    if (0 >= fullAt)
        nFull += nBlankLines;
    int64_t Pfirst = 0, Plast = -1;
    bool bTextPosition = false;
    if (T < 0) {
        // Every line and every position exceeds a negative threshold.
        Lfirst = L0;
        Llast = L1;
        bTextLine = true;
        Pfirst = P0;
        Plast = P1;
        bTextPosition = true;
    } else {
        for (int64_t i = 0; i < nProfile; ++i) {
            if (profile[i] > T) {
                if (!bTextPosition)
                    Pfirst = q0 + i;
                bTextPosition = true;
                Plast = q0 + i;
            }
        }
    }

    // A full-length rule one or two pixels thick adds at most one pixel to
    // each position per full line; the allowance keeps the character gaps.
    const int64_t allowance = nFull <= 2 ? nFull : 0;
    int64_t nGapPositions = 0; // gap positions, Pfirst <= p < Plast
    if (bTextPosition) {
        const int64_t a = Max64(Pfirst, q0), b = Min64(Plast - 1, q1);
        for (int64_t p = a; p <= b; ++p)
            if (profile[p - q0] < allowance + 2)
                ++nGapPositions;
        // Positions off the page count as gaps: their counter is 0.
        nGapPositions += (Plast - Pfirst) - (b >= a ? b - a + 1 : 0);
    }
    DeleteArray(profile);

    if (!bTextLine || !bTextPosition)
        return false;
    if (Llast - Lfirst < U || Plast - Pfirst < U)
        return false;
    // Both factors lie below 2^32, so the product fits unsigned 64 bits.
    const uint64_t D = static_cast<uint64_t>(Plast - Pfirst - nGapPositions) * static_cast<uint64_t>(Llast - Lfirst);
    if (D == 0)
        return false;
    if (totalInk * 100 / D > kMaxInkPercent)
        return false;
    return nGapPositions >= 2;
}
