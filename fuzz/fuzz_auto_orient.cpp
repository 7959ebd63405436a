// Fuzzes AutoOrient as a hostile host would drive it: a fuzzed page (sizes,
// pixels, resolutions including 0, negative and extreme values), fuzzed text
// blocks (any kind, inverted, partly or wholly off the page), a fuzzed page
// layout, and callbacks that report any number of results with any codes and
// distances and any item sizes and directions. The host never writes
// outside the buffers it was given, and every page row is exactly as long as
// it must be, so any read past the page is caught by AddressSanitizer.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nvorient.h"

namespace {

FuzzedDataProvider *g_pData = nullptr;
volatile uint32_t g_nSink = 0; // keeps the reads of the host's checks alive

int32_t PickResolution(FuzzedDataProvider &fdp)
{
    const int32_t kValues[] = {0, -300, 1, 19, 20, 29, 30, 75, 150, 200, 300, 301, 400, 600, 1200, INT32_MAX, INT32_MIN};
    if (fdp.ConsumeBool())
        return fdp.ConsumeIntegral<int32_t>();
    return kValues[fdp.ConsumeIntegralInRange<size_t>(0, sizeof kValues / sizeof kValues[0] - 1)];
}

// Reads every significant byte of an image handed over by the library.
void TouchImage(const RecogRequest *r)
{
    if (r->nWidth <= 0 || r->nHeight <= 0)
        return;
    if (r->ppRows == nullptr)
        std::abort();
    uint32_t sum = 0;
    const int32_t nBytes = (r->nWidth + 7) / 8;
    for (int32_t y = 0; y < r->nHeight; ++y)
        for (int32_t b = 0; b < nBytes; ++b)
            sum += r->ppRows[y][b];
    g_nSink = g_nSink + sum;
}

void ReportResults(ResultSinkProc sink, void *pUserData)
{
    FuzzedDataProvider &fdp = *g_pData;
    const int n = fdp.ConsumeIntegralInRange<int>(0, 40);
    for (int i = 0; i < n; ++i) {
        uint8_t aux[16];
        RecogCandidate cand;
        std::memset(aux, 0, sizeof aux);
        std::memset(&cand, 0, sizeof cand);
        const uint16_t code = fdp.ConsumeIntegral<uint16_t>();
        cand.wCandidateCode = fdp.ConsumeBool() ? code : fdp.ConsumeIntegral<uint16_t>();
        cand.byDistance = fdp.ConsumeIntegral<uint8_t>();
        sink(code, aux, &cand, 0, 0, 0, pUserData);
    }
}

int32_t HostileRecognize(RecogRequest *r)
{
    if (r->pfnResultSink == nullptr || r->pfnHook1 == nullptr || r->pfnHook2 == nullptr || r->pfnHook3 == nullptr)
        std::abort();
    if (r->pfnHook1(nullptr, nullptr, nullptr, nullptr) != 1)
        std::abort();
    TouchImage(r);
    ReportResults(r->pfnResultSink, r->pUserData);
    return g_pData->ConsumeIntegral<int32_t>();
}

struct ItemState {
    int32_t w0 = 0, h0 = 0; // the size this host reported in phase 0
};
ItemState g_item;

int g_nBlockCalls = 0; // block-image calls of the call in progress

int32_t HostileBlockImage(PageLayout *, RecogRequest *page, int32_t, int32_t, RecogRequest *item, uint8_t byPhase)
{
    ++g_nBlockCalls;
    FuzzedDataProvider &fdp = *g_pData;
    if (page == nullptr || item == nullptr)
        std::abort();
    if (byPhase == 0) {
        g_item.w0 = fdp.ConsumeIntegralInRange<int32_t>(-5, 300);
        g_item.h0 = fdp.ConsumeIntegralInRange<int32_t>(-5, 300);
        item->nWidth = g_item.w0;
        item->nHeight = g_item.h0;
    } else {
        // Draw within the bitmap the library made for the phase-0 size.
        if (g_item.w0 > 0 && g_item.h0 > 0) {
            if (item->ppRows == nullptr)
                std::abort();
            const int32_t nBytes = (g_item.w0 + 7) / 8;
            const uint8_t fill = fdp.ConsumeIntegral<uint8_t>();
            for (int32_t y = 0; y < g_item.h0; ++y)
                for (int32_t b = 0; b < nBytes; ++b)
                    item->ppRows[y][b] = static_cast<uint8_t>(fill ^ (fdp.ConsumeBool() ? 0xFF : (y * 7 + b)));
        }
        // Then report any size and direction, also raised ones.
        item->nWidth = fdp.ConsumeIntegralInRange<int32_t>(-5, 400);
        item->nHeight = fdp.ConsumeIntegralInRange<int32_t>(-5, 400);
        item->byDirection = fdp.ConsumeIntegral<uint8_t>();
    }
    if (fdp.ConsumeBool() && page->pfnResultSink != nullptr)
        ReportResults(page->pfnResultSink, page->pUserData);
    return 0;
}

struct Page {
    std::vector<uint8_t *> rows;
    ~Page()
    {
        for (uint8_t *p : rows)
            std::free(p);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    g_pData = &fdp;

    const int32_t W = fdp.ConsumeIntegralInRange<int32_t>(0, 800);
    const int32_t H = fdp.ConsumeIntegralInRange<int32_t>(0, 800);
    const int32_t nRowBytes = (W + 7) / 8;
    Page page;
    page.rows.resize(H > 0 ? H : 1, nullptr);
    for (int32_t y = 0; y < H; ++y) {
        page.rows[y] = static_cast<uint8_t *>(std::malloc(nRowBytes > 0 ? nRowBytes : 1));
        std::memset(page.rows[y], 0, nRowBytes);
    }
    // Ink as boxes (text-like structure) and a few raw bytes.
    const int nBoxes = fdp.ConsumeIntegralInRange<int>(0, 300);
    for (int i = 0; i < nBoxes && W > 0 && H > 0; ++i) {
        const int32_t x0 = fdp.ConsumeIntegralInRange<int32_t>(0, W - 1);
        const int32_t y0 = fdp.ConsumeIntegralInRange<int32_t>(0, H - 1);
        const int32_t x1 = std::min<int32_t>(W - 1, x0 + fdp.ConsumeIntegralInRange<int32_t>(0, 60));
        const int32_t y1 = std::min<int32_t>(H - 1, y0 + fdp.ConsumeIntegralInRange<int32_t>(0, 60));
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                page.rows[y][x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    const int nRaw = fdp.ConsumeIntegralInRange<int>(0, 64);
    for (int i = 0; i < nRaw && W > 0 && H > 0; ++i)
        page.rows[fdp.ConsumeIntegralInRange<int32_t>(0, H - 1)][fdp.ConsumeIntegralInRange<int32_t>(0, nRowBytes - 1)] =
            fdp.ConsumeIntegral<uint8_t>();

    AutoOrientParams p;
    std::memset(&p, 0, sizeof p);
    p.nWidth = W;
    p.nHeight = H;
    p.ppRows = page.rows.data();
    p.nXRes = PickResolution(fdp);
    p.nYRes = fdp.ConsumeBool() ? p.nXRes : PickResolution(fdp);
    p.pfnRecognize = fdp.ConsumeIntegralInRange<int>(0, 15) != 0 ? HostileRecognize : nullptr;
    p.pfnBlockImage = fdp.ConsumeIntegralInRange<int>(0, 15) != 0 ? HostileBlockImage : nullptr;
    p.nOrientation = fdp.ConsumeIntegralInRange<int32_t>(0, 3);

    std::vector<TextBlock> blocks;
    if (fdp.ConsumeBool()) {
        blocks.resize(fdp.ConsumeIntegralInRange<size_t>(0, 8));
        for (TextBlock &b : blocks) {
            std::memset(&b, 0, sizeof b);
            const bool bExtreme = fdp.ConsumeIntegralInRange<int>(0, 7) == 0;
            int32_t *coords[4] = {&b.rc.left, &b.rc.top, &b.rc.right, &b.rc.bottom};
            for (int32_t *c : coords)
                *c = bExtreme ? fdp.ConsumeIntegral<int32_t>() : fdp.ConsumeIntegralInRange<int32_t>(-200, 1000);
            b.byKind = fdp.ConsumeIntegralInRange<int>(0, 3) != 0 ? fdp.ConsumeIntegralInRange<uint8_t>(0, 1)
                                                                     : fdp.ConsumeIntegral<uint8_t>();
        }
        static TextBlock noBlock;
        p.pBlocks = blocks.empty() ? &noBlock : blocks.data();
        p.nBlockCount = static_cast<int32_t>(blocks.size());
        if (fdp.ConsumeIntegralInRange<int>(0, 15) == 0)
            p.nBlockCount = -fdp.ConsumeIntegralInRange<int32_t>(1, 100);
    } else {
        // No array: the count only seeds the search and sets its budget.
        p.nBlockCount = fdp.ConsumeIntegralInRange<int32_t>(-10, 30);
    }

    // A layout: PageLayout with blocks and item lists.
    PageLayout layout;
    std::vector<LayoutBlock> layoutBlocks;
    std::vector<LayoutItemList> itemLists;
    if (fdp.ConsumeBool()) {
        std::memset(&layout, 0, sizeof layout);
        layout.nPageWidth = W;
        layout.nPageHeight = H;
        layout.ppPageImageRows = page.rows.data();
        const size_t nLb = fdp.ConsumeIntegralInRange<size_t>(0, 4);
        layoutBlocks.resize(nLb);
        itemLists.resize(nLb);
        for (size_t i = 0; i < nLb; ++i) {
            std::memset(&layoutBlocks[i], 0, sizeof layoutBlocks[i]);
            std::memset(&itemLists[i], 0, sizeof itemLists[i]);
            const uint8_t kTypes[] = {2, 18, 0, 1, 3, 255};
            layoutBlocks[i].byType = kTypes[fdp.ConsumeIntegralInRange<size_t>(0, 5)];
            layoutBlocks[i].pItems = fdp.ConsumeIntegralInRange<int>(0, 7) != 0 ? &itemLists[i] : nullptr;
            itemLists[i].nItemCount = fdp.ConsumeIntegralInRange<int32_t>(-2, 5);
        }
        layout.nLayoutBlockCount = static_cast<int32_t>(nLb);
        layout.pLayoutBlocks = nLb > 0 ? layoutBlocks.data() : nullptr;
        p.pLayout = &layout;
    }

    const uint16_t high = fdp.ConsumeBool() ? 0 : fdp.ConsumeIntegral<uint16_t>();
    g_nBlockCalls = 0;
    const bool bEarlyExit = p.pBlocks != nullptr && p.nBlockCount == 0;
    const int32_t status = AutoOrient(&p, high);
    // Without a recogniser the record cannot be used: status 2 at once,
    // without calling the host.
    const bool bUnusable = p.pfnRecognize == nullptr && !bEarlyExit;
    const bool bStatusOk =
        bUnusable ? status == 2 && g_nBlockCalls == 0 : status == 0 || status == 1 || status == 4 || status == 29;
    if (!bStatusOk || p.nOrientation < 0 || p.nOrientation > 3 || (status != 0 && p.nOrientation != 0))
        std::abort();
    g_pData = nullptr;
    return 0;
}
