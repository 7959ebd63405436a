// The rules that turn votes into an orientation: the agreement check that
// may end the search early, and the final decision over few votes. Both
// return what they decide; the search keeps the working orientation.
#include "core/tuning.h"
#include "image/alloc.h"
#include "recog/rules.h"

namespace {

// A score truncated toward zero. Scores lie between 0 and 255; the clamp
// only keeps the conversion defined for values no score can take.
int32_t Truncate(double d)
{
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Ranks the four directions of a vote and keeps the best three. Equal
// scores: direction 1 goes before direction 0, every later direction goes
// behind an earlier one.
// The ranking of one vote, for the agreement check.
struct VoteSummary {
    int32_t nBestDir;
    int32_t nBestScore;
    int32_t nSecondDir;
    int32_t nSecondScore;
    int32_t nNextGap;
};

VoteSummary Summarise(const OrientVote &vote)
{
    const double *s = vote.dScore;
    int32_t order[3];
    if (s[1] <= s[0]) {
        order[0] = 1;
        order[1] = 0;
    } else {
        order[0] = 0;
        order[1] = 1;
    }
    int32_t nRanked = 2;
    for (int32_t d = 2; d <= 3; ++d) {
        // The first place whose score is above s[d]; a full ranking drops
        // its last entry to make room, and s[d] below none is left out.
        int32_t place = 0;
        while (place < nRanked && !(s[d] < s[order[place]]))
            ++place;
        if (place == 3)
            continue;
        const int32_t nLast = nRanked < 3 ? nRanked : 2;
        for (int32_t k = nLast; k > place; --k)
            order[k] = order[k - 1];
        order[place] = d;
        if (nRanked < 3)
            ++nRanked;
    }
    VoteSummary v;
    v.nBestDir = order[0];
    v.nBestScore = Truncate(s[order[0]]);
    v.nSecondDir = order[1];
    v.nSecondScore = Truncate(s[order[1]]);
    v.nNextGap = Truncate(s[order[2]] - s[order[1]]);
    return v;
}

// The direction of the smallest score below 255 (ties: the lower
// direction), or -1 when none is below 255. With bTruncateBound, each
// choice lowers the bound to its score truncated toward zero, so a later
// direction wins only below the whole-number part of the current choice.
int32_t ChooseDirection(const OrientVote &vote, bool bTruncateBound)
{
    int32_t nChoice = -1;
    double dBound = kNoReading;
    for (int32_t i = 0; i < 4; ++i) {
        if (vote.dScore[i] < dBound) {
            nChoice = i;
            dBound = bTruncateBound ? static_cast<double>(Truncate(vote.dScore[i])) : vote.dScore[i];
        }
    }
    return nChoice;
}

bool SameScores(const OrientVote &a, const OrientVote &b)
{
    for (int32_t i = 0; i < 4; ++i)
        if (!(a.dScore[i] == b.dScore[i]))
            return false;
    return true;
}

} // namespace

AgreementCheck CheckAgreement(const CRecordArray<OrientVote> &votes, VoteVerdict *pVerdict)
{
    *pVerdict = VoteVerdict{VoteRule::kNone, 0};
    const int32_t n = votes.m_nCount;
    VoteSummary *pTable = NewArray<VoteSummary>(n > 0 ? static_cast<size_t>(n) : 0);
    if (pTable == nullptr)
        return AgreementCheck::kNoMemory;
    for (int32_t i = 0; i < n; ++i)
        pTable[i] = Summarise(votes.m_pData[i]);

    // Pair rule: two votes with the same best direction and different best
    // scores. Equal truncated scores never pair, so a sample read twice
    // with the same result does not agree with itself.
    for (int32_t i = 0; i < n && pVerdict->rule == VoteRule::kNone; ++i) {
        if (pTable[i].nBestScore == 255)
            continue;
        for (int32_t j = i + 1; j < n; ++j) {
            if (pTable[j].nBestDir == pTable[i].nBestDir && pTable[j].nBestScore != pTable[i].nBestScore) {
                *pVerdict = VoteVerdict{VoteRule::kPair, pTable[i].nBestDir};
                break;
            }
        }
    }
    // Ratio rule: one vote whose best score stands well clear of the
    // second, measured against the gap from the second to the third; never
    // among exactly three votes.
    if (pVerdict->rule == VoteRule::kNone && n != 3) {
        for (int32_t i = 0; i < n; ++i) {
            const VoteSummary &v = pTable[i];
            const int64_t nLimit = 3 * (static_cast<int64_t>(v.nSecondScore) - v.nBestScore) / 2;
            if (v.nNextGap < nLimit) {
                *pVerdict = VoteVerdict{VoteRule::kRatio, v.nBestDir};
                break;
            }
        }
    }
    DeleteArray(pTable);
    return pVerdict->rule != VoteRule::kNone ? AgreementCheck::kAgree : AgreementCheck::kDisagree;
}

VoteVerdict DecideOrientation(const CRecordArray<OrientVote> &votes, bool bBlocksGiven)
{
    const int32_t n = votes.m_nCount;
    const OrientVote *v = votes.m_pData;
    if (bBlocksGiven && (n == 1 || n == 3)) {
        // One vote, or three identical ones: the best direction of vote 0.
        if (n == 1 || (SameScores(v[0], v[1]) && SameScores(v[1], v[2]))) {
            const int32_t d = ChooseDirection(v[0], false);
            if (d >= 0)
                return VoteVerdict{n == 1 ? VoteRule::kOneVote : VoteRule::kThreeIdentical, d};
        }
    } else if (n == 2) {
        const int32_t d0 = ChooseDirection(v[0], true);
        const int32_t d1 = ChooseDirection(v[1], true);
        if (d0 >= 0 && d0 == d1)
            return VoteVerdict{VoteRule::kTwoVotes, d0};
    }
    return VoteVerdict{VoteRule::kNone, 0};
}
