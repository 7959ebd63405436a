// The library's own work per AutoOrient call on an A4 page at 300 dpi
// (2480 x 3508), with a recogniser that returns at once: random sampling and
// host blocks, on a page of text and on a blank page. A recogniser that
// reports nothing makes every reading unread, so no vote ever forms and every
// pass of the budget runs: the most work the search does on a page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "nvorient.h"
#include "support/synthetic_page.h"

namespace {

int32_t ReturnAtOnce(RecogRequest *) { return 0; }

const SyntheticPage &A4Page()
{
    static const SyntheticPage page = [] {
        SyntheticPageOptions o;
        o.nWidth = 2480;
        o.nHeight = 3508;
        o.nBlocks = 4;
        o.seed = 2;
        return MakeSyntheticPage(o);
    }();
    return page;
}

void RunSearch(benchmark::State &state, bool bBlocks, bool bBlank)
{
    const SyntheticPage &page = A4Page();
    TestImage blank(2480, 3508, 1);
    TestImage &image = bBlank ? blank : const_cast<TestImage &>(page.image);
    std::vector<TextBlock> blocks;
    for (const TextBlock &b : page.blocks)
        if (b.byKind <= 1)
            blocks.push_back(b);
    AutoOrientParams p;
    std::memset(&p, 0, sizeof p);
    p.nWidth = image.Width();
    p.nHeight = image.Height();
    p.ppRows = image.Rows();
    p.nXRes = p.nYRes = 300;
    p.pfnRecognize = ReturnAtOnce;
    p.pBlocks = bBlocks ? blocks.data() : nullptr;
    // Ten blocks' worth of budget for random sampling: 15 passes.
    p.nBlockCount = bBlocks ? static_cast<int32_t>(blocks.size()) : 10;
    for (auto _ : state) {
        p.nOrientation = 0;
        benchmark::DoNotOptimize(AutoOrient(&p, 0));
    }
}

void BM_AutoOrient_RandomSampling(benchmark::State &state) { RunSearch(state, false, false); }
void BM_AutoOrient_HostBlocks(benchmark::State &state) { RunSearch(state, true, false); }
void BM_AutoOrient_BlankPage(benchmark::State &state) { RunSearch(state, false, true); }

BENCHMARK(BM_AutoOrient_RandomSampling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AutoOrient_HostBlocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AutoOrient_BlankPage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
