// Sample-region selection on A4 pages at 300 dpi (2480 x 3508):
//   SampleRandomRegion on a page of horizontal text lines, on a blank
//   content box (the worst case: every pass probes 14 windows) and on a page
//   of noise (every row and column inked, so both scans run in full);
//   SelectBlockSample on a page with five text blocks.
// Run: bench_region --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "orient/context.h"
#include "orient/random.h"
#include "region/region.h"

namespace {

constexpr int kWidth = 2480, kHeight = 3508, kRes = 300;

class Page {
public:
    Page() : m_nRowBytes((kWidth + 7) / 8), m_bits(static_cast<size_t>(m_nRowBytes) * kHeight, 0), m_rows(kHeight)
    {
        for (int y = 0; y < kHeight; ++y)
            m_rows[y] = m_bits.data() + static_cast<size_t>(y) * m_nRowBytes;
    }
    void Set(int x, int y) { m_rows[y][x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }
    void Fill(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                Set(x, y);
    }
    // A pseudo-character of size s: a frame and two inner strokes each way.
    void Glyph(int x, int y, int s)
    {
        for (int i = 0; i < 4; ++i) {
            const int off = i * (s - 2) / 3;
            Fill(x, y + off, x + s - 1, y + off + 1);
            Fill(x + off, y, x + off + 1, y + s - 1);
        }
    }
    void Use()
    {
        OrientContext &g = g_orientContext;
        std::memset(&g.params, 0, sizeof g.params);
        g.params.nWidth = kWidth;
        g.params.nHeight = kHeight;
        g.params.ppRows = m_rows.data();
        g.params.nXRes = g.params.nYRes = kRes;
        InitCallState();
    }
    uint8_t **Rows() { return m_rows.data(); }
    std::vector<uint8_t> &Bits() { return m_bits; }

private:
    int m_nRowBytes;
    std::vector<uint8_t> m_bits;
    std::vector<uint8_t *> m_rows;
};

// Horizontal text: 40-pixel glyphs 6 pixels apart, lines 30 rows apart,
// inside 200-pixel margins.
void DrawText(Page &page, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y + 40 <= y1; y += 70)
        for (int x = x0; x + 40 <= x1; x += 46)
            page.Glyph(x, y, 40);
}

Page &TextPage()
{
    static Page page;
    static bool bDrawn = false;
    if (!bDrawn) {
        DrawText(page, 200, 200, 2280, 3308);
        bDrawn = true;
    }
    return page;
}

void RunSampling(benchmark::State &state, Page &page, const OrientRect *box)
{
    page.Use();
    if (box != nullptr)
        g_orientContext.rcContent = *box;
    int32_t seed = 0;
    int64_t nFound = 0;
    for (auto _ : state) {
        seed = (seed + 7919) & 0x7FFF;
        nFound += SampleRandomRegion(seed) == 0;
        benchmark::DoNotOptimize(g_orientContext.samples);
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(nFound), benchmark::Counter::kAvgIterations);
}

void BM_SampleRandomRegion_TextPage(benchmark::State &state) { RunSampling(state, TextPage(), nullptr); }

void BM_SampleRandomRegion_BlankBox(benchmark::State &state)
{
    static Page page;
    const OrientRect box = {200, 200, 2280, 3308};
    RunSampling(state, page, &box);
}

void BM_SampleRandomRegion_NoisePage(benchmark::State &state)
{
    static Page page;
    static bool bDrawn = false;
    if (!bDrawn) {
        std::mt19937 rng(1);
        for (uint8_t &b : page.Bits())
            b = static_cast<uint8_t>(rng() & rng()); // a quarter ink
        bDrawn = true;
    }
    const OrientRect box = {200, 200, 2280, 3308};
    RunSampling(state, page, &box);
}

void BM_ProbeTextWindow_Text(benchmark::State &state)
{
    TextPage().Use();
    const OrientRect window = {800, 1000, 1200, 1400};
    for (auto _ : state)
        benchmark::DoNotOptimize(ProbeTextWindow(window));
}

void BM_ProbeTextWindow_Blank(benchmark::State &state)
{
    static Page page;
    page.Use();
    const OrientRect window = {800, 1000, 1200, 1400};
    for (auto _ : state)
        benchmark::DoNotOptimize(ProbeTextWindow(window));
}

void BM_SelectBlockSample(benchmark::State &state)
{
    static Page page;
    static TextBlock blocks[5];
    static bool bDrawn = false;
    if (!bDrawn) {
        const OrientRect rcs[5] = {{200, 200, 2280, 1200},
                                   {200, 1300, 1200, 2300},
                                   {1300, 1300, 2280, 2300},
                                   {200, 2400, 2280, 2900},
                                   {200, 3000, 1200, 3308}};
        for (int i = 0; i < 5; ++i) {
            DrawText(page, rcs[i].left + 20, rcs[i].top + 20, rcs[i].right - 20, rcs[i].bottom - 20);
            blocks[i] = TextBlock{};
            blocks[i].rc = rcs[i];
        }
        bDrawn = true;
    }
    page.Use();
    int32_t pass = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SelectBlockSample(g_orientContext.samples, blocks, 5, pass));
        pass = (pass + 1) % 10;
    }
}

} // namespace

BENCHMARK(BM_SampleRandomRegion_TextPage);
BENCHMARK(BM_SampleRandomRegion_BlankBox);
BENCHMARK(BM_SampleRandomRegion_NoisePage);
BENCHMARK(BM_ProbeTextWindow_Text);
BENCHMARK(BM_ProbeTextWindow_Blank);
BENCHMARK(BM_SelectBlockSample);
BENCHMARK_MAIN();
