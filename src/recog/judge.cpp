// Judging the four scores of one test: the threshold sets, the unread rule,
// the direct and spread rules of the sampling passes and the block rule of
// the fallback pass; and the answer of the call at the end of the search.
#include <algorithm>

#include "core/tuning.h"
#include "recog/rules.h"

namespace {

// The smallest of 255 and the scores other than the best one's.
double SecondScore(const double s[4], int32_t nBestIndex)
{
    // Starting at kNoReading means that, with no other score below 255, the margin is measured
    // from 255. The best is skipped by index, not value, so a tie for best gives a gap of 0.
    double dSecond = kNoReading;
    for (int32_t i = 0; i < 4; ++i)
        if (i != nBestIndex && s[i] < dSecond)
            dSecond = s[i];
    return dSecond;
}

int32_t CountUnread(const double s[4])
{
    int32_t n = 0;
    for (int32_t i = 0; i < 4; ++i)
        n += s[i] > kUnreadAbove;
    return n;
}

} // namespace

Thresholds ChooseThresholds(uint16_t highThresholds)
{
    if (highThresholds != 0)
        return Thresholds{kHighDirectCeiling, kHighMargin, kHighSpreadCeiling};
    return Thresholds{kLowDirectCeiling, kLowMargin, kLowSpreadCeiling};
}

double BestScore(const double s[4], int32_t *pBestIndex)
{
    double dBest = kNoReading;
    *pBestIndex = 0;
    for (int32_t i = 0; i < 4; ++i) {
        // The strict comparison keeps the lowest index on a tie: 30, 12, 12, 40 gives index 1.
        if (s[i] < dBest) {
            dBest = s[i];
            *pBestIndex = i;
        }
    }
    return dBest;
}

bool JudgeSample(const double s[4], const Thresholds &t)
{
    if (CountUnread(s) > kMaxUnreadTurns)
        return false;
    int32_t nBest;
    const double dBest = BestScore(s, &nBest);
    // A best score within the direct ceiling is settled here; failing the margin does not fall
    // through to the spread rule.
    if (dBest <= t.dDirectCeiling)
        return SecondScore(s, nBest) - dBest > t.dMargin;
    double sorted[4] = {s[0], s[1], s[2], s[3]};
    std::sort(sorted, sorted + 4);
    // The fourth score plays no part. Scores 10, 60, 70, 200 give (60 - 10) - (70 - 60) = 40 to
    // hold against the margin.
    return (sorted[1] - sorted[0]) - (sorted[2] - sorted[1]) >= t.dMargin && sorted[0] <= t.dSpreadCeiling;
}

bool JudgeBlockItem(const double s[4], const Thresholds &t)
{
    if (CountUnread(s) > kMaxUnreadTurns)
        return false;
    int32_t nBest;
    const double dBest = BestScore(s, &nBest);
    if (dBest > t.dSpreadCeiling)
        return false;
    // A gap equal to the margin passes here, while the direct rule of JudgeSample rejects it.
    return SecondScore(s, nBest) - dBest >= t.dMargin;
}

const char *VoteRuleName(VoteRule rule)
{
    switch (rule) {
    case VoteRule::kNone: return "none";
    case VoteRule::kPair: return "pair";
    case VoteRule::kRatio: return "ratio";
    case VoteRule::kOneVote: return "one vote";
    case VoteRule::kThreeIdentical: return "three identical";
    case VoteRule::kTwoVotes: return "two votes";
    }
    return "none";
}

int32_t OrientationAfterCheck(AgreementCheck check, const VoteVerdict &verdict, int32_t nWorking)
{
    // The verdict's code is read only on agreement, since CheckAgreement leaves it 0 otherwise.
    switch (check) {
    case AgreementCheck::kAgree: return verdict.nCode;
    case AgreementCheck::kDisagree: return 0;
    case AgreementCheck::kNoMemory: return nWorking;
    }
    return nWorking;
}

Answer FinalAnswer(const VoteVerdict &decision, const VoteVerdict &lastAgreement, int32_t nPending, int32_t nWorking)
{
    // A decision outranks a pending status, which is then dropped.
    if (decision.rule != VoteRule::kNone)
        return Answer{0, decision.nCode, decision.rule};
    if (nPending != 0)
        return Answer{nPending, 0, VoteRule::kNone};
    // lastAgreement supplies only the rule; the orientation comes from nWorking, so the caller
    // must keep the two in step.
    return Answer{0, nWorking, lastAgreement.rule};
}
