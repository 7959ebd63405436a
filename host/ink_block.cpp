// TessHostInkBlock, TessHostInkLines and TessHostGlyphPieces: the
// glyph-sized ink of a page, the block around it and its lines.
#include "nvorient_tesseract.h"

#include "bitmap_rows.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A glyph of 6 to 72 points: smaller pieces are specks (or the dots of a
// glyph, which lie inside its box anyway), larger ones pictures, frames
// and rules.
struct GlyphSize {
    int32_t least, most;
    explicit GlyphSize(int32_t dpi) {
        const int32_t res = dpi > 0 ? dpi : 300;
        least = std::max(2, res / 60);
        most = res;
    }
    bool Holds(int32_t w, int32_t h) const { return std::max(w, h) >= least && w <= most && h <= most; }
};

// A run of ink in one row, and the piece it belongs to.
struct Run {
    int32_t x0, x1;
    int32_t piece;
};

// The 8-connected pieces of ink, found row by row from the runs of each
// row, with their bounding boxes. A piece is complete once a row has no
// run of it; counting the complete ones lets the caller stop early.
class PieceCounter {
public:
    PieceCounter(const GlyphSize &size, int32_t limit) : size_(size), limit_(limit) {}

    // Counts glyph-sized pieces, stopping once more than limit are found.
    int32_t Count(uint8_t *const *rows, int32_t w, int32_t h) {
        std::vector<Run> above, here;
        for (int32_t y = 0; y < h && count_ <= limit_; ++y) {
            here.clear();
            RowRuns(rows[y], w, &here);
            size_t a = 0;
            for (Run &run : here) {
                run.piece = NewPiece(run, y);
                // Runs of the row above that touch this one, diagonals included.
                while (a < above.size() && above[a].x1 + 1 < run.x0) ++a;
                for (size_t k = a; k < above.size() && above[k].x0 <= run.x1 + 1; ++k)
                    run.piece = Join(run.piece, above[k].piece, y);
            }
            CloseUntouched(above, y);
            above.swap(here);
        }
        CloseUntouched(above, h);
        return count_;
    }

private:
    struct Piece {
        int32_t parent, left, top, right, bottom, lastRow;
        bool closed;
    };

    static void RowRuns(const uint8_t *row, int32_t w, std::vector<Run> *runs) {
        const int32_t bytes = nvhost::RowBytes(w, 1);
        int32_t start = -1;
        for (int32_t i = 0; i < bytes; ++i) {
            const uint8_t b = row[i];
            if ((b == 0 && start < 0) || (b == 0xFF && start >= 0 && 8 * i + 8 <= w)) continue;
            for (int32_t bit = 0; bit < 8; ++bit) {
                const int32_t x = 8 * i + bit;
                const bool ink = x < w && (b & (0x80u >> bit)) != 0;
                if (ink && start < 0) start = x;
                if (!ink && start >= 0) {
                    runs->push_back(Run{start, x - 1, -1});
                    start = -1;
                }
            }
        }
        if (start >= 0) runs->push_back(Run{start, w - 1, -1});
    }

    int32_t NewPiece(const Run &run, int32_t y) {
        pieces_.push_back(Piece{static_cast<int32_t>(pieces_.size()), run.x0, y, run.x1, y, y, false});
        return pieces_.back().parent;
    }

    int32_t Find(int32_t i) {
        while (pieces_[i].parent != i) {
            pieces_[i].parent = pieces_[pieces_[i].parent].parent;
            i = pieces_[i].parent;
        }
        return i;
    }

    int32_t Join(int32_t a, int32_t b, int32_t y) {
        a = Find(a);
        b = Find(b);
        if (a == b) return a;
        if (b < a) std::swap(a, b);
        Piece &p = pieces_[a];
        const Piece &q = pieces_[b];
        p.left = std::min(p.left, q.left);
        p.top = std::min(p.top, q.top);
        p.right = std::max(p.right, q.right);
        p.bottom = std::max(p.bottom, q.bottom);
        p.lastRow = y;
        pieces_[b].parent = a;
        return a;
    }

    // Pieces of the runs of row y - 1 that row y did not continue.
    void CloseUntouched(const std::vector<Run> &above, int32_t y) {
        for (const Run &run : above) {
            Piece &p = pieces_[Find(run.piece)];
            if (p.closed || p.lastRow >= y) continue;
            p.closed = true;
            if (size_.Holds(p.right - p.left + 1, p.bottom - p.top + 1)) ++count_;
        }
    }

    const GlyphSize size_;
    const int32_t limit_;
    int32_t count_ = 0;
    std::vector<Piece> pieces_;
};

// The bounding boxes of the page's 8-connected pieces of ink; null when
// memory ran out.
BOXA *PieceBoxes(uint8_t **ppRows, int32_t nWidth, int32_t nHeight) {
    PIX *pix = nvhost::PixFromBitRows(ppRows, nWidth, nHeight, 0);
    if (!pix) return nullptr;
    BOXA *boxes = pixConnCompBB(pix, 8);
    pixDestroy(&pix);
    return boxes;
}

} // namespace

extern "C" int32_t TessHostGlyphPieces(uint8_t **ppRows, int32_t nWidth, int32_t nHeight,
                                       int32_t dpi, int32_t nLimit) {
    if (!ppRows || nWidth <= 0 || nHeight <= 0 || nLimit < 0) return -1;
    try {
        PieceCounter counter{GlyphSize(dpi), nLimit};
        return std::min(counter.Count(ppRows, nWidth, nHeight), nLimit + 1);
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

extern "C" int TessHostInkBlock(uint8_t **ppRows, int32_t nWidth, int32_t nHeight, int32_t dpi,
                                TextBlock *pBlock, int32_t *pnPieces) {
    if (pnPieces) *pnPieces = 0;
    if (!ppRows || !pBlock || nWidth <= 0 || nHeight <= 0) return -1;
    const GlyphSize size(dpi);
    BOXA *boxes = PieceBoxes(ppRows, nWidth, nHeight);
    if (!boxes) return -1;
    int32_t left = nWidth, top = nHeight, right = -1, bottom = -1, pieces = 0;
    const int32_t n = boxaGetCount(boxes);
    for (int32_t i = 0; i < n; ++i) {
        l_int32 x, y, w, h;
        if (boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h) != 0) continue;
        if (!size.Holds(w, h)) continue;
        ++pieces;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + w - 1);
        bottom = std::max(bottom, y + h - 1);
    }
    boxaDestroy(&boxes);
    if (pnPieces) *pnPieces = pieces;
    if (right < 0) return 1;
    std::memset(pBlock, 0, sizeof *pBlock);
    // The library scans a block for lines without its bottom row and its
    // right column (horizontal kind) or its left column (vertical kind):
    // one more on each of those sides, inside the page.
    pBlock->rc.left = std::max(0, left - 1);
    pBlock->rc.top = top;
    pBlock->rc.right = std::min(nWidth - 1, right + 1);
    pBlock->rc.bottom = std::min(nHeight - 1, bottom + 1);
    // Lines run along the longer side of the ink: a label or heading of a
    // line or two is wider than high when upright, higher than wide when
    // turned a quarter (or written vertically).
    pBlock->byKind = (right - left) >= (bottom - top) ? 0 : 1;
    return 0;
}

namespace {

// A glyph-sized piece of ink, as an extent across the lines (lo..hi) and
// along them (from..to), ends included.
struct Span {
    int32_t lo, hi, from, to;
};

// Whether more than kMostInk of the pixels of rc (ends included) are ink.
// A line of print is mostly paper: on the labels, headings and cards of the
// evaluation its box is a tenth to three fifths ink, bold glyphs set close
// the most. A box that is more is a dark ground with light print, whose
// glyphs' counters are the pieces that made the "line" (a sign binarised
// as it stands: three quarters ink and more), or a blot.
const double kMostInk = 2.0 / 3.0;

bool MostlyInk(uint8_t *const *rows, const OrientRect &rc) {
    int64_t ink = 0;
    for (int32_t y = rc.top; y <= rc.bottom; ++y)
        for (int32_t x = rc.left; x <= rc.right; ++x) ink += nvhost::InkAt(rows, x, y) ? 1 : 0;
    const int64_t area = static_cast<int64_t>(rc.right - rc.left + 1) * (rc.bottom - rc.top + 1);
    return static_cast<double>(ink) > kMostInk * static_cast<double>(area);
}

// See TessHostInkLines: a glyph's size is told by its compact pieces when
// there are at least kLeastCompactPieces of them.
const int32_t kMostCompactAspect = 3;
const size_t kLeastCompactPieces = 3;

int32_t Median(std::vector<int32_t> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

extern "C" int32_t TessHostInkLines(uint8_t **ppRows, int32_t nWidth, int32_t nHeight, int32_t dpi,
                                    const TextBlock *pBlock, OrientRect *pLines, int32_t nMax) {
    if (!ppRows || !pBlock || nWidth <= 0 || nHeight <= 0 || nMax < 0 || (nMax > 0 && !pLines) ||
        pBlock->byKind > 1)
        return -1;
    const bool across = pBlock->byKind == 0; // horizontal lines: rows of glyphs
    const GlyphSize size(dpi);
    BOXA *boxes = PieceBoxes(ppRows, nWidth, nHeight);
    if (!boxes) return -1;
    std::vector<Span> spans;
    try {
        const OrientRect &rc = pBlock->rc;
        const int32_t n = boxaGetCount(boxes);
        for (int32_t i = 0; i < n; ++i) {
            l_int32 x, y, w, h;
            if (boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h) != 0 || !size.Holds(w, h)) continue;
            // A piece belongs to the block when its middle lies inside it.
            const int32_t cx = x + w / 2, cy = y + h / 2;
            if (cx < rc.left || cx > rc.right || cy < rc.top || cy > rc.bottom) continue;
            spans.push_back(across ? Span{y, y + h - 1, x, x + w - 1}
                                   : Span{x, x + w - 1, y, y + h - 1});
        }
    } catch (const std::bad_alloc &) {
        boxaDestroy(&boxes);
        return -1;
    }
    boxaDestroy(&boxes);
    if (spans.empty()) return 0;

    std::vector<OrientRect> lines;
    try {
        // A piece that reaches across the lines much further than the
        // glyphs are large (a frame around a label, a rule down a column)
        // would join every line it spans: it is left out. What is left
        // groups into lines wherever the pieces' extents across overlap or
        // lie closer than a quarter of a glyph: the strokes of one glyph
        // side by side (川, 明 in a column, 三 in a row) stay one line,
        // lines set a glyph's half or more apart do not.
        //
        // The glyphs' size is the median of the compact pieces (no more than
        // kMostCompactAspect times as long as they are wide) when there are a
        // few: in a thin-stroked Ming face set large a glyph falls apart into
        // strokes (the bars of 言), which would make the glyphs look small,
        // leave the whole glyphs out as frames, and cut the strokes' groups
        // into "lines" of their own, each read confidently in a wrong turn.
        std::vector<int32_t> glyph, compact;
        for (const Span &s : spans) {
            const int32_t thick = s.hi - s.lo + 1, length = s.to - s.from + 1;
            glyph.push_back(std::max(thick, length));
            if (std::max(thick, length) <= kMostCompactAspect * std::min(thick, length))
                compact.push_back(std::max(thick, length));
        }
        const int32_t typical =
            compact.size() >= kLeastCompactPieces ? Median(compact) : Median(glyph);
        const int32_t slack = std::max<int32_t>(1, typical / 4);
        std::vector<Span> kept;
        for (const Span &s : spans)
            if (s.hi - s.lo + 1 <= 2 * typical) kept.push_back(s);
        std::sort(kept.begin(), kept.end(), [](const Span &a, const Span &b) { return a.lo < b.lo; });
        std::vector<Span> merged;
        for (const Span &s : kept) {
            if (!merged.empty() && s.lo <= merged.back().hi + slack) {
                Span &m = merged.back();
                m.hi = std::max(m.hi, s.hi);
                m.from = std::min(m.from, s.from);
                m.to = std::max(m.to, s.to);
            } else {
                merged.push_back(s);
            }
        }
        // In reading order: rows from the top, columns from the right.
        // A line thinner than a glyph of 5 points, or than half the
        // block's glyphs, is no line of text but a run of fragments (the
        // edge of a picture or of a board in a photograph binarised); one
        // that is mostly ink is no print on paper (MostlyInk).
        if (!across) std::reverse(merged.begin(), merged.end());
        const int32_t thinnest = std::max(4 * size.least, typical / 2);
        for (const Span &m : merged) {
            if (m.hi - m.lo + 1 < thinnest) continue;
            const OrientRect rc = across ? OrientRect{m.from, m.lo, m.to, m.hi}
                                         : OrientRect{m.lo, m.from, m.hi, m.to};
            if (MostlyInk(ppRows, rc)) continue;
            lines.push_back(rc);
        }
    } catch (const std::bad_alloc &) {
        return -1;
    }
    const int32_t count = static_cast<int32_t>(lines.size());
    for (int32_t i = 0; i < std::min(count, nMax); ++i) pLines[i] = lines[i];
    return count;
}
