// Quarter turns of an A4 page at 300 dpi (2480 x 3508) for 1, 8 and 24
// bits and turn codes 1, 2, 3, side by side:
//   ours       RotateOrientImage
//   oracle     the per-pixel turn of the tests (OracleRotate)
//   leptonica  pixRotateOrth (it allocates and clears the result on every
//              call; it has no packed 24-bit format, so the 24-bit rows use
//              a 32 bpp pix, a third more bytes)
//   opencv     cv::rotate into a preallocated matrix (8 and 24 bits)
//   memcpy     a copy of as many bytes as the source page holds
//
// Run: bench_rotate --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nvorient.h"
#include "support/bitmap.h"

#ifdef NVORIENT_BENCH_LEPTONICA
#include <leptonica/allheaders.h>
#endif
#ifdef NVORIENT_BENCH_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

constexpr int kWidth = 2480, kHeight = 3508;

// One depth's page: a contiguous source with a 4-byte aligned stride, and
// one destination buffer reached through a row table for the quarter turns
// (kWidth rows of kHeight pixels) and one for the half turn.
struct Page {
    int bits = 0;
    size_t srcStride = 0, quarterStride = 0, halfStride = 0;
    std::vector<uint8_t> src, dst;
    std::vector<uint8_t *> srcRows, quarterRows, halfRows;

    explicit Page(int bitCount) : bits(bitCount)
    {
        srcStride = Stride(kWidth);
        quarterStride = Stride(kHeight);
        halfStride = srcStride;
        src.resize(srcStride * kHeight);
        dst.resize(std::max(quarterStride * kWidth, halfStride * kHeight));
        std::mt19937 rng(1234);
        for (auto &b : src)
            b = static_cast<uint8_t>(rng());
        for (int y = 0; y < kHeight; ++y) {
            srcRows.push_back(src.data() + y * srcStride);
            halfRows.push_back(dst.data() + y * halfStride);
        }
        for (int y = 0; y < kWidth; ++y)
            quarterRows.push_back(dst.data() + y * quarterStride);
    }
    size_t Stride(int pixels) const { return 4 * ((static_cast<size_t>(pixels) * bits + 31) / 32); }
    uint8_t **DstRows(int code) { return code == 2 ? halfRows.data() : quarterRows.data(); }
};

Page &PageOf(int bits)
{
    static Page p1(1), p8(8), p24(24);
    return bits == 1 ? p1 : bits == 8 ? p8 : p24;
}

void Ours(benchmark::State &state, int bits, int code)
{
    Page &page = PageOf(bits);
    RotateOrientParams p;
    std::memset(&p, 0, sizeof p);
    p.nWidth = kWidth;
    p.nHeight = kHeight;
    p.nBitCount = bits;
    p.ppSrcRows = page.srcRows.data();
    p.ppDstRows = page.DstRows(code);
    p.nOrientation = code;
    for (auto _ : state) {
        RotateOrientImage(&p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.src.size()));
}

void Oracle(benchmark::State &state, int bits, int code)
{
    Page &page = PageOf(bits);
    for (auto _ : state) {
        OracleRotate(kWidth, kHeight, bits, page.srcRows.data(), page.DstRows(code), code);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.src.size()));
}

void Memcpy(benchmark::State &state, int bits, int)
{
    Page &page = PageOf(bits);
    for (auto _ : state) {
        std::memcpy(page.dst.data(), page.src.data(), page.src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.src.size()));
}

#ifdef NVORIENT_BENCH_LEPTONICA
void Leptonica(benchmark::State &state, int bits, int code)
{
    const int depth = bits == 24 ? 32 : bits;
    PIX *pixs = pixCreate(kWidth, kHeight, depth);
    std::mt19937 rng(1234);
    l_uint32 *data = pixGetData(pixs);
    const size_t nWords = static_cast<size_t>(pixGetWpl(pixs)) * kHeight;
    for (size_t i = 0; i < nWords; ++i)
        data[i] = static_cast<l_uint32>(rng());
    for (auto _ : state) {
        PIX *pixd = pixRotateOrth(pixs, code);
        benchmark::DoNotOptimize(pixd);
        pixDestroy(&pixd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nWords * 4));
    pixDestroy(&pixs);
}
#endif

#ifdef NVORIENT_BENCH_OPENCV
void OpenCv(benchmark::State &state, int bits, int code)
{
    Page &page = PageOf(bits);
    const int type = bits == 8 ? CV_8UC1 : CV_8UC3;
    cv::Mat src(kHeight, kWidth, type, page.src.data(), page.srcStride);
    cv::Mat dst = code == 2 ? cv::Mat(kHeight, kWidth, type, page.dst.data(), page.halfStride)
                            : cv::Mat(kWidth, kHeight, type, page.dst.data(), page.quarterStride);
    const int rotateCode = code == 1 ? cv::ROTATE_90_CLOCKWISE : code == 2 ? cv::ROTATE_180 : cv::ROTATE_90_COUNTERCLOCKWISE;
    for (auto _ : state) {
        cv::rotate(src, dst, rotateCode);
        benchmark::ClobberMemory();
    }
    // cv::rotate would have reallocated a matrix of the wrong shape.
    if (dst.data != page.dst.data())
        state.SkipWithError("cv::rotate did not write into the given matrix");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.src.size()));
}
#endif

void Register(const std::string &name, void (*fn)(benchmark::State &, int, int), int bits, int code)
{
    const std::string full = std::to_string(bits) + "bit/code" + std::to_string(code) + "/" + name;
    benchmark::RegisterBenchmark(full.c_str(), fn, bits, code)->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char **argv)
{
    for (int bits : {1, 8, 24})
        for (int code : {1, 2, 3}) {
            Register("ours", Ours, bits, code);
            Register("oracle", Oracle, bits, code);
#ifdef NVORIENT_BENCH_LEPTONICA
            Register("leptonica", Leptonica, bits, code);
#endif
#ifdef NVORIENT_BENCH_OPENCV
            if (bits != 1)
                Register("opencv", OpenCv, bits, code);
#endif
            Register("memcpy", Memcpy, bits, code);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
