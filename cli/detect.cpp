// Running AutoOrient on one page with a recording Tesseract host.
#include "detect.h"

#include "decide.h"

#include <bitmap_rows.h>
#include <distance.h>
#include <nvorient_tesseract.h>
#include <orient/observer.h>

#include <leptonica/allheaders.h>

#include <algorithm>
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
// It also counts the readings the host made for the page, and once they
// reach the page's budget, answers every new image as read empty: the
// library then finds no vote in it, and the ladder's remaining steps end
// at once instead of reading on.
struct ReadingCache {
    std::unordered_map<uint64_t, std::vector<CachedItem>> items;
    int64_t spent = 0;  // their cost (ReadingCost)
    int64_t budget = 0; // at most this much
};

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

// What one reading held: the symbols reported, and of them the Latin
// letters, digits and ASCII signs (the host's foreign symbols) with the sum
// of their confidences.
struct ReadingSymbols {
    int32_t symbols = 0;
    int32_t foreign = 0;
    double foreignConfidence = 0;
    int32_t bars = 0; // glyphs of bare strokes (BarGlyph)
};

// What one AutoOrient call shares with the recogniser wrapper and the
// observer. The recogniser's requests carry the library's own pUserData, so
// the wrapper finds the call's record through a per-thread pointer.
struct Recorder {
    std::vector<ReadingSymbols> readings; // of this call, in order
    ResultSinkProc forward = nullptr;
    void *forwardUser = nullptr;
    TessHostLayout *layout = nullptr;
    std::vector<SampleTest> *tests = nullptr;
    ReadingCache *cache = nullptr;
    std::vector<CachedItem> *capture = nullptr; // items of the reading in progress
    DecisionReport decision = {};
};

thread_local Recorder *t_pRecorder = nullptr;
// The page DetectPage is working on, for its readings and their time.
thread_local PageResult *t_pPage = nullptr;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A reading by Tesseract, counted and timed.
int32_t Read(RecogRequest *request) {
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = TessHostRecognize(request);
    if (t_pPage) {
        ++t_pPage->readings;
        t_pPage->readSeconds += SecondsSince(start);
    }
    return result;
}

// Tesseract's layout analysis of the page, timed and counted.
TessHostLayout *AnalysePage(nvhost::RowImage &page, int32_t dpi) {
    const auto start = std::chrono::steady_clock::now();
    TessHostLayout *layout = TessHostAnalysePage(page.Rows(), page.width, page.height, dpi);
    if (t_pPage) {
        t_pPage->layoutSeconds += SecondsSince(start);
        t_pPage->layoutCost += LayoutCost(page.width, page.height);
    }
    return layout;
}


int32_t RecordingSink(uint16_t wCode, const void *pAux, const void *pCandidate, intptr_t a4,
                      intptr_t a5, intptr_t a6, void *) {
    Recorder &r = *t_pRecorder;
    if (!r.readings.empty()) {
        TessHostSymbolAux aux;
        std::memcpy(&aux, pAux, sizeof aux);
        ReadingSymbols &now = r.readings.back();
        ++now.symbols;
        if (BarGlyph(aux.codePoint)) ++now.bars;
        if (nvhost::IsForeignSymbol(aux.codePoint)) {
            ++now.foreign;
            now.foreignConfidence += aux.confidence;
        }
    }
    if (r.capture) {
        CachedItem item;
        item.code = wCode;
        std::memcpy(item.aux, pAux, sizeof item.aux);
        std::memcpy(item.candidate, pCandidate, sizeof item.candidate);
        r.capture->push_back(item);
    }
    return r.forward(wCode, pAux, pCandidate, a4, a5, a6, r.forwardUser);
}

int32_t RecordingRecognize(RecogRequest *pRequest) {
    Recorder &r = *t_pRecorder;
    if (!pRequest) return -1;
    RecogRequest request = *pRequest;
    r.forward = pRequest->pfnResultSink;
    r.forwardUser = pRequest->pUserData;
    if (!r.forward) return Read(pRequest);
    request.pfnResultSink = RecordingSink;
    r.readings.emplace_back();
    int32_t result = 0;
    const uint64_t key = request.ppRows && r.cache ? ImageKey(request) : 0;
    auto cached = r.cache && key ? r.cache->items.find(key) : decltype(r.cache->items)::iterator();
    if (r.cache && key && cached != r.cache->items.end()) {
        for (const CachedItem &item : cached->second) {
            ++result;
            if (!RecordingSink(item.code, item.aux, item.candidate, 0, 0, 0, nullptr)) break;
        }
    } else if (r.cache && (ReadingCost(request.nWidth, request.nHeight) > kMostLinesAtOnce ||
                           r.cache->spent + ReadingCost(request.nWidth, request.nHeight) >
                               r.cache->budget)) {
        return 0; // no line, or past the page's budget: nothing read
    } else {
        std::vector<CachedItem> items;
        r.capture = r.cache && key ? &items : nullptr;
        // The host reads the sample's other three turns ahead (each costs
        // what this one does); when the budget would refuse them, it reads
        // this one alone.
        const int64_t cost = ReadingCost(request.nWidth, request.nHeight);
        const bool alone = r.cache && r.cache->spent + 4 * cost > r.cache->budget;
        const int before = alone ? TessHostSetReadAhead(0) : 0;
        result = Read(&request);
        if (alone) TessHostSetReadAhead(before);
        r.capture = nullptr;
        if (r.cache) r.cache->spent += cost;
        if (r.cache && key) r.cache->items[key] = std::move(items);
    }
    return result;
}

// The library's report of one judged test: a sample of the page with its
// rectangle, or a line of the layout, placed on the page by the layout.
void OnSampleTested(void *pUser, const SampleTestReport &report) {
    Recorder &r = *static_cast<Recorder *>(pUser);
    SampleTest test;
    std::memcpy(test.scores, report.dScore, sizeof test.scores);
    test.vote = report.bAccepted;
    test.layoutItem = report.bLayoutItem;
    // The test's four readings are the call's last four (a sample with a
    // rectangle of each direction reads eight; the later four are scored).
    if (r.readings.size() >= 4) {
        const size_t first = r.readings.size() - 4;
        for (int32_t i = 0; i < 4; ++i) {
            const ReadingSymbols &reading = r.readings[first + i];
            test.symbols[i] = reading.symbols;
            test.foreign[i] = reading.foreign;
            test.bars[i] = reading.bars;
            test.foreignConfidence[i] =
                reading.foreign ? reading.foreignConfidence / reading.foreign : 0;
        }
    }
    if (report.bLayoutItem) {
        test.located = TessHostItemRect(r.layout, report.nLayoutBlock, report.nLayoutItem,
                                        &test.rect) == 0;
    } else {
        test.located = true;
        test.rect = report.rcSample;
    }
    r.tests->push_back(test);
}

void OnDecided(void *pUser, const DecisionReport &report) {
    static_cast<Recorder *>(pUser)->decision = report;
}

} // namespace

namespace {

// One AutoOrient call. useBlocks hands the layout's text blocks over
// (when it has any), or ownBlock when it is given; the layout's lines serve
// the fallback pass either way. The tests go to *tests; the status is
// returned, and *ruled is the rule of the library that gave the
// orientation written to *orientation (kNone: none did).
int32_t RunAutoOrient(nvhost::RowImage &page, int32_t dpi, const DetectOptions &options,
                      TessHostLayout *layout, bool useBlocks, ReadingCache *cache,
                      std::vector<SampleTest> *tests, int32_t *orientation, VoteRule *ruled,
                      const TextBlock *ownBlock = nullptr);

// How many distinct votes of `tests` for `orientation` are evidence (no
// Latin runs, each piece of evidence once): a rule's answer is taken only
// with at least one.
int32_t EvidenceFor(const std::vector<SampleTest> &tests, int32_t orientation) {
    return AgreeingVotes(EvidenceOf(tests), orientation);
}

// Whether the votes of `tests` for a rule's answer are as many readings as
// the rule counted on: two for the rules of two agreeing votes (the pair
// of the agreement check, the two votes of the final decision), one for
// the others. A pair that is one line read twice (SameEvidence) is one
// reading, and does not make that rule's answer.
bool RuleHasItsReadings(const std::vector<SampleTest> &tests, VoteRule rule, int32_t answer) {
    const int32_t needs = rule == VoteRule::kPair || rule == VoteRule::kTwoVotes ? 2 : 1;
    return AgreeingVotes(ReadingsOf(tests), answer) >= needs;
}

// One more AutoOrient call over host blocks: the layout's text blocks, or
// ownBlock when it is given. Its tests join the page's; a sample found sets
// the page's status to 0. True when a rule of the library decided with at
// least `agreeing` distinct votes of this call for its answer, and then the
// page takes that answer, decided by `by`. A rule's answer with fewer is
// held back (result->heldAnswer) for TakeHeldAnswer.
bool TryBlocks(nvhost::RowImage &page, int32_t dpi, const DetectOptions &options,
               TessHostLayout *layout, const TextBlock *ownBlock, ReadingCache *cache,
               DecidedBy by, PageResult *result, int32_t agreeing = 1) {
    std::vector<SampleTest> more;
    int32_t raw = 0;
    VoteRule rule = VoteRule::kNone;
    const int32_t status = RunAutoOrient(page, dpi, options, layout, true, cache, &more, &raw,
                                         &rule, ownBlock);
    result->tests.insert(result->tests.end(), more.begin(), more.end());
    if (status != 0) return false;
    result->status = 0; // a sample of text was found after all
    if (rule == VoteRule::kNone || RestsOnNoEvidence(more, raw)) return false;
    const int32_t evidence = EvidenceFor(more, raw);
    if (evidence < agreeing || !RuleHasItsReadings(more, rule, raw)) {
        if (evidence > 0 && result->heldAnswer < 0) { // the first one held stands
            result->heldAnswer = raw;
            result->heldBy = by;
        }
        return false;
    }
    result->orientation = raw;
    result->decidedBy = by;
    return true;
}

// The most lines of the ink block that its layout offers the library's
// fallback pass (TessHostInkLayout): a label, a heading or a card has a few;
// on a page of more, the first of them in reading order.
const int32_t kInkLayoutLines = 8;

// TryBlocks over the block around the page's ink; with `ownLines` (where
// Tesseract's layout has no text block, or was not asked), with a layout
// of the block's own lines: when the library's passes over the block find
// no vote, its fallback pass judges each line with the rule it has for a
// host's lines (a clear best reading, with no test of the spread of the
// other three). On a page of two or three large glyphs, Tesseract's layout
// finds no text block, and the one sample the passes cut reads best in the
// right turn by a margin that only that rule takes.
//
// Only where one vote of the ink block decides (DetectOptions::inkAgreeing
// 1: a scan or a rendered page). On a page that may be a photograph the
// ink block is much of the scene, its "lines" are bands of it, and their
// votes, held back below the floor, still count with the page's evidence:
// on a grey street scene they outweighed the right answer of the retry
// ladder, which then left the page undecided.
bool TryInkBlock(nvhost::RowImage &page, int32_t dpi, const DetectOptions &options,
                 const TextBlock &ink, bool ownLines, ReadingCache *cache, PageResult *result) {
    TessHostLayout *lines =
        ownLines && options.inkAgreeing <= 1
            ? TessHostInkLayout(page.Rows(), page.width, page.height, dpi, &ink, kInkLayoutLines)
            : nullptr;
    const bool decided = TryBlocks(page, dpi, options, lines, &ink, cache, DecidedBy::kInk, result,
                                   options.inkAgreeing);
    TessHostFreeLayout(lines);
    return decided;
}

bool HasTextBlocks(TessHostLayout *layout) {
    int32_t count = 0;
    return layout && TessHostTextBlocks(layout, &count) && count > 0;
}

} // namespace

int64_t ReadingCost(int32_t w, int32_t h) {
    const int64_t area = static_cast<int64_t>(std::max(w, 0)) * std::max(h, 0);
    return std::max<int64_t>(1, (area + kLinePixels / 2) / kLinePixels);
}

int64_t LayoutCost(int32_t width, int32_t height) {
    const int64_t area = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    return std::max<int64_t>(1, (area + kLayoutPixelsPerLine / 2) / kLayoutPixelsPerLine);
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

void SettleOutcome(PageResult *result) {
    result->decided = result->status == 0 && (result->decidedBy == DecidedBy::kLibrary ||
                                              result->decidedBy == DecidedBy::kLayout ||
                                              result->decidedBy == DecidedBy::kInk);
    result->confidence =
        result->status == 0 ? VoteConfidence(EvidenceOf(result->tests), result->orientation) : 0;
}

void DecideByVotes(PageResult *result) {
    const int32_t choice = VotePlurality(VotesOf(result->tests));
    result->orientation = choice >= 0 ? choice : 0;
    result->decidedBy = choice >= 0 ? DecidedBy::kVotes : DecidedBy::kDefault;
}

void TakeHeldAnswer(PageResult *result, int32_t agreeing) {
    if (result->decided || result->status != 0 || result->heldAnswer < 0 ||
        EvidenceFor(result->tests, result->heldAnswer) < agreeing)
        return;
    result->orientation = result->heldAnswer;
    result->decidedBy = result->heldBy;
    SettleOutcome(result);
}

bool DetectPage(Pix *binaryPage, int32_t dpi, const DetectOptions &options, PageResult *result) {
    // The models' loads, started with the command, are waited for here,
    // after the page was decoded and binarised, and not counted as the
    // page's own time. A failed load leaves the host unusable; the caller
    // finds out from FinishHost.
    TessHostFinishInit(nullptr, 0);
    const auto start = std::chrono::steady_clock::now();
    *result = PageResult();
    result->dpi = dpi;
    nvhost::RowImage page;
    if (!nvhost::RowsFromPix(binaryPage, &page)) return false;
    PageResult *const outerPage = t_pPage;
    t_pPage = result;

    TessHostSetResolution(dpi);
    // The layout analysis costs about as much as a few readings. It is
    // needed at once for --blocks layout; otherwise only when the sampling
    // found nothing to decide by: then the call is repeated with the layout,
    // and readings of the same images are answered from the cache.
    ReadingCache cache;
    cache.budget = options.readingBudget;
    TessHostLayout *layout = nullptr;
    if (options.blocks == BlockMode::kLayout)
        layout = AnalysePage(page, dpi);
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
    const bool inkBlock = autoMode && options.inkBlock;
    // Tesseract's layout finds no text where there is no glyph-sized ink,
    // and costs as much as a few readings: a page without such ink, or one
    // whose reading budget is spent, goes without it.
    auto layoutCanHelp = [&]() { return pieces != 0 && cache.spent < cache.budget; };
    TextBlock ink;
    result->status = 1;
    bool decided = false;
    if (inkBlock && fewGlyphs && TessHostInkBlock(page.Rows(), page.width, page.height, dpi, &ink, nullptr) == 0)
        decided = TryInkBlock(page, dpi, options, ink, true, &cache, result);
    int32_t raw = 0;
    VoteRule rule = VoteRule::kNone;
    // A rule's answer with the evidence it rests on decides; one whose pair
    // of votes is one piece of evidence is held back (for TakeHeldAnswer)
    // while the layout and the ink block may still decide.
    auto ruleDecides = [&](int32_t status, const std::vector<SampleTest> &tests) {
        if (status != 0 || rule == VoteRule::kNone || RestsOnNoEvidence(tests, raw)) return false;
        const int32_t evidence = EvidenceFor(tests, raw);
        if (evidence > 0 && RuleHasItsReadings(tests, rule, raw)) return true;
        if (evidence > 0 && result->heldAnswer < 0) {
            result->heldAnswer = raw;
            result->heldBy = DecidedBy::kLibrary;
        }
        return false;
    };
    if (!decided) {
        std::vector<SampleTest> tests;
        int32_t status = RunAutoOrient(page, dpi, options, layout,
                                       options.blocks == BlockMode::kLayout, &cache, &tests, &raw,
                                       &rule);
        decided = ruleDecides(status, tests);
        if (options.blocks == BlockMode::kNone && VotesOf(tests).empty() && layoutCanHelp()) {
            // No vote from the sampling: the same passes again, now with the
            // layout's lines for the library's fallback pass.
            layout = AnalysePage(page, dpi);
            if (layout && TessHostPageLayout(layout)->nLayoutBlockCount > 0) {
                tests.clear();
                status = RunAutoOrient(page, dpi, options, layout, false, &cache, &tests, &raw,
                                       &rule);
                decided = ruleDecides(status, tests);
            }
        }
        result->tests.insert(result->tests.end(), tests.begin(), tests.end());
        if (status == 0 || result->status != 0) result->status = status;
        if (decided) {
            result->orientation = raw;
            result->decidedBy = DecidedBy::kLibrary;
        }
    }
    if (!decided && autoMode && layoutCanHelp()) {
        // Random sampling left the page undecided: the layout's text blocks.
        layout = AnalysePage(page, dpi);
        if (HasTextBlocks(layout))
            decided = TryBlocks(page, dpi, options, layout, nullptr, &cache, DecidedBy::kLayout,
                                result, options.layoutAgreeing);
    }
    if (!decided && inkBlock && !fewGlyphs &&
        TessHostInkBlock(page.Rows(), page.width, page.height, dpi, &ink, nullptr) == 0)
        decided = TryInkBlock(page, dpi, options, ink, !HasTextBlocks(layout), &cache, result);
    if (result->status != 0) result->orientation = 0;
    else if (!decided) DecideByVotes(result);
    SettleOutcome(result);
    result->readingCost = cache.spent;
    TessHostFreeLayout(layout);
    t_pPage = outerPage;
    result->seconds = SecondsSince(start);
    return true;
}

namespace {

int32_t RunAutoOrient(nvhost::RowImage &page, int32_t dpi, const DetectOptions &options,
                      TessHostLayout *layout, bool useBlocks, ReadingCache *cache,
                      std::vector<SampleTest> *tests, int32_t *orientation, VoteRule *ruled,
                      const TextBlock *ownBlock) {
    AutoOrientParams params;
    std::memset(&params, 0, sizeof params);
    params.nWidth = page.width;
    params.nHeight = page.height;
    params.ppRows = page.Rows();
    params.nXRes = dpi;
    params.nYRes = dpi;
    params.pfnRecognize = RecordingRecognize;
    params.pfnBlockImage = layout ? TessHostBlockImage : nullptr;
    params.nBlockCount = options.samplingSeed;
    params.pLayout = TessHostPageLayout(layout);
    if (useBlocks && ownBlock) {
        params.pBlocks = const_cast<TextBlock *>(ownBlock);
        params.nBlockCount = 1;
    } else if (useBlocks && HasTextBlocks(layout)) {
        int32_t count = 0;
        const TextBlock *blocks = TessHostTextBlocks(layout, &count);
        params.pBlocks = const_cast<TextBlock *>(blocks);
        params.nBlockCount = count;
    }

    Recorder recorder;
    recorder.layout = layout;
    recorder.tests = tests;
    recorder.cache = cache;
    const OrientObserver observer = {&recorder, OnSampleTested, OnDecided};
    Recorder *const outer = t_pRecorder;
    t_pRecorder = &recorder;
    const int32_t status = AutoOrientObserved(&params, options.highThresholds ? 1 : 0, &observer);
    t_pRecorder = outer;
    *orientation = params.nOrientation;
    *ruled = recorder.decision.rule;
    return status;
}

} // namespace

} // namespace nvcli
