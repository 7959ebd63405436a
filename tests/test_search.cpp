// The orientation search end to end, through AutoOrient and a scripted host
// that sees only the ABI: the judging rules, the agreement rules, the pass
// budgets, the fallback over the host's layout, every status of the
// caller's table, the requests the host gets, and real work on synthetic
// pages read by a template-matching recogniser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "nvorient.h"
#include "support/fault.h"
#include "support/glyph_recogniser.h"
#include "support/synthetic_page.h"
#include "support/test_host.h"

namespace {

using testhost::BlockItemScript;
using testhost::TestHost;
using testhost::TestHostScope;

// A page of text that every selection finds lines in: one block of
// horizontal lines, or several.
SyntheticPage TextPage(int nBlocks = 1, int nLines = 10, SyntheticWriting writing = SyntheticWriting::kHorizontal)
{
    SyntheticPageOptions o;
    o.nWidth = 1400;
    o.nHeight = 1800;
    o.nBlocks = nBlocks;
    o.nLines = nLines;
    o.writing = writing;
    o.seed = 5;
    return MakeSyntheticPage(o);
}

// A page without ink: no selection finds a sample on it.
SyntheticPage BlankPage() { return SyntheticPage(1200, 1600); }

AutoOrientParams ParamsFor(SyntheticPage &page, TextBlock *pBlocks, int32_t nBlockCount)
{
    AutoOrientParams p;
    std::memset(&p, 0, sizeof p);
    p.nWidth = page.image.Width();
    p.nHeight = page.image.Height();
    p.ppRows = page.image.Rows();
    p.nXRes = p.nYRes = page.nDpi;
    p.pBlocks = pBlocks;
    p.nBlockCount = nBlockCount;
    p.pfnRecognize = TestHost::Recognize;
    p.pfnBlockImage = TestHost::BlockImage;
    return p;
}

// The text blocks of a synthetic page (kinds 0 and 1 only).
std::vector<TextBlock> TextBlocksOf(const SyntheticPage &page)
{
    std::vector<TextBlock> v;
    for (const TextBlock &b : page.blocks)
        if (b.byKind <= 1)
            v.push_back(b);
    return v;
}

uint32_t Hash(const testhost::Bitmap &b)
{
    uint32_t h = 2166136261u;
    for (const auto &row : b.rows)
        for (uint8_t v : row)
            h = (h ^ v) * 16777619u;
    return h;
}

// The number of distinct samples the host was asked to read, told apart by
// the first of their four readings (its size and bitmap).
int32_t DistinctSamples(const TestHost &host)
{
    std::set<std::pair<uint32_t, uint64_t>> seen;
    for (size_t i = 0; i < host.requests.size(); i += 4) {
        const auto &r = host.requests[i];
        seen.insert({Hash(r.bitmap), static_cast<uint64_t>(r.nWidth) << 32 | static_cast<uint32_t>(r.nHeight)});
    }
    return static_cast<int32_t>(seen.size());
}

// ---- judging a sample ------------------------------------------------------

// One scripted sample on a page with host blocks. With blocks given, a single
// vote decides the orientation; without a vote the caller's incoming value
// (3) stands. So the orientation tells whether the sample became a vote.
TEST(Search, JudgingRulesOfTheSamplingPasses)
{
    const struct {
        double s[4];
        uint16_t high;
        bool bVote;
        const char *why;
    } kCases[] = {
        {{10, 31, 60, 255}, 0, true, "direct: 21 above the margin 20, one unread score allowed"},
        {{10, 30, 60, 255}, 0, false, "direct: a margin of exactly 20 is not enough"},
        {{10, 40, 255, 255}, 0, false, "two unread scores"},
        {{40, 80, 90, 100}, 0, true, "spread: (80-40)-(90-80) = 30 >= 20 and 40 <= 50"},
        {{40, 80, 90, 100}, 1, false, "high set: direct applies (40 <= 70), 40 not above 50"},
        {{60, 100, 110, 120}, 0, false, "spread 30 but best 60 above 50"},
        {{45, 65, 200, 255}, 0, false, "spread 20 - 135 below the margin"},
        {{28, 48.5, 90, 90}, 0, true, "28 is still direct: 20.5 above the margin"},
        {{29, 60, 61, 95}, 0, true, "29 goes to the spread rule: 31 - 1 = 30"},
        {{29, 48, 90, 90}, 0, false, "spread: 19 - 42 fails, whatever the direct margin"},
        {{0, 255, 255, 255}, 0, false, "three unread scores"},
    };
    SyntheticPage page = TextPage(1, 10);
    std::vector<TextBlock> blocks = TextBlocksOf(page);
    ASSERT_EQ(blocks.size(), 1u);
    for (const auto &c : kCases) {
        TestHost host;
        TestHostScope scope(host);
        host.AddSample(c.s[0], c.s[1], c.s[2], c.s[3]);
        AutoOrientParams p = ParamsFor(page, blocks.data(), 1);
        p.nOrientation = 3;
        EXPECT_EQ(AutoOrient(&p, c.high), 0) << c.why;
        EXPECT_EQ(p.nOrientation, c.bVote ? 0 : 3) << c.why;
        EXPECT_GE(host.ReadingCount(), 4) << c.why;
    }
}

// ---- pass budgets ----------------------------------------------------------

// With every reading unread, no vote ever forms and every pass runs; each
// pass that finds a sample not tested before reads it four times (a pass
// whose window lands on a line tested before reads nothing).
TEST(Search, PassBudgets)
{
    SyntheticPage page = TextPage(3, 10);
    std::vector<TextBlock> blocks = TextBlocksOf(page);
    ASSERT_EQ(blocks.size(), 3u);
    const struct {
        bool bBlocks;
        int32_t nBlockCount;
        int32_t nPasses;
    } kCases[] = {{false, 0, 5}, {false, 20, 15}, {false, -5, 0}, {false, -7, 0}, {true, 3, 8}};
    for (const auto &c : kCases) {
        TestHost host;
        TestHostScope scope(host);
        AutoOrientParams p = ParamsFor(page, c.bBlocks ? blocks.data() : nullptr, c.nBlockCount);
        p.nOrientation = 2;
        const int32_t nStatus = AutoOrient(&p, 0);
        const int32_t nSamples = DistinctSamples(host);
        EXPECT_EQ(host.ReadingCount(), 4 * nSamples) << c.nBlockCount;
        // Every pass found a line; on this page of 30 a few may repeat.
        EXPECT_LE(nSamples, c.nPasses) << c.nBlockCount;
        EXPECT_GE(nSamples, c.nPasses - c.nPasses / 4) << c.nBlockCount;
        if (c.nPasses == 0) {
            // No pass at all: nothing decides and nothing failed.
            EXPECT_EQ(nStatus, 0);
            EXPECT_EQ(p.nOrientation, 2);
        }
    }
}

// ---- agreement -------------------------------------------------------------

TEST(Search, AgreementEndsThePassesEarly)
{
    SyntheticPage page = TextPage(1, 12);
    // Random sampling, 15 passes available. Three votes whose best
    // direction is 1 with different whole best scores form a pair at the
    // third vote and stop the search.
    TestHost host;
    TestHostScope scope(host);
    host.AddSample(90, 10, 80, 95);
    host.AddSample(90, 12, 80, 95);
    host.AddSample(90, 14, 80, 95);
    AutoOrientParams p = ParamsFor(page, nullptr, 20);
    EXPECT_EQ(AutoOrient(&p, 0), 0);
    EXPECT_EQ(p.nOrientation, 1);
    EXPECT_EQ(host.ReadingCount(), 12);
}

TEST(Search, VotesThatNeverAgreeLeaveZeroAfterTheCheck)
{
    SyntheticPage page = TextPage(1, 12);
    // Three votes on directions 0, 2 and 3 form no pair, and the ratio rule
    // never applies among exactly three votes: the check writes 0, the
    // search uses its whole budget (later readings are unread), and three
    // votes without host blocks never decide.
    TestHost host;
    TestHostScope scope(host);
    host.AddSample(10, 40, 80, 95);
    host.AddSample(80, 95, 10, 40);
    host.AddSample(95, 40, 80, 10);
    AutoOrientParams p = ParamsFor(page, nullptr, 20);
    p.nOrientation = 3;
    EXPECT_EQ(AutoOrient(&p, 0), 0);
    EXPECT_EQ(p.nOrientation, 0);
    // The whole budget of 15 passes: more samples than 5 passes could test.
    EXPECT_EQ(host.ReadingCount(), 4 * DistinctSamples(host));
    EXPECT_GT(DistinctSamples(host), 5);
}

// A pass that lands on a sample tested before in the call does not read it
// again: its four scores would be the same, one piece of evidence counted
// twice. One block of one line: all 6 passes select that line.
TEST(Search, ASampleTestedBeforeIsNotReadAgain)
{
    SyntheticPage page = TextPage(1, 1);
    std::vector<TextBlock> blocks = TextBlocksOf(page);
    ASSERT_EQ(blocks.size(), 1u);
    TestHost host;
    TestHostScope scope(host);
    host.AddSample(60, 20, 70, 80);
    AutoOrientParams p = ParamsFor(page, blocks.data(), 1);
    EXPECT_EQ(AutoOrient(&p, 0), 0);
    EXPECT_EQ(host.ReadingCount(), 4);
    EXPECT_EQ(p.nOrientation, 1); // one vote over host blocks decides
}

TEST(Search, TwoVotesOnTheSameDirectionDecide)
{
    SyntheticPage page = TextPage(1, 12);
    TestHost host;
    TestHostScope scope(host);
    host.AddSample(80, 90, 10, 95);
    host.AddSample(85, 95, 12, 90);
    AutoOrientParams p = ParamsFor(page, nullptr, 0);
    EXPECT_EQ(AutoOrient(&p, 0), 0);
    EXPECT_EQ(p.nOrientation, 2);
    EXPECT_EQ(host.ReadingCount(), 20);
}

// ---- statuses of the caller's table --------------------------------------

TEST(Search, BlocksWithoutTextEndAtOnce)
{
    SyntheticPage page = TextPage(1, 10);
    TextBlock blocks[2] = {};
    blocks[0].rc = OrientRect{100, 100, 900, 900};
    blocks[0].byKind = 2;
    blocks[1].rc = OrientRect{100, 1000, 900, 1500};
    blocks[1].byKind = 200;
    TestHost host;
    TestHostScope scope(host);
    AutoOrientParams p = ParamsFor(page, blocks, 2);
    p.nOrientation = 3;
    EXPECT_EQ(AutoOrient(&p, 0), 0);
    EXPECT_EQ(p.nOrientation, 0);
    EXPECT_EQ(host.ReadingCount(), 0);
    EXPECT_TRUE(host.blockCalls.empty());
}

TEST(Search, BlankPageFindsNoSample)
{
    SyntheticPage page = BlankPage();
    TestHost host;
    TestHostScope scope(host);
    AutoOrientParams p = ParamsFor(page, nullptr, 0);
    p.nOrientation = 3;
    EXPECT_EQ(AutoOrient(&p, 0), 1);
    EXPECT_EQ(p.nOrientation, 0);
    EXPECT_EQ(host.ReadingCount(), 0);
}

TEST(Search, IncomingOrientationStandsWhenNothingDecides)
{
    SyntheticPage page = TextPage(1, 12);
    TestHost host;
    TestHostScope scope(host);
    AutoOrientParams p = ParamsFor(page, nullptr, 0);
    p.nOrientation = 3;
    EXPECT_EQ(AutoOrient(&p, 0), 0); // the last pass found a sample
    EXPECT_EQ(p.nOrientation, 3);
    EXPECT_EQ(host.ReadingCount(), 20);
}

TEST(Search, VoteThatCannotBeStoredReportsOutOfMemory)
{
    SyntheticPage page = TextPage(1, 12);
    TestHost host;
    TestHostScope scope(host);
    host.AddSample(10, 80, 90, 95);
    // The first allocation after the fourth reading is the vote array's.
    host.afterReading = [](int32_t k) {
        if (k == 3)
            FaultInjectionReset(1);
    };
    AutoOrientParams p = ParamsFor(page, nullptr, 0);
    p.nOrientation = 3;
    EXPECT_EQ(AutoOrient(&p, 0), 4);
    FaultInjectionReset(-1);
    EXPECT_EQ(p.nOrientation, 0);
    EXPECT_EQ(host.ReadingCount(), 4);
}

TEST(Search, BlockSelectionOutOfMemoryReports29)
{
    SyntheticPage page = TextPage(1, 12);
    std::vector<TextBlock> blocks = TextBlocksOf(page);
    TestHost host;
    TestHostScope scope(host);
    // Pass 0 is rejected (nothing read); the next allocation is the
    // ranking array of pass 1.
    host.afterReading = [](int32_t k) {
        if (k == 3)
            FaultInjectionReset(1);
    };
    AutoOrientParams p = ParamsFor(page, blocks.data(), 1);
    p.nOrientation = 3;
    EXPECT_EQ(AutoOrient(&p, 0), 29);
    FaultInjectionReset(-1);
    EXPECT_EQ(p.nOrientation, 0);
    EXPECT_EQ(host.ReadingCount(), 4);
}

TEST(Search, VotesStillSettleAfterBlockSelectionRunsOutOfMemory)
{
    SyntheticPage page = TextPage(1, 12);
    std::vector<TextBlock> blocks = TextBlocksOf(page);
    TestHost host;
    TestHostScope scope(host);
    host.AddSample(90, 95, 80, 10);
    // After the vote is stored (allocation 1 after reading 3), pass 1's
    // ranking array fails: one vote with blocks still decides.
    host.afterReading = [](int32_t k) {
        if (k == 3)
            FaultInjectionReset(2);
    };
    AutoOrientParams p = ParamsFor(page, blocks.data(), 1);
    EXPECT_EQ(AutoOrient(&p, 0), 0);
    FaultInjectionReset(-1);
    EXPECT_EQ(p.nOrientation, 3);
}

// ---- the fallback pass -------------------------------------------------------

struct Layout {
    PageLayout page;
    std::vector<LayoutBlock> blocks;
    std::vector<LayoutItemList> items;
    Layout(SyntheticPage &p, const std::vector<std::pair<uint8_t, int32_t>> &typesAndCounts)
        : blocks(typesAndCounts.size()), items(typesAndCounts.size())
    {
        for (size_t i = 0; i < typesAndCounts.size(); ++i) {
            std::memset(&blocks[i], 0, sizeof blocks[i]);
            std::memset(&items[i], 0, sizeof items[i]);
            blocks[i].byType = typesAndCounts[i].first;
            items[i].nItemCount = typesAndCounts[i].second;
            blocks[i].pItems = &items[i];
        }
        testhost::FillPageLayout(page, p.image.Width(), p.image.Height(), p.image.Rows(), blocks.data(),
                                 static_cast<int32_t>(blocks.size()));
    }
};

// An item bitmap: a few boxes, so that the test host has pixels to record.
testhost::Bitmap ItemBitmap(int32_t w, int32_t h)
{
    testhost::Bitmap b = testhost::MakeBitmap(w, h);
    for (int32_t y = 2; y < h - 2; ++y)
        for (int32_t x = 3; x < w - 3; x += 7)
            b.rows[y][x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    return b;
}

BlockItemScript Item(int32_t w, int32_t h, uint8_t byDirection)
{
    BlockItemScript item;
    item.nWidth = w;
    item.nHeight = h;
    item.byDirection = byDirection;
    item.bitmap = ItemBitmap(w, h);
    return item;
}

TEST(Search, FallbackTestsTheHostsItemsWhenNoVoteCameOut)
{
    SyntheticPage page = BlankPage();
    // Types 2 and 18 are sampled, 5 is skipped.
    Layout layout(page, {{5, 2}, {2, 1}, {18, 2}});
    TestHost host;
    TestHostScope scope(host);
    host.SetBlockItem(1, 0, Item(120, 40, 0));
    host.SetBlockItem(2, 0, Item(30, 150, 1));
    host.SetBlockItem(2, 1, Item(100, 30, 0));
    // The blank page gives no sample: the three items are read in turn.
    // The second item's scores pass the block rule only (margin exactly 20).
    host.AddSample(255, 255, 255, 255);
    host.AddSample(45, 65, 200, 255);
    host.AddSample(255, 255, 255, 255);
    AutoOrientParams p = ParamsFor(page, nullptr, 0);
    p.pLayout = &layout.page;
    p.nOrientation = 3;
    EXPECT_EQ(AutoOrient(&p, 0), 0);
    // One vote without host blocks: no rule decides; the status is 0 because
    // an item was accepted, and the incoming orientation stands.
    EXPECT_EQ(p.nOrientation, 3);
    ASSERT_EQ(host.ReadingCount(), 12);

    // Phase 0 then phase 1 per item, blocks 1 and 2 only, in order.
    ASSERT_EQ(host.blockCalls.size(), 6u);
    const int32_t kExpect[6][3] = {{1, 0, 0}, {1, 0, 1}, {2, 0, 0}, {2, 0, 1}, {2, 1, 0}, {2, 1, 1}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(host.blockCalls[i].pLayout, &layout.page);
        EXPECT_EQ(host.blockCalls[i].nBlockIndex, kExpect[i][0]);
        EXPECT_EQ(host.blockCalls[i].nItemIndex, kExpect[i][1]);
        EXPECT_EQ(host.blockCalls[i].byPhase, kExpect[i][2]);
        EXPECT_EQ(host.blockCalls[i].pageRequest.byDirection, 2);
        EXPECT_EQ(host.blockCalls[i].pageRequest.nWidth, 1200);
        EXPECT_EQ(host.blockCalls[i].bBlockRowsNull, kExpect[i][2] == 0);
    }
    // Each item is read as drawn, not cropped; directions follow byDirection.
    EXPECT_EQ(host.requests[0].bitmap, ItemBitmap(120, 40));
    EXPECT_EQ(host.requests[4].bitmap, ItemBitmap(30, 150));
    EXPECT_EQ(host.Directions(), (std::vector<uint8_t>{0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1}));
}

TEST(Search, FallbackAcceptedItemsFormVotesThatDecide)
{
    SyntheticPage page = BlankPage();
    Layout layout(page, {{2, 2}});
    TestHost host;
    TestHostScope scope(host);
    host.defaultItem = Item(120, 40, 0);
    host.AddSample(90, 95, 10, 80);
    host.AddSample(90, 95, 12, 80);
    AutoOrientParams p = ParamsFor(page, nullptr, 0);
    p.pLayout = &layout.page;
    EXPECT_EQ(AutoOrient(&p, 0), 0);
    EXPECT_EQ(p.nOrientation, 2); // two votes on direction 2
}

TEST(Search, FallbackStoreOutOfMemoryReports4)
{
    SyntheticPage page = BlankPage();
    Layout layout(page, {{2, 1}});
    TestHost host;
    TestHostScope scope(host);
    host.defaultItem = Item(120, 40, 0);
    host.AddSample(10, 80, 90, 95);
    host.afterReading = [](int32_t k) {
        if (k == 3)
            FaultInjectionReset(1);
    };
    AutoOrientParams p = ParamsFor(page, nullptr, 0);
    p.pLayout = &layout.page;
    p.nOrientation = 3;
    EXPECT_EQ(AutoOrient(&p, 0), 4);
    FaultInjectionReset(-1);
    EXPECT_EQ(p.nOrientation, 0);
}

// A host that misreports item sizes never makes the library read or hand
// over rows that do not exist.
TEST(Search, FallbackHoldsTheHostToTheBitmapItMade)
{
    SyntheticPage page = BlankPage();
    const struct {
        int32_t w0, h0;       // phase 0
        bool bResize;
        int32_t w1, h1;       // phase 1
        int32_t nReadings;    // readings of the item
        int32_t wRead, hRead; // size of the first reading
    } kCases[] = {
        {120, 40, false, 0, 0, 4, 120, 40},     // as measured
        {120, 40, true, 100, 30, 4, 100, 30},   // lowered: taken
        {120, 40, true, 5000, 9000, 4, 120, 40}, // raised: held to the bitmap
        {0, 40, false, 0, 0, 0, 0, 0},          // no size: skipped
        {-3, -3, false, 0, 0, 0, 0, 0},
        {120, 40, true, 0, 40, 0, 0, 0},        // drawn empty: skipped
        {120, 40, true, -1, -1, 0, 0, 0},
        {1, 40, false, 0, 0, 0, 0, 0},          // one pixel wide: nothing to test
    };
    for (const auto &c : kCases) {
        Layout layout(page, {{2, 1}});
        TestHost host;
        TestHostScope scope(host);
        BlockItemScript item = Item(c.w0 > 0 ? c.w0 : 1, c.h0 > 0 ? c.h0 : 1, 0);
        item.nWidth = c.w0;
        item.nHeight = c.h0;
        item.bResize = c.bResize;
        item.nDrawWidth = c.w1;
        item.nDrawHeight = c.h1;
        host.SetBlockItem(0, 0, item);
        AutoOrientParams p = ParamsFor(page, nullptr, 0);
        p.pLayout = &layout.page;
        AutoOrient(&p, 0);
        ASSERT_EQ(host.ReadingCount(), c.nReadings) << c.w0 << "x" << c.h0 << " -> " << c.w1 << "x" << c.h1;
        if (c.nReadings > 0) {
            EXPECT_EQ(host.requests[0].nWidth, c.wRead);
            EXPECT_EQ(host.requests[0].nHeight, c.hRead);
            EXPECT_EQ(host.requests[1].nWidth, c.hRead);
        }
        // Phase 1 is only asked for when there is a bitmap to draw into.
        for (const auto &call : host.blockCalls)
            if (call.byPhase == 1)
                EXPECT_FALSE(call.bBlockRowsNull);
    }
}

// A block-image function that, after measuring an item, makes the library's
// g_nArmAfterMeasure-th allocation after that fail.
long g_nArmAfterMeasure = 0;
int32_t ArmingBlockImage(PageLayout *pLayout, RecogRequest *pPage, int32_t nBlock, int32_t nItem,
                         RecogRequest *pItem, uint8_t byPhase)
{
    const int32_t r = TestHost::BlockImage(pLayout, pPage, nBlock, nItem, pItem, byPhase);
    if (byPhase == 0 && g_nArmAfterMeasure > 0)
        FaultInjectionReset(g_nArmAfterMeasure);
    return r;
}

TEST(Search, FallbackSkipsANullLayoutAndAFailedBitmap)
{
    SyntheticPage page = BlankPage();
    {
        TestHost host;
        TestHostScope scope(host);
        AutoOrientParams p = ParamsFor(page, nullptr, 0);
        p.pLayout = nullptr;
        EXPECT_EQ(AutoOrient(&p, 0), 1);
        EXPECT_TRUE(host.blockCalls.empty());
    }
    for (long nArm : {1L, 2L}) {
        // The bitmap for the item cannot be made (its pixel buffer, then its
        // row table): no phase 1, no reading, and the search goes on.
        Layout layout(page, {{2, 2}});
        TestHost host;
        TestHostScope scope(host);
        host.defaultItem = Item(120, 40, 0);
        AutoOrientParams p = ParamsFor(page, nullptr, 0);
        p.pLayout = &layout.page;
        g_nArmAfterMeasure = nArm;
        p.pfnBlockImage = ArmingBlockImage;
        EXPECT_EQ(AutoOrient(&p, 0), 1) << nArm;
        g_nArmAfterMeasure = 0;
        FaultInjectionReset(-1);
        // Both items are measured; neither is drawn or read.
        ASSERT_EQ(host.blockCalls.size(), 2u) << nArm;
        EXPECT_EQ(host.blockCalls[0].byPhase, 0);
        EXPECT_EQ(host.blockCalls[1].byPhase, 0);
        EXPECT_EQ(host.ReadingCount(), 0);
    }
}

// ---- what the host sees ------------------------------------------------------

void ExpectTurnedSequence(const TestHost &host)
{
    ASSERT_EQ(host.ReadingCount() % 4, 0);
    for (int32_t s = 0; s < host.ReadingCount(); s += 4) {
        const auto &first = host.requests[s];
        // Crops are whole bytes wide.
        EXPECT_EQ(first.nWidth % 8, 0);
        const uint8_t d0 = first.byDirection;
        ASSERT_TRUE(d0 == 0 || d0 == 1);
        for (int32_t k = 0; k < 4; ++k) {
            const auto &r = host.requests[s + k];
            EXPECT_EQ(r.byDirection, (k % 2 == 0) ? d0 : 1 - d0);
            EXPECT_EQ(r.rcArea.left, 0);
            EXPECT_EQ(r.rcArea.top, 0);
            EXPECT_EQ(r.rcArea.right, r.nWidth - 1);
            EXPECT_EQ(r.rcArea.bottom, r.nHeight - 1);
            EXPECT_EQ(r.bySubMode, 0);
            EXPECT_EQ(r.nOptionA, 1);
            EXPECT_EQ(r.nOptionB, 0);
            EXPECT_TRUE(r.bExtensionNull);
            EXPECT_TRUE(r.bHooksSet && r.bHooksAnswered1);
            if (k == 0)
                continue;
            // Each reading is the previous one turned a quarter clockwise:
            // pixel (x, y) lands at (h - 1 - y, x).
            const auto &prev = host.requests[s + k - 1].bitmap;
            const auto &cur = r.bitmap;
            ASSERT_EQ(cur.nWidth, prev.nHeight);
            ASSERT_EQ(cur.nHeight, prev.nWidth);
            for (int32_t y = 0; y < prev.nHeight; ++y)
                for (int32_t x = 0; x < prev.nWidth; ++x)
                    ASSERT_EQ(cur.Bit(prev.nHeight - 1 - y, x), prev.Bit(x, y)) << "sample " << s / 4;
        }
    }
}

TEST(Search, HostSeesEachSampleTurnedAQuarterAtATime)
{
    for (SyntheticWriting writing : {SyntheticWriting::kHorizontal, SyntheticWriting::kVertical}) {
        SyntheticPage page = TextPage(2, 8, writing);
        std::vector<TextBlock> blocks = TextBlocksOf(page);
        for (bool bBlocks : {false, true}) {
            TestHost host;
            TestHostScope scope(host);
            AutoOrientParams p = ParamsFor(page, bBlocks ? blocks.data() : nullptr, 2);
            AutoOrient(&p, 0);
            ASSERT_GT(host.ReadingCount(), 0);
            ExpectTurnedSequence(host);
            // A horizontal page gives horizontal samples (0, 1, 0, 1), a
            // vertical one vertical samples (1, 0, 1, 0).
            const uint8_t d0 = writing == SyntheticWriting::kHorizontal ? 0 : 1;
            for (int32_t s = 0; s < host.ReadingCount(); s += 4)
                EXPECT_EQ(host.requests[s].byDirection, d0) << (bBlocks ? "blocks" : "random");
        }
    }
}

TEST(Search, SameInputsGiveTheSameSamplesWhateverTheHostsRand)
{
    SyntheticPage page = TextPage(2, 8);
    std::vector<std::vector<uint32_t>> seen;
    for (unsigned seed : {1u, 99u}) {
        // The host's own use of the C runtime's generator changes nothing.
        std::srand(seed);
        for (int i = 0; i < 5; ++i)
            (void)std::rand();
        TestHost host;
        TestHostScope scope(host);
        AutoOrientParams p = ParamsFor(page, nullptr, 7);
        AutoOrient(&p, 0);
        std::vector<uint32_t> readings;
        for (const auto &r : host.requests)
            readings.push_back(Hash(r.bitmap) ^ static_cast<uint32_t>(r.nWidth * 65599 + r.nHeight));
        seen.push_back(readings);
    }
    EXPECT_FALSE(seen[0].empty());
    EXPECT_EQ(seen[0], seen[1]);
}

// ---- real work ---------------------------------------------------------------

// Synthetic pages of pseudo-glyphs, turned 0..3 quarters with
// RotateOrientImage, read by the template-matching recogniser that reads
// glyphs only when they stand upright: AutoOrient must find the turn that
// puts each page upright.
TEST(Search, FindsTheOrientationOfTurnedSyntheticPages)
{
    for (SyntheticWriting writing : {SyntheticWriting::kHorizontal, SyntheticWriting::kVertical}) {
        SyntheticPageOptions o;
        o.nWidth = 1700;
        o.nHeight = 2200;
        o.nBlocks = 3;
        o.writing = writing;
        o.seed = 11;
        SyntheticPage upright = MakeSyntheticPage(o);
        for (int code = 0; code < 4; ++code) {
            SyntheticPage turned = TurnSyntheticPage(upright, code);
            std::vector<TextBlock> blocks = TextBlocksOf(turned);
            const int want = (4 - code) % 4;
            for (bool bBlocks : {false, true}) {
                AutoOrientParams p = ParamsFor(turned, bBlocks ? blocks.data() : nullptr,
                                               static_cast<int32_t>(blocks.size()));
                p.pfnRecognize = GlyphRecognize;
                p.pfnBlockImage = nullptr;
                p.nOrientation = (want + 1) % 4; // a wrong answer unless decided
                EXPECT_EQ(AutoOrient(&p, 0), 0);
                EXPECT_EQ(p.nOrientation, want) << (writing == SyntheticWriting::kHorizontal ? "horizontal" : "vertical")
                                                << " page turned " << code << (bBlocks ? " with blocks" : " sampled");
            }
        }
    }
}

// ---- out of memory anywhere ------------------------------------------------

// Fails each allocation of a whole call in turn, from the first until the
// call allocates no more: never a crash or a leak (the sanitizer build
// checks), and always a status of the caller's table with orientation 0
// whenever the status is not 0.
TEST(Search, EveryAllocationOfACallMayFail)
{
    SyntheticPageOptions o;
    o.nWidth = 1200;
    o.nHeight = 1500;
    o.nBlocks = 2;
    o.seed = 3;
    SyntheticPage page = TurnSyntheticPage(MakeSyntheticPage(o), 1);
    std::vector<TextBlock> blocks = TextBlocksOf(page);
    Layout layout(page, {{2, 2}, {18, 1}});
    long nPoints = 0;
    for (int mode = 0; mode < 3; ++mode) {
        TestHost host;
        TestHostScope scope(host);
        host.defaultItem = Item(200, 48, 0);
        host.bRecordBitmaps = false;
        // Modes: random sampling and host blocks, read by the glyph
        // recogniser; and a host that reads nothing, so that the fallback
        // over the layout runs too.
        AutoOrientParams p = ParamsFor(page, mode == 1 ? blocks.data() : nullptr, static_cast<int32_t>(blocks.size()));
        if (mode != 2)
            p.pfnRecognize = GlyphRecognize;
        p.pLayout = &layout.page;
        long nTotal;
        {
            CountAllocations counter;
            AutoOrient(&p, 0);
            nTotal = counter.Count();
        }
        ASSERT_GT(nTotal, 0);
        for (long n = 1; n <= nTotal + 1; ++n) {
            p.nOrientation = 2;
            FailAllocation fail(n);
            const int32_t nStatus = AutoOrient(&p, 0);
            ASSERT_TRUE(nStatus == 0 || nStatus == 1 || nStatus == 4 || nStatus == 29) << "allocation " << n;
            ASSERT_TRUE(p.nOrientation >= 0 && p.nOrientation <= 3);
            if (nStatus != 0)
                ASSERT_EQ(p.nOrientation, 0) << "allocation " << n;
        }
        nPoints += nTotal;
    }
    RecordProperty("allocation_points", static_cast<int>(nPoints));
}

} // namespace
