// RecogContext: the calls into the host's recogniser and block-image
// function, and the functions the library hands the host in return (the
// result sink and three hooks).
#include <cstring>

#include "core/status.h"
#include "recog/recog.h"

namespace {

// The hooks of every request. The host may call them with any arguments;
// they do nothing and answer 1.
int32_t RecogHook1(void *, void *, void *, void *) { return 1; }
int32_t RecogHook2(void *, void *, void *, void *) { return 1; }
int32_t RecogHook3(void *, void *, void *, void *) { return 1; }

// The result sink: stores one reported item in the results of the context
// that pUserData names. 1 when stored, 0 when the array could not grow (the
// item is dropped, earlier items stay).
int32_t ResultSink(uint16_t wCode, const void *pAuxInfo, const void *pCandidate, intptr_t, intptr_t, intptr_t,
                   void *pUserData)
{
    if (pUserData == nullptr)
        return 0;
    RecogContext *pContext = static_cast<RecogContext *>(pUserData);
    RecogResult result;
    std::memset(&result, 0, sizeof result);
    result.wCode = wCode;
    if (pAuxInfo != nullptr)
        std::memcpy(result.auxInfo, pAuxInfo, sizeof result.auxInfo);
    if (pCandidate != nullptr)
        std::memcpy(result.candidate, pCandidate, sizeof result.candidate);
    return pContext->m_results.Add(result) < 0 ? 0 : 1;
}

// A request for an image of the given size: the fixed fields, the library's
// five functions, and the caller's context handed back through the sink.
// Bytes that carry no field are zero, so nothing of the library's stack
// reaches the host.
void FillRequest(RecogRequest &req, int32_t nWidth, int32_t nHeight, uint8_t **ppRows, uint8_t byDirection,
                 RecogContext *pContext)
{
    std::memset(&req, 0, sizeof req);
    req.nWidth = nWidth;
    req.nHeight = nHeight;
    req.ppRows = ppRows;
    req.rcArea.left = 0;
    req.rcArea.top = 0;
    // Formed in 64 bits: a hostile page size of INT32_MIN must not overflow.
    req.rcArea.right = static_cast<int32_t>(static_cast<int64_t>(nWidth) - 1);
    req.rcArea.bottom = static_cast<int32_t>(static_cast<int64_t>(nHeight) - 1);
    req.byDirection = byDirection;
    req.bySubMode = 0;
    req.nOptionA = 1;
    req.nOptionB = 0;
    req.pUserData = pContext;
    req.pfnHook1 = RecogHook1;
    req.pfnHook2 = RecogHook2;
    req.pfnHook3 = RecogHook3;
    req.pfnResultSink = ResultSink;
    req.pExtension = nullptr;
}

} // namespace

RecogContext::RecogContext() : m_pfnRecognize(nullptr), m_pfnBlockImage(nullptr) {}

void RecogContext::SetCallbacks(RecognizeProc recognize, BlockImageProc blockImage)
{
    m_pfnRecognize = recognize;
    m_pfnBlockImage = blockImage;
}

int32_t RecogContext::RecognizeSample(COrtImage &sample)
{
    if (m_pfnRecognize == nullptr)
        return kNoHostCallback;
    RecogRequest req;
    FillRequest(req, sample.m_nWidth, sample.m_nHeight, sample.m_ppRows, static_cast<uint8_t>(sample.m_bVertical),
                this);
    return m_pfnRecognize(&req);
}

int32_t RecogContext::RequestBlockImage(PageLayout *layout, int32_t nBlockIndex, int32_t nItemIndex,
                                        RecogRequest *blockImage, uint8_t byPhase)
{
    if (m_pfnBlockImage == nullptr)
        return kNoHostCallback;
    // The host's page image, as its layout describes it. Without a layout
    // the page request describes an empty image rather than reading through
    // a null pointer.
    RecogRequest pageRequest;
    if (layout != nullptr)
        FillRequest(pageRequest, layout->nPageWidth, layout->nPageHeight, layout->ppPageImageRows, 2, this);
    else
        FillRequest(pageRequest, 0, 0, nullptr, 2, this);
    return m_pfnBlockImage(layout, &pageRequest, nBlockIndex, nItemIndex, blockImage, byPhase);
}
