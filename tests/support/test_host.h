// A scripted host for the tests: a recogniser and a block-image function
// that play the host's side of the callbacks of nvorient.h.
//
// The recogniser records every request it gets (geometry, direction, the
// fixed fields, a copy of the bitmap) and reports results from a script
// through the library's own result sink, handing pUserData back; it also
// calls the three hooks and records whether each answered 1. The
// block-image function measures and draws layout items from a script.
//
// Depends only on nvorient.h and the C++ standard library, so that the
// same host serves the unit tests, the end-to-end tests and a test program
// built for Windows.
//
// The callbacks are plain C function pointers without a pointer of the
// host's own, so the host in use is kept in a pointer of the calling thread:
// construct a TestHostScope for the lifetime of the calls. Calls on
// different threads each reach their own thread's host.
//
//   TestHost host;
//   TestHostScope scope(host);
//   host.AddSample(12, 80, 90, 255); // readings 0..3 score 12, 80, 90, 255
//   params.pfnRecognize = TestHost::Recognize;
#ifndef NVORIENT_TESTS_SUPPORT_TEST_HOST_H
#define NVORIENT_TESTS_SUPPORT_TEST_HOST_H

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "nvorient.h"

namespace testhost {

// One result as the host reports it through the sink: the item's code, the
// 16 bytes of auxiliary information and the 16-byte candidate block.
struct ScriptedResult {
    uint16_t wCode;
    uint8_t auxInfo[16];
    RecogCandidate candidate;
};

// A result with the given codes and distance; the other bytes of the two
// blocks get a pattern derived from the three values, so that a test can
// check that they were copied whole.
ScriptedResult MakeResult(uint16_t wCode, uint16_t wCandidateCode, uint8_t byDistance);

// Results whose score (the mean distance of the library's scoring) is
// exactly s, as the double literal s reads: 255 or more gives no result at
// all, s = 0 one result with differing codes, a whole s from 1 to 254 one
// result with matching codes and distance s, a fraction with a small
// denominator (20.4, 10.25, 0.5) the fewest results whose mean is s.
// Returns an empty list for a negative s or one that cannot be matched
// with at most 255 results.
std::vector<ScriptedResult> ResultsForScore(double s);

// A 1-bit bitmap as plain bytes: rows[y] holds (width + 7) / 8 bytes.
struct Bitmap {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    std::vector<std::vector<uint8_t>> rows;

    bool Bit(int32_t x, int32_t y) const { return (rows[y][x >> 3] >> (7 - (x & 7))) & 1; }
    bool operator==(const Bitmap &o) const { return nWidth == o.nWidth && nHeight == o.nHeight && rows == o.rows; }
    bool operator!=(const Bitmap &o) const { return !(*this == o); }
};

// A blank bitmap of the given size.
Bitmap MakeBitmap(int32_t width, int32_t height);

// Copies (width + 7) / 8 bytes of each of height rows.
Bitmap CopyRows(uint8_t *const *rows, int32_t width, int32_t height);

// What a request (a recogniser call, or a block-image call's page request)
// held when the host got it.
struct RecordedRequest {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    bool bRowsNull = true;
    uint8_t **ppRows = nullptr; // the row table as passed (valid only during the call)
    OrientRect rcArea = {0, 0, 0, 0};
    uint8_t byDirection = 0;
    uint8_t bySubMode = 0;
    uint8_t reserved1[2] = {0, 0}; // as received: the library zeroes them
    int32_t nOptionA = 0;
    int32_t nOptionB = 0;
    int32_t reserved2 = 0;
    void *pUserData = nullptr;
    bool bExtensionNull = false;
    bool bHooksSet = false;      // all three hooks non-null
    bool bHooksAnswered1 = false; // and each answered 1 when called
    bool bSinkSet = false;
    Bitmap bitmap;               // the significant bytes of each row, when
                                 // recording bitmaps and the rows exist
    std::vector<int32_t> sinkAnswers; // the sink's answer to each result
};

// One call of the block-image function.
struct BlockImageCall {
    PageLayout *pLayout = nullptr;
    int32_t nBlockIndex = 0;
    int32_t nItemIndex = 0;
    uint8_t byPhase = 0;
    RecordedRequest pageRequest;  // without its bitmap
    bool bBlockRowsNull = true;   // ppRows of the block image record
    int32_t nBlockWidthIn = 0;    // nWidth, nHeight of the block image
    int32_t nBlockHeightIn = 0;   // record as the host found them
};

// What the block-image function does for one item (block, item).
struct BlockItemScript {
    int32_t nWidth = 0;      // written in phase 0
    int32_t nHeight = 0;
    bool bResize = false;    // when set, phase 1 writes nDrawWidth and
    int32_t nDrawWidth = 0;  // nDrawHeight (lower, raise, 0, negative: to
    int32_t nDrawHeight = 0; // test the library's robustness)
    uint8_t byDirection = 0; // written in phase 1
    Bitmap bitmap;           // drawn in phase 1, clipped to the phase-0
                             // size; pixels it does not cover are cleared
    std::vector<ScriptedResult> results; // reported in phase 1 through the
                                         // page request's sink
};

class TestHost {
public:
    // The results of reading k, given what the request held.
    using Reader = std::function<std::vector<ScriptedResult>(int32_t k, const RecordedRequest &request)>;

    TestHost() = default;
    TestHost(const TestHost &) = delete;
    TestHost &operator=(const TestHost &) = delete;

    // --- recogniser script ---
    // Reading number k (0-based, counting every recogniser call) reports
    // the k-th scripted list; readings past the script report
    // defaultResults (nothing unless set).
    void AddReading(std::vector<ScriptedResult> results) { m_script.push_back(std::move(results)); }
    // One reading whose score is s (ResultsForScore).
    void AddReadingScore(double s) { AddReading(ResultsForScore(s)); }
    // The four readings of one sample: scores s0..s3 for the sample turned
    // 0..3 quarters clockwise.
    void AddSample(double s0, double s1, double s2, double s3);
    std::vector<ScriptedResult> defaultResults;
    // When set, replaces the script: the reader decides every reading.
    void SetReader(Reader reader) { m_reader = std::move(reader); }
    // Called after reading k has reported its results, just before the
    // recogniser returns (a test can arm a fault there).
    std::function<void(int32_t k)> afterReading;
    // The recogniser's return value.
    int32_t nRecognizeResult = 0;
    // Whether to copy each request's bitmap (off for large benchmarks).
    bool bRecordBitmaps = true;

    // --- block-image script ---
    void SetBlockItem(int32_t nBlockIndex, int32_t nItemIndex, BlockItemScript item);
    // Used for an item without a script of its own.
    BlockItemScript defaultItem;
    int32_t nBlockImageResult = 0;

    // --- what happened ---
    std::vector<RecordedRequest> requests;     // every recogniser call
    std::vector<BlockImageCall> blockCalls;    // every block-image call
    int32_t ReadingCount() const { return static_cast<int32_t>(requests.size()); }
    std::vector<uint8_t> Directions() const;   // byDirection of each reading
    void Clear();

    // The callbacks to put into AutoOrientParams or a RecogContext. They
    // act on the host of the calling thread's innermost TestHostScope (none:
    // no results, no drawing, result 0).
    static int32_t Recognize(RecogRequest *pRequest);
    static int32_t BlockImage(PageLayout *pLayout, RecogRequest *pPageRequest, int32_t nBlockIndex,
                              int32_t nItemIndex, RecogRequest *pBlockImage, uint8_t byPhase);

private:
    friend class TestHostScope;
    static thread_local TestHost *s_pActive;

    std::vector<std::vector<ScriptedResult>> m_script;
    Reader m_reader;
    std::map<std::pair<int32_t, int32_t>, BlockItemScript> m_items;
};

// Makes a host the active one of the calling thread for its lifetime;
// restores the previous one.
class TestHostScope {
public:
    explicit TestHostScope(TestHost &host) : m_pPrevious(TestHost::s_pActive) { TestHost::s_pActive = &host; }
    ~TestHostScope() { TestHost::s_pActive = m_pPrevious; }
    TestHostScope(const TestHostScope &) = delete;
    TestHostScope &operator=(const TestHostScope &) = delete;

private:
    TestHost *m_pPrevious;
};

// Fills a PageLayout (zeroed, then the fields the library reads).
void FillPageLayout(PageLayout &layout, int32_t nPageWidth, int32_t nPageHeight, uint8_t **ppRows,
                    LayoutBlock *pBlocks, int32_t nBlockCount);

} // namespace testhost

#endif
