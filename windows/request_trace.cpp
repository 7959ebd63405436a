/*
 * Records the library's calls to the host as bracketed entries in one string, then passes each
 * call on. The callbacks are static, so they find their trace through s_pActive, which the
 * constructor sets and the destructor puts back to the trace before it. Nested traces must
 * therefore end in reverse order of creation. Bitmaps enter the text as hashes of their pixels
 * alone.
 */
#include "request_trace.h"

#include "case_log.h"

RequestTrace *RequestTrace::s_pActive = nullptr;

RequestTrace::RequestTrace(RecognizeProc pfnRecognize, BlockImageProc pfnBlockImage)
    : m_pPrevious(s_pActive), m_pfnRecognize(pfnRecognize), m_pfnBlockImage(pfnBlockImage)
{
    s_pActive = this;
}

RequestTrace::~RequestTrace() { s_pActive = m_pPrevious; }

std::string HashBitmap(uint8_t *const *ppRows, int32_t nWidth, int32_t nHeight)
{
    if (ppRows == nullptr)
        return "no-rows";
    // Must come before the byte count: a width of 0 would make nBytes - 1 negative, and the cast
    // to size_t would turn that into a huge length.
    if (nWidth <= 0 || nHeight <= 0)
        return "empty";
    PixelHash hash;
    const int32_t nBytes = (nWidth + 7) / 8;
    // Keeps the leftmost pixels of the last byte. Width 13 shifts by 3 and gives 0xF8; width 16
    // would shift by 8, which the outer % 8 turns into 0, giving 0xFF.
    const uint8_t lastMask = static_cast<uint8_t>(0xFF << ((8 - nWidth % 8) % 8));
    for (int32_t y = 0; y < nHeight; ++y) {
        hash.Add(ppRows[y], static_cast<size_t>(nBytes - 1));
        hash.AddByte(static_cast<uint8_t>(ppRows[y][nBytes - 1] & lastMask));
    }
    return hash.Text();
}

namespace {

std::string Rect(const OrientRect &rc)
{
    return "(" + Num(rc.left) + "," + Num(rc.top) + "," + Num(rc.right) + "," + Num(rc.bottom) + ")";
}

// The hooks answer 1 whatever they are given; a host may pass anything.
int HooksAnswering1(RecogRequest *pRequest)
{
    // A null hook is skipped and adds nothing, so a count of 3 means that all were set and
    // answered 1.
    int n = 0, dummy = 0;
    n += pRequest->pfnHook1 != nullptr && pRequest->pfnHook1(pRequest, nullptr, nullptr, nullptr) == 1;
    n += pRequest->pfnHook2 != nullptr && pRequest->pfnHook2(&dummy, pRequest, nullptr, &dummy) == 1;
    n += pRequest->pfnHook3 != nullptr && pRequest->pfnHook3(nullptr, nullptr, nullptr, nullptr) == 1;
    return n;
}

} // namespace

int32_t RequestTrace::Recognize(RecogRequest *pRequest)
{
    RequestTrace *t = s_pActive;
    if (t == nullptr)
        return 0;
    const RecogRequest &r = *pRequest;
    // Written before the request is passed on, so the entry shows what the library sent, whatever
    // the host changes later.
    t->m_text += " [R" + Num(t->m_nRequests) + " " + Num(r.nWidth) + "x" + Num(r.nHeight) + " " + Rect(r.rcArea) +
                 " dir " + Num(r.byDirection) + " sub " + Num(r.bySubMode) + " opt " + Num(r.nOptionA) + "/" +
                 Num(r.nOptionB) + (r.pExtension == nullptr ? "" : " ext") + (r.pUserData == nullptr ? " no-user" : "") +
                 (r.pfnResultSink == nullptr ? " no-sink" : "") + " hooks " + Num(HooksAnswering1(pRequest)) + " #" +
                 HashBitmap(r.ppRows, r.nWidth, r.nHeight) + "]";
    ++t->m_nRequests;
    return t->m_pfnRecognize != nullptr ? t->m_pfnRecognize(pRequest) : 0;
}

int32_t RequestTrace::BlockImage(PageLayout *pLayout, RecogRequest *pPage, int32_t nBlockIndex, int32_t nItemIndex,
                                 RecogRequest *pImage, uint8_t byPhase)
{
    RequestTrace *t = s_pActive;
    if (t == nullptr)
        return 0;
    // The page request describes the host's page image.
    const bool bPageOk = pLayout != nullptr && pPage != nullptr && pPage->nWidth == pLayout->nPageWidth &&
                         pPage->nHeight == pLayout->nPageHeight && pPage->ppRows == pLayout->ppPageImageRows;
    std::string text = " [B" + Num(nBlockIndex) + "." + Num(nItemIndex) + " phase " + Num(byPhase) +
                       (bPageOk ? "" : " page-differs") +
                       (pPage != nullptr ? " page-dir " + Num(pPage->byDirection) : " no-page");
    // Kept from before the host's call, which may overwrite both fields.
    const int32_t inW = pImage->nWidth, inH = pImage->nHeight;
    if (byPhase != 0)
        text += " in " + Num(inW) + "x" + Num(inH);
    const int32_t result =
        t->m_pfnBlockImage != nullptr ? t->m_pfnBlockImage(pLayout, pPage, nBlockIndex, nItemIndex, pImage, byPhase) : 0;
    text += " out " + Num(pImage->nWidth) + "x" + Num(pImage->nHeight);
    if (byPhase != 0) {
        // What the host drew, over the part of the library's bitmap that it
        // says it used.
        const int32_t w = pImage->nWidth < inW ? pImage->nWidth : inW;
        // The smaller size wins: if the library offered 20 rows and the host reports 30, 20 are
        // hashed, so no row pointer past the offered ones is read.
        const int32_t h = pImage->nHeight < inH ? pImage->nHeight : inH;
        text += " dir " + Num(pImage->byDirection) + " #" + HashBitmap(pImage->ppRows, w, h);
    }
    t->m_text += text + "]";
    ++t->m_nBlockCalls;
    return result;
}
