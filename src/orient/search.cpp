// The orientation search: sampling passes that each test one line of text in
// the four quarter turns and keep clear results as votes, a fallback pass
// over the host's own layout items when no vote came out, and the final
// decision.
#include <algorithm>
#include <cmath>
#include <limits>

#include "image/dib.h"
#include "image/record_array.h"
#include "orient/context.h"
#include "orient/random.h"
#include "recog/recog.h"
#include "region/region.h"

namespace {

// Every score above this is a reading without usable results.
const double kUnread = 254.9;

struct Thresholds {
    double dDirectCeiling; // largest best score for the direct rule
    double dMargin;        // distance between best and the rest
    double dSpreadCeiling; // largest best score for the spread and block rules
};

Thresholds ChooseThresholds(uint16_t highThresholds)
{
    if (highThresholds != 0)
        return Thresholds{70, 50, 130};
    return Thresholds{28, 20, 50};
}

// The smallest of 255 and the four scores, and the lowest index holding it
// (0 when no score is below 255).
double BestScore(const double s[4], int *pBestIndex)
{
    double dBest = 255.0;
    *pBestIndex = 0;
    for (int i = 0; i < 4; ++i) {
        if (s[i] < dBest) {
            dBest = s[i];
            *pBestIndex = i;
        }
    }
    return dBest;
}

// The smallest of 255 and the scores other than the best one's.
double SecondScore(const double s[4], int nBestIndex)
{
    double dSecond = 255.0;
    for (int i = 0; i < 4; ++i)
        if (i != nBestIndex && s[i] < dSecond)
            dSecond = s[i];
    return dSecond;
}

int CountUnread(const double s[4])
{
    int n = 0;
    for (int i = 0; i < 4; ++i)
        n += s[i] > kUnread;
    return n;
}

// Judging a sample of the page: the direct rule for a clearly good best
// score, the spread rule otherwise.
bool AcceptSample(const double s[4], const Thresholds &t)
{
    if (CountUnread(s) > 1)
        return false;
    int nBest;
    const double dBest = BestScore(s, &nBest);
    if (dBest <= t.dDirectCeiling)
        return SecondScore(s, nBest) - dBest > t.dMargin;
    double sorted[4] = {s[0], s[1], s[2], s[3]};
    std::sort(sorted, sorted + 4);
    return (sorted[1] - sorted[0]) - (sorted[2] - sorted[1]) >= t.dMargin && sorted[0] <= t.dSpreadCeiling;
}

// Judging a host-drawn layout item: no direct ceiling, no spread test, and a
// margin that may be met exactly.
bool AcceptBlockItem(const double s[4], const Thresholds &t)
{
    if (CountUnread(s) > 1)
        return false;
    int nBest;
    const double dBest = BestScore(s, &nBest);
    if (dBest > t.dSpreadCeiling)
        return false;
    return SecondScore(s, nBest) - dBest >= t.dMargin;
}

// Runs the four-way test and says whether it wrote all four scores. Scores
// start as NaN, so a test that ran out of memory part way, or found no
// rectangle to test, is never judged on values it did not write.
bool TestAllFour(const SamplePair &rects, OrientVote &vote, RecogContext &recog, COrtImage &image, uint8_t skipCrop)
{
    for (double &d : vote.dScore)
        d = std::numeric_limits<double>::quiet_NaN();
    if (TestSample(rects, vote, recog, image, skipCrop) != 0)
        return false;
    for (double d : vote.dScore)
        if (std::isnan(d))
            return false;
    return true;
}

// The fallback pass: the host draws each item of its layout blocks of types
// 2 and 18 into a bitmap of ours, and we test that bitmap as it stands. It
// goes through every block; agreement or a failed store ends only the items
// of the current block. Returns the pending status.
int32_t RunFallbackPass(PageLayout *pLayout, CRecordArray<OrientVote> &votes, RecogContext &recog, OrientVote &vote,
                        int32_t &nVote, const Thresholds &t, int32_t nPending)
{
    if (pLayout == nullptr || pLayout->pLayoutBlocks == nullptr)
        return nPending;
    COrtImage block; // 300 x 300 dpi: host items carry no resolution
    for (int32_t b = 0; b < pLayout->nLayoutBlockCount; ++b) {
        const LayoutBlock &lb = pLayout->pLayoutBlocks[b];
        if ((lb.byType != 2 && lb.byType != 18) || lb.pItems == nullptr)
            continue;
        const int32_t nItems = lb.pItems->nItemCount;
        for (int32_t j = 0; j < nItems; ++j) {
            RecogRequest blockImage = {};
            recog.RequestBlockImage(pLayout, b, j, &blockImage, 0);
            const int32_t w0 = blockImage.nWidth, h0 = blockImage.nHeight;
            // An item without size, or one we cannot make a bitmap for, is
            // skipped: the host is never handed a row table that does not
            // exist.
            if (w0 <= 0 || h0 <= 0 || !block.Create(w0, h0, 1))
                continue;
            blockImage.ppRows = block.m_ppRows;
            recog.RequestBlockImage(pLayout, b, j, &blockImage, 1);
            // The host may lower the size, never raise it: a raised value is
            // held to the bitmap we made.
            const int32_t w = std::min(blockImage.nWidth, w0);
            const int32_t h = std::min(blockImage.nHeight, h0);
            if (w <= 0 || h <= 0)
                continue;
            block.m_nWidth = w;
            block.m_nHeight = h;

            SamplePair pair = {};
            const OrientRect whole = {0, 0, w - 1, h - 1};
            if (blockImage.byDirection == 0)
                pair.rcHorzSample = whole;
            else
                pair.rcVertSample = whole;
            if (!TestAllFour(pair, vote, recog, block, 1) || !AcceptBlockItem(vote.dScore, t))
                continue;

            nPending = 0;
            vote.nSample = nVote;
            if (votes.Add(vote) < 0) {
                nPending = 4;
                break;
            }
            if (votes.m_nCount >= 3 && CheckAgreement(votes)) {
                nPending = 0;
                break;
            }
            ++nVote;
        }
    }
    return nPending;
}

} // namespace

int32_t RunOrientSearch(AutoOrientParams *pCaller, uint16_t highThresholds)
{
    OrientContext &g = g_orientContext;

    // The call's resources, released in the reverse order: work image,
    // recogniser context, votes.
    CRecordArray<OrientVote> votes;
    InitCallState();
    RecogContext recog;
    COrtImage work;
    work.m_nXRes = g.params.nXRes;
    work.m_nYRes = g.params.nYRes;
    recog.SetCallbacks(g.params.pfnRecognize, g.params.pfnBlockImage);

    // The same page and block count always give the same samples.
    OrientSrand(static_cast<uint32_t>(g.params.nBlockCount));
    const Thresholds t = ChooseThresholds(highThresholds);

    const int64_t nBudget = std::min<int64_t>(15, static_cast<int64_t>(g.params.nBlockCount) + 5);
    int32_t nPending = 0;
    int32_t nVote = 0;
    OrientVote vote = {};
    for (int32_t nPass = 0; nPass < nBudget; ++nPass) {
        if (g.params.pBlocks != nullptr)
            nPending = SelectBlockSample(g.samples, g.params.pBlocks, g.params.nBlockCount, nPass);
        else
            nPending = SampleRandomRegion(OrientRand());

        if (nPending == 1)
            continue;
        if (nPending == 2) {
            // The host's blocks hold no text: nothing to decide.
            pCaller->nOrientation = 0;
            return 0;
        }
        if (nPending != 0) {
            nPending = 29;
            break;
        }

        vote.nSample = nVote;
        if (!TestAllFour(g.samples, vote, recog, work, 0) || !AcceptSample(vote.dScore, t))
            continue;
        if (votes.Add(vote) < 0) {
            pCaller->nOrientation = 0;
            return 4;
        }
        if (votes.m_nCount >= 3 && CheckAgreement(votes)) {
            nPending = 0;
            break;
        }
        ++nVote;
    }

    if (votes.m_nCount == 0)
        nPending = RunFallbackPass(pCaller->pLayout, votes, recog, vote, nVote, t, nPending);

    const int32_t nStatus = DecideOrientation(votes, nPending);
    pCaller->nOrientation = g.params.nOrientation;
    return nStatus;
}
