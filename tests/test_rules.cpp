// Judging the four scores of a test (the direct, spread and block rules of
// both threshold sets), the best score, the names of the rules that decide,
// and the final answer of a call.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recog/rules.h"

namespace {

// Drives the rules that turn scores into an orientation, from the four scores of one item up to
// the answer of a call. The index of a score is the orientation code it speaks for; lower is
// better, and 255 counts as unread. The tests follow that path: a flag picks the thresholds, the
// scores are judged by them, votes gathered in an array are checked for agreement and for a
// decision, and the last step combines both verdicts with a status and a working orientation.
struct JudgeCase {
    double s[4];
    bool high;
    bool samplingVote, blockVote;
};

TEST(JudgeRules, SamplingAndBlockRulesOfBothThresholdSets)
{
    // The spread is the gap between the two lowest scores less the gap between the second and the
    // third. For 40, 80, 90, 100 that is 40 - 10 = 30, enough for the low margin of 20; for 45,
    // 65, 200, 255 it is 20 - 135, far below it. The order of the scores does not matter: 12 at
    // index 1 is still the best of its row.
    const JudgeCase cases[] = {
        {{10, 31, 60, 255}, false, true, true},     // one unread score; 21 above the margin
        {{10, 30, 60, 255}, false, false, true},    // margin exactly 20: direct rule rejects
        {{10, 40, 255, 255}, false, false, false},  // two unread scores
        {{40, 80, 90, 100}, false, true, true},     // spread (40) - (10) = 30
        {{40, 80, 90, 100}, true, false, false},    // high: direct rule, 40 not above 50
        {{60, 100, 110, 120}, false, false, false}, // best above the spread ceiling
        {{45, 65, 200, 255}, false, false, true},   // spread fails; the block rule accepts
        {{255, 255, 255, 255}, false, false, false},
        {{90, 12, 95, 99}, false, true, true},
        {{100, 160, 170, 175}, true, true, true},   // high: spread 60 - 10 >= 50, 100 <= 130
        {{28, 48.5, 90, 95}, false, true, true},    // best at the direct ceiling: direct rule
        {{50, 90, 100, 200}, false, true, true},    // best at the spread ceiling: spread 40 - 10
        {{10, 31, 254.9, 255}, false, true, true},  // 254.9 is not above 254.9: one unread
    };
    for (const JudgeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s[0] << " " << c.s[1] << " " << c.s[2] << " " << c.s[3]
                                        << (c.high ? " high" : " low"));
        // Both judges get the same thresholds yet may disagree: with 10 and 30 the margin is
        // exactly 20, which JudgeSample rejects and JudgeBlockItem accepts.
        const Thresholds t = ChooseThresholds(c.high ? 1 : 0);
        EXPECT_EQ(JudgeSample(c.s, t), c.samplingVote);
        EXPECT_EQ(JudgeBlockItem(c.s, t), c.blockVote);
    }
}

TEST(JudgeRules, AnyNonZeroFlagSelectsTheHighSet)
{
    // 0x8000 has a clear low byte, so a flag compared with 1 or narrowed to eight bits would fail
    // here.
    const Thresholds low = ChooseThresholds(0), high = ChooseThresholds(0x8000);
    EXPECT_EQ(low.dDirectCeiling, 28);
    EXPECT_EQ(low.dMargin, 20);
    EXPECT_EQ(low.dSpreadCeiling, 50);
    EXPECT_EQ(high.dDirectCeiling, 70);
    EXPECT_EQ(high.dMargin, 50);
    EXPECT_EQ(high.dSpreadCeiling, 130);
}

TEST(JudgeRules, BestScoreIsTheLowestIndexAmongEquals)
{
    // The results are those of a search that starts with 255 at index 0 and moves only to a
    // strictly lower score. That is why 300, 256, 255, 260 gives index 0, although 255 itself
    // stands at index 2.
    const struct {
        double s[4];
        double best;
        int32_t index;
    } cases[] = {
        {{30, 30, 50, 60}, 30, 0},
        {{50, 60, 30, 30}, 30, 2},
        {{255, 255, 255, 255}, 255, 0},
        {{255, 255, 255, 254.5}, 254.5, 3},
        {{300, 256, 255, 260}, 255, 0}, // nothing below 255
    };
    for (const auto &c : cases) {
        // -1 is no valid index, so an index left unwritten shows up even where 0 is expected.
        int32_t index = -1;
        EXPECT_EQ(BestScore(c.s, &index), c.best);
        EXPECT_EQ(index, c.index);
    }
}

// The caller owns the returned array and must delete it. Each inner list must hold as many doubles
// as dScore, because the copy takes that many bytes whatever the length of the list.
CRecordArray<OrientVote> *MakeVotes(const std::vector<std::vector<double>> &scores)
{
    auto *votes = new CRecordArray<OrientVote>;
    for (const auto &s : scores) {
        OrientVote v = {};
        std::memcpy(v.dScore, s.data(), sizeof v.dScore);
        EXPECT_GE(votes->Add(v), 0);
    }
    return votes;
}

TEST(VoteRules, EachVerdictNamesItsRule)
{
    // In the pair row, 20.4 and 21.2 are both best at index 2, so code 2 wins although the lowest
    // score of all, 15, points to 0. A single vote of 10 against 40 passes the ratio rule, while
    // 20 against 60 does not, so there only the repetition decides.
    const struct {
        const char *name;
        std::vector<std::vector<double>> votes;
        bool bBlocks;
        VoteRule agreement, decision;
        int32_t code;
    } cases[] = {
        {"pair", {{90, 90, 20.4, 95}, {90, 95, 21.2, 90}, {15, 80, 90, 95}}, false, VoteRule::kPair,
         VoteRule::kNone, 2},
        {"ratio", {{40, 10, 60, 65}}, false, VoteRule::kRatio, VoteRule::kNone, 1},
        {"one vote over blocks", {{255, 255, 255, 40}}, true, VoteRule::kRatio, VoteRule::kOneVote, 3},
        {"three identical over blocks", {{60, 20, 70, 80}, {60, 20, 70, 80}, {60, 20, 70, 80}}, true,
         VoteRule::kNone, VoteRule::kThreeIdentical, 1},
        {"two votes", {{50, 60, 20, 30}, {90, 90, 5, 6}}, false, VoteRule::kPair, VoteRule::kTwoVotes, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CRecordArray<OrientVote> *votes = MakeVotes(c.votes);
        VoteVerdict agreed;
        CheckAgreement(*votes, &agreed);
        EXPECT_EQ(agreed.rule, c.agreement);
        const VoteVerdict decided = DecideOrientation(*votes, c.bBlocks);
        EXPECT_EQ(decided.rule, c.decision);
        // The two votes row yields both verdicts, and its code is then read from the decision; the
        // agreement supplies the code only where no decision was reached.
        const VoteVerdict &v = c.decision != VoteRule::kNone ? decided : agreed;
        EXPECT_EQ(v.nCode, c.code);
        delete votes;
    }
    EXPECT_STREQ(VoteRuleName(VoteRule::kNone), "none");
    EXPECT_STREQ(VoteRuleName(VoteRule::kPair), "pair");
    EXPECT_STREQ(VoteRuleName(VoteRule::kTwoVotes), "two votes");
}

TEST(VoteRules, FinalAnswer)
{
    const VoteVerdict none = {VoteRule::kNone, 0};
    const VoteVerdict two = {VoteRule::kTwoVotes, 2};
    const VoteVerdict pair = {VoteRule::kPair, 3};
    // A decision turns even the pending status 29 into 0. Without one, a non-zero status is passed
    // on and discards the agreement: status 4 with a pair for 3 gives orientation 0. Only at
    // status 0 does the agreement count, and after it the working orientation.
    const struct {
        const char *name;
        VoteVerdict decision, agreement;
        int32_t pending, working;
        Answer want;
    } cases[] = {
        {"a decision settles, whatever the status", two, pair, 29, 3, {0, 2, VoteRule::kTwoVotes}},
        {"the last agreement stands with status 0", none, pair, 0, 3, {0, 3, VoteRule::kPair}},
        {"no rule: the working orientation", none, none, 0, 1, {0, 1, VoteRule::kNone}},
        {"a failure status: orientation 0, no rule", none, pair, 4, 3, {4, 0, VoteRule::kNone}},
        {"no sample", none, none, 1, 2, {1, 0, VoteRule::kNone}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = FinalAnswer(c.decision, c.agreement, c.pending, c.working);
        EXPECT_EQ(a.nStatus, c.want.nStatus);
        EXPECT_EQ(a.nOrientation, c.want.nOrientation);
        EXPECT_EQ(a.rule, c.want.rule);
    }
}

} // namespace
