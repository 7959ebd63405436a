// Sample-region selection on A4 pages at 300 dpi (2480 x 3508):
//   SampleRandomRegion on a page of horizontal text lines, on a blank
//   content box (the worst case: every pass probes 14 windows) and on a page
//   of noise (every row and column inked, so both scans run in full);
//   SelectBlockSample on a page with five text blocks; and, side by side, the
//   probe against a plain pixel-by-pixel count of the same window's rows and
//   columns (the reading alone, without gap bookkeeping or confirmation).
// Run: bench_region --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/context.h"
#include "orient/search.h"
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
    // The call state of a call on this page, as the start of a call sets it.
    OrientContext &Use()
    {
        OrientContext &g = ctx;
        g = OrientContext{};
        g.params.nWidth = kWidth;
        g.params.nHeight = kHeight;
        g.params.ppRows = m_rows.data();
        g.params.nXRes = g.params.nYRes = kRes;
        InitCallState(g);
        return g;
    }
    OrientContext ctx = {};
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

Page &NoisePage()
{
    static Page page;
    static bool bDrawn = false;
    if (!bDrawn) {
        std::mt19937 rng(1);
        for (uint8_t &b : page.Bits())
            b = static_cast<uint8_t>(rng() & rng()); // a quarter ink
        bDrawn = true;
    }
    return page;
}

Page &BlankPage()
{
    static Page page;
    return page;
}

void RunSampling(benchmark::State &state, Page &page, const OrientRect *box)
{
    OrientContext &ctx = page.Use();
    if (box != nullptr)
        ctx.rcContent = *box;
    int32_t seed = 0;
    int64_t nFound = 0;
    for (auto _ : state) {
        seed = (seed + 7919) & 0x7FFF;
        nFound += SampleRandomRegion(ctx, seed) == 0;
        benchmark::DoNotOptimize(ctx.samples);
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(nFound), benchmark::Counter::kAvgIterations);
}

void BM_SampleRandomRegion_TextPage(benchmark::State &state) { RunSampling(state, TextPage(), nullptr); }

// A blank page's own content box collapses (and is cut into strips), so the
// box is set by hand: every pass then probes its 14 windows.
void BM_SampleRandomRegion_BlankBox(benchmark::State &state)
{
    const OrientRect box = {200, 200, 2280, 3308};
    RunSampling(state, BlankPage(), &box);
}

void BM_SampleRandomRegion_NoisePage(benchmark::State &state)
{
    const OrientRect box = {200, 200, 2280, 3308};
    RunSampling(state, NoisePage(), &box);
}

// The rows and columns of a window counted one pixel at a time, each line
// stopping at 15 ink pixels, as the probe's two scans read them.
int64_t CountPixelByPixel(const OrientContext &ctx, const OrientRect &w)
{
    uint8_t *const *rows = ctx.ppPageRows;
    auto bit = [rows](int x, int y) { return (rows[y][x >> 3] >> (7 - (x & 7))) & 1; };
    int64_t total = 0;
    for (int y = w.top; y < w.bottom; ++y) {
        int n = 0;
        for (int x = w.left; x < w.right && n < 15; ++x)
            n += bit(x, y);
        total += n;
    }
    for (int x = w.right; x > w.left; --x) {
        int n = 0;
        for (int y = w.top; y < w.bottom && n < 15; ++y)
            n += bit(x, y);
        total += n;
    }
    return total;
}

const OrientRect kWindow = {800, 1000, 1200, 1400};

void BM_ProbeTextWindow_Noise(benchmark::State &state)
{
    OrientContext &ctx = NoisePage().Use();
    for (auto _ : state)
        benchmark::DoNotOptimize(ProbeTextWindow(ctx, kWindow));
}

void BM_PixelByPixel_Text(benchmark::State &state)
{
    OrientContext &ctx = TextPage().Use();
    for (auto _ : state)
        benchmark::DoNotOptimize(CountPixelByPixel(ctx, kWindow));
}

void BM_PixelByPixel_Blank(benchmark::State &state)
{
    OrientContext &ctx = BlankPage().Use();
    for (auto _ : state)
        benchmark::DoNotOptimize(CountPixelByPixel(ctx, kWindow));
}

void BM_PixelByPixel_Noise(benchmark::State &state)
{
    OrientContext &ctx = NoisePage().Use();
    for (auto _ : state)
        benchmark::DoNotOptimize(CountPixelByPixel(ctx, kWindow));
}

void BM_ProbeTextWindow_Text(benchmark::State &state)
{
    OrientContext &ctx = TextPage().Use();
    for (auto _ : state)
        benchmark::DoNotOptimize(ProbeTextWindow(ctx, kWindow));
}

void BM_ProbeTextWindow_Blank(benchmark::State &state)
{
    OrientContext &ctx = BlankPage().Use();
    for (auto _ : state)
        benchmark::DoNotOptimize(ProbeTextWindow(ctx, kWindow));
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
    OrientContext &ctx = page.Use();
    int32_t pass = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SelectBlockSample(ctx, ctx.samples, blocks, 5, pass));
        pass = (pass + 1) % 10;
    }
}

} // namespace

BENCHMARK(BM_SampleRandomRegion_TextPage);
BENCHMARK(BM_SampleRandomRegion_BlankBox);
BENCHMARK(BM_SampleRandomRegion_NoisePage);
BENCHMARK(BM_ProbeTextWindow_Text);
BENCHMARK(BM_PixelByPixel_Text);
BENCHMARK(BM_ProbeTextWindow_Blank);
BENCHMARK(BM_PixelByPixel_Blank);
BENCHMARK(BM_ProbeTextWindow_Noise);
BENCHMARK(BM_PixelByPixel_Noise);
BENCHMARK(BM_SelectBlockSample);
BENCHMARK_MAIN();
