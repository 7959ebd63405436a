// The four-way test of one sample: the sample is read by the host
// recogniser as cut from the page and after one, two and three clockwise
// quarter turns, and each reading is reduced to a score, the mean
// recognition distance (lower is better, 255 for no usable reading).
#include <cstring>

#include "core/status.h"
#include "core/tuning.h"
#include "recog/recog.h"

namespace {

// A rectangle is set when it spans more than one column and more than one
// row; the selection clears an unused one to all zero.
bool IsSet(const OrientRect &rc) { return rc.left != rc.right && rc.top != rc.bottom; }

// Clips rc to the page (0 .. nWidth - 1, 0 .. nHeight - 1). false when what
// is left is not a sample: nothing of it lies on the page, or only one
// column or one row does (like a rectangle that is not set).
bool ClipToPage(OrientRect &rc, int32_t nWidth, int32_t nHeight)
{
    if (rc.left < 0)
        rc.left = 0;
    if (rc.top < 0)
        rc.top = 0;
    if (rc.right > nWidth - 1)
        rc.right = nWidth - 1;
    if (rc.bottom > nHeight - 1)
        rc.bottom = nHeight - 1;
    return rc.left < rc.right && rc.top < rc.bottom;
}

// The four readings. bFirstVertical is the direction of the lines as the
// sample stands before the first turn; each quarter turn swaps it.
int32_t ReadFourWays(OrientVote &vote, RecogContext &context, COrtImage &sample, int32_t bFirstVertical)
{
    for (int32_t i = 0; i < 4; ++i) {
        if (i > 0) {
            sample.m_bVertical = (bFirstVertical + i) & 1;
            const int nTurn = sample.Rotate90();
            if (nTurn != 0)
                return nTurn;
        }
        context.RecognizeSample(sample);
        vote.dScore[i] = ScoreResults(context);
        context.m_results.RemoveAll();
    }
    return 0;
}

// Puts the sample into the bitmap: the crop of the page with its ruling
// lines erased, or, with skipCrop, the bitmap as the caller left it.
// 1 when the sample is ready, 0 when memory ran out, -1 when there is
// nothing to test: the rectangle is inverted, or lies off the page but for
// at most one column or row, or (skipCrop) the bitmap has no pixels.
int32_t PrepareSample(const OrientContext &ctx, const OrientRect &rect, COrtImage &sample, uint8_t skipCrop, int32_t rowMode)
{
    if (rect.left > rect.right || rect.top > rect.bottom)
        return -1;
    if (skipCrop != 0)
        return sample.m_ppRows != nullptr ? 1 : -1;
    // The selection keeps its rectangles on the page; clipping here makes
    // sure that a crop never reads outside the page rows whatever it gets.
    OrientRect rc = rect;
    if (!ClipToPage(rc, ctx.params.nWidth, ctx.params.nHeight))
        return -1;
    if (!sample.CropFromRows(ctx.ppPageRows, rc))
        return 0;
    if (!sample.EraseRuleLines(rowMode))
        return 0;
    return 1;
}

} // namespace

int32_t TestSample(const OrientContext &ctx, SamplePair rects, OrientVote &vote, RecogContext &context, COrtImage &sample, uint8_t skipCrop)
{
    if (IsSet(rects.rcHorzSample)) {
        sample.m_bVertical = 0;
        const int32_t nReady = PrepareSample(ctx, rects.rcHorzSample, sample, skipCrop, 1);
        if (nReady == 0)
            return kTestNoMemoryHorz;
        if (nReady > 0) {
            const int32_t nResult = ReadFourWays(vote, context, sample, 0);
            if (nResult != 0)
                return nResult;
        }
    }
    if (IsSet(rects.rcVertSample)) {
        sample.m_bVertical = 1;
        const int32_t nReady = PrepareSample(ctx, rects.rcVertSample, sample, skipCrop, 0);
        if (nReady == 0)
            return kTestNoMemory;
        if (nReady > 0) {
            const int32_t nResult = ReadFourWays(vote, context, sample, 1);
            if (nResult != 0)
                return nResult;
        }
    }
    return 0;
}

double ScoreResults(const RecogContext &context)
{
    const int32_t n = context.m_results.m_nCount;
    int32_t nZero = 0;
    double dSum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const RecogResult &r = context.m_results.m_pData[i];
        uint16_t wCandidateCode;
        std::memcpy(&wCandidateCode, r.candidate + 0, sizeof wCandidateCode);
        if (r.wCode != wCandidateCode)
            continue;
        const uint8_t byDistance = r.candidate[10];
        if (byDistance == 0)
            ++nZero;
        else
            dSum += byDistance;
    }
    // 70 % of the results may carry no distance; more, and the reading is
    // of no use. The product is formed in 64 bits for very long lists.
    if (n == 0 || nZero > static_cast<int64_t>(n) * kMaxZeroDistancePercent / 100)
        return kNoReading;
    return dSum / static_cast<double>(n - nZero);
}
