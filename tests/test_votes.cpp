// The agreement check (ranking of a vote, pair rule, ratio rule, its
// table's out-of-memory exit) and the final decision over one, two and
// three votes, with and without host text blocks, and its status path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recog/rules.h"
#include "support/fault.h"

namespace {

// The index is a direction and a lower score is better, with 255 as the bound a score must beat to
// count: {255, 255, 255, 40} chooses direction 3. The array sits in a struct so that votes can be
// elements of a std::vector and be written as nested braces in the case tables.
struct Scores {
    double s[4];
};

// A vote array holding the given scores, numbered from 0.
class Votes {
public:
    // EXPECT_GE is used because a constructor cannot hold an ASSERT. A failed Add is therefore
    // reported but does not stop the test, which goes on with fewer votes than its case lists.
    explicit Votes(const std::vector<Scores> &scores)
    {
        int32_t n = 0;
        for (const Scores &sc : scores) {
            OrientVote v;
            v.nSample = n++;
            // The size comes from the destination, so dScore and Scores::s must keep the same
            // element type and count.
            std::memcpy(v.dScore, sc.s, sizeof v.dScore);
            EXPECT_GE(m_votes.Add(v), 0);
        }
    }
    // The reference points into this object, so the Votes must outlive every use of it.
    const CRecordArray<OrientVote> &Get() const { return m_votes; }

private:
    CRecordArray<OrientVote> m_votes;
};

// Formats votes for failure messages. to_string writes six decimals and the cut at five characters
// keeps the start, so 20.4 shows as 20.40 and 255 as 255.0. Differences further down are not
// visible in the text.
std::string Describe(const std::vector<Scores> &votes)
{
    std::string d;
    for (const Scores &v : votes) {
        d += "(";
        for (int i = 0; i < 4; ++i)
            d += std::to_string(v.s[i]).substr(0, 5) + (i < 3 ? ", " : ")");
    }
    return d;
}

// The search's use of the rules, for a working orientation that starts
// at a marker: an agreement check, or the final decision with or without
// host text blocks.
class CallState {
public:
    // bBlocks matters to Decide alone; Check never looks at it. nOrientation is what the working
    // orientation keeps if neither call replaces it.
    CallState(bool bBlocks, int32_t nOrientation) : m_bBlocks(bBlocks), m_nWorking(nOrientation) {}

    // Returns 1 on agreement and 0 otherwise, and moves the working orientation along. The cases
    // expect the agreed direction after an agreement, 0 after a completed check without one, and
    // the old value when the table could not be allocated. The return value alone does not
    // separate the last two.
    int32_t Check(const CRecordArray<OrientVote> &votes)
    {
        VoteVerdict verdict;
        const AgreementCheck check = CheckAgreement(votes, &verdict);
        m_nWorking = OrientationAfterCheck(check, verdict, m_nWorking);
        // Runs on every path, the out-of-memory one included: a verdict names a rule exactly when
        // the check agrees.
        EXPECT_EQ(check == AgreementCheck::kAgree, verdict.rule != VoteRule::kNone);
        return check == AgreementCheck::kAgree ? 1 : 0;
    }

    // Passes an empty verdict, so the answer rests on the votes, the status and the working
    // orientation. A decision gives status 0 and its direction. Without one, status 0 keeps the
    // working orientation, and any other status in the cases is returned with orientation 0.
    int32_t Decide(const CRecordArray<OrientVote> &votes, int32_t status)
    {
        const Answer answer = FinalAnswer(DecideOrientation(votes, m_bBlocks), VoteVerdict{VoteRule::kNone, 0},
                                          status, m_nWorking);
        m_nWorking = answer.nOrientation;
        return answer.nStatus;
    }

    int32_t Orientation() const { return m_nWorking; }

private:
    bool m_bBlocks;
    int32_t m_nWorking;
};

// Votes that never pass the ratio rule, one per best direction: the best
// and second scores are equal (limit 0), or the gap is too wide (kN3).
constexpr Scores kN0 = {{200, 255, 255, 200}};
constexpr Scores kN1 = {{200, 200, 255, 255}};
constexpr Scores kN2 = {{255, 255, 200, 200}};
// Best 200 and second 210 give the limit (3 * 10) / 2 = 15, while the third score is 255, so the
// gap of 45 is far above it. The best directions of the four constants all differ, so they form no
// pairs among themselves either.
constexpr Scores kN3 = {{255, 255, 210, 200}};

// ---- CheckAgreement ----

struct AgreementCase {
    const char *name;
    std::vector<Scores> votes;
    int32_t result;      // 1 agreement, 0 none
    int32_t orientation; // the working orientation afterwards
};

void RunAgreementCases(const std::vector<AgreementCase> &cases)
{
    for (const AgreementCase &c : cases) {
        Votes votes(c.votes);
        // The start value 3 is a marker: a check that finds no agreement must bring it to 0. Where
        // 3 is also the expected direction, the result of 1 tells the two apart.
        CallState state(true, 3);
        EXPECT_EQ(state.Check(votes.Get()), c.result) << c.name << " " << Describe(c.votes);
        EXPECT_EQ(state.Orientation(), c.orientation) << c.name << " " << Describe(c.votes);
    }
}

TEST(CheckAgreement, CasesOfThePairAndRatioRules)
{
    RunAgreementCases({
        {"three votes, equal truncated best scores: no pair, no ratio rule",
         {{{90, 90, 20.4, 95}}, {{90, 95, 20.9, 90}}, {{15.0, 80, 90, 95}}},
         0,
         0},
        {"three votes, 20 and 21 on direction 2 pair",
         {{{90, 90, 20.4, 95}}, {{90, 95, 21.2, 90}}, {{15.0, 80, 90, 95}}},
         1,
         2},
        {"four votes, no pair; the third passes the ratio rule",
         {{{10, 12, 90, 95}}, {{95, 90, 10, 12}}, {{40, 10, 60, 65}}, {{12, 95, 90, 10}}},
         1,
         1},
        {"(10, 20, 40, 41) among four: gap 20 against 15 does not decide",
         {{{10, 20, 40, 41}}, kN1, kN2, kN3},
         0,
         0},
        {"the ratio rule is skipped among exactly three votes",
         {{{40, 10, 60, 65}}, kN2, kN3},
         0,
         0},
        {"... and applies to four",
         {{{40, 10, 60, 65}}, kN2, kN3, kN0},
         1,
         1},
        {"ratio rule with one vote", {{{40, 10, 60, 65}}}, 1, 1},
        {"ratio rule with two votes, the first that passes", {{{95, 90, 10, 12}}, {{70, 80, 90, 20}}}, 1, 3},
        {"no votes", {}, 0, 0},
        {"votes that pass neither rule", {kN0, kN1, kN2, kN3}, 0, 0},
        {"the first pair in vote order wins",
         {{{90, 90, 90, 30}}, {{90, 90, 10, 90}}, {{90, 90, 11, 90}}, {{90, 90, 90, 31}}},
         1,
         3},
        {"a vote whose best is 255 starts no pair",
         {{{255, 255, 255, 255}}, {{90, 40, 90, 90}}, kN2},
         0,
         0},
        {"... but it ends one that an earlier vote starts",
         {{{90, 40, 90, 90}}, {{255, 255, 255, 255}}, kN2},
         1,
         1},
        {"a sample read twice alike does not agree with itself",
         {{{30, 90, 95, 99}}, {{30, 90, 95, 99}}, {{30.9, 90, 95, 99}}},
         0,
         0},
    });
}

TEST(CheckAgreement, RankingTiesAndInsertion)
{
    // The best direction of a vote shows in whether it pairs with a vote
    // whose best is direction d (score 5). That vote comes twice: the two
    // copies never pair with each other (same score), and three votes
    // keep the ratio rule out.
    const struct {
        const char *name;
        Scores vote;
        // The direction that must rank first. Among equal scores 1 goes before 0, but 2 and 3 stay
        // behind those already placed, so a plain search for the lowest index would give other
        // answers.
        int32_t best;
    } kCases[] = {
        {"(30, 30, 50, 60): direction 1 goes before an equal 0", {{30, 30, 50, 60}}, 1},
        {"(50, 60, 30, 30): direction 3 goes behind an equal 2", {{50, 60, 30, 30}}, 2},
        {"(40, 50, 40, 60): direction 2 goes behind an equal 0", {{40, 50, 40, 60}}, 0},
        {"(60, 50, 50, 70): direction 2 goes behind an equal 1", {{60, 50, 50, 70}}, 1},
        {"(60, 60, 60, 60): all equal, direction 1 first", {{60, 60, 60, 60}}, 1},
        {"(70, 60, 80, 20): direction 3 takes the first place", {{70, 60, 80, 20}}, 3},
        {"(20, 60, 10, 20): direction 2 first, 3 behind the equal 0", {{20, 60, 10, 20}}, 2},
    };
    for (const auto &c : kCases) {
        for (int32_t dir = 0; dir < 4; ++dir) {
            Scores pairing = {{90, 90, 90, 90}};
            // 5 is below every score in the table, so dir is clearly the best of this vote, and it
            // equals no best score there, so the rule against equal scores cannot hide a pair.
            pairing.s[dir] = 5;
            Votes votes({c.vote, pairing, pairing});
            CallState state(false, 3);
            const bool bPair = dir == c.best;
            EXPECT_EQ(state.Check(votes.Get()), bPair ? 1 : 0) << c.name << ", pairing direction " << dir;
            EXPECT_EQ(state.Orientation(), bPair ? dir : 0) << c.name << ", pairing direction " << dir;
        }
    }
}

// The gap must be strictly below the limit, so a limit of 0 never passes. The fractions are chosen
// to expose a changed order of truncation: truncating 35.8 and 20.9 first would give a gap of 15
// and fail, and taking 12.1 - 10.9 before truncating would give limit 1 and fail against gap 2.
TEST(CheckAgreement, SecondAndThirdPlacesFeedTheRatioRule)
{
    // Single votes (n = 1, so the ratio rule applies): limit =
    // (3 * (second - best)) / 2 with truncated scores, gap = third - second
    // computed as doubles then truncated.
    RunAgreementCases({
        {"(10, 20, 40, 25): 3 takes the third place and drops 2; gap 5 < 15", {{{10, 20, 40, 25}}}, 1, 0},
        {"(10, 20, 40, 41): 41 is left out; gap 20 >= 15", {{{10, 20, 40, 41}}}, 0, 0},
        {"gap truncated after subtracting: 35.8 - 20.9 = 14.9 -> 14 < 15", {{{10, 20.9, 35.8, 90}}}, 1, 0},
        {"limit truncated: (3 * 1) / 2 = 1, gap 1.5 -> 1 is not below", {{{10, 11, 12.5, 99}}}, 0, 0},
        {"limit from truncated scores: 10.9 and 12.1 give (3 * 2) / 2 = 3", {{{10.9, 12.1, 14.9, 99}}}, 1, 0},
        {"equal best and second: limit 0", {{{30, 30, 30.5, 99}}}, 0, 0},
        {"best direction 2 decides", {{{90, 99, 10, 95}}}, 1, 2},
    });
}

TEST(CheckAgreement, TableOutOfMemoryWritesNothing)
{
    // Built before the failure is armed, so that the allocation that fails is the check's own and
    // not one for storing the votes.
    Votes votes({{{90, 90, 20.4, 95}}, {{90, 95, 21.2, 90}}, {{15.0, 80, 90, 95}}});
    CallState state(true, 3);
    {
        FailAllocation fail(1);
        EXPECT_EQ(state.Check(votes.Get()), 0);
        EXPECT_EQ(fail.Attempted(), 1);
    }
    // Still the marker: a check that could not run must not look like one that found no agreement,
    // which would leave 0.
    EXPECT_EQ(state.Orientation(), 3);
    // With memory the same votes agree, and the table is allocated once.
    CountAllocations counter;
    EXPECT_EQ(state.Check(votes.Get()), 1);
    EXPECT_EQ(counter.Count(), 1);
    EXPECT_EQ(state.Orientation(), 2);
}

TEST(CheckAgreement, VotesAreOnlyRead)
{
    Votes votes({{{10, 12, 90, 95}}, {{95, 90, 10, 12}}, {{40, 10, 60, 65}}, {{12, 95, 90, 10}}});
    // A copy of the four votes to compare with afterwards. This set goes through both rules, since
    // no two votes pair and the third passes the ratio rule.
    std::vector<OrientVote> before(votes.Get().m_pData, votes.Get().m_pData + 4);
    CallState state(false, 0);
    state.Check(votes.Get());
    // Must come before the memcmp, which reads four votes whatever the count is.
    ASSERT_EQ(votes.Get().m_nCount, 4);
    EXPECT_EQ(std::memcmp(before.data(), votes.Get().m_pData, 4 * sizeof(OrientVote)), 0);
}

// ---- DecideOrientation ----

TEST(DecideOrientation, DecisionTable)
{
    // One vote decides only with blocks, two must choose the same direction, three must be
    // identical and need blocks, and four never decide here. The bound differs: with one vote 10.3
    // beats 10.7, but with two the bound is truncated to 10, so 10.3 does not replace 10.7 while
    // 9.99 does.
    const struct {
        const char *name;
        bool bBlocks;
        std::vector<Scores> votes;
        // The status handed to Decide and the working orientation before it. In most undecided
        // cases with status 0, incoming differs from the direction the scores favour, so a wrong
        // decision shows.
        int32_t status, incoming;
        int32_t result, orientation;
    } kCases[] = {
        {"one vote with blocks", true, {{{255, 255, 255, 40}}}, 0, 1, 0, 3},
        {"one vote with blocks, ties keep the lower direction", true, {{{30, 20, 20, 40}}}, 0, 0, 0, 1},
        {"one vote with blocks, the bound is not truncated", true, {{{10.7, 10.3, 50, 60}}}, 0, 0, 0, 1},
        {"one vote with blocks, nothing below 255, status 0", true, {{{255, 255, 255, 255}}}, 0, 2, 0, 2},
        {"one vote with blocks, nothing below 255, status 1", true, {{{255, 255, 255, 255}}}, 1, 2, 1, 0},
        {"one vote without blocks", false, {{{255, 255, 255, 40}}}, 0, 2, 0, 2},
        {"one vote without blocks, status 29", false, {{{255, 255, 255, 40}}}, 29, 2, 29, 0},
        {"two votes choosing 0 and 3", false, {{{12, 85, 70, 99}}, {{30, 90, 95, 20}}}, 0, 1, 0, 1},
        {"two votes, the truncated bound keeps 0 for (10.7, 10.3, ...)", true,
         {{{10.7, 10.3, 50, 60}}, {{40, 11, 50, 60}}}, 0, 2, 0, 2},
        {"two votes both choosing 0 by the truncated bound", false, {{{10.7, 10.3, 50, 60}}, {{10.2, 40, 50, 60}}}, 4,
         2, 0, 0},
        {"two votes both choosing 0, with blocks", true, {{{10.7, 10.3, 50, 60}}, {{10.2, 40, 50, 60}}}, 0, 2, 0, 0},
        {"two votes: 9.99 replaces 10.7 (bound 10)", false, {{{10.7, 9.99, 50, 60}}, {{90, 5, 90, 90}}}, 0, 3, 0, 1},
        {"two votes choosing 2", false, {{{50, 60, 20, 30}}, {{90, 90, 5, 6}}}, 0, 0, 0, 2},
        {"two votes without any score below 255", false, {{{255, 255, 255, 255}}, {{255, 255, 255, 255}}}, 0, 1, 0,
         1},
        {"two votes, one without a choice, status 1", false, {{{255, 255, 255, 255}}, {{90, 90, 5, 6}}}, 1, 1, 1, 0},
        {"three identical votes with blocks", true, {{{60, 20, 70, 80}}, {{60, 20, 70, 80}}, {{60, 20, 70, 80}}}, 0, 0,
         0, 1},
        {"three identical votes without blocks", false,
         {{{60, 20, 70, 80}}, {{60, 20, 70, 80}}, {{60, 20, 70, 80}}}, 0, 3, 0, 3},
        {"three identical votes, nothing below 255", true,
         {{{255, 255, 255, 255}}, {{255, 255, 255, 255}}, {{255, 255, 255, 255}}}, 29, 3, 29, 0},
        {"four identical votes with blocks", true,
         {{{60, 20, 70, 80}}, {{60, 20, 70, 80}}, {{60, 20, 70, 80}}, {{60, 20, 70, 80}}}, 0, 3, 0, 3},
        {"no votes, status 0", true, {}, 0, 2, 0, 2},
        {"no votes, status 29", false, {}, 29, 2, 29, 0},
        {"no votes, status 1", true, {}, 1, 3, 1, 0},
        {"a decision overrides the status", true, {{{255, 255, 255, 40}}}, 29, 0, 0, 3},
    };
    for (const auto &c : kCases) {
        Votes votes(c.votes);
        CallState state(c.bBlocks, c.incoming);
        EXPECT_EQ(state.Decide(votes.Get(), c.status), c.result) << c.name;
        EXPECT_EQ(state.Orientation(), c.orientation) << c.name;
    }
}

// Alters each of the twelve scores in turn, so a comparison that skips a vote or a direction, or
// that truncates first, fails.
TEST(DecideOrientation, ThreeVotesMustMatchInEveryScore)
{
    const Scores base = {{60, 20, 70, 80}};
    for (int32_t voteIndex = 0; voteIndex < 3; ++voteIndex) {
        for (int32_t scoreIndex = 0; scoreIndex < 4; ++scoreIndex) {
            std::vector<Scores> v = {base, base, base};
            v[voteIndex].s[scoreIndex] += 1e-9; // the smallest visible difference still counts
            Votes votes(v);
            CallState state(true, 2);
            EXPECT_EQ(state.Decide(votes.Get(), 0), 0);
            // Only the orientation tells the outcomes apart, as the status is 0 either way: three
            // equal votes would decide for direction 1, and 2 is the untouched start value.
            EXPECT_EQ(state.Orientation(), 2) << "vote " << voteIndex << " score " << scoreIndex;
        }
    }
}

} // namespace
