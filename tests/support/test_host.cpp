/*
 * Plays the host's part in the library's callbacks: it records what each call received, then
 * answers from a script or a reader function. Both callbacks find their host through a per-thread
 * pointer, so a TestHostScope must be open on the calling thread. A recogniser call is numbered by
 * the requests recorded before it, and that number picks its scripted list. The block-image
 * callback runs in two phases for an item: phase 0 gives the size, phase 1 draws the bitmap and
 * reports results through the page request's sink. The free functions build the scripts, bitmaps
 * and layouts that tests feed in.
 */
#include "support/test_host.h"

#include <cmath>
#include <cstring>

namespace testhost {

// Each thread starts with its own null pointer, so a scope opened on one thread does not serve
// callbacks that run on another.
thread_local TestHost *TestHost::s_pActive = nullptr;

// The pattern bytes are sums cut to 8 bits: code 0x4E00 with distance 20 gives auxInfo 20, 37, 54
// and so on, because the low byte of 0x4E00 * 3 is 0. Equal arguments give equal bytes, so a test
// can rebuild the expected result instead of storing it.
ScriptedResult MakeResult(uint16_t wCode, uint16_t wCandidateCode, uint8_t byDistance)
{
    ScriptedResult r;
    r.wCode = wCode;
    for (int i = 0; i < 16; ++i)
        r.auxInfo[i] = static_cast<uint8_t>(wCode * 3 + i * 17 + byDistance);
    std::memset(&r.candidate, 0, sizeof r.candidate);
    r.candidate.wCandidateCode = wCandidateCode;
    r.candidate.byDistance = byDistance;
    for (int i = 0; i < 8; ++i)
        r.candidate.reserved1[i] = static_cast<uint8_t>(0xC0 + i + wCandidateCode);
    for (int i = 0; i < 5; ++i)
        r.candidate.reserved2[i] = static_cast<uint8_t>(0x50 + i * 9 + byDistance);
    return r;
}

// Tries divisors n upwards from 1 and stops at the first whose quotient equals s, which is why the
// list is the shortest one.
std::vector<ScriptedResult> ResultsForScore(double s)
{
    std::vector<ScriptedResult> out;
    // Written as a negated comparison so that NaN is turned away along with negative values.
    if (!(s >= 0.0) || s >= 255.0)
        return out;
    // n results whose distances sum to t give the score t / n (the library
    // divides as doubles). Distances are spread as evenly as possible; a
    // result that should add 0 gets differing codes, so that it counts in
    // the divisor but adds nothing.
    for (int32_t n = 1; n <= 255; ++n) {
        // Rounds to the nearest whole sum, then demands exact equality after the division. For
        // 20.4, n = 1 gives 20 and fails; n = 5 gives 102, and 102 / 5 is the same double as the
        // literal.
        const double t = std::floor(s * n + 0.5);
        if (t > 255.0 * n || t / n != s)
            continue;
        const int32_t total = static_cast<int32_t>(t);
        // The first r results take one more than the rest: 102 over 5 gives q = 20, r = 2 and
        // distances 21, 21, 20, 20, 20. For 0.5 the sum is 1 over 2 results, so the second has
        // distance 0 and gets differing codes.
        const int32_t q = total / n, r = total % n;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t d = q + (i < r ? 1 : 0);
            const uint16_t code = static_cast<uint16_t>(0x4E00 + i);
            if (d == 0)
                out.push_back(MakeResult(code, static_cast<uint16_t>(code + 1), 0));
            else
                out.push_back(MakeResult(code, code, static_cast<uint8_t>(d)));
        }
        return out;
    }
    return out;
}

Bitmap MakeBitmap(int32_t width, int32_t height)
{
    Bitmap b;
    b.nWidth = width;
    b.nHeight = height;
    // Rounds up to whole bytes, so 13 pixels take 2. A width of zero or less gives empty rows and
    // a height of zero or less gives no rows, while nWidth and nHeight keep the values passed in.
    const size_t nBytes = width > 0 ? static_cast<size_t>((width + 7) / 8) : 0;
    b.rows.assign(height > 0 ? static_cast<size_t>(height) : 0, std::vector<uint8_t>(nBytes, 0));
    return b;
}

// The copy owns its bytes and so outlives the caller's rows. Padding bits after the last pixel are
// copied too, and Bitmap's comparison takes them into account.
Bitmap CopyRows(uint8_t *const *rows, int32_t width, int32_t height)
{
    Bitmap b = MakeBitmap(width, height);
    for (int32_t y = 0; y < b.nHeight; ++y)
        if (!b.rows[y].empty())
            std::memcpy(b.rows[y].data(), rows[y], b.rows[y].size());
    return b;
}

// A score that yields an empty list, such as 255, still takes up a reading, so later samples stay
// aligned in groups of four.
void TestHost::AddSample(double s0, double s1, double s2, double s3)
{
    AddReadingScore(s0);
    AddReadingScore(s1);
    AddReadingScore(s2);
    AddReadingScore(s3);
}

void TestHost::SetBlockItem(int32_t nBlockIndex, int32_t nItemIndex, BlockItemScript item)
{
    m_items[std::make_pair(nBlockIndex, nItemIndex)] = std::move(item);
}

std::vector<uint8_t> TestHost::Directions() const
{
    std::vector<uint8_t> v;
    for (const RecordedRequest &r : requests)
        v.push_back(r.byDirection);
    return v;
}

// Emptying requests also restarts the reading number at 0, so the script plays again from its
// first list. The scripts, the reader and the default results stay.
void TestHost::Clear()
{
    requests.clear();
    blockCalls.clear();
}

namespace {

RecordedRequest Record(const RecogRequest &req, bool bCopyBitmap)
{
    RecordedRequest rec;
    rec.nWidth = req.nWidth;
    rec.nHeight = req.nHeight;
    rec.bRowsNull = req.ppRows == nullptr;
    rec.ppRows = req.ppRows;
    rec.rcArea = req.rcArea;
    rec.byDirection = req.byDirection;
    rec.bySubMode = req.bySubMode;
    rec.reserved1[0] = req.reserved1[0];
    rec.reserved1[1] = req.reserved1[1];
    rec.nOptionA = req.nOptionA;
    rec.nOptionB = req.nOptionB;
    rec.reserved2 = req.reserved2;
    rec.pUserData = req.pUserData;
    rec.bExtensionNull = req.pExtension == nullptr;
    rec.bSinkSet = req.pfnResultSink != nullptr;
    rec.bHooksSet = req.pfnHook1 != nullptr && req.pfnHook2 != nullptr && req.pfnHook3 != nullptr;
    if (rec.bHooksSet) {
        // A real host calls the hooks with arguments of its own; they must
        // answer 1 whatever they get.
        int dummy = 0;
        RecogRequest *p = const_cast<RecogRequest *>(&req);
        // The chain stops at the first hook that does not answer 1, so the hooks after it are then
        // not called.
        rec.bHooksAnswered1 = req.pfnHook1(p, nullptr, nullptr, nullptr) == 1 &&
                              req.pfnHook2(&dummy, p, nullptr, &dummy) == 1 &&
                              req.pfnHook3(nullptr, nullptr, nullptr, nullptr) == 1;
    }
    if (bCopyBitmap && req.ppRows != nullptr && req.nWidth > 0 && req.nHeight > 0)
        rec.bitmap = CopyRows(req.ppRows, req.nWidth, req.nHeight);
    return rec;
}

// Reports the results through the request's sink; returns its answers.
std::vector<int32_t> Report(const RecogRequest &req, const std::vector<ScriptedResult> &results)
{
    std::vector<int32_t> answers;
    if (req.pfnResultSink == nullptr)
        return answers;
    intptr_t n = 0;
    for (const ScriptedResult &r : results) {
        // Arguments 4 to 6 carry values the library must not read.
        answers.push_back(req.pfnResultSink(r.wCode, r.auxInfo, &r.candidate, n, -1, 0x7FFF, req.pUserData));
        ++n;
    }
    return answers;
}

} // namespace

int32_t TestHost::Recognize(RecogRequest *pRequest)
{
    TestHost *h = s_pActive;
    if (h == nullptr || pRequest == nullptr)
        return 0;
    // Taken before the request is added, so k is also the index of the new record.
    const int32_t k = h->ReadingCount();
    h->requests.push_back(Record(*pRequest, h->bRecordBitmaps));

    std::vector<ScriptedResult> results;
    // A reader takes precedence over the script, and an empty list from it is final:
    // defaultResults does not step in.
    if (h->m_reader)
        results = h->m_reader(k, h->requests.back());
    else if (static_cast<size_t>(k) < h->m_script.size())
        results = h->m_script[k];
    else
        results = h->defaultResults;
    std::vector<int32_t> answers = Report(*pRequest, results);
    // Looked up again by index because a reference taken earlier would dangle if requests grew in
    // the meantime. Record k must still exist here, so neither the reader nor the sink may clear
    // the host.
    h->requests[k].sinkAnswers = std::move(answers);
    if (h->afterReading)
        h->afterReading(k);
    return h->nRecognizeResult;
}

int32_t TestHost::BlockImage(PageLayout *pLayout, RecogRequest *pPageRequest, int32_t nBlockIndex,
                             int32_t nItemIndex, RecogRequest *pBlockImage, uint8_t byPhase)
{
    TestHost *h = s_pActive;
    if (h == nullptr)
        return 0;
    BlockImageCall call;
    call.pLayout = pLayout;
    call.nBlockIndex = nBlockIndex;
    call.nItemIndex = nItemIndex;
    call.byPhase = byPhase;
    if (pPageRequest != nullptr)
        call.pageRequest = Record(*pPageRequest, false);
    if (pBlockImage != nullptr) {
        call.bBlockRowsNull = pBlockImage->ppRows == nullptr;
        call.nBlockWidthIn = pBlockImage->nWidth;
        call.nBlockHeightIn = pBlockImage->nHeight;
    }
    // Stored before any early return, so phase-0 calls and calls without a block image are
    // recorded as well.
    h->blockCalls.push_back(call);
    if (pBlockImage == nullptr)
        return h->nBlockImageResult;

    auto it = h->m_items.find(std::make_pair(nBlockIndex, nItemIndex));
    const BlockItemScript &item = it != h->m_items.end() ? it->second : h->defaultItem;
    if (byPhase == 0) {
        pBlockImage->nWidth = item.nWidth;
        pBlockImage->nHeight = item.nHeight;
        return h->nBlockImageResult;
    }

    // Phase 1: draw into the bitmap the library made at the phase-0 size,
    // never beyond it, whatever sizes are then reported.
    if (pBlockImage->ppRows != nullptr && item.nWidth > 0 && item.nHeight > 0) {
        const int32_t nBytes = (item.nWidth + 7) / 8;
        for (int32_t y = 0; y < item.nHeight; ++y) {
            uint8_t *row = pBlockImage->ppRows[y];
            for (int32_t b = 0; b < nBytes; ++b) {
                uint8_t v = 0;
                for (int32_t j = 0; j < 8; ++j) {
                    const int32_t x = b * 8 + j;
                    // The bounds tests come before Bit, which does no checking of its own. Pixels
                    // outside the scripted bitmap, and the padding bits of the last byte, are
                    // written as 0. Pixel x = 10 is b = 1, j = 2, mask 0x20.
                    if (x < item.nWidth && x < item.bitmap.nWidth && y < item.bitmap.nHeight && item.bitmap.Bit(x, y))
                        v = static_cast<uint8_t>(v | (0x80 >> j));
                }
                row[b] = v;
            }
        }
    }
    pBlockImage->byDirection = item.byDirection;
    // Comes after the drawing, whose loops use the phase-0 size, so an odd reported size cannot
    // change which bytes are written.
    if (item.bResize) {
        pBlockImage->nWidth = item.nDrawWidth;
        pBlockImage->nHeight = item.nDrawHeight;
    }
    if (pPageRequest != nullptr)
        h->blockCalls.back().pageRequest.sinkAnswers = Report(*pPageRequest, item.results);
    return h->nBlockImageResult;
}

// Stores the row table and block array as plain pointers, so the caller must keep both alive for
// as long as the layout is used.
void FillPageLayout(PageLayout &layout, int32_t nPageWidth, int32_t nPageHeight, uint8_t **ppRows,
                    LayoutBlock *pBlocks, int32_t nBlockCount)
{
    std::memset(&layout, 0, sizeof layout);
    layout.nPageWidth = nPageWidth;
    layout.nPageHeight = nPageHeight;
    layout.ppPageImageRows = ppRows;
    layout.pLayoutBlocks = pBlocks;
    layout.nLayoutBlockCount = nBlockCount;
}

} // namespace testhost
