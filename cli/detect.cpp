// Running AutoOrient on one page with a recording Tesseract host.
#include "detect.h"

#include "decide.h"
#include "judge.h"

#include <bitmap_rows.h>
#include <nvorient_tesseract.h>

#include <leptonica/allheaders.h>

#include <chrono>
#include <cstring>
#include <unordered_map>

namespace nvcli {

namespace {

// Glyph-sized pieces of ink (TessHostGlyphPieces) on a page of a line or two:
// the one- and two-line labels of the evaluation have 2 to 72, a median of
// 23; pages of three to six short lines 27 to 227, a median of 98; pages of
// text thousands.
const int32_t kFewGlyphPieces = 40;

// One item that the host reported, as the sink got it.
struct CachedItem {
    uint16_t code;
    uint8_t aux[16];
    uint8_t candidate[16];
};

// Readings by image: a second AutoOrient call on the same page cuts the same
// samples and gets the host's earlier answers without reading them again.
using ReadingCache = std::unordered_map<uint64_t, std::vector<CachedItem>>;

uint64_t ImageKey(const RecogRequest &r) {
    uint64_t h = 1469598103934665603ULL; // FNV-1a
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ULL;
    };
    mix(static_cast<uint32_t>(r.nWidth));
    mix(static_cast<uint32_t>(r.nHeight));
    mix(r.byDirection);
    const int32_t bytes = nvhost::RowBytes(r.nWidth, 1);
    const int32_t tail = r.nWidth & 7;
    for (int32_t y = 0; y < r.nHeight; ++y) {
        const uint8_t *row = r.ppRows[y];
        for (int32_t i = 0; i < bytes; ++i) {
            uint8_t b = row[i];
            if (tail && i == bytes - 1) b = static_cast<uint8_t>(b & (0xFF00u >> tail));
            mix(b);
        }
    }
    return h;
}

// What the recording wrappers share during one AutoOrient call (which is
// not re-entrant, so one record serves).
struct Recorder {
    ResultSinkProc forward = nullptr;
    void *forwardUser = nullptr;
    int results = 0, zeros = 0;
    double sum = 0;
    double group[4] = {0, 0, 0, 0};
    int filled = 0;
    bool inFallback = false;
    bool haveItemRect = false;
    OrientRect itemRect = {0, 0, 0, 0};
    nvhost::RowImage firstTurn; // the sample as cut, for locating it
    bool haveFirstTurn = false;
    const DetectOptions *options = nullptr;
    nvhost::RowImage *page = nullptr;
    TessHostLayout *layout = nullptr;
    std::vector<SampleTest> *tests = nullptr;
    ReadingCache *cache = nullptr;
    std::vector<CachedItem> *capture = nullptr; // items of the reading in progress
};

Recorder g_recorder;

int32_t RecordingSink(uint16_t wCode, const void *pAux, const void *pCandidate, intptr_t a4,
                      intptr_t a5, intptr_t a6, void *) {
    Recorder &r = g_recorder;
    if (r.capture) {
        CachedItem item;
        item.code = wCode;
        std::memcpy(item.aux, pAux, sizeof item.aux);
        std::memcpy(item.candidate, pCandidate, sizeof item.candidate);
        r.capture->push_back(item);
    }
    const int32_t stored = r.forward(wCode, pAux, pCandidate, a4, a5, a6, r.forwardUser);
    if (stored) {
        RecogCandidate candidate;
        std::memcpy(&candidate, pCandidate, sizeof candidate);
        ++r.results;
        if (candidate.wCandidateCode == wCode) {
            if (candidate.byDistance == 0) ++r.zeros;
            else r.sum += candidate.byDistance;
        }
    }
    return stored;
}

void CopyImage(const RecogRequest &request, nvhost::RowImage *out) {
    if (!out->Create(request.nWidth, request.nHeight, 1)) return;
    const int32_t bytes = nvhost::RowBytes(request.nWidth, 1);
    for (int32_t y = 0; y < request.nHeight; ++y)
        std::memcpy(out->rows[y], request.ppRows[y], bytes);
}

void FinishTest() {
    Recorder &r = g_recorder;
    SampleTest test;
    std::memcpy(test.scores, r.group, sizeof test.scores);
    test.layoutItem = r.inFallback;
    test.vote = r.inFallback ? IsBlockVote(test.scores, r.options->highThresholds)
                             : IsSamplingVote(test.scores, r.options->highThresholds);
    if (r.inFallback && r.haveItemRect) {
        test.located = true;
        test.rect = r.itemRect;
    } else if (r.options->locateSamples && r.haveFirstTurn) {
        test.located = LocateSample(r.page->Rows(), r.page->width, r.page->height,
                                    r.firstTurn.Rows(), r.firstTurn.width, r.firstTurn.height,
                                    &test.rect);
    }
    r.tests->push_back(test);
    r.filled = 0;
    r.haveFirstTurn = false;
}

int32_t RecordingRecognize(RecogRequest *pRequest) {
    Recorder &r = g_recorder;
    if (!pRequest) return -1;
    RecogRequest request = *pRequest;
    r.forward = pRequest->pfnResultSink;
    r.forwardUser = pRequest->pUserData;
    if (!r.forward) return TessHostRecognize(pRequest);
    request.pfnResultSink = RecordingSink;
    r.results = r.zeros = 0;
    r.sum = 0;
    if (r.filled == 0 && r.options->locateSamples && !r.inFallback && request.ppRows) {
        CopyImage(request, &r.firstTurn);
        r.haveFirstTurn = !r.firstTurn.rows.empty();
    }
    int32_t result = 0;
    const uint64_t key = request.ppRows && r.cache ? ImageKey(request) : 0;
    auto cached = r.cache && key ? r.cache->find(key) : ReadingCache::iterator();
    if (r.cache && key && cached != r.cache->end()) {
        for (const CachedItem &item : cached->second) {
            ++result;
            if (!RecordingSink(item.code, item.aux, item.candidate, 0, 0, 0, nullptr)) break;
        }
    } else {
        std::vector<CachedItem> items;
        r.capture = r.cache && key ? &items : nullptr;
        result = TessHostRecognize(&request);
        r.capture = nullptr;
        if (r.cache && key) (*r.cache)[key] = std::move(items);
    }
    r.group[r.filled++] = ReadingScore(r.results, r.zeros, r.sum);
    if (r.filled == 4) FinishTest();
    return result;
}

int32_t RecordingBlockImage(PageLayout *pLayout, RecogRequest *pPageRequest, int32_t nBlockIndex,
                            int32_t nItemIndex, RecogRequest *pBlockImage, uint8_t byPhase) {
    Recorder &r = g_recorder;
    r.inFallback = true;
    r.filled = 0; // a new item starts a new test
    if (byPhase == 1)
        r.haveItemRect = TessHostItemRect(r.layout, nBlockIndex, nItemIndex, &r.itemRect) == 0;
    return TessHostBlockImage(pLayout, pPageRequest, nBlockIndex, nItemIndex, pBlockImage, byPhase);
}

} // namespace

bool LocateSample(uint8_t *const *pageRows, int32_t pageWidth, int32_t pageHeight,
                  uint8_t *const *sampleRows, int32_t sampleWidth, int32_t sampleHeight,
                  OrientRect *rect) {
    if (sampleWidth <= 0 || sampleHeight <= 0 || sampleWidth > pageWidth ||
        sampleHeight > pageHeight)
        return false;
    std::vector<std::pair<int32_t, int32_t>> ink;
    for (int32_t y = 0; y < sampleHeight; ++y)
        for (int32_t x = 0; x < sampleWidth; ++x)
            if (nvhost::InkAt(sampleRows, x, y)) ink.emplace_back(x, y);
    if (ink.empty()) return false;
    // A few ink pixels spread over the sample reject most positions at once.
    std::vector<std::pair<int32_t, int32_t>> probes;
    const size_t step = ink.size() / 32 + 1;
    for (size_t i = 0; i < ink.size(); i += step) probes.push_back(ink[i]);
    const int32_t x0 = ink[0].first, y0 = ink[0].second;
    for (int32_t top = 0; top + sampleHeight <= pageHeight; ++top) {
        uint8_t *const row = pageRows[top + y0];
        for (int32_t left = 0; left + sampleWidth <= pageWidth; ++left) {
            const int32_t px = left + x0;
            if (!(row[px >> 3] & (0x80u >> (px & 7)))) continue;
            bool match = true;
            for (const auto &p : probes)
                if (!nvhost::InkAt(pageRows, left + p.first, top + p.second)) { match = false; break; }
            if (!match) continue;
            for (const auto &p : ink)
                if (!nvhost::InkAt(pageRows, left + p.first, top + p.second)) { match = false; break; }
            if (!match) continue;
            rect->left = left;
            rect->top = top;
            rect->right = left + sampleWidth - 1;
            rect->bottom = top + sampleHeight - 1;
            return true;
        }
    }
    return false;
}

// One AutoOrient call. useBlocks hands the layout's text blocks over
// (when it has any); the layout's lines serve the fallback pass either way.
// The tests go to *tests; the status is returned and the raw orientation
// (kUndecided when no rule decided) written to *orientation.
int32_t RunAutoOrient(nvhost::RowImage &page, int32_t dpi, const DetectOptions &options,
                      TessHostLayout *layout, bool useBlocks, ReadingCache *cache,
                      std::vector<SampleTest> *tests, int32_t *orientation, bool *blocksGiven,
                      const TextBlock *ownBlock = nullptr);

// One more AutoOrient call over host blocks: the layout's text blocks, or
// ownBlock when it is given. Its tests join the page's; a sample found sets
// the page's status to 0. True when a rule of the library decided, and then
// the page takes its answer, decided by `by`.
bool TryBlocks(nvhost::RowImage &page, int32_t dpi, const DetectOptions &options,
               TessHostLayout *layout, const TextBlock *ownBlock, ReadingCache *cache,
               DecidedBy by, PageResult *result) {
    std::vector<SampleTest> more;
    int32_t raw = kUndecided;
    bool blocksGiven = false;
    const int32_t status = RunAutoOrient(page, dpi, options, layout, true, cache, &more, &raw,
                                         &blocksGiven, ownBlock);
    result->tests.insert(result->tests.end(), more.begin(), more.end());
    if (status != 0) return false;
    result->status = 0; // a sample of text was found after all
    if (!LibraryDecided(raw, VotesOf(more), blocksGiven)) return false;
    result->orientation = raw;
    result->decidedBy = by;
    return true;
}

bool HasTextBlocks(TessHostLayout *layout) {
    int32_t count = 0;
    return layout && TessHostTextBlocks(layout, &count) && count > 0;
}

const char *DecidedByName(DecidedBy by) {
    switch (by) {
    case DecidedBy::kLibrary: return "library";
    case DecidedBy::kLayout: return "layout";
    case DecidedBy::kInk: return "ink";
    case DecidedBy::kVotes: return "votes";
    case DecidedBy::kDefault: return "default";
    }
    return "default";
}

void DecideByVotes(PageResult *result) {
    const int32_t choice = VotePlurality(VotesOf(result->tests));
    result->orientation = choice >= 0 ? choice : 0;
    result->decidedBy = choice >= 0 ? DecidedBy::kVotes : DecidedBy::kDefault;
}

bool DetectPage(Pix *binaryPage, int32_t dpi, const DetectOptions &options, PageResult *result) {
    const auto start = std::chrono::steady_clock::now();
    *result = PageResult();
    result->dpi = dpi;
    nvhost::RowImage page;
    if (!nvhost::RowsFromPix(binaryPage, &page)) return false;

    TessHostSetResolution(dpi);
    // The layout analysis costs about as much as a few readings. It is
    // needed at once for --blocks layout; otherwise only when the sampling
    // found nothing to decide by: then the call is repeated with the layout,
    // and readings of the same images are answered from the cache.
    ReadingCache cache;
    TessHostLayout *layout = nullptr;
    if (options.blocks == BlockMode::kLayout)
        layout = TessHostAnalysePage(page.Rows(), page.width, page.height, dpi);
    // A label or a heading of a line or two: the library's windows cut
    // single glyphs out of it, or nothing, and Tesseract's layout often
    // finds no text block. One block around all of the page's ink lets the
    // library take its lines whole, one per pass: first on a page of a few
    // dozen glyphs at most, last on any other page nothing else decided.
    const bool autoMode = options.blocks == BlockMode::kAuto;
    const int32_t pieces =
        autoMode ? TessHostGlyphPieces(page.Rows(), page.width, page.height, dpi, kFewGlyphPieces)
                 : -1;
    const bool fewGlyphs = pieces >= 1 && pieces <= kFewGlyphPieces;
    TextBlock ink;
    result->status = 1;
    bool decided = false;
    if (fewGlyphs && TessHostInkBlock(page.Rows(), page.width, page.height, dpi, &ink, nullptr) == 0)
        decided = TryBlocks(page, dpi, options, nullptr, &ink, &cache, DecidedBy::kInk, result);
    int32_t raw = kUndecided;
    bool blocksGiven = false;
    if (!decided) {
        std::vector<SampleTest> tests;
        int32_t status = RunAutoOrient(page, dpi, options, layout,
                                       options.blocks == BlockMode::kLayout, &cache, &tests, &raw,
                                       &blocksGiven);
        decided = status == 0 && LibraryDecided(raw, VotesOf(tests), blocksGiven);
        if (options.blocks == BlockMode::kNone && VotesOf(tests).empty()) {
            // No vote from the sampling: the same passes again, now with the
            // layout's lines for the library's fallback pass.
            layout = TessHostAnalysePage(page.Rows(), page.width, page.height, dpi);
            if (layout && TessHostPageLayout(layout)->nLayoutBlockCount > 0) {
                tests.clear();
                status = RunAutoOrient(page, dpi, options, layout, false, &cache, &tests, &raw,
                                       &blocksGiven);
                decided = status == 0 && LibraryDecided(raw, VotesOf(tests), blocksGiven);
            }
        }
        result->tests.insert(result->tests.end(), tests.begin(), tests.end());
        if (status == 0 || result->status != 0) result->status = status;
        if (decided) {
            result->orientation = raw;
            result->decidedBy = DecidedBy::kLibrary;
        }
    }
    if (!decided && autoMode) {
        // Random sampling left the page undecided: the layout's text blocks.
        layout = TessHostAnalysePage(page.Rows(), page.width, page.height, dpi);
        if (HasTextBlocks(layout))
            decided = TryBlocks(page, dpi, options, layout, nullptr, &cache, DecidedBy::kLayout,
                                result);
    }
    if (!decided && autoMode && !fewGlyphs &&
        TessHostInkBlock(page.Rows(), page.width, page.height, dpi, &ink, nullptr) == 0)
        decided = TryBlocks(page, dpi, options, nullptr, &ink, &cache, DecidedBy::kInk, result);
    if (result->status != 0) result->orientation = 0;
    else if (!decided) DecideByVotes(result);
    TessHostFreeLayout(layout);
    result->seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

int32_t RunAutoOrient(nvhost::RowImage &page, int32_t dpi, const DetectOptions &options,
                      TessHostLayout *layout, bool useBlocks, ReadingCache *cache,
                      std::vector<SampleTest> *tests, int32_t *orientation, bool *blocksGiven,
                      const TextBlock *ownBlock) {
    AutoOrientParams params;
    std::memset(&params, 0, sizeof params);
    params.nWidth = page.width;
    params.nHeight = page.height;
    params.ppRows = page.Rows();
    params.nXRes = dpi;
    params.nYRes = dpi;
    params.pfnRecognize = RecordingRecognize;
    params.pfnBlockImage = layout ? RecordingBlockImage : nullptr;
    // AutoOrient leaves the incoming value when no rule decides; it does
    // not check it, so an impossible code marks that case.
    params.nOrientation = kUndecided;
    params.nBlockCount = options.samplingSeed;
    params.pLayout = TessHostPageLayout(layout);
    *blocksGiven = false;
    if (useBlocks && ownBlock) {
        params.pBlocks = const_cast<TextBlock *>(ownBlock);
        params.nBlockCount = 1;
        *blocksGiven = true;
    } else if (useBlocks && HasTextBlocks(layout)) {
        int32_t count = 0;
        const TextBlock *blocks = TessHostTextBlocks(layout, &count);
        params.pBlocks = const_cast<TextBlock *>(blocks);
        params.nBlockCount = count;
        *blocksGiven = true;
    }

    g_recorder = Recorder();
    g_recorder.options = &options;
    g_recorder.page = &page;
    g_recorder.layout = layout;
    g_recorder.tests = tests;
    g_recorder.cache = cache;
    const int32_t status = AutoOrient(&params, options.highThresholds ? 1 : 0);
    *orientation = params.nOrientation;
    g_recorder = Recorder();
    return status;
}

} // namespace nvcli
