// A trace of everything the library asks of the host during one AutoOrient
// call. The trace's callbacks sit between the library and the host's own
// (the scripted test host, the glyph recogniser): they describe each
// request, call its three hooks the way a host may, and pass the request on
// unchanged. The description holds only values the library computed (sizes,
// areas, directions, fixed fields, a hash of every bitmap), never addresses,
// so it is the same text on every platform when the library behaves the same.
#ifndef NVORIENT_WINDOWS_REQUEST_TRACE_H
#define NVORIENT_WINDOWS_REQUEST_TRACE_H

#include <string>

#include "nvorient.h"

class RequestTrace {
public:
    // Makes this trace the active one (the callbacks have no pointer of
    // the host's own) with the host callbacks to pass requests on to.
    RequestTrace(RecognizeProc pfnRecognize, BlockImageProc pfnBlockImage);
    ~RequestTrace();
    RequestTrace(const RequestTrace &) = delete;
    RequestTrace &operator=(const RequestTrace &) = delete;

    // The callbacks to put into AutoOrientParams.
    static int32_t Recognize(RecogRequest *pRequest);
    static int32_t BlockImage(PageLayout *pLayout, RecogRequest *pPageRequest, int32_t nBlockIndex,
                              int32_t nItemIndex, RecogRequest *pBlockImage, uint8_t byPhase);

    const std::string &Text() const { return m_text; }
    int Requests() const { return m_nRequests; }
    int BlockCalls() const { return m_nBlockCalls; }

private:
    static RequestTrace *s_pActive;
    RequestTrace *m_pPrevious;
    RecognizeProc m_pfnRecognize;
    BlockImageProc m_pfnBlockImage;
    std::string m_text;
    int m_nRequests = 0;
    int m_nBlockCalls = 0;
};

// Hash of the pixels of a 1-bit image: (width + 7) / 8 bytes a row, the
// bits past the width in the last byte left out (they are not pixels).
std::string HashBitmap(uint8_t *const *ppRows, int32_t nWidth, int32_t nHeight);

#endif
