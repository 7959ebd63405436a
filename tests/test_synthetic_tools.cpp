// The synthetic page generator and the glyph recogniser that the end-to-end
// tests of AutoOrient stand on: the glyph set cannot be mistaken for itself
// turned, an upright line reads far closer than the same line turned, and
// the pages hold the blocks, lines and glyphs their truth lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "nvorient.h"
#include "support/bitmap.h"
#include "support/glyph_recogniser.h"
#include "support/synthetic_page.h"

namespace {

TestImage Turn(TestImage &src, int code)
{
    const bool bQuarter = (code & 1) != 0;
    TestImage dst(bQuarter ? src.Height() : src.Width(), bQuarter ? src.Width() : src.Height(), 1);
    if (code == 0) {
        for (int y = 0; y < src.Height(); ++y)
            std::memcpy(dst.Row(y), src.Row(y), src.RowBytes());
        return dst;
    }
    RotateOrientParams p;
    std::memset(&p, 0, sizeof p);
    p.nWidth = src.Width();
    p.nHeight = src.Height();
    p.nBitCount = 1;
    p.ppSrcRows = src.Rows();
    p.ppDstRows = dst.Rows();
    p.nOrientation = code;
    RotateOrientImage(&p);
    return dst;
}

// The four scores of one sample as the library's four-way test makes them:
// turned 0..3 quarters clockwise, each read with the direction its lines run
// in after the turn.
void FourWayScores(TestImage &crop, bool bVertical, double scores[4])
{
    for (int i = 0; i < 4; ++i) {
        TestImage turned = Turn(crop, i);
        const uint8_t dir = static_cast<uint8_t>((bVertical ? 1 : 0) ^ (i & 1));
        scores[i] = ScoreGlyphReading(turned.Width(), turned.Height(), turned.Rows(), dir);
    }
}

// A line as block-driven selection cuts it: the line with the blank lines
// after it (ten at 300 dpi) and a little before.
OrientRect LineSample(const SyntheticLine &line, int dpi = 300)
{
    const int after = 10 * dpi / 300;
    OrientRect rc = line.rc;
    if (line.bVertical) {
        rc.left -= after;
        rc.right += 2;
    } else {
        rc.top -= 2;
        rc.bottom += after;
    }
    return rc;
}

SyntheticPageOptions Options(SyntheticWriting writing, uint32_t seed)
{
    SyntheticPageOptions o;
    o.writing = writing;
    o.seed = seed;
    return o;
}

int InkIn(const TestImage &image, const OrientRect &rc)
{
    int n = 0;
    for (int y = rc.top; y <= rc.bottom; ++y)
        for (int x = rc.left; x <= rc.right; ++x)
            n += image.Bit(x, y);
    return n;
}

bool Encloses(const OrientRect &outer, const OrientRect &inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// ---- the glyph set ----------------------------------------------------------

TEST(GlyphSet, NoGlyphComesCloseToAnyGlyphTurnedOrMirrored)
{
    int nClosest = kGlyphGrid * kGlyphGrid;
    for (int a = 0; a < kGlyphCount; ++a)
        for (int t = 0; t < kGlyphTransforms; ++t)
            for (int b = 0; b < kGlyphCount; ++b) {
                if (a == b && t == 0)
                    continue;
                const int d = GlyphDistance(a, t, b);
                EXPECT_GE(d, kMinGlyphDistance) << "glyph " << a << " in position " << t << " vs glyph " << b;
                nClosest = std::min(nClosest, d);
            }
    EXPECT_GE(nClosest, kMinGlyphDistance);
}

TEST(GlyphSet, EveryRowAndColumnHoldsInk)
{
    for (int id = 0; id < kGlyphCount; ++id)
        for (int i = 0; i < kGlyphGrid; ++i) {
            bool row = false, col = false;
            for (int j = 0; j < kGlyphGrid; ++j) {
                row = row || GlyphCell(id, i, j);
                col = col || GlyphCell(id, j, i);
            }
            EXPECT_TRUE(row && col) << "glyph " << id << " line " << i;
        }
}

// The positions of the set are the turns of RotateOrientImage: glyph drawn
// one pixel per cell and turned by code t equals transform t.
TEST(GlyphSet, TransformsAreTheLibrarysClockwiseTurns)
{
    for (int id : {0, 7, 31})
        for (int t = 0; t < 4; ++t) {
            TestImage glyph(kGlyphGrid, kGlyphGrid, 1);
            for (int r = 0; r < kGlyphGrid; ++r)
                for (int c = 0; c < kGlyphGrid; ++c)
                    glyph.SetBit(c, r, GlyphCell(id, r, c));
            TestImage turned = Turn(glyph, t);
            for (int r = 0; r < kGlyphGrid; ++r)
                for (int c = 0; c < kGlyphGrid; ++c)
                    ASSERT_EQ(turned.Bit(c, r), TransformedGlyphCell(id, t, r, c)) << id << " " << t;
        }
}

// ---- the recogniser -----------------------------------------------------------

// Every line of pages of both writings: upright it reads far closer than in
// any of the three turns. A 400/300-inch piece of a line, cut through
// characters at both ends as the random probe cuts it, still does. The
// bounds leave room to the measured figures (see the report of the tools);
// at 300 dpi a whole line passes the library's direct rule (best at most 28,
// the next more than 20 above it) with room to spare.
TEST(GlyphRecogniser, UprightLineScoresFarBelowTheTurnedLine)
{
    struct Case {
        SyntheticWriting writing;
        int nDpi;
        bool bExtras;  // underlines and salt
        double dLineMax, dLineGap, dPieceMax, dPieceGap;
    } cases[] = {
        {SyntheticWriting::kHorizontal, 300, false, 28, 50, 50, 30},
        {SyntheticWriting::kVertical, 300, true, 28, 50, 50, 30},
        {SyntheticWriting::kHorizontal, 200, true, 40, 40, 58, 25},
        {SyntheticWriting::kVertical, 600, false, 15, 60, 45, 35},
    };
    for (const Case &c : cases)
        for (uint32_t seed : {1u, 2u}) {
            SyntheticPageOptions o = Options(c.writing, seed);
            o.nDpi = c.nDpi;
            o.nWidth = 1200 * c.nDpi / 300;
            o.nHeight = 1600 * c.nDpi / 300;
            o.bUnderline = c.bExtras;
            o.nSaltPerMillion = c.bExtras ? 100 : 0;
            const SyntheticPage page = MakeSyntheticPage(o);
            ASSERT_FALSE(page.lines.empty());
            const int skip = 17 * c.nDpi / 300, window = 400 * c.nDpi / 300;
            // Every third line keeps the test quick; the lines differ in
            // their glyphs, not in their kind.
            for (size_t k = 0; k < page.lines.size(); k += 3) {
                const SyntheticLine &line = page.lines[k];
                const OrientRect sample = LineSample(line, c.nDpi);
                TestImage crop = CropImage(page.image, sample);
                double s[4];
                FourWayScores(crop, line.bVertical, s);
                EXPECT_LE(s[0], c.dLineMax) << c.nDpi << " dpi, seed " << seed;
                for (int i = 1; i < 4; ++i)
                    EXPECT_GT(s[i] - s[0], c.dLineGap) << c.nDpi << " dpi, seed " << seed << " turn " << i;

                // A piece of a short last line holds too few whole
                // characters to say much.
                if (line.nGlyphCount < 6)
                    continue;
                OrientRect piece = sample;
                if (line.bVertical) {
                    piece.top += skip;
                    piece.bottom = std::min(piece.bottom, piece.top + window);
                } else {
                    piece.left += skip;
                    piece.right = std::min(piece.right, piece.left + window);
                }
                TestImage cut = CropImage(page.image, piece);
                FourWayScores(cut, line.bVertical, s);
                EXPECT_LE(s[0], c.dPieceMax) << c.nDpi << " dpi, seed " << seed;
                for (int i = 1; i < 4; ++i)
                    EXPECT_GT(s[i] - s[0], c.dPieceGap) << c.nDpi << " dpi, seed " << seed << " turn " << i;
            }
        }
}

// The glyphs as printed, in reading order; the underline (the rule beside a
// column) of every third line is no character.
TEST(GlyphRecogniser, ReadsTheGlyphsOfEveryLine)
{
    for (SyntheticWriting writing : {SyntheticWriting::kHorizontal, SyntheticWriting::kVertical}) {
        SyntheticPageOptions o = Options(writing, 9);
        o.bUnderline = true;
        const SyntheticPage page = MakeSyntheticPage(o);
        for (const SyntheticLine &line : page.lines) {
            TestImage crop = CropImage(page.image, LineSample(line));
            const std::vector<GlyphReading> read =
                ReadGlyphs(crop.Width(), crop.Height(), crop.Rows(), line.bVertical ? 1 : 0);
            ASSERT_EQ(static_cast<int>(read.size()), line.nGlyphCount);
            for (int i = 0; i < line.nGlyphCount; ++i) {
                EXPECT_EQ(read[i].nGlyph, page.glyphs[line.nFirstGlyph + i].nGlyph);
                EXPECT_EQ(read[i].wCode, GlyphCode(read[i].nGlyph));
                EXPECT_GE(read[i].byDistance, 1);
            }
        }
    }
}

struct SinkLog {
    std::vector<uint16_t> codes;
    std::vector<RecogCandidate> candidates;
    int nRefuseAfter = 1 << 30;  // answer 0 from this item on
};

int32_t LogSink(uint16_t wCode, const void *, const void *pCandidate, intptr_t, intptr_t, intptr_t, void *pUserData)
{
    SinkLog *log = static_cast<SinkLog *>(pUserData);
    if (static_cast<int>(log->codes.size()) >= log->nRefuseAfter)
        return 0;
    RecogCandidate c;
    std::memcpy(&c, pCandidate, sizeof c);
    log->codes.push_back(wCode);
    log->candidates.push_back(c);
    return 1;
}

RecogRequest Request(TestImage &image, uint8_t dir, SinkLog &log)
{
    RecogRequest r;
    std::memset(&r, 0, sizeof r);
    r.nWidth = image.Width();
    r.nHeight = image.Height();
    r.ppRows = image.Rows();
    r.rcArea = {0, 0, image.Width() - 1, image.Height() - 1};
    r.byDirection = dir;
    r.nOptionA = 1;
    r.pUserData = &log;
    r.pfnResultSink = LogSink;
    return r;
}

TEST(GlyphRecogniser, ReportsEachCharacterThroughTheSinkUntilRefused)
{
    const SyntheticPage page = MakeSyntheticPage(Options(SyntheticWriting::kHorizontal, 4));
    const SyntheticLine &line = page.lines.at(1);
    TestImage crop = CropImage(page.image, LineSample(line));

    SinkLog log;
    RecogRequest r = Request(crop, 0, log);
    EXPECT_EQ(GlyphRecognize(&r), line.nGlyphCount);
    ASSERT_EQ(static_cast<int>(log.codes.size()), line.nGlyphCount);
    for (int i = 0; i < line.nGlyphCount; ++i) {
        EXPECT_EQ(log.codes[i], GlyphCode(page.glyphs[line.nFirstGlyph + i].nGlyph));
        EXPECT_EQ(log.candidates[i].wCandidateCode, log.codes[i]);
        EXPECT_GE(log.candidates[i].byDistance, 1);
        EXPECT_LE(log.candidates[i].byDistance, 254);
    }

    SinkLog refusing;
    refusing.nRefuseAfter = 2;
    RecogRequest r2 = Request(crop, 0, refusing);
    EXPECT_EQ(GlyphRecognize(&r2), 2);
    EXPECT_EQ(refusing.codes.size(), 2u);
}

TEST(GlyphRecogniser, DegenerateImagesReadWithoutHarm)
{
    struct Case {
        int w, h;
        bool bInk;
        size_t nItems;
    } cases[] = {
        {64, 48, false, 0},                     // blank
        {1, 48, false, 0},   {1, 48, true, 0},  // one pixel wide: a bar, no character
        {48, 1, true, 0},    {1, 1, true, 1},   {1, 1, false, 0},
        {40, 40, true, 1},                      // a square blot reads as some glyph
    };
    for (const Case &c : cases)
        for (uint8_t dir : {0, 1}) {
            TestImage image(c.w, c.h, 1);
            if (c.bInk)
                image.FillRect(0, 0, c.w - 1, c.h - 1);
            SinkLog log;
            RecogRequest r = Request(image, dir, log);
            GlyphRecognize(&r);
            EXPECT_EQ(log.codes.size(), c.nItems) << c.w << "x" << c.h << " dir " << int(dir);
            EXPECT_TRUE(image.GuardsIntact());
            const double score = ScoreGlyphReading(c.w, c.h, image.Rows(), dir);
            if (c.nItems == 0)
                EXPECT_EQ(score, 255.0);
            else
                EXPECT_LT(score, 255.0);
        }
    EXPECT_TRUE(ReadGlyphs(0, 0, nullptr, 0).empty());
}

// ---- the pages ------------------------------------------------------------------

TEST(SyntheticPage, BlocksEncloseTheirLinesAndLinesAreParted)
{
    for (SyntheticWriting writing :
         {SyntheticWriting::kHorizontal, SyntheticWriting::kVertical, SyntheticWriting::kMixed})
        for (bool bExtras : {false, true}) {
            SyntheticPageOptions o = Options(writing, 11);
            o.nBlocks = 3;
            o.bUnderline = o.bTableRule = bExtras;
            o.nPictures = bExtras ? 1 : 0;
            const SyntheticPage page = MakeSyntheticPage(o);
            int nText = 0, nPictures = 0;
            for (const TextBlock &b : page.blocks) {
                EXPECT_GT(InkIn(page.image, b.rc), 0);
                EXPECT_LE(b.byKind, 2);
                nText += b.byKind <= 1;
                nPictures += b.byKind == 2;
            }
            EXPECT_EQ(nText, 3);
            EXPECT_EQ(nPictures, o.nPictures);

            for (size_t i = 0; i < page.lines.size(); ++i) {
                const SyntheticLine &line = page.lines[i];
                const TextBlock &block = page.blocks.at(line.nBlock);
                EXPECT_EQ(block.byKind, line.bVertical ? 1 : 0);
                EXPECT_TRUE(Encloses(block.rc, line.rc));
                for (int g = line.nFirstGlyph; g < line.nFirstGlyph + line.nGlyphCount; ++g) {
                    EXPECT_TRUE(Encloses(line.rc, page.glyphs[g].rc));
                    EXPECT_GT(InkIn(page.image, page.glyphs[g].rc), 0);
                }
                if (i == 0 || page.lines[i - 1].nBlock != line.nBlock)
                    continue;
                // Blank rows (columns) between this line and the one before,
                // over the block's width (height): the longest run of them.
                const OrientRect &prev = page.lines[i - 1].rc;
                const int from = line.bVertical ? line.rc.right + 1 : prev.bottom + 1;
                const int to = line.bVertical ? prev.left - 1 : line.rc.top - 1;
                int run = 0, longest = 0;
                for (int k = from; k <= to; ++k) {
                    const OrientRect across = line.bVertical ? OrientRect{k, block.rc.top, k, block.rc.bottom}
                                                             : OrientRect{block.rc.left, k, block.rc.right, k};
                    run = InkIn(page.image, across) == 0 ? run + 1 : 0;
                    longest = std::max(longest, run);
                }
                EXPECT_GE(longest, 10);
                EXPECT_LT(to - from + 1, 160);
            }
        }
}

TEST(SyntheticPage, SameSeedSamePixels)
{
    SyntheticPageOptions o = Options(SyntheticWriting::kMixed, 5);
    o.nSaltPerMillion = 50;
    const SyntheticPage a = MakeSyntheticPage(o), b = MakeSyntheticPage(o);
    o.seed = 6;
    const SyntheticPage c = MakeSyntheticPage(o);
    bool bSame = true, bDiffers = false;
    for (int y = 0; y < a.image.Height(); ++y) {
        bSame = bSame && std::memcmp(a.image.Row(y), b.image.Row(y), a.image.RowBytes()) == 0;
        bDiffers = bDiffers || std::memcmp(a.image.Row(y), c.image.Row(y), a.image.RowBytes()) != 0;
    }
    EXPECT_TRUE(bSame);
    EXPECT_TRUE(bDiffers);
}

// Pages too small for their margins, or without blocks, are blank and list
// nothing.
TEST(SyntheticPage, PagesWithoutRoomHoldNothing)
{
    struct Case {
        int w, h, nBlocks;
    } cases[] = {{0, 0, 2}, {150, 150, 2}, {1200, 1600, 0}, {1200, 260, 3}};
    for (const Case &c : cases) {
        SyntheticPageOptions o = Options(SyntheticWriting::kMixed, 3);
        o.nWidth = c.w;
        o.nHeight = c.h;
        o.nBlocks = c.nBlocks;
        const SyntheticPage page = MakeSyntheticPage(o);
        EXPECT_EQ(page.image.Width(), c.w);
        EXPECT_TRUE(page.blocks.empty() && page.lines.empty() && page.glyphs.empty()) << c.w << "x" << c.h;
        EXPECT_EQ(InkIn(page.image, {0, 0, c.w - 1, c.h - 1}), 0);
    }
}

TEST(SyntheticPage, TurnedPageKeepsItsTruth)
{
    SyntheticPageOptions o = Options(SyntheticWriting::kMixed, 8);
    o.nWidth = 900;
    o.nHeight = 700;
    const SyntheticPage page = MakeSyntheticPage(o);
    ASSERT_GE(page.glyphs.size(), 2u);
    for (int code = 0; code < 4; ++code) {
        const SyntheticPage turned = TurnSyntheticPage(page, code);
        EXPECT_EQ(turned.image.Width(), code & 1 ? 700 : 900);
        for (size_t g = 0; g < page.glyphs.size(); ++g)
            EXPECT_EQ(InkIn(turned.image, turned.glyphs[g].rc), InkIn(page.image, page.glyphs[g].rc));
        for (size_t b = 0; b < page.blocks.size(); ++b) {
            EXPECT_EQ(InkIn(turned.image, turned.blocks[b].rc), InkIn(page.image, page.blocks[b].rc));
            EXPECT_EQ(turned.blocks[b].byKind, code & 1 ? 1 - page.blocks[b].byKind : page.blocks[b].byKind);
        }
    }
}

}  // namespace
