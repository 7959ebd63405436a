// Scoring speed: the rule-line eraser in both modes and one whole four-way
// test of a typical line sample (2200 x 100 pixels at 300 dpi, a
// recogniser that returns at once), each beside the same work done with a
// plain pixel-by-pixel scan of the eraser.
//
//   bench_scoring --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
//
// Every eraser run starts from a fresh copy of the sample (the eraser works
// in place); BM_CopyOnly measures that copy alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "image/dib.h"
#include "core/context.h"
#include "recog/recog.h"
#include "support/reference_eraser.h"

namespace {

constexpr int32_t kSampleWidth = 2200, kSampleHeight = 100;
constexpr int32_t kPageWidth = 2400, kPageHeight = 400;
constexpr int32_t kSampleLeft = 100, kSampleTop = 150;

// ---- a line of text on a page ----

void SetPixel(std::vector<std::vector<uint8_t>> &rows, int32_t x, int32_t y)
{
    rows[y][x / 8] = static_cast<uint8_t>(rows[y][x / 8] | (0x80 >> (x % 8)));
}

// A page with one line of text across the sample rectangle: glyphs of about
// 30 x 30 pixels with strokes 3 pixels thick, spaced 40 pixels apart, an
// underline 2 pixels thick below them and a frame of the line's box.
struct Page {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<uint8_t *> rows;

    Page() : bytes(kPageHeight, std::vector<uint8_t>((kPageWidth + 7) / 8, 0))
    {
        std::mt19937 rng(300);
        const int32_t x0 = kSampleLeft + 10, y0 = kSampleTop + 25;
        for (int32_t gx = x0; gx + 32 < kSampleLeft + kSampleWidth - 10; gx += 40) {
            const int nStrokes = 2 + static_cast<int>(rng() % 4);
            for (int s = 0; s < nStrokes; ++s) {
                const bool bHorizontal = rng() % 2 == 0;
                const int32_t a = static_cast<int32_t>(rng() % 28), b0 = static_cast<int32_t>(rng() % 10);
                const int32_t b1 = 18 + static_cast<int32_t>(rng() % 12);
                for (int32_t t = 0; t < 3; ++t)
                    for (int32_t k = b0; k <= b1; ++k) {
                        if (bHorizontal)
                            SetPixel(bytes, gx + k, y0 + a + t);
                        else
                            SetPixel(bytes, gx + a + t, y0 + k);
                    }
            }
        }
        for (int32_t x = kSampleLeft + 20; x < kSampleLeft + kSampleWidth - 20; ++x) {
            SetPixel(bytes, x, kSampleTop + 66);
            SetPixel(bytes, x, kSampleTop + 67);
        }
        for (int32_t x = kSampleLeft + 2; x < kSampleLeft + kSampleWidth - 2; ++x) {
            SetPixel(bytes, x, kSampleTop + 3);
            SetPixel(bytes, x, kSampleTop + 95);
        }
        for (int32_t y = kSampleTop + 3; y <= kSampleTop + 95; ++y) {
            SetPixel(bytes, kSampleLeft + 2, y);
            SetPixel(bytes, kSampleLeft + kSampleWidth - 3, y);
        }
        for (auto &r : bytes)
            rows.push_back(r.data());
    }
};

const Page &ThePage()
{
    static const Page page;
    return page;
}

const OrientRect kSampleRect = {kSampleLeft, kSampleTop, kSampleLeft + kSampleWidth - 1,
                                kSampleTop + kSampleHeight - 1};

// The call state of a call on the page.
OrientContext UsePage()
{
    const Page &page = ThePage();
    OrientContext ctx = {};
    ctx.params.nWidth = kPageWidth;
    ctx.params.nHeight = kPageHeight;
    ctx.params.nXRes = 300;
    ctx.params.nYRes = 300;
    ctx.ppPageRows = const_cast<uint8_t **>(page.rows.data());
    return ctx;
}

// The sample as cropped from the page, and a work bitmap of its size.
struct Sample {
    COrtImage crop, work;
    size_t nBytes = 0;

    explicit Sample(bool bTurned)
    {
        const OrientContext call = UsePage();
        if (!crop.CropFromRows(call.ppPageRows, kSampleRect) || (bTurned && crop.Rotate90() != 0))
            std::abort();
        nBytes = static_cast<size_t>(crop.m_nStride) * static_cast<size_t>(crop.m_nHeight);
        if (!work.Create(crop.m_nWidth, crop.m_nHeight, 1))
            std::abort();
    }
    void Restore() { std::memcpy(work.GetBits(), crop.GetBits(), nBytes); }
};

// The library's eraser and the plain one must leave the same pixels.
void CheckSameResult()
{
    for (int32_t rowMode = 0; rowMode <= 1; ++rowMode) {
        Sample a(rowMode == 0), b(rowMode == 0);
        a.Restore();
        b.Restore();
        if (a.work.EraseRuleLines(rowMode) != 1)
            std::abort();
        ReferenceEraseRuleLines(b.work, rowMode);
        if (std::memcmp(a.work.GetBits(), b.work.GetBits(), a.nBytes) != 0) {
            std::fprintf(stderr, "eraser and plain scan differ (rowMode %d)\n", rowMode);
            std::abort();
        }
        if (std::memcmp(a.work.GetBits(), a.crop.GetBits(), a.nBytes) == 0) {
            std::fprintf(stderr, "the sample holds no rule to erase (rowMode %d)\n", rowMode);
            std::abort();
        }
    }
}

// ---- benchmarks ----

// rowMode 1 runs on the sample as cut (2208 x 100, rules along the rows);
// rowMode 0 on the sample turned a quarter (100 x 2208), so that the same
// rules run down the columns, as in a vertical-text sample.
void BM_CopyOnly(benchmark::State &state)
{
    Sample s(state.range(0) == 0);
    for (auto _ : state) {
        s.Restore();
        benchmark::DoNotOptimize(s.work.GetBits());
        benchmark::ClobberMemory();
    }
}

void BM_EraseRuleLines(benchmark::State &state)
{
    const int32_t rowMode = static_cast<int32_t>(state.range(0));
    Sample s(rowMode == 0);
    for (auto _ : state) {
        s.Restore();
        benchmark::DoNotOptimize(s.work.EraseRuleLines(rowMode));
        benchmark::ClobberMemory();
    }
}

void BM_PlainEraseRuleLines(benchmark::State &state)
{
    const int32_t rowMode = static_cast<int32_t>(state.range(0));
    Sample s(rowMode == 0);
    for (auto _ : state) {
        s.Restore();
        ReferenceEraseRuleLines(s.work, rowMode);
        benchmark::ClobberMemory();
    }
}

int32_t ReturnAtOnce(RecogRequest *pRequest)
{
    benchmark::DoNotOptimize(pRequest);
    return 0;
}

void BM_TestSample(benchmark::State &state)
{
    const OrientContext call = UsePage();
    RecogContext ctx;
    ctx.SetCallbacks(ReturnAtOnce, nullptr);
    COrtImage sample;
    OrientVote vote = {};
    SamplePair rects = {kSampleRect, {0, 0, 0, 0}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(TestSample(call, rects, vote, ctx, sample, 0));
        benchmark::DoNotOptimize(vote.dScore[3]);
    }
}

// The same four-way test built from the library's crop, turn, request and
// score, with the plain eraser in place of the library's.
void BM_TestSamplePlainEraser(benchmark::State &state)
{
    const OrientContext call = UsePage();
    RecogContext ctx;
    ctx.SetCallbacks(ReturnAtOnce, nullptr);
    COrtImage sample;
    OrientVote vote = {};
    for (auto _ : state) {
        sample.m_bVertical = 0;
        if (!sample.CropFromRows(call.ppPageRows, kSampleRect))
            std::abort();
        ReferenceEraseRuleLines(sample, 1);
        for (int i = 0; i < 4; ++i) {
            if (i > 0) {
                sample.m_bVertical = i & 1;
                if (sample.Rotate90() != 0)
                    std::abort();
            }
            ctx.RecognizeSample(sample);
            vote.dScore[i] = ScoreResults(ctx);
            ctx.m_results.RemoveAll();
        }
        benchmark::DoNotOptimize(vote.dScore[3]);
    }
}

BENCHMARK(BM_CopyOnly)->Arg(1)->Arg(0);
BENCHMARK(BM_EraseRuleLines)->Arg(1)->Arg(0);
BENCHMARK(BM_PlainEraseRuleLines)->Arg(1)->Arg(0);
BENCHMARK(BM_TestSample);
BENCHMARK(BM_TestSamplePlainEraser);

} // namespace

int main(int argc, char **argv)
{
    CheckSameResult();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
