#include "support/synthetic_page.h"

#include <cstring>

#include "support/glyph_recogniser.h"

namespace {

// A 64-bit linear congruential generator with its own mapping to ranges,
// so that every standard library draws the same numbers.
class PageRandom {
public:
    explicit PageRandom(uint32_t seed) : m_nState(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint32_t Next()
    {
        m_nState = m_nState * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(m_nState >> 33);
    }
    // 0 .. n - 1; 0 when n <= 0.
    int Below(int n) { return n > 0 ? static_cast<int>(Next() % static_cast<uint32_t>(n)) : 0; }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    bool Percent(int p) { return Below(100) < p; }

private:
    uint64_t m_nState;
};

// Draws into the page and keeps the bounding box of everything drawn since
// the last Reset, so that a block's rectangle is the box of its real ink.
class Painter {
public:
    explicit Painter(TestImage &image) : m_image(image) { Reset(); }

    void Reset() { m_rcInk = {1, 1, 0, 0}; }
    bool Drawn() const { return m_rcInk.left <= m_rcInk.right; }
    const OrientRect &InkBox() const { return m_rcInk; }

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_image.Width() && y < m_image.Height(); }
    void Set(int x, int y, bool on)
    {
        if (!Inside(x, y))
            return;
        m_image.SetBit(x, y, on);
        if (!on)
            return;
        if (!Drawn()) {
            m_rcInk = {x, y, x, y};
            return;
        }
        if (x < m_rcInk.left) m_rcInk.left = x;
        if (x > m_rcInk.right) m_rcInk.right = x;
        if (y < m_rcInk.top) m_rcInk.top = y;
        if (y > m_rcInk.bottom) m_rcInk.bottom = y;
    }
    void Fill(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                Set(x, y, true);
    }

private:
    TestImage &m_image;
    OrientRect m_rcInk;
};

struct PageScale {
    int nDpi;
    // A length given for 300 dpi, at the page's resolution, at least 1.
    int Px(int at300) const
    {
        const int n = at300 * nDpi / 300;
        return n > 0 ? n : 1;
    }
};

// Draws glyph id with its top-left corner at (x0, y0), side size pixels.
// Rough edges: every pixel on the border between ink and paper (within the
// glyph's box grown by one) flips with a probability of nFray in 1000,
// decided on the clean glyph, as a scanner's threshold frays the edges of
// strokes. 0 draws clean edges.
void DrawGlyph(Painter &painter, PageRandom &rng, int id, int x0, int y0, int size, int nFray)
{
    const int n = size + 2;  // with a one-pixel frame for the fraying
    std::vector<uint8_t> clean(static_cast<size_t>(n) * n, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            clean[static_cast<size_t>(y + 1) * n + (x + 1)] =
                GlyphCell(id, y * kGlyphGrid / size, x * kGlyphGrid / size) ? 1 : 0;
    auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < n && y < n && clean[static_cast<size_t>(y) * n + x]; };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool ink = at(x, y);
            if (nFray > 0) {
                const bool edge = at(x - 1, y) != ink || at(x + 1, y) != ink || at(x, y - 1) != ink || at(x, y + 1) != ink;
                if (edge && rng.Below(1000) < nFray)
                    ink = !ink;
            }
            if (ink)
                painter.Set(x0 + x - 1, y0 + y - 1, true);
        }
}

struct BlockStyle {
    int nGlyph;     // glyph side
    int nFray;      // edge pixels flipped, per 1000
    int nLineGap;   // blank pixels between lines (columns)
    int nGapMin, nGapMax;  // blank pixels between characters
    int nRuleGap;   // from the characters to an underline
};

BlockStyle ChooseStyle(const SyntheticPageOptions &o, const PageScale &s, PageRandom &rng)
{
    static const int kSizeSteps[] = {-4, 0, 0, 4, 8};
    BlockStyle st;
    st.nGlyph = s.Px(o.nGlyphPx + kSizeSteps[rng.Below(5)]);
    if (st.nGlyph < kGlyphGrid)
        st.nGlyph = kGlyphGrid;
    // One in eight edge pixels at 300 dpi; fewer at lower resolutions, where
    // a pixel is a larger part of a stroke.
    st.nFray = o.bRoughEdges ? 125 * s.nDpi / 300 : 0;
    if (st.nFray > 125)
        st.nFray = 125;
    if (o.bRoughEdges && st.nFray < 30)
        st.nFray = 30;
    st.nLineGap = s.Px(rng.Between(20, 30));
    st.nRuleGap = s.Px(4) > 4 ? s.Px(4) : 4;
    // At least three blank pixels between characters at any resolution: the
    // frayed edges of two neighbours reach one pixel into the gap each.
    st.nGapMin = s.Px(4) > 3 ? s.Px(4) : 3;
    st.nGapMax = s.Px(8) > st.nGapMin + 2 ? s.Px(8) : st.nGapMin + 2;
    return st;
}

// Lines of a horizontal block, filled into the slot from its top-left.
void DrawHorizontalBlock(SyntheticPage &page, Painter &painter, PageRandom &rng, const SyntheticPageOptions &o,
                         const PageScale &s, const BlockStyle &st, const OrientRect &slot, int nBlock)
{
    const int nFit = (slot.bottom - slot.top + 1 + st.nLineGap) / (st.nGlyph + st.nLineGap);
    const int nLines = o.nLines > 0 && o.nLines < nFit ? o.nLines : nFit;
    for (int i = 0; i < nLines; ++i) {
        const int y = slot.top + i * (st.nGlyph + st.nLineGap);
        // The first line is indented by one character; the last ends early.
        int x = slot.left + (i == 0 ? st.nGlyph + st.nGapMax : 0);
        int xEnd = slot.right;
        if (i == nLines - 1 && nLines > 1)
            xEnd = slot.left + (slot.right - slot.left) * rng.Between(30, 90) / 100;
        SyntheticLine line = {{x, y, x, y + st.nGlyph - 1}, nBlock, false, static_cast<int>(page.glyphs.size()), 0};
        while (x + st.nGlyph - 1 <= xEnd) {
            const int id = rng.Below(kGlyphCount);
            DrawGlyph(painter, rng, id, x, y, st.nGlyph, st.nFray);
            page.glyphs.push_back({id, {x, y, x + st.nGlyph - 1, y + st.nGlyph - 1}});
            line.rc.right = x + st.nGlyph - 1;
            ++line.nGlyphCount;
            x += st.nGlyph + rng.Between(st.nGapMin, st.nGapMax);
        }
        if (line.nGlyphCount == 0)
            continue;
        page.lines.push_back(line);
        if (o.bUnderline && i % 3 == 2)
            painter.Fill(line.rc.left, line.rc.bottom + st.nRuleGap, line.rc.right, line.rc.bottom + st.nRuleGap + s.Px(2) - 1);
    }
}

// Columns of a vertical block, filled into the slot from its top-right and
// read from right to left.
void DrawVerticalBlock(SyntheticPage &page, Painter &painter, PageRandom &rng, const SyntheticPageOptions &o,
                       const PageScale &s, const BlockStyle &st, const OrientRect &slot, int nBlock)
{
    const int nFit = (slot.right - slot.left + 1 + st.nLineGap) / (st.nGlyph + st.nLineGap);
    const int nColumns = o.nLines > 0 && o.nLines < nFit ? o.nLines : nFit;
    for (int i = 0; i < nColumns; ++i) {
        const int x = slot.right - st.nGlyph + 1 - i * (st.nGlyph + st.nLineGap);
        int y = slot.top + (i == 0 ? st.nGlyph + st.nGapMax : 0);
        int yEnd = slot.bottom;
        if (i == nColumns - 1 && nColumns > 1)
            yEnd = slot.top + (slot.bottom - slot.top) * rng.Between(30, 90) / 100;
        SyntheticLine line = {{x, y, x + st.nGlyph - 1, y}, nBlock, true, static_cast<int>(page.glyphs.size()), 0};
        while (y + st.nGlyph - 1 <= yEnd) {
            const int id = rng.Below(kGlyphCount);
            DrawGlyph(painter, rng, id, x, y, st.nGlyph, st.nFray);
            page.glyphs.push_back({id, {x, y, x + st.nGlyph - 1, y + st.nGlyph - 1}});
            line.rc.bottom = y + st.nGlyph - 1;
            ++line.nGlyphCount;
            y += st.nGlyph + rng.Between(st.nGapMin, st.nGapMax);
        }
        if (line.nGlyphCount == 0)
            continue;
        page.lines.push_back(line);
        if (o.bUnderline && i % 3 == 2)
            painter.Fill(line.rc.right + st.nRuleGap, line.rc.top, line.rc.right + st.nRuleGap + s.Px(2) - 1, line.rc.bottom);
    }
}

// A halftone picture: a grid of dots whose size follows a few soft blobs.
void DrawPicture(Painter &painter, PageRandom &rng, const PageScale &s, const OrientRect &rc)
{
    const int pitch = s.Px(8);
    const int w = rc.right - rc.left + 1, h = rc.bottom - rc.top + 1;
    struct Blob { int64_t x, y, r2; } blobs[4];
    for (Blob &b : blobs) {
        const int r = s.Px(rng.Between(80, 200));
        b = {rc.left + rng.Below(w), rc.top + rng.Below(h), static_cast<int64_t>(r) * r};
    }
    for (int cy = rc.top + pitch / 2; cy <= rc.bottom; cy += pitch)
        for (int cx = rc.left + pitch / 2; cx <= rc.right; cx += pitch) {
            // Tone in 0..100 from the nearest-reaching blob.
            int64_t tone = 10;
            for (const Blob &b : blobs) {
                const int64_t d2 = (cx - b.x) * (cx - b.x) + (cy - b.y) * (cy - b.y);
                if (d2 < b.r2) {
                    const int64_t t = 100 - d2 * 100 / b.r2;
                    if (t > tone)
                        tone = t;
                }
            }
            const int64_t r2 = tone * pitch * pitch / 400;  // radius up to pitch / 2
            const int rMax = pitch / 2;
            for (int dy = -rMax; dy <= rMax; ++dy)
                for (int dx = -rMax; dx <= rMax; ++dx)
                    if (dx * dx + dy * dy <= r2 && cx + dx <= rc.right && cy + dy <= rc.bottom)
                        painter.Set(cx + dx, cy + dy, true);
        }
}

void DrawFrame(Painter &painter, const OrientRect &rc, int thick)
{
    painter.Fill(rc.left, rc.top, rc.right, rc.top + thick - 1);
    painter.Fill(rc.left, rc.bottom - thick + 1, rc.right, rc.bottom);
    painter.Fill(rc.left, rc.top, rc.left + thick - 1, rc.bottom);
    painter.Fill(rc.right - thick + 1, rc.top, rc.right, rc.bottom);
}

TextBlock MakeBlock(const OrientRect &rc, uint8_t byKind)
{
    TextBlock b;
    std::memset(&b, 0, sizeof b);
    b.rc = rc;
    b.byKind = byKind;
    return b;
}

OrientRect Grow(const OrientRect &rc, int by, int width, int height)
{
    OrientRect g = {rc.left - by, rc.top - by, rc.right + by, rc.bottom + by};
    if (g.left < 0) g.left = 0;
    if (g.top < 0) g.top = 0;
    if (g.right > width - 1) g.right = width - 1;
    if (g.bottom > height - 1) g.bottom = height - 1;
    return g;
}

}  // namespace

SyntheticPage MakeSyntheticPage(const SyntheticPageOptions &o)
{
    const int width = o.nWidth > 0 ? o.nWidth : 0, height = o.nHeight > 0 ? o.nHeight : 0;
    SyntheticPage page(width, height);
    page.nDpi = o.nDpi > 0 ? o.nDpi : 300;
    const PageScale s = {page.nDpi};
    PageRandom rng(o.seed);
    Painter painter(page.image);

    // Content area inside the margins, cut into slots stacked from top to
    // bottom: one per text block and picture, the pictures at random slots.
    const int margin = s.Px(120) > 100 ? s.Px(120) : 100;
    const OrientRect content = {margin, margin, width - 1 - margin, height - 1 - margin};
    const int nBlocks = o.nBlocks > 0 ? o.nBlocks : 0, nPictures = o.nPictures > 0 ? o.nPictures : 0;
    const int nSlots = nBlocks + nPictures;
    const int slotGap = s.Px(80);
    std::vector<bool> slotIsPicture(static_cast<size_t>(nSlots), false);
    for (int p = 0; p < nPictures; ++p) {
        int k = rng.Below(nSlots);
        while (slotIsPicture[k])
            k = (k + 1) % nSlots;
        slotIsPicture[k] = true;
    }
    const int slotHeight = nSlots > 0 ? (content.bottom - content.top + 1 - (nSlots - 1) * slotGap) / nSlots : 0;
    if (content.right < content.left || slotHeight <= 0)
        return page;

    const int frameGap = s.Px(10), frameThick = s.Px(2);
    const int inset = o.bTableRule ? frameGap + frameThick : 0;
    int nTextBlock = 0;
    for (int k = 0; k < nSlots; ++k) {
        const int top = content.top + k * (slotHeight + slotGap);
        const OrientRect slot = {content.left + inset, top + inset, content.right - inset, top + slotHeight - 1 - inset};
        if (slot.right < slot.left || slot.bottom < slot.top)
            continue;
        painter.Reset();
        if (slotIsPicture[k]) {
            // Pictures take a part of the width, at the left or the right.
            const int w = (slot.right - slot.left + 1) * rng.Between(40, 70) / 100;
            const OrientRect rc = rng.Below(2) ? OrientRect{slot.left, slot.top, slot.left + w - 1, slot.bottom}
                                               : OrientRect{slot.right - w + 1, slot.top, slot.right, slot.bottom};
            DrawPicture(painter, rng, s, rc);
            if (painter.Drawn())
                page.blocks.push_back(MakeBlock(rc, 2));
            continue;
        }
        const bool bVertical = o.writing == SyntheticWriting::kVertical ||
                               (o.writing == SyntheticWriting::kMixed && nTextBlock % 2 == 1);
        const BlockStyle st = ChooseStyle(o, s, rng);
        const int nBlockIndex = static_cast<int>(page.blocks.size());
        if (bVertical)
            DrawVerticalBlock(page, painter, rng, o, s, st, slot, nBlockIndex);
        else
            DrawHorizontalBlock(page, painter, rng, o, s, st, slot, nBlockIndex);
        if (!painter.Drawn())
            continue;
        const OrientRect ink = painter.InkBox();
        page.blocks.push_back(MakeBlock(Grow(ink, 2, width, height), bVertical ? 1 : 0));
        ++nTextBlock;
        if (o.bTableRule) {
            const OrientRect frame = Grow(ink, frameGap + frameThick, width, height);
            DrawFrame(painter, frame, frameThick);
        }
    }

    // Salt: specks of one pixel or two by two anywhere on the page.
    const int64_t nSpecks = static_cast<int64_t>(o.nSaltPerMillion > 0 ? o.nSaltPerMillion : 0) * width * height / 1000000;
    for (int64_t i = 0; i < nSpecks; ++i) {
        const int x = rng.Below(width), y = rng.Below(height), size = rng.Between(1, 2);
        painter.Fill(x, y, x + size - 1, y + size - 1);
    }
    return page;
}

void TurnPoint(int width, int height, int code, int x, int y, int *pX, int *pY)
{
    switch (code & 3) {
    case 1:  // the top edge moves to the right
        *pX = height - 1 - y;
        *pY = x;
        break;
    case 2:
        *pX = width - 1 - x;
        *pY = height - 1 - y;
        break;
    case 3:  // the top edge moves to the left
        *pX = y;
        *pY = width - 1 - x;
        break;
    default:
        *pX = x;
        *pY = y;
        break;
    }
}

OrientRect TurnRect(int width, int height, int code, const OrientRect &rc)
{
    int x0, y0, x1, y1;
    TurnPoint(width, height, code, rc.left, rc.top, &x0, &y0);
    TurnPoint(width, height, code, rc.right, rc.bottom, &x1, &y1);
    return {x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0};
}

SyntheticPage TurnSyntheticPage(const SyntheticPage &page, int code)
{
    code &= 3;
    const int w = page.image.Width(), h = page.image.Height();
    const bool bQuarter = code == 1 || code == 3;
    SyntheticPage out(bQuarter ? h : w, bQuarter ? w : h);
    out.nDpi = page.nDpi;
    if (code == 0) {
        for (int y = 0; y < h; ++y)
            std::memcpy(out.image.Row(y), page.image.Row(y), static_cast<size_t>(page.image.RowBytes()));
    } else {
        RotateOrientParams p;
        std::memset(&p, 0, sizeof p);
        p.nWidth = w;
        p.nHeight = h;
        p.nBitCount = 1;
        p.ppSrcRows = const_cast<TestImage &>(page.image).Rows();
        p.ppDstRows = out.image.Rows();
        p.nOrientation = code;
        RotateOrientImage(&p);
    }
    for (const TextBlock &b : page.blocks) {
        TextBlock t = b;
        t.rc = TurnRect(w, h, code, b.rc);
        if (bQuarter && b.byKind <= 1)
            t.byKind = static_cast<uint8_t>(1 - b.byKind);
        out.blocks.push_back(t);
    }
    for (const SyntheticLine &l : page.lines) {
        SyntheticLine t = l;
        t.rc = TurnRect(w, h, code, l.rc);
        t.bVertical = bQuarter ? !l.bVertical : l.bVertical;
        out.lines.push_back(t);
    }
    for (const SyntheticGlyph &g : page.glyphs)
        out.glyphs.push_back({g.nGlyph, TurnRect(w, h, code, g.rc)});
    return out;
}

TestImage CropImage(const TestImage &image, const OrientRect &rc)
{
    const int x0 = rc.left > 0 ? rc.left : 0, y0 = rc.top > 0 ? rc.top : 0;
    const int x1 = rc.right < image.Width() - 1 ? rc.right : image.Width() - 1;
    const int y1 = rc.bottom < image.Height() - 1 ? rc.bottom : image.Height() - 1;
    if (x1 < x0 || y1 < y0)
        return TestImage(0, 0, 1);
    TestImage crop(x1 - x0 + 1, y1 - y0 + 1, 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (image.Bit(x, y))
                crop.SetBit(x - x0, y - y0);
    return crop;
}
