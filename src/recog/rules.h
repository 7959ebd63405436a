// The rules of the orientation search, in one place: judging the four
// scores of a test (which tests become votes), the agreement check over the
// votes, and the final decision. They decide and return; none of them
// writes the caller's record. The search driver (orient/search.cpp) applies
// them, and the nvorient command uses the same functions to explain what
// the library did.
//
//   ChooseThresholds    the threshold set of the second argument of AutoOrient
//   BestScore           the smallest score below 255 and its direction
//   JudgeSample         a test of the sampling passes: direct or spread rule
//   JudgeBlockItem      a test of a host-drawn layout item: the block rule
//   CheckAgreement      whether the votes agree (pair rule, ratio rule)
//   OrientationAfterCheck  the working orientation that a check leaves
//   DecideOrientation   the decision over one, two or three votes
//   FinalAnswer         status and orientation of the call at the end
#ifndef NVORIENT_RECOG_RULES_H
#define NVORIENT_RECOG_RULES_H

#include <cstdint>

#include "image/record_array.h"

// The four scores of one sample; dScore[i] is the score of the sample turned
// i quarter turns clockwise. 40 bytes.
struct OrientVote {
    int32_t nSample;
    double dScore[4];
};
static_assert(sizeof(OrientVote) == 40, "OrientVote");

// ---- judging one test ------------------------------------------------------

struct Thresholds {
    double dDirectCeiling; // largest best score for the direct rule
    double dMargin;        // distance between best and the rest
    double dSpreadCeiling; // largest best score for the spread and block rules
};

Thresholds ChooseThresholds(uint16_t highThresholds);

// The smallest of 255 and the four scores, and the lowest index holding it
// (0 when no score is below 255).
double BestScore(const double s[4], int32_t *pBestIndex);

// A test of the sampling passes: rejected with more than one unread score;
// a best score at most the direct ceiling needs the second best more than
// the margin above it; otherwise the three best s1 <= s2 <= s3 need
// (s2 - s1) - (s3 - s2) >= margin and s1 at most the spread ceiling.
bool JudgeSample(const double s[4], const Thresholds &t);

// A test of a host-drawn layout item: rejected with more than one unread
// score; the best must be at most the spread ceiling and the second best at
// least the margin above it.
bool JudgeBlockItem(const double s[4], const Thresholds &t);

// ---- the votes -------------------------------------------------------------

// The rule that settled an orientation.
enum class VoteRule : int32_t {
    kNone = 0,        // no rule decided
    kPair,            // agreement: two votes of one best direction
    kRatio,           // agreement: one vote whose best stands well clear
    kOneVote,         // decision: the one vote over the host's blocks
    kThreeIdentical,  // decision: three identical votes over the host's blocks
    kTwoVotes,        // decision: two votes that choose the same direction
};

// "none", "pair", "ratio", "one vote", "three identical", "two votes".
const char *VoteRuleName(VoteRule rule);

struct VoteVerdict {
    VoteRule rule;  // kNone: no decision, and nCode means nothing
    int32_t nCode;  // the orientation code, 0 to 3
};

enum class AgreementCheck : int32_t {
    kDisagree = 0, // the votes do not agree
    kAgree = 1,    // they agree: *pVerdict holds the rule and the code
    kNoMemory = 2, // the working table could not be allocated
};

// The agreement check, run after each new vote from the third on.
AgreementCheck CheckAgreement(const CRecordArray<OrientVote> &votes, VoteVerdict *pVerdict);

// The working orientation after a check: the agreed code, 0 when the votes
// do not agree, nWorking unchanged when the check had no memory.
int32_t OrientationAfterCheck(AgreementCheck check, const VoteVerdict &verdict, int32_t nWorking);

// The final decision over the votes: one vote, or three identical ones,
// when the host gave text blocks; two votes that choose the same direction
// by the truncated bound. kNone otherwise.
VoteVerdict DecideOrientation(const CRecordArray<OrientVote> &votes, bool bBlocksGiven);

// What the call answers.
struct Answer {
    int32_t nStatus;
    int32_t nOrientation;
    VoteRule rule; // the rule that gave nOrientation; kNone: none did
};

// The end of the search: a decision settles the orientation with status 0;
// without one the status is the pending one, with the orientation that the
// last agreement check left (nWorking) when it is 0, and 0 otherwise.
// lastAgreement is the verdict of the last agreement check (kNone when it
// did not agree or never ran).
Answer FinalAnswer(const VoteVerdict &decision, const VoteVerdict &lastAgreement, int32_t nPending, int32_t nWorking);

#endif
