// Block-driven selection: one pass of the search when the host gives its
// text blocks.
//
// The text blocks are ranked by area, largest first. Pass n takes the first
// text line of the n-th largest block; once every block has had its pass,
// later passes go back to the largest block and take its second line, its
// third, and so on. The line is found by scanning the block along its
// reading direction for gaps between lines.
#include <cstdint>
#include <cstdlib>

#include "core/geometry.h"
#include "core/status.h"
#include "core/tuning.h"
#include "image/alloc.h"
#include "region/page_ink.h"
#include "region/region.h"

namespace {

// The ranking record: a text block and its area.
struct BlockArea {
    int32_t nBlockIndex; // index in the host's array
    int32_t nArea;       // (right - left) * (bottom - top) of its rc
};
static_assert(sizeof(BlockArea) == 8, "BlockArea is 8 bytes");

inline int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// (right - left) * (bottom - top). A block on a real page gives the plain
// 32-bit product; a block with absurd coordinates saturates at the int32
// limits (keeping the sign) instead of overflowing, so it still ranks by
// the sign and size of its area.
int32_t BlockAreaOf(const OrientRect &rc)
{
    const int64_t limit = INT32_MAX;
    const int64_t w = Clamp64(static_cast<int64_t>(rc.right) - rc.left, -limit, limit);
    const int64_t h = Clamp64(static_cast<int64_t>(rc.bottom) - rc.top, -limit, limit);
    return ClampToInt32(w * h);
}

// Largest area first; blocks of equal area keep the host's order. qsort is
// not stable, and the C runtimes differ in how they leave equal keys, so the
// tie is broken here: the same blocks give the same samples everywhere.
int CompareAreaDescending(const void *a, const void *b)
{
    const BlockArea *pa = static_cast<const BlockArea *>(a);
    const BlockArea *pb = static_cast<const BlockArea *>(b);
    if (pa->nArea != pb->nArea)
        return (pa->nArea < pb->nArea) - (pa->nArea > pb->nArea);
    return (pa->nBlockIndex > pb->nBlockIndex) - (pa->nBlockIndex < pb->nBlockIndex);
}

// A rectangle in 64-bit coordinates, until it is stored.
struct Rect64 {
    int64_t left, top, right, bottom;
};

// State of the line search along a block.
struct LineTrim {
    bool bHorizontal;
    int32_t nInk;         // T
    int32_t nGap;         // G: blank lines that end a text line
    int64_t nMaxColumn;   // M: widest column a vertical sample may have
    int64_t left, top, right, bottom; // the block
    bool bSeenInk;
    int64_t nInkLines;    // ink lines since the last gap
    int64_t nBlankRun;
    int64_t nLinesLeft;
    int64_t nLineStart, nPrevStart;
    Rect64 found;         // the sample once the scan stops
};

// A gap ends a text line at line x. True when the wanted line is found.
bool EndTextLine(LineTrim &s, int64_t x)
{
    s.nInkLines = 0;
    if (s.nLinesLeft > 1) {
        --s.nLinesLeft;
        s.nPrevStart = s.nLineStart;
        s.nLineStart = x;
        return false;
    }
    if (s.bHorizontal) {
        s.found = Rect64{s.left, s.nLineStart, s.right, x};
        return true;
    }
    if (s.nLineStart - x - 1 > s.nMaxColumn) {
        // Too wide for one column of text: take the next one instead.
        s.nPrevStart = s.nLineStart;
        s.nLineStart = x;
        return false;
    }
    s.found = Rect64{x, s.top, s.nLineStart, s.bottom - 1};
    return true;
}

bool TrimLine(LineTrim &s, int64_t x, bool bInk)
{
    if (bInk)
        s.bSeenInk = true;
    if (!s.bSeenInk)
        return false; // blank lines before the first ink line
    if (bInk) {
        // The run is reset only from the second ink line on, so a stray ink
        // line inside a gap neither ends the gap nor starts a line.
        if (++s.nInkLines >= 2)
            s.nBlankRun = 0;
        return false;
    }
    if (++s.nBlankRun == s.nGap)
        return EndTextLine(s, x);
    return false;
}

// n blank lines without page pixels from first on, in steps of step. Only
// the G-th blank line of a run can do anything, so long runs cost O(1).
bool TrimBlankRun(LineTrim &s, int64_t first, int64_t step, int64_t n)
{
    int64_t i = 0;
    while (i < n) {
        if (!s.bSeenInk)
            return false;
        if (s.nBlankRun < static_cast<int64_t>(s.nGap) - 1) {
            const int64_t k = n - i < s.nGap - 1 - s.nBlankRun ? n - i : s.nGap - 1 - s.nBlankRun;
            s.nBlankRun += k;
            i += k;
            continue;
        }
        if (s.nBlankRun >= s.nGap) {
            s.nBlankRun += n - i;
            return false;
        }
        if (TrimLine(s, first + i * step, false))
            return true;
        ++i;
    }
    return false;
}

// Size test on the pair: the sample is used when its extent across its
// line, the height of a horizontal sample or the width of a vertical one,
// exceeds U.
int32_t SizeTest(SamplePair &samples, int64_t U)
{
    OrientRect &h = samples.rcHorzSample;
    OrientRect &v = samples.rcVertSample;
    const int64_t height = static_cast<int64_t>(h.bottom) - h.top;
    const int64_t width = static_cast<int64_t>(v.right) - v.left;
    if (height <= U && width <= U)
        return kNoSampleInPass;
    if (height < U)
        ClearRect(h);
    if (width < U)
        ClearRect(v);
    return kSampleReady;
}

} // namespace

int32_t SelectBlockSample(const OrientContext &ctx, SamplePair &samples, const TextBlock *blocks, int32_t count,
                          int32_t pass)
{
    if (count <= 0)
        return kNoTextBlock;
    BlockArea *areas = NewArray<BlockArea>(static_cast<size_t>(count));
    if (areas == nullptr)
        return kSelectNoMemory;
    int32_t m = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (blocks[i].byKind == 0 || blocks[i].byKind == 1) {
            areas[m].nBlockIndex = i;
            areas[m].nArea = BlockAreaOf(blocks[i].rc);
            ++m;
        }
    }
    if (m == 0) {
        DeleteArray(areas);
        return kNoTextBlock;
    }
    std::qsort(areas, static_cast<size_t>(m), sizeof(BlockArea), CompareAreaDescending);
    // The search counts its passes from 0; a negative pass number is taken
    // as the first pass rather than read before the array.
    const int32_t nPass = pass < 0 ? 0 : pass;
    const TextBlock &block = blocks[areas[nPass < m ? nPass : 0].nBlockIndex];
    DeleteArray(areas);

    const bool bHorizontal = block.byKind == 0;
    if (bHorizontal) {
        samples.rcHorzSample = block.rc;
        ClearRect(samples.rcVertSample);
    } else {
        samples.rcVertSample = block.rc;
        ClearRect(samples.rcHorzSample);
    }
    const int64_t lineNo = nPass < m ? 1 : static_cast<int64_t>(nPass) - m + 2;
    return TrimToLine(ctx, samples, bHorizontal, ClampToInt32(lineNo));
}

int32_t TrimToLine(const OrientContext &ctx, SamplePair &samples, bool horizontal, int32_t lineNo)
{
    const AutoOrientParams &p = ctx.params;
    OrientRect &rc = horizontal ? samples.rcHorzSample : samples.rcVertSample;
    LineTrim s{};
    s.bHorizontal = horizontal;
    s.nInk = ScaleRes(p.nXRes, kLineInk);
    s.nGap = ScaleRes(p.nYRes, kGapLines);
    s.nMaxColumn = 2 * static_cast<int64_t>(ScaleRes(p.nXRes, kMaxColumnHalfWidth));
    const int64_t U = ScaleRes(p.nYRes, kMinLineExtent);
    s.left = rc.left;
    s.top = rc.top;
    s.right = rc.right;
    s.bottom = rc.bottom;
    // Lines are numbered from 1; a smaller number asks for the first line.
    s.nLinesLeft = lineNo < 1 ? 1 : lineNo;
    s.nLineStart = s.nPrevStart = horizontal ? s.top : s.right;

    // Horizontal: rows top to bottom - 1, counting columns left to right - 1
    // (a row's count may stop at T). Vertical: columns right to left + 1,
    // counting rows top to bottom - 1.
    InkLineScan lines;
    if (horizontal)
        BeginRowScan(ctx, lines, s.top, s.bottom - 1, s.left, s.right - 1, s.nInk > 0 ? s.nInk : INT32_MAX);
    else
        BeginColumnScan(ctx, lines, s.right, s.left + 1, s.top, s.bottom - 1, s.nInk > 0 ? s.nInk : INT32_MAX);
    const int64_t step = horizontal ? 1 : -1;
    bool bFound = false;
    InkLines stretch;
    while (!bFound && NextInkLines(lines, stretch)) {
        if (stretch.counts == nullptr) {
            bFound = TrimBlankRun(s, stretch.index, step, stretch.n);
            continue;
        }
        for (int64_t i = 0; i < stretch.n && !bFound; ++i)
            bFound = TrimLine(s, stretch.index + i * step, ReachesInk(stretch.counts[i], s.nInk));
    }

    Rect64 r;
    if (bFound)
        r = s.found;
    else if (s.nLinesLeft == 1) // the wanted line runs to the end of the block
        r = horizontal ? Rect64{s.left, s.nLineStart, s.right, s.bottom - 1}
                       : Rect64{s.left + 1, s.top, s.nLineStart, s.bottom - 1};
    else // fewer lines than asked for: the last one found, the block's edge counting as a start
        r = horizontal ? Rect64{s.left, s.nPrevStart, s.right, s.nLineStart}
                       : Rect64{s.nLineStart, s.top, s.nPrevStart, s.bottom - 1};
    rc = OrientRect{ClampToInt32(r.left), ClampToInt32(r.top), ClampToInt32(r.right), ClampToInt32(r.bottom)};

    // The four-way test crops the sample from the page: cut it to the page
    // first, and there is no sample when nothing of it is left. The size
    // test then judges what will be cropped; for a sample inside the page
    // the cut changes nothing.
    OrientRect clipped;
    if (!ClipSampleToPage(ctx, rc, clipped))
        return kNoSampleInPass;
    rc = clipped;
    return SizeTest(samples, U);
}
