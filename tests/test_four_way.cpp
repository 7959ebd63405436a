// The four-way test of a sample through the real recogniser path (a
// RecogContext whose callback is the scripted test host): the crop, the
// rule erasing in the sample's direction, the four readings with their
// directions and bitmaps, the scores, rectangles that are not set or reach
// off the page, and every out-of-memory exit. Also the score itself.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/dib.h"
#include "core/context.h"
#include "recog/recog.h"
#include "support/bitmap.h"
#include "support/fault.h"
#include "support/test_host.h"

namespace {

using testhost::Bitmap;
using testhost::MakeResult;
using testhost::TestHost;
using testhost::TestHostScope;

constexpr double kUnwritten = -1.0; // a score no test writes

// ---- score ----

RecogResult Result(uint16_t wCode, uint16_t wCandidateCode, uint8_t byDistance)
{
    RecogResult r;
    std::memset(&r, 0, sizeof r);
    r.wCode = wCode;
    std::memcpy(r.candidate + 0, &wCandidateCode, 2);
    r.candidate[10] = byDistance;
    // Bytes the score must not read.
    r.candidate[2] = 0xEE;
    r.candidate[11] = 0x77;
    r.auxInfo[0] = 0x99;
    return r;
}

TEST(ScoreResults, MeanDistanceTable)
{
    // (wCode, wCandidateCode, byDistance) per record; M for matching codes.
    constexpr uint16_t M = 0x4E00;
    struct Rec {
        uint16_t wCode, wCand;
        uint8_t dist;
    };
    const struct {
        const char *name;
        std::vector<Rec> records;
        double score;
    } kCases[] = {
        {"no records", {}, 255.0},
        {"seven zeros of ten do not exceed 7",
         {{M, M, 0}, {M, M, 0}, {M, M, 0}, {M, M, 0}, {M, M, 0}, {M, M, 0}, {M, M, 0}, {M, M, 30}, {M, M, 60}, {M, M, 90}},
         60.0},
        {"eight zeros of ten exceed 7",
         {{M, M, 0}, {M, M, 0}, {M, M, 0}, {M, M, 0}, {M, M, 0}, {M, M, 0}, {M, M, 0}, {M, M, 0}, {M, M, 60}, {M, M, 90}},
         255.0},
        {"one zero: 1 * 70 / 100 is 0", {{M, M, 0}}, 255.0},
        {"one record with differing codes", {{M, 0x4E01, 80}}, 0.0},
        {"differing codes count in the divisor", {{M, M, 50}, {M, M, 70}, {1, 2, 200}}, 40.0},
        {"four distances", {{M, M, 10}, {M, M, 20}, {M, M, 30}, {M, M, 40}}, 25.0},
        {"distance 255 is a distance", {{M, M, 255}}, 255.0},
        {"distances are unsigned", {{M, M, 200}, {M, M, 201}}, 200.5},
        {"a zero among three", {{M, M, 0}, {M, M, 9}, {M, M, 10}}, 9.5},
        {"a zero with differing codes is no zero", {{M, M + 1, 0}, {M, M, 10}}, 5.0},
        {"codes compared as 16 bits", {{0xFFFF, 0xFFFF, 3}, {0x8000, 0x0080, 9}}, 1.5},
    };
    for (const auto &c : kCases) {
        RecogContext ctx;
        for (const Rec &r : c.records)
            ASSERT_GE(ctx.m_results.Add(Result(r.wCode, r.wCand, r.dist)), 0);
        EXPECT_EQ(ScoreResults(ctx), c.score) << c.name;
        EXPECT_EQ(ctx.m_results.m_nCount, static_cast<int32_t>(c.records.size())) << c.name;
    }
}

TEST(ScoreResults, ScriptedScoresComeBackExactlyThroughTheSink)
{
    // The test host's helper that later tests use to say "this reading
    // scores s" must produce exactly s through the real sink.
    const double kScores[] = {0.0, 1.0, 12.0, 60.0, 254.0, 20.4, 20.9, 21.2, 10.7, 10.3, 0.5, 254.95, 90.5, 40.25, 15.0};
    for (double s : kScores) {
        TestHost host;
        TestHostScope scope(host);
        host.AddReadingScore(s);
        RecogContext ctx;
        ctx.SetCallbacks(TestHost::Recognize, nullptr);
        COrtImage img;
        ASSERT_EQ(img.Create(8, 1, 1), 1);
        img.m_ppRows[0][0] = 0;
        ctx.RecognizeSample(img);
        EXPECT_GT(ctx.m_results.m_nCount, 0) << s;
        EXPECT_EQ(ScoreResults(ctx), s) << s;
    }
    EXPECT_TRUE(testhost::ResultsForScore(255.0).empty());
    EXPECT_TRUE(testhost::ResultsForScore(300.0).empty());
}

// ---- fixtures of the four-way test ----

Bitmap Turn(const Bitmap &src, int quarters)
{
    if (quarters % 4 == 0)
        return src;
    const bool bSwap = quarters % 2 == 1;
    Bitmap dst = testhost::MakeBitmap(bSwap ? src.nHeight : src.nWidth, bSwap ? src.nWidth : src.nHeight);
    std::vector<uint8_t *> srcRows, dstRows;
    Bitmap copy = src;
    for (auto &row : copy.rows)
        srcRows.push_back(row.data());
    for (auto &row : dst.rows)
        dstRows.push_back(row.data());
    OracleRotate(src.nWidth, src.nHeight, 1, srcRows.data(), dstRows.data(), quarters % 4);
    return dst;
}

void ClearPixel(Bitmap &b, int32_t x, int32_t y)
{
    b.rows[y][x >> 3] = static_cast<uint8_t>(b.rows[y][x >> 3] & ~(0x80 >> (x & 7)));
}

// A 400 x 120 page in the call state: noise with a white grid every 16
// pixels (no run of more than 15), a horizontal rule on row 30 from column
// 20 to 290, a short vertical rule on column 200 from row 21 to 58, a tall
// vertical rule on column 60 from row 8 to 110, a short horizontal rule on
// row 50 from column 42 to 88, each with white pixels at both ends.
class PageFixture {
public:
    static constexpr int32_t kWidth = 400, kHeight = 120;

    PageFixture() : m_page(kWidth, kHeight, 1)
    {
        std::mt19937 rng(99);
        m_page.Randomise(rng);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (x % 16 == 15 || y % 16 == 15)
                    m_page.SetBit(x, y, false);
        Rule(20, 30, 290, 30);
        Rule(200, 21, 200, 58);
        Rule(60, 8, 60, 110);
        Rule(42, 50, 88, 50);
        call.params.nWidth = kWidth;
        call.params.nHeight = kHeight;
        call.params.ppRows = m_page.Rows();
        call.ppPageRows = m_page.Rows();
    }

    // The call whose page this is.
    OrientContext call = {};

    // The whole bytes that hold rc, as the crop copies them.
    Bitmap Crop(const OrientRect &rc) const
    {
        const int32_t b0 = rc.left / 8, b1 = rc.right / 8;
        Bitmap b = testhost::MakeBitmap((b1 - b0 + 1) * 8, rc.bottom - rc.top + 1);
        for (int32_t y = 0; y < b.nHeight; ++y)
            std::memcpy(b.rows[y].data(), m_page.Row(rc.top + y) + b0, b.rows[y].size());
        return b;
    }

    bool GuardsIntact() const { return m_page.GuardsIntact(); }

private:
    void Rule(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        m_page.FillRect(x0, y0, x1, y1);
        if (y0 == y1) {
            m_page.SetBit(x0 - 1, y0, false);
            m_page.SetBit(x1 + 1, y0, false);
        } else {
            m_page.SetBit(x0, y0 - 1, false);
            m_page.SetBit(x0, y1 + 1, false);
        }
    }

    TestImage m_page;
};

// The horizontal sample (13, 20)-(300, 60): bytes 1 to 37, a 296 x 41
// crop whose row 10 carries the long rule (crop columns 12 to 282), cleared
// in row mode. The short vertical rule (crop column 192) stays.
const OrientRect kHorzRect = {13, 20, 300, 60};
// The vertical sample (40, 5)-(90, 115): bytes 5 to 11, a 56 x 111 crop
// whose column 20 carries the tall rule (crop rows 3 to 105), cleared in
// column mode. The short horizontal rule (crop row 45) stays.
const OrientRect kVertRect = {40, 5, 90, 115};
const OrientRect kNone = {0, 0, 0, 0};

Bitmap ErasedHorizontalCrop(const PageFixture &page)
{
    Bitmap b = page.Crop(kHorzRect);
    for (int32_t x = 12; x <= 282; ++x)
        ClearPixel(b, x, 10);
    return b;
}

Bitmap ErasedVerticalCrop(const PageFixture &page)
{
    Bitmap b = page.Crop(kVertRect);
    for (int32_t y = 3; y <= 105; ++y)
        ClearPixel(b, 20, y);
    return b;
}

struct Harness {
    TestHost host;
    TestHostScope scope{host};
    RecogContext ctx;
    COrtImage sample;
    OrientVote vote;

    Harness()
    {
        ctx.SetCallbacks(TestHost::Recognize, nullptr);
        // Work image at 150 dpi: runs above 22 pixels are recorded, so the
        // short rules would be erased too if the wrong mode ran.
        sample.m_nXRes = 150;
        sample.m_nYRes = 150;
        vote.nSample = 1234;
        for (double &d : vote.dScore)
            d = kUnwritten;
    }
};

SamplePair Pair(const OrientRect &horz, const OrientRect &vert)
{
    SamplePair p;
    p.rcHorzSample = horz;
    p.rcVertSample = vert;
    return p;
}

// ---- the four readings ----

TEST(TestSample, FourReadingsOfEachSampleKind)
{
    const struct {
        const char *name;
        bool bVertical;
        std::vector<uint8_t> directions;
    } kCases[] = {
        {"horizontal text", false, {0, 1, 0, 1}},
        {"vertical text", true, {1, 0, 1, 0}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        PageFixture page;
        Harness h;
        h.host.AddSample(12, 80, 90.5, 255);
        const SamplePair rects = c.bVertical ? Pair(kNone, kVertRect) : Pair(kHorzRect, kNone);
        EXPECT_EQ(TestSample(page.call, rects, h.vote, h.ctx, h.sample, 0), 0);

        ASSERT_EQ(h.host.ReadingCount(), 4);
        EXPECT_EQ(h.host.Directions(), c.directions);
        const Bitmap crop = c.bVertical ? ErasedVerticalCrop(page) : ErasedHorizontalCrop(page);
        for (int k = 0; k < 4; ++k) {
            const testhost::RecordedRequest &r = h.host.requests[k];
            EXPECT_EQ(r.bitmap, Turn(crop, k)) << "reading " << k;
            // The crop is whole bytes wide, so the turned sample's width or
            // height is a multiple of 8.
            EXPECT_EQ((k % 2 == 0 ? r.nWidth : r.nHeight) % 8, 0) << "reading " << k;
            EXPECT_EQ(r.pUserData, &h.ctx);
        }
        EXPECT_EQ(h.vote.dScore[0], 12.0);
        EXPECT_EQ(h.vote.dScore[1], 80.0);
        EXPECT_EQ(h.vote.dScore[2], 90.5);
        EXPECT_EQ(h.vote.dScore[3], 255.0);
        EXPECT_EQ(h.vote.nSample, 1234);

        // Left turned three quarters from the crop, results emptied.
        EXPECT_EQ(h.sample.m_nWidth, crop.nHeight);
        EXPECT_EQ(h.sample.m_nHeight, crop.nWidth);
        EXPECT_EQ(testhost::CopyRows(h.sample.m_ppRows, h.sample.m_nWidth, h.sample.m_nHeight), Turn(crop, 3));
        EXPECT_EQ(h.sample.m_bVertical, c.bVertical ? 0 : 1);
        EXPECT_EQ(h.sample.m_nXRes, 150);
        EXPECT_EQ(h.ctx.m_results.m_nCount, 0);
        EXPECT_EQ(h.ctx.m_results.m_pData, nullptr);
        EXPECT_TRUE(page.GuardsIntact());
    }
}

TEST(TestSample, EachReadingIsScoredOnItsOwnResults)
{
    PageFixture page;
    Harness h;
    // Reading 0 reports two results; reading 1 none; reading 2 one; the
    // earlier results must not leak into the next score.
    h.host.AddReading({MakeResult(1, 1, 10), MakeResult(2, 2, 30)});
    h.host.AddReading({});
    h.host.AddReading({MakeResult(3, 3, 100)});
    h.host.AddReading({MakeResult(4, 4, 0), MakeResult(5, 5, 0), MakeResult(6, 6, 7), MakeResult(7, 7, 0),
                       MakeResult(8, 8, 1)});
    ASSERT_EQ(TestSample(page.call, Pair(kHorzRect, kNone), h.vote, h.ctx, h.sample, 0), 0);
    EXPECT_EQ(h.vote.dScore[0], 20.0);
    EXPECT_EQ(h.vote.dScore[1], 255.0);
    EXPECT_EQ(h.vote.dScore[2], 100.0);
    EXPECT_EQ(h.vote.dScore[3], 4.0); // 3 zeros of 5 (limit 3), (7 + 1) / 2
}

TEST(TestSample, ResultsAlreadyInTheArrayCountInTheFirstScore)
{
    // Results a host reported during a block-image call stay for the next
    // score.
    PageFixture page;
    Harness h;
    ASSERT_EQ(h.ctx.m_results.Add(Result(9, 9, 100)), 0);
    h.host.AddReading({MakeResult(1, 1, 50)});
    ASSERT_EQ(TestSample(page.call, Pair(kHorzRect, kNone), h.vote, h.ctx, h.sample, 0), 0);
    EXPECT_EQ(h.vote.dScore[0], 75.0);
    EXPECT_EQ(h.vote.dScore[1], 255.0);
}

TEST(TestSample, BothRectanglesSetTestsHorizontalThenVertical)
{
    PageFixture page;
    Harness h;
    h.host.AddSample(10, 20, 30, 40);
    h.host.AddSample(50, 60, 70, 80);
    ASSERT_EQ(TestSample(page.call, Pair(kHorzRect, kVertRect), h.vote, h.ctx, h.sample, 0), 0);
    ASSERT_EQ(h.host.ReadingCount(), 8);
    EXPECT_EQ(h.host.Directions(), (std::vector<uint8_t>{0, 1, 0, 1, 1, 0, 1, 0}));
    EXPECT_EQ(h.host.requests[0].bitmap, ErasedHorizontalCrop(page));
    EXPECT_EQ(h.host.requests[4].bitmap, ErasedVerticalCrop(page));
    EXPECT_EQ(h.vote.dScore[0], 50.0);
    EXPECT_EQ(h.vote.dScore[3], 80.0);
}

TEST(TestSample, MissingRecogniserScores255)
{
    PageFixture page;
    Harness h;
    h.ctx.SetCallbacks(nullptr, nullptr);
    EXPECT_EQ(TestSample(page.call, Pair(kNone, kVertRect), h.vote, h.ctx, h.sample, 0), 0);
    for (double d : h.vote.dScore)
        EXPECT_EQ(d, 255.0);
    EXPECT_EQ(h.host.ReadingCount(), 0);
}

// ---- rectangles that are not tested ----

TEST(TestSample, RectanglesNotSetAreNotTested)
{
    const struct {
        const char *name;
        OrientRect rc;
    } kCases[] = {
        {"all zero", {0, 0, 0, 0}},
        {"left equals right", {5, 5, 5, 60}},
        {"top equals bottom", {5, 7, 300, 7}},
        {"wholly right of the page", {400, 10, 450, 30}},
        {"wholly below the page", {10, 120, 50, 200}},
        {"wholly above and left", {-50, -40, -10, -1}},
        {"inverted columns", {60, 10, 20, 40}},
        {"inverted rows", {20, 40, 60, 10}},
        // Clipped to the page, only one column or one row is left: not a
        // sample either.
        {"one column on the page", {399, 10, 450, 30}},
        {"one row on the page", {10, -30, 50, 0}},
        {"one row at the bottom", {10, 119, 50, 140}},
    };
    for (const auto &c : kCases) {
        for (int slot = 0; slot < 2; ++slot) {
            PageFixture page;
            Harness h;
            h.host.AddSample(1, 2, 3, 4);
            const SamplePair rects = slot == 0 ? Pair(c.rc, kNone) : Pair(kNone, c.rc);
            uint8_t *const pBefore = h.sample.GetBits();
            CountAllocations counter;
            EXPECT_EQ(TestSample(page.call, rects, h.vote, h.ctx, h.sample, 0), 0) << c.name;
            EXPECT_EQ(counter.Count(), 0) << c.name;
            EXPECT_EQ(h.host.ReadingCount(), 0) << c.name << " slot " << slot;
            for (double d : h.vote.dScore)
                EXPECT_EQ(d, kUnwritten) << c.name;
            EXPECT_EQ(h.sample.GetBits(), pBefore);
        }
    }
}

TEST(TestSample, RectangleReachingOffThePageIsClippedToIt)
{
    const struct {
        const char *name;
        OrientRect rc, clipped;
    } kCases[] = {
        {"left and top outside", {-20, -5, 50, 30}, {0, 0, 50, 30}},
        {"right and bottom outside", {380, 100, 500, 200}, {380, 100, 399, 119}},
        {"all sides outside", {-1, -1, 400, 120}, {0, 0, 399, 119}},
        {"two columns left on the page", {398, 10, 450, 30}, {398, 10, 399, 30}},
        {"two rows left on the page", {10, -30, 50, 1}, {10, 0, 50, 1}},
    };
    for (const auto &c : kCases) {
        for (int slot = 0; slot < 2; ++slot) {
            SCOPED_TRACE(testing::Message() << c.name << " slot " << slot);
            PageFixture page;
            // A run over the clipped rectangle gives the bitmaps that the
            // clipped crop must produce (erasing included).
            Harness ref;
            const SamplePair refRects = slot == 0 ? Pair(c.clipped, kNone) : Pair(kNone, c.clipped);
            ASSERT_EQ(TestSample(page.call, refRects, ref.vote, ref.ctx, ref.sample, 0), 0);
            Harness h; // its host is now the active one
            const SamplePair rects = slot == 0 ? Pair(c.rc, kNone) : Pair(kNone, c.rc);
            ASSERT_EQ(TestSample(page.call, rects, h.vote, h.ctx, h.sample, 0), 0);
            ASSERT_EQ(h.host.ReadingCount(), 4);
            ASSERT_EQ(ref.host.ReadingCount(), 4);
            // The crop is of the clipped rectangle: its bytes come from the
            // page only.
            const Bitmap crop = page.Crop(c.clipped);
            EXPECT_EQ(h.host.requests[0].nWidth, crop.nWidth);
            EXPECT_EQ(h.host.requests[0].nHeight, crop.nHeight);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(h.host.requests[k].bitmap, ref.host.requests[k].bitmap) << "reading " << k;
            EXPECT_TRUE(page.GuardsIntact());
        }
    }
}

// ---- a bitmap that is already the sample ----

TEST(TestSample, SkipCropReadsTheBitmapAsGiven)
{
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot == 0 ? "horizontal" : "vertical");
        const OrientContext noPage = {}; // no page at all
        Harness h;
        h.host.AddSample(5, 6, 7, 8);
        // A 40 x 20 block image with a full rule on row 5 and column 7,
        // white-ended: erasing would clear them.
        ASSERT_EQ(h.sample.Create(40, 20, 1), 1);
        h.sample.m_nXRes = h.sample.m_nYRes = 0; // erasing would record every run
        h.sample.m_bVertical = slot == 0 ? 1 : 0; // the opposite of what the test sets
        Bitmap given = testhost::MakeBitmap(40, 20);
        for (int32_t x = 1; x <= 38; ++x)
            given.rows[5][x >> 3] = static_cast<uint8_t>(given.rows[5][x >> 3] | (0x80 >> (x & 7)));
        for (int32_t y = 1; y <= 17; ++y)
            given.rows[y][0] = static_cast<uint8_t>(given.rows[y][0] | 0x01);
        for (int32_t y = 0; y < 20; ++y)
            std::memcpy(h.sample.m_ppRows[y], given.rows[y].data(), 5);
        const OrientRect full = {0, 0, 39, 19};
        const SamplePair rects = slot == 0 ? Pair(full, kNone) : Pair(kNone, full);
        {
            CountAllocations counter;
            ASSERT_EQ(TestSample(noPage, rects, h.vote, h.ctx, h.sample, 1), 0);
            // Only the three turns (bitmap and row table each) and the four
            // result buffers allocate: no crop, no run list.
            EXPECT_EQ(counter.Count(), 10);
        }
        ASSERT_EQ(h.host.ReadingCount(), 4);
        EXPECT_EQ(h.host.Directions(),
                  slot == 0 ? (std::vector<uint8_t>{0, 1, 0, 1}) : (std::vector<uint8_t>{1, 0, 1, 0}));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(h.host.requests[k].bitmap, Turn(given, k)) << "reading " << k;
        EXPECT_EQ(h.vote.dScore[0], 5.0);
        EXPECT_EQ(h.vote.dScore[3], 8.0);
    }
}

TEST(TestSample, SkipCropWithoutPixelsIsNotTested)
{
    const OrientContext noPage = {};
    Harness h;
    h.host.AddSample(5, 6, 7, 8);
    h.sample.m_nWidth = 40; // a bitmap that was never created
    h.sample.m_nHeight = 20;
    const OrientRect full = {0, 0, 39, 19};
    EXPECT_EQ(TestSample(noPage, Pair(full, kNone), h.vote, h.ctx, h.sample, 1), 0);
    EXPECT_EQ(TestSample(noPage, Pair(kNone, full), h.vote, h.ctx, h.sample, 1), 0);
    EXPECT_EQ(h.host.ReadingCount(), 0);
    for (double d : h.vote.dScore)
        EXPECT_EQ(d, kUnwritten);
}

// ---- out of memory ----

TEST(TestSample, OutOfMemoryWhilePreparingTheSample)
{
    // Allocation 1 is the crop's pixel buffer, 2 its row table, 3 the run
    // list of the eraser (both samples hold a rule that is recorded).
    const struct {
        const char *name;
        bool bVertical;
        long failAt;
        int32_t code;
    } kCases[] = {
        {"horizontal crop pixels", false, 1, 2}, {"horizontal crop rows", false, 2, 2},
        {"horizontal erase", false, 3, 2},       {"vertical crop pixels", true, 1, 4},
        {"vertical crop rows", true, 2, 4},      {"vertical erase", true, 3, 4},
    };
    for (const auto &c : kCases) {
        PageFixture page;
        Harness h;
        h.host.AddSample(1, 2, 3, 4);
        const SamplePair rects = c.bVertical ? Pair(kNone, kVertRect) : Pair(kHorzRect, kNone);
        {
            FailAllocation fail(c.failAt);
            EXPECT_EQ(TestSample(page.call, rects, h.vote, h.ctx, h.sample, 0), c.code) << c.name;
            EXPECT_EQ(fail.Attempted(), c.failAt) << c.name;
        }
        EXPECT_EQ(h.host.ReadingCount(), 0) << c.name;
        for (double d : h.vote.dScore)
            EXPECT_EQ(d, kUnwritten) << c.name;
    }
}

TEST(TestSample, HorizontalFailureStopsBeforeTheVerticalSample)
{
    PageFixture page;
    Harness h;
    FailAllocation fail(1);
    EXPECT_EQ(TestSample(page.call, Pair(kHorzRect, kVertRect), h.vote, h.ctx, h.sample, 0), 2);
    EXPECT_EQ(fail.Attempted(), 1);
    EXPECT_EQ(h.host.ReadingCount(), 0);
}

TEST(TestSample, OutOfMemoryInAQuarterTurnKeepsEarlierScores)
{
    // The turn before pass p fails: on its bitmap (allocation 1 after the
    // previous reading) or its row table (allocation 2).
    for (int slot = 0; slot < 2; ++slot) {
        for (int32_t pass = 1; pass <= 3; ++pass) {
            for (long which = 1; which <= 2; ++which) {
                SCOPED_TRACE(testing::Message() << (slot ? "vertical" : "horizontal") << ", pass " << pass
                                                << ", allocation " << which);
                PageFixture page;
                Harness h;
                h.host.AddSample(11, 22, 33, 44);
                FailAllocation none(-1);
                h.host.afterReading = [&](int32_t k) {
                    if (k == pass - 1)
                        FaultInjectionReset(which);
                };
                const SamplePair rects = slot == 0 ? Pair(kHorzRect, kNone) : Pair(kNone, kVertRect);
                EXPECT_EQ(TestSample(page.call, rects, h.vote, h.ctx, h.sample, 0), 4);
                EXPECT_EQ(h.host.ReadingCount(), pass);
                const double kScripted[] = {11, 22, 33, 44};
                for (int32_t i = 0; i < 4; ++i)
                    EXPECT_EQ(h.vote.dScore[i], i < pass ? kScripted[i] : kUnwritten) << "score " << i;
                // The failed turn left the sample as the last reading saw it.
                const Bitmap crop = slot == 0 ? ErasedHorizontalCrop(page) : ErasedVerticalCrop(page);
                EXPECT_EQ(testhost::CopyRows(h.sample.m_ppRows, h.sample.m_nWidth, h.sample.m_nHeight),
                          Turn(crop, pass - 1));
                EXPECT_EQ(h.ctx.m_results.m_nCount, 0);
            }
        }
    }
}

TEST(TestSample, VerticalTurnFailureAfterCompleteHorizontalSample)
{
    // Both set: the horizontal sample completes, the vertical one fails in
    // its second pass; scores 0 and 1 are the vertical sample's, 2 and 3
    // still the horizontal sample's.
    PageFixture page;
    Harness h;
    h.host.AddSample(1, 2, 3, 4);
    h.host.AddSample(5, 6, 7, 8);
    FailAllocation none(-1);
    h.host.afterReading = [&](int32_t k) {
        if (k == 5)
            FaultInjectionReset(1);
    };
    EXPECT_EQ(TestSample(page.call, Pair(kHorzRect, kVertRect), h.vote, h.ctx, h.sample, 0), 4);
    EXPECT_EQ(h.host.ReadingCount(), 6);
    EXPECT_EQ(h.vote.dScore[0], 5.0);
    EXPECT_EQ(h.vote.dScore[1], 6.0);
    EXPECT_EQ(h.vote.dScore[2], 3.0);
    EXPECT_EQ(h.vote.dScore[3], 4.0);
}

} // namespace
