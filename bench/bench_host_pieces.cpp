// The glyph-sized pieces of a page, as the command looks at every page in
// its default mode: Leptonica's connected components with the block around
// them (TessHostInkBlock) against the host's row-by-row count that stops
// past 40 (TessHostGlyphPieces), and the same count without a limit; on a
// bundled sample page of text and on a two-glyph label.
// Run: bench_host_pieces --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <bitmap_rows.h>
#include <nvorient_tesseract.h>

#include <leptonica/allheaders.h>

#include <string>

namespace {

struct Page {
    nvhost::RowImage rows;
    int32_t dpi = 300;
};

Page Load(const std::string &path) {
    Page page;
    PIX *pix = pixRead(path.c_str());
    if (pix) {
        page.dpi = pixGetXRes(pix) > 0 ? pixGetXRes(pix) : 300;
        nvhost::RowsFromPix(pix, &page.rows);
        pixDestroy(&pix);
    }
    return page;
}

Page &TextPage() {
    static Page page = Load(std::string(NVORIENT_SAMPLES_DIR) + "/jpn_h_0.tif");
    return page;
}

Page &LabelPage() {
    static Page page = Load(std::string(NVORIENT_CLI_DATA_DIR) + "/label_chi_tra_200dpi.tif");
    return page;
}

void InkBlock(benchmark::State &state, Page &(*page)()) {
    Page &p = page();
    if (p.rows.rows.empty()) return state.SkipWithError("page not found");
    for (auto _ : state) {
        TextBlock block;
        int32_t pieces = 0;
        benchmark::DoNotOptimize(
            TessHostInkBlock(p.rows.Rows(), p.rows.width, p.rows.height, p.dpi, &block, &pieces));
        benchmark::DoNotOptimize(pieces);
    }
}

void Pieces(benchmark::State &state, Page &(*page)(), int32_t limit) {
    Page &p = page();
    if (p.rows.rows.empty()) return state.SkipWithError("page not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TessHostGlyphPieces(p.rows.Rows(), p.rows.width, p.rows.height, p.dpi, limit));
}

BENCHMARK_CAPTURE(InkBlock, text, TextPage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Pieces, text_limit40, TextPage, 40)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Pieces, text_all, TextPage, 1 << 30)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(InkBlock, label, LabelPage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Pieces, label_limit40, LabelPage, 40)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
