// AutoOrient cases with a small recogniser of this program: it answers
// every request with a few items whose distances follow a script (by the
// request's place in its group of four turns), and it records every request
// the library makes: size, area, direction, the fixed fields and a hash of
// the bitmap. The case's line holds the status, the orientation and that
// whole sequence, so two builds of the library that differ in any request
// differ in the line.
#include <cstring>
#include <random>
#include <vector>

#include "compare_cases.h"
#include "support/bitmap.h"

namespace {

struct Script {
    uint8_t byDistance[4]; // distance of every item of the k-th request of a group of four
    int nItems;            // items reported per request
};

// The recogniser's state: RecognizeProc has no argument of the host's own,
// so the scripted host lives here for the call in progress.
struct ScriptedHost {
    Script script{};
    PageLayout *pLayout = nullptr;
    int nRequests = 0;
    std::string trace;
};
ScriptedHost g_host;

// Hash of the pixels of a request's bitmap; the bits past nWidth in a row's
// last byte are not pixels and are left out.
std::string HashRequestBitmap(const RecogRequest &r)
{
    if (r.ppRows == nullptr)
        return "no-rows";
    PixelHash hash;
    const int nBytes = (r.nWidth + 7) / 8;
    const uint8_t lastMask = static_cast<uint8_t>(0xFF << ((8 - r.nWidth % 8) % 8));
    for (int y = 0; y < r.nHeight; ++y) {
        hash.Add(r.ppRows[y], static_cast<size_t>(nBytes > 0 ? nBytes - 1 : 0));
        if (nBytes > 0)
            hash.AddByte(static_cast<uint8_t>(r.ppRows[y][nBytes - 1] & lastMask));
    }
    return hash.Text();
}

std::string DescribeRequest(const RecogRequest &r)
{
    return Num(r.nWidth) + "x" + Num(r.nHeight) + " (" + Num(r.rcArea.left) + "," + Num(r.rcArea.top) + "," +
           Num(r.rcArea.right) + "," + Num(r.rcArea.bottom) + ") dir " + Num(r.byDirection) + " sub " +
           Num(r.bySubMode) + " opt " + Num(r.nOptionA) + "/" + Num(r.nOptionB) + " ext " +
           (r.pExtension == nullptr ? "0" : "set");
}

int32_t ScriptedRecognize(RecogRequest *pRequest)
{
    ScriptedHost &h = g_host;
    const RecogRequest &r = *pRequest;
    // The hooks are called the way a host calls them, with four arguments.
    int nHooks = 0;
    for (RecogHookProc hook : {r.pfnHook1, r.pfnHook2, r.pfnHook3})
        nHooks += hook != nullptr && hook(pRequest, nullptr, nullptr, nullptr) == 1;
    int nStored = 0;
    const uint8_t byDistance = h.script.byDistance[h.nRequests % 4];
    for (int i = 0; i < h.script.nItems && r.pfnResultSink != nullptr; ++i) {
        uint8_t aux[16];
        for (int k = 0; k < 16; ++k)
            aux[k] = static_cast<uint8_t>(i * 16 + k);
        RecogCandidate cand;
        std::memset(&cand, 0xC3, sizeof cand);
        cand.wCandidateCode = static_cast<uint16_t>(0x4E00 + i);
        cand.byDistance = byDistance;
        nStored += r.pfnResultSink(static_cast<uint16_t>(0x4E00 + i), aux, &cand, 100 + i, -200, 300,
                                   r.pUserData);
    }
    h.trace += " [R" + Num(h.nRequests) + " " + DescribeRequest(r) + " hooks " + Num(nHooks) + " stored " +
               Num(nStored) + " #" + HashRequestBitmap(r) + "]";
    ++h.nRequests;
    return 0;
}

// The host's block-image function: items of 40..72 x 20..30 pixels with a
// few strokes drawn in, horizontal in even blocks and vertical in odd ones.
int32_t ScriptedBlockImage(PageLayout *pLayout, RecogRequest *pPage, int32_t nBlock, int32_t nItem,
                           RecogRequest *pImage, uint8_t byPhase)
{
    ScriptedHost &h = g_host;
    const bool bPageOk = pLayout == h.pLayout && pPage->nWidth == pLayout->nPageWidth &&
                         pPage->nHeight == pLayout->nPageHeight && pPage->ppRows == pLayout->ppPageImageRows &&
                         pPage->byDirection == 2;
    h.trace += " [B" + Num(nBlock) + "." + Num(nItem) + " phase " + Num(byPhase) + (bPageOk ? "" : " PAGE?");
    if (byPhase == 0) {
        pImage->nWidth = 40 + 8 * (nItem % 5);
        pImage->nHeight = 20 + 2 * (nBlock % 6);
    } else {
        const int nBytes = (pImage->nWidth + 7) / 8;
        for (int y = 0; y < pImage->nHeight; ++y)
            for (int b = 0; b < nBytes; ++b)
                pImage->ppRows[y][b] = static_cast<uint8_t>((y % 5 == 1 || b % 3 == 0) ? 0xF0 >> (y % 4) : 0);
        pImage->byDirection = static_cast<uint8_t>(nBlock % 2);
        h.trace += " " + Num(pImage->nWidth) + "x" + Num(pImage->nHeight);
    }
    h.trace += "]";
    return 0;
}

// Glyph-like marks: each cell of cell x cell pixels gets a frame stroke and
// a random bar or two, so the page has lines of text-sized blobs.
void DrawGlyph(TestImage &page, int x0, int y0, int cell, std::mt19937 &rng)
{
    const int t = cell / 8 > 0 ? cell / 8 : 1;
    page.FillRect(x0, y0, x0 + cell - 1, y0 + t - 1);
    for (int k = 0; k < 2; ++k) {
        const int pos = static_cast<int>(rng() % static_cast<uint32_t>(cell - t));
        if (rng() % 2)
            page.FillRect(x0, y0 + pos, x0 + cell - 1, y0 + pos + t - 1);
        else
            page.FillRect(x0 + pos, y0, x0 + pos + t - 1, y0 + cell - 1);
    }
}

// Lines of glyphs (or columns, when vertical) over the page with a margin.
void DrawText(TestImage &page, int cell, bool bVertical, uint32_t seed)
{
    std::mt19937 rng(seed);
    const int margin = 60, gap = cell / 4, lead = cell / 2;
    const int along = bVertical ? page.Height() : page.Width();
    const int across = bVertical ? page.Width() : page.Height();
    for (int a = margin; a + cell < across - margin; a += cell + lead) {
        const int len = along - 2 * margin - static_cast<int>(rng() % static_cast<uint32_t>(along / 4));
        for (int s = margin; s + cell < margin + len; s += cell + gap) {
            if (bVertical)
                DrawGlyph(page, across - a - cell, s, cell, rng);
            else
                DrawGlyph(page, s, a, cell, rng);
        }
    }
}

struct Layout {
    PageLayout page;
    std::vector<LayoutBlock> blocks;
    std::vector<LayoutItemList> items;
};

// A host layout of blocks of the given types with the given item counts.
void MakeLayout(Layout &lay, TestImage &page, const std::vector<uint8_t> &types, const std::vector<int> &counts)
{
    std::memset(&lay.page, 0x6B, sizeof lay.page);
    lay.page.nPageWidth = page.Width();
    lay.page.nPageHeight = page.Height();
    lay.page.ppPageImageRows = page.Rows();
    lay.blocks.resize(types.size());
    lay.items.resize(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        std::memset(&lay.blocks[i], 0x6C, sizeof(LayoutBlock));
        std::memset(&lay.items[i], 0x6D, sizeof(LayoutItemList));
        lay.items[i].nItemCount = counts[i];
        lay.blocks[i].byType = types[i];
        lay.blocks[i].pItems = &lay.items[i];
    }
    lay.page.nLayoutBlockCount = static_cast<int32_t>(types.size());
    lay.page.pLayoutBlocks = lay.blocks.data();
}

struct Scenario {
    const char *name;
    int width, height, dpi;
    int text;           // 0 blank, 1 horizontal lines, 2 vertical columns
    Script script;
    uint16_t highThresholds;
    int32_t incoming;   // nOrientation on entry
    int blocks;         // -1 no block array, 0 an empty one, n > 0 that many text blocks
    bool bLayout;       // a host layout for the fallback pass
};

const Scenario kScenarios[] = {
    {"early-exit", 640, 480, 300, 1, {{10, 80, 80, 80}, 3}, 0, 3, 0, false},
    {"blank-page", 640, 480, 300, 0, {{10, 80, 80, 80}, 3}, 0, 2, -1, false},
    {"blank-page-layout", 640, 480, 300, 0, {{10, 80, 80, 80}, 3}, 0, 1, -1, true},
    {"lines-upright", 1200, 900, 300, 1, {{12, 80, 80, 80}, 4}, 0, 0, -1, false},
    {"lines-turned-2-high", 1200, 900, 300, 1, {{90, 95, 20, 95}, 4}, 1, 0, -1, false},
    {"columns-turned-1", 900, 1200, 300, 2, {{70, 15, 70, 70}, 3}, 0, 3, -1, false},
    {"lines-blocks", 1200, 900, 300, 1, {{80, 80, 80, 10}, 3}, 0, 0, 3, false},
    {"lines-unread-layout", 1200, 900, 300, 1, {{0, 0, 0, 0}, 3}, 0, 2, -1, true},
    {"lines-200dpi", 800, 600, 200, 1, {{30, 30, 5, 30}, 5}, 0, 0, -1, false},
    {"lines-600dpi", 2400, 1800, 600, 1, {{25, 5, 25, 25}, 2}, 0, 0, -1, false},
};

void RunScenario(const NvorientLibrary &lib, CaseLog &log, const Scenario &sc, uint32_t seed)
{
    TestImage page(sc.width, sc.height, 1);
    if (sc.text != 0)
        DrawText(page, sc.dpi * 24 / 300, sc.text == 2, seed);

    // Text blocks: horizontal ones of equal area side by side over the
    // text, so their order after sorting by area rests on the tie rule.
    std::vector<TextBlock> blocks(sc.blocks > 0 ? static_cast<size_t>(sc.blocks) : 1);
    for (int i = 0; i < sc.blocks; ++i) {
        std::memset(&blocks[static_cast<size_t>(i)], 0x77, sizeof(TextBlock));
        const int w = (sc.width - 120) / sc.blocks;
        blocks[static_cast<size_t>(i)].rc = {60 + i * w, 60, 60 + (i + 1) * w - 1, sc.height - 61};
        blocks[static_cast<size_t>(i)].byKind = static_cast<uint8_t>(sc.text == 2 ? 1 : 0);
    }
    Layout lay;
    if (sc.bLayout)
        MakeLayout(lay, page, {2, 7, 18}, {2, 4, 1});

    AutoOrientParams p;
    std::memset(&p, 0x5A, sizeof p); // reserved fields carry junk
    p.nWidth = sc.width;
    p.nHeight = sc.height;
    p.ppRows = page.Rows();
    p.nXRes = sc.dpi;
    p.nYRes = sc.dpi;
    p.nBlockCount = sc.blocks > 0 ? sc.blocks : 0;
    p.pBlocks = sc.blocks >= 0 ? blocks.data() : nullptr;
    p.pfnRecognize = ScriptedRecognize;
    p.pfnBlockImage = ScriptedBlockImage;
    p.nOrientation = sc.incoming;
    p.pLayout = sc.bLayout ? &lay.page : nullptr;

    g_host = ScriptedHost();
    g_host.script = sc.script;
    g_host.pLayout = p.pLayout;
    const int32_t status = lib.pfnAutoOrient(&p, sc.highThresholds);
    log.Line("scripted " + std::string(sc.name) + ": status " + Num(status) + ", orientation " +
             Num(p.nOrientation) + ", " + Num(g_host.nRequests) + " requests:" + g_host.trace);
}

} // namespace

void RunScriptedCases(const NvorientLibrary &lib, CaseLog &log)
{
    uint32_t seed = 100;
    for (const Scenario &sc : kScenarios)
        RunScenario(lib, log, sc, seed++);
}
