// The orientation search: the checks on the caller's record, sampling passes
// that each test one line of text in the four quarter turns and keep clear
// results as votes, a fallback pass over the host's own layout items when no
// vote came out, and the final decision. This is the one place that writes
// the caller's answer.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/status.h"
#include "core/tuning.h"
#include "image/dib.h"
#include "image/record_array.h"
#include "orient/search.h"
#include "recog/recog.h"
#include "recog/rules.h"
#include "region/region.h"

namespace {

// The state of the search that the rules do not keep: the votes, the vote
// under construction and its number, the working orientation and the
// verdict of the last agreement check, and whom to tell.
struct Search {
    OrientContext &ctx;
    const Thresholds t;
    const OrientObserver *pObserver;
    CRecordArray<OrientVote> votes;
    OrientVote vote = {};
    int32_t nVote = 0;
    int32_t nWorking;                                // the working orientation
    VoteVerdict lastAgreement = {VoteRule::kNone, 0}; // of the last check that had memory

    Search(OrientContext &c, uint16_t highThresholds, const OrientObserver *pObs)
        : ctx(c), t(ChooseThresholds(highThresholds)), pObserver(pObs), nWorking(c.params.nOrientation)
    {
    }

    // Appends the vote under construction; false when memory ran out.
    bool Store()
    {
        vote.nSample = nVote;
        return votes.Add(vote) >= 0;
    }

    // From the third vote on: true when the votes now agree.
    bool Agreed()
    {
        if (votes.m_nCount < kAgreementFromVotes)
            return false;
        VoteVerdict verdict;
        const AgreementCheck check = CheckAgreement(votes, &verdict);
        nWorking = OrientationAfterCheck(check, verdict, nWorking);
        if (check != AgreementCheck::kNoMemory)
            lastAgreement = verdict;
        return check == AgreementCheck::kAgree;
    }

    void Report(const SampleTestReport &report) const
    {
        if (pObserver != nullptr && pObserver->pfnSampleTested != nullptr)
            pObserver->pfnSampleTested(pObserver->pUser, report);
    }
};

// Writes the answer into the caller's record, tells the observer, and
// returns the status.
int32_t Deliver(AutoOrientParams *pCaller, const Answer &answer, int32_t nVotes, const OrientObserver *pObserver)
{
    pCaller->nOrientation = answer.nOrientation;
    if (pObserver != nullptr && pObserver->pfnDecided != nullptr)
        pObserver->pfnDecided(pObserver->pUser, DecisionReport{answer.nStatus, answer.nOrientation, answer.rule, nVotes});
    return answer.nStatus;
}

// Runs the four-way test and says whether it wrote all four scores. Scores
// start as NaN, so a test that ran out of memory part way, or found no
// rectangle to test, is never judged on values it did not write.
bool TestAllFour(const OrientContext &ctx, const SamplePair &rects, OrientVote &vote, RecogContext &recog,
                 COrtImage &image, uint8_t skipCrop)
{
    for (double &d : vote.dScore)
        d = std::numeric_limits<double>::quiet_NaN();
    if (TestSample(ctx, rects, vote, recog, image, skipCrop) != kTestDone)
        return false;
    for (double d : vote.dScore)
        if (std::isnan(d))
            return false;
    return true;
}

SampleTestReport MakeReport(const SamplePair &rects, const OrientVote &vote, bool bAccepted)
{
    SampleTestReport r = {};
    const bool bHorz = rects.rcHorzSample.left != rects.rcHorzSample.right &&
                       rects.rcHorzSample.top != rects.rcHorzSample.bottom;
    r.rcSample = bHorz ? rects.rcHorzSample : rects.rcVertSample;
    r.bVertical = !bHorz;
    for (int32_t i = 0; i < 4; ++i)
        r.dScore[i] = vote.dScore[i];
    r.bAccepted = bAccepted;
    r.nPass = -1;
    r.nLayoutBlock = -1;
    r.nLayoutItem = -1;
    return r;
}

// The fallback pass: the host draws each item of its layout blocks of types
// 2 and 18 into a bitmap of ours, and we test that bitmap as it stands. It
// goes through every block; agreement or a failed store ends only the items
// of the current block. Returns the pending status.
int32_t RunFallbackPass(Search &s, PageLayout *pLayout, RecogContext &recog, int32_t nPending)
{
    if (pLayout == nullptr || pLayout->pLayoutBlocks == nullptr)
        return nPending;
    COrtImage block; // 300 x 300 dpi: host items carry no resolution
    for (int32_t b = 0; b < pLayout->nLayoutBlockCount; ++b) {
        const LayoutBlock &lb = pLayout->pLayoutBlocks[b];
        if ((lb.byType != kLayoutTypeText && lb.byType != kLayoutTypeTextAlt) || lb.pItems == nullptr)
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
            if (!TestAllFour(s.ctx, pair, s.vote, recog, block, 1))
                continue;
            const bool bAccepted = JudgeBlockItem(s.vote.dScore, s.t);
            SampleTestReport report = MakeReport(pair, s.vote, bAccepted);
            report.bLayoutItem = true;
            report.nLayoutBlock = b;
            report.nLayoutItem = j;
            s.Report(report);
            if (!bAccepted)
                continue;

            nPending = NVORIENT_STATUS_OK;
            if (!s.Store()) {
                nPending = NVORIENT_STATUS_NO_MEMORY;
                break;
            }
            if (s.Agreed()) {
                nPending = NVORIENT_STATUS_OK;
                break;
            }
            ++s.nVote;
        }
    }
    return nPending;
}

bool SameRect(const OrientRect &a, const OrientRect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The samples that the passes of one call have tested. A selection may land
// on a sample tested before (random windows that find the same line, a
// block with fewer lines than passes); reading it again gives the same four
// scores, and counting them as another vote would count one piece of
// evidence twice, so the pass leaves it untested.
struct TestedSamples {
    SamplePair pairs[kMaxPasses];
    int32_t nCount = 0;

    // True when pair was tested before; otherwise notes it.
    bool Repeat(const SamplePair &pair)
    {
        for (int32_t i = 0; i < nCount; ++i)
            if (SameRect(pairs[i].rcHorzSample, pair.rcHorzSample) &&
                SameRect(pairs[i].rcVertSample, pair.rcVertSample))
                return true;
        if (nCount < kMaxPasses)
            pairs[nCount++] = pair;
        return false;
    }
};

} // namespace

int32_t RunOrientSearch(OrientContext &ctx, AutoOrientParams *pCaller, uint16_t highThresholds,
                        const OrientObserver *pObserver)
{
    const Answer kNothing = {NVORIENT_STATUS_OK, 0, VoteRule::kNone};
    if (StartCall(ctx, *pCaller))
        return Deliver(pCaller, kNothing, 0, pObserver);
    // A record that cannot be used fails before any page memory is read or
    // the host is called: without a recogniser nothing can be read, and a
    // page without rows or pixels holds no sample.
    const AutoOrientParams &p = ctx.params;
    if (p.pfnRecognize == nullptr)
        return Deliver(pCaller, Answer{NVORIENT_STATUS_UNUSABLE, 0, VoteRule::kNone}, 0, pObserver);
    if (p.ppRows == nullptr || p.nWidth <= 0 || p.nHeight <= 0)
        return Deliver(pCaller, Answer{NVORIENT_STATUS_NO_SAMPLE, 0, VoteRule::kNone}, 0, pObserver);

    // The call's resources, released in the reverse order: work image,
    // recogniser context, votes.
    Search s(ctx, highThresholds, pObserver);
    InitCallState(ctx);
    RecogContext recog;
    COrtImage work;
    work.m_nXRes = p.nXRes;
    work.m_nYRes = p.nYRes;
    recog.SetCallbacks(p.pfnRecognize, p.pfnBlockImage);

    // The same page and block count always give the same samples.
    OrientSrand(ctx, static_cast<uint32_t>(p.nBlockCount));

    const int64_t nBudget = std::min<int64_t>(kMaxPasses, static_cast<int64_t>(p.nBlockCount) + kExtraPasses);
    TestedSamples tested;
    int32_t nPending = NVORIENT_STATUS_OK;
    for (int32_t nPass = 0; nPass < nBudget; ++nPass) {
        if (p.pBlocks != nullptr)
            nPending = SelectBlockSample(ctx, ctx.samples, p.pBlocks, p.nBlockCount, nPass);
        else
            nPending = SampleRandomRegion(ctx, OrientRand(ctx));

        if (nPending == kNoSampleInPass)
            continue;
        if (nPending == kNoTextBlock) // the host's blocks hold no text: nothing to decide
            return Deliver(pCaller, kNothing, s.votes.m_nCount, pObserver);
        if (nPending != kSampleReady) {
            nPending = NVORIENT_STATUS_NO_MEMORY_BLOCKS;
            break;
        }

        if (tested.Repeat(ctx.samples))
            continue;
        s.vote.nSample = s.nVote;
        if (!TestAllFour(ctx, ctx.samples, s.vote, recog, work, 0))
            continue;
        const bool bAccepted = JudgeSample(s.vote.dScore, s.t);
        SampleTestReport report = MakeReport(ctx.samples, s.vote, bAccepted);
        report.nPass = nPass;
        s.Report(report);
        if (!bAccepted)
            continue;
        if (!s.Store())
            return Deliver(pCaller, Answer{NVORIENT_STATUS_NO_MEMORY, 0, VoteRule::kNone}, s.votes.m_nCount,
                           pObserver);
        if (s.Agreed()) {
            nPending = NVORIENT_STATUS_OK;
            break;
        }
        ++s.nVote;
    }

    if (s.votes.m_nCount == 0)
        nPending = RunFallbackPass(s, pCaller->pLayout, recog, nPending);

    const VoteVerdict decision = DecideOrientation(s.votes, p.pBlocks != nullptr);
    return Deliver(pCaller, FinalAnswer(decision, s.lastAgreement, nPending, s.nWorking), s.votes.m_nCount,
                   pObserver);
}
