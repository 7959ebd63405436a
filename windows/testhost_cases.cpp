// AutoOrient with the scripted test host: the host's scores decide, so the
// cases drive the vote rules, the thresholds, the fallback over the host's
// layout blocks and the early exits on a real page. One line per case with
// the status, the orientation and every request the library made.
#include <cstring>
#include <functional>
#include <vector>

#include "compare_cases.h"
#include "request_trace.h"
#include "support/synthetic_page.h"
#include "support/test_host.h"

namespace {

using testhost::BlockItemScript;
using testhost::ResultsForScore;
using testhost::TestHost;

// The host's layout: blocks of types 2 (sampled), 7 (not sampled) and 18
// (sampled) with 2, 3 and 1 items.
struct HostLayout {
    PageLayout page;
    LayoutBlock blocks[3];
    LayoutItemList items[3];

    explicit HostLayout(TestImage &image)
    {
        const uint8_t types[3] = {2, 7, 18};
        const int32_t counts[3] = {2, 3, 1};
        for (int i = 0; i < 3; ++i) {
            std::memset(&blocks[i], 0, sizeof blocks[i]);
            std::memset(&items[i], 0, sizeof items[i]);
            items[i].nItemCount = counts[i];
            blocks[i].byType = types[i];
            blocks[i].pItems = &items[i];
        }
        testhost::FillPageLayout(page, image.Width(), image.Height(), image.Rows(), blocks, 3);
    }
};

// A layout item: a row of glyph-like bars, w x h, horizontal or vertical.
BlockItemScript Item(int32_t w, int32_t h, uint8_t byDirection)
{
    BlockItemScript item;
    item.nWidth = w;
    item.nHeight = h;
    item.byDirection = byDirection;
    item.bitmap = testhost::MakeBitmap(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((byDirection == 0 ? x % 12 < 8 && (y % 7 == 1 || x % 12 == 3) : y % 12 < 8 && (x % 7 == 2 || y % 12 == 5)))
                item.bitmap.rows[y][x >> 3] = static_cast<uint8_t>(item.bitmap.rows[y][x >> 3] | (0x80 >> (x & 7)));
    return item;
}

struct Scenario {
    const char *name;
    int page;                // 0 blank, 1 horizontal text, 2 vertical text
    int blocks;              // -1 no block array, 0 an empty one, 1 the page's blocks, 4 four of equal area
    bool bLayout;            // the host's layout for the fallback pass
    uint16_t highThresholds;
    int32_t incoming;        // nOrientation on entry
    std::function<void(TestHost &)> script;
};

void Samples(TestHost &h, int n, double s0, double s1, double s2, double s3)
{
    for (int i = 0; i < n; ++i)
        h.AddSample(s0, s1, s2, s3);
}

// Block items of the layout: two horizontal, one vertical, one lowering its
// size when it draws.
void LayoutItems(TestHost &h)
{
    h.SetBlockItem(0, 0, Item(160, 40, 0));
    h.SetBlockItem(0, 1, Item(96, 36, 0));
    BlockItemScript lowered = Item(40, 150, 1);
    lowered.bResize = true;
    lowered.nDrawWidth = 36;
    lowered.nDrawHeight = 120;
    h.SetBlockItem(2, 0, lowered);
}

// Scores by the reading's place in its group of four, whatever the request.
void ScoresByTurn(TestHost &h, double s0, double s1, double s2, double s3)
{
    h.SetReader([=](int32_t k, const testhost::RecordedRequest &) {
        const double s[4] = {s0, s1, s2, s3};
        return ResultsForScore(s[k % 4]);
    });
}

std::vector<Scenario> Scenarios()
{
    return {
        {"early-exit", 1, 0, false, 0, 3, [](TestHost &) {}},
        {"blank-page", 0, -1, false, 0, 2, [](TestHost &) {}},
        {"blank-page-layout", 0, -1, true, 0, 1, [](TestHost &h) { LayoutItems(h); ScoresByTurn(h, 12, 90, 90, 90); }},
        {"votes-upright", 1, -1, false, 0, 0, [](TestHost &h) { Samples(h, 15, 12, 90, 90, 90); }},
        {"votes-turned-3-high", 1, -1, false, 1, 0, [](TestHost &h) { Samples(h, 15, 120, 140, 150, 40); }},
        {"votes-turned-1-vertical", 2, -1, false, 0, 0, [](TestHost &h) { Samples(h, 15, 80, 14, 80, 85); }},
        {"votes-disagree", 1, -1, false, 0, 2, [](TestHost &h) {
             for (int i = 0; i < 8; ++i) {
                 h.AddSample(12, 90, 90, 90);
                 h.AddSample(90, 90, 12, 90);
             }
         }},
        {"scores-close", 1, -1, false, 0, 3, [](TestHost &h) { Samples(h, 15, 50, 52, 51, 53); }},
        {"scores-fractional", 1, -1, false, 0, 0, [](TestHost &h) { Samples(h, 15, 20.4, 60.25, 10.5, 75.75); }},
        {"unread-then-layout", 1, -1, true, 0, 2, [](TestHost &h) {
             LayoutItems(h);
             h.SetReader([](int32_t k, const testhost::RecordedRequest &r) {
                 // The page's samples read as nothing, the layout items well upright.
                 const bool bItem = (r.nWidth == 160 && r.nHeight == 40) || (r.nWidth == 40 && r.nHeight == 160) ||
                                    (r.nWidth == 96 && r.nHeight == 36) || (r.nWidth == 36 && r.nHeight == 96) ||
                                    (r.nWidth == 36 && r.nHeight == 120) || (r.nWidth == 120 && r.nHeight == 36);
                 return bItem ? ResultsForScore(k % 4 == 0 ? 15 : 95) : std::vector<testhost::ScriptedResult>();
             });
         }},
        {"page-blocks", 1, 1, false, 0, 0, [](TestHost &h) { Samples(h, 15, 90, 90, 13, 90); }},
    };
}

// Text blocks of equal area: the library ranks blocks by area, and which of
// two equal ones comes first must not depend on the platform's sort.
std::vector<Scenario> EqualAreaScenarios()
{
    return {
        {"equal-area-blocks", 1, 4, false, 0, 0, [](TestHost &h) { Samples(h, 15, 90, 11, 90, 90); }},
        {"equal-area-blocks-high", 1, 4, false, 1, 1, [](TestHost &h) { Samples(h, 15, 60, 150, 160, 150); }},
        {"equal-area-blocks-vertical", 2, 4, false, 0, 2, [](TestHost &h) { Samples(h, 15, 70, 70, 70, 9); }},
    };
}

// Four blocks of exactly the same size over the text of the page (side by
// side for horizontal text, stacked for vertical text), so that their order
// after sorting by area rests on ties only.
std::vector<TextBlock> EqualAreaBlocks(const SyntheticPage &page, bool bVertical)
{
    OrientRect all = page.blocks.front().rc;
    for (const TextBlock &b : page.blocks) {
        if (b.rc.left < all.left) all.left = b.rc.left;
        if (b.rc.top < all.top) all.top = b.rc.top;
        if (b.rc.right > all.right) all.right = b.rc.right;
        if (b.rc.bottom > all.bottom) all.bottom = b.rc.bottom;
    }
    const int32_t w = (all.right - all.left + 1) / 4, h = (all.bottom - all.top + 1) / 4;
    std::vector<TextBlock> blocks(4);
    for (int i = 0; i < 4; ++i) {
        std::memset(&blocks[i], 0, sizeof blocks[i]);
        if (bVertical)
            blocks[i].rc = {all.left, all.top + i * h, all.right, all.top + (i + 1) * h - 1};
        else
            blocks[i].rc = {all.left + i * w, all.top, all.left + (i + 1) * w - 1, all.bottom};
        blocks[i].byKind = static_cast<uint8_t>(bVertical ? 1 : 0);
    }
    return blocks;
}

void RunScenario(const NvorientLibrary &lib, CaseLog &log, const Scenario &sc)
{
    SyntheticPageOptions o;
    o.writing = sc.page == 2 ? SyntheticWriting::kVertical : SyntheticWriting::kHorizontal;
    o.seed = 21;
    if (sc.page == 0)
        o.nBlocks = 0;
    SyntheticPage page = MakeSyntheticPage(o);
    std::vector<TextBlock> blocks = sc.blocks == 4 ? EqualAreaBlocks(page, sc.page == 2) : page.blocks;
    if (blocks.empty())
        blocks.resize(1); // a block array to point at, with a count of 0
    HostLayout layout(page.image);

    AutoOrientParams p;
    std::memset(&p, 0x5A, sizeof p); // the reserved fields carry junk
    p.nWidth = page.image.Width();
    p.nHeight = page.image.Height();
    p.ppRows = page.image.Rows();
    p.nXRes = page.nDpi;
    p.nYRes = page.nDpi;
    p.nBlockCount = sc.blocks > 0 ? static_cast<int32_t>(blocks.size()) : 0;
    p.pBlocks = sc.blocks >= 0 ? blocks.data() : nullptr;
    p.pfnRecognize = RequestTrace::Recognize;
    p.pfnBlockImage = RequestTrace::BlockImage;
    p.nOrientation = sc.incoming;
    p.pLayout = sc.bLayout ? &layout.page : nullptr;

    TestHost host;
    testhost::TestHostScope scope(host);
    sc.script(host);
    RequestTrace trace(TestHost::Recognize, TestHost::BlockImage);
    const int32_t status = lib.pfnAutoOrient(&p, sc.highThresholds);
    log.Line("scripted " + std::string(sc.name) + ": status " + Num(status) + ", orientation " + Num(p.nOrientation) +
             ", " + Num(trace.Requests()) + " requests, " + Num(trace.BlockCalls()) + " block-image calls:" +
             trace.Text());
}

} // namespace

void RunTestHostCases(const NvorientLibrary &lib, CaseLog &log)
{
    for (const Scenario &sc : Scenarios())
        RunScenario(lib, log, sc);
}

void RunEqualAreaCases(const NvorientLibrary &lib, CaseLog &log)
{
    for (const Scenario &sc : EqualAreaScenarios())
        RunScenario(lib, log, sc);
}
