// The command's reading of AutoOrient's answer: the library's rules
// replayed to tell its decisions from its default, and the plurality of the
// votes for pages that no rule decided.
#include <decide.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Scores = std::vector<std::vector<double>>;

std::vector<const double *> Pointers(const Scores &votes) {
    std::vector<const double *> p;
    for (const auto &v : votes) p.push_back(v.data());
    return p;
}

struct RuleCase {
    const char *what;
    Scores votes;
    bool blocks;
    int32_t code; // -1: no rule decides
};

TEST(Decide, ReplayOfTheLibraryRules) {
    const RuleCase cases[] = {
        {"no vote", {}, false, -1},
        {"one vote, own sampling: no rule", {{10, 80, 90, 95}}, false, -1},
        {"one vote over the host's blocks: its best", {{80, 10, 90, 95}}, true, 1},
        {"two votes of one best direction", {{80, 10, 90, 95}, {70, 12, 90, 95}}, false, 1},
        {"two votes of different best directions", {{10, 80, 90, 95}, {70, 12, 90, 95}}, false, -1},
        {"pair rule among three", {{10, 80, 90, 95}, {80, 70, 20, 95}, {12, 80, 90, 95}}, false, 0},
        {"equal whole-number best scores never pair",
         {{10.2, 80, 90, 95}, {80, 70, 20, 95}, {10.7, 80, 90, 95}}, false, -1},
        {"ratio rule: gap 2-3 below 1.5 x gap 1-2, among four",
         {{10, 80, 85, 95}, {80, 20, 30, 95}, {60, 20, 30, 95}, {60, 20, 21, 95}}, false, 0},
        {"no ratio rule among exactly three",
         {{10, 80, 85, 95}, {80, 20, 30, 95}, {60, 40, 30, 95}}, false, -1},
        {"three identical votes over blocks", {{80, 70, 20, 95}, {80, 70, 20, 95}, {80, 70, 20, 95}},
         true, 2},
        {"three identical votes, own sampling", {{80, 70, 20, 95}, {80, 70, 20, 95}, {80, 70, 20, 95}},
         false, -1},
        {"equal scores: direction 1 ranks before 0",
         {{20, 20, 90, 95}, {21, 21, 80, 95}, {60, 95, 90, 10}, {60, 60, 90, 95}}, false, 1},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nvcli::ReplayLibraryRules(Pointers(c.votes), c.blocks), c.code);
    }
}

TEST(Decide, ALibraryZeroIsItsOwnOnlyWhenItsRulesGiveZero) {
    const Scores agreeOnZero = {{10, 80, 90, 95}, {80, 70, 20, 95}, {12, 80, 90, 95}};
    const Scores noAgreement = {{10, 80, 90, 95}, {80, 70, 20, 95}, {80, 12, 90, 95}};
    EXPECT_TRUE(nvcli::LibraryDecided(0, Pointers(agreeOnZero), false));
    EXPECT_FALSE(nvcli::LibraryDecided(0, Pointers(noAgreement), false))
        << "the 0 a failed agreement check leaves";
    EXPECT_FALSE(nvcli::LibraryDecided(0, {}, true)) << "blocks without text";
    EXPECT_TRUE(nvcli::LibraryDecided(2, Pointers(noAgreement), false));
    EXPECT_FALSE(nvcli::LibraryDecided(nvcli::kUndecided, Pointers(agreeOnZero), false));
    EXPECT_FALSE(nvcli::LibraryDecided(4, {}, false));
}

struct PluralityCase {
    const char *what;
    Scores votes;
    int32_t code;
};

TEST(Decide, PluralityOfTheVotesTiesToTheSmallerSum) {
    const PluralityCase cases[] = {
        {"no vote", {}, -1},
        {"most votes", {{80, 10, 90, 95}, {10, 80, 90, 95}, {80, 12, 90, 95}}, 1},
        {"equal counts: smaller summed best score",
         {{80, 30, 90, 95}, {80, 90, 95, 25}, {80, 31, 90, 95}, {80, 90, 95, 26}}, 3},
        {"equal counts and sums: lower direction", {{80, 90, 20, 95}, {80, 20, 90, 95}}, 1},
        {"unread votes count for nothing", {{255, 255, 255, 255}, {80, 90, 20, 95}}, 2},
    };
    for (const PluralityCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nvcli::VotePlurality(Pointers(c.votes)), c.code);
    }
}

nvcli::SampleTest MakeTest(double s0, double s1, double s2, double s3, bool vote) {
    nvcli::SampleTest t;
    t.scores[0] = s0;
    t.scores[1] = s1;
    t.scores[2] = s2;
    t.scores[3] = s3;
    t.vote = vote;
    return t;
}

TEST(Decide, AnUndecidedPageTakesTheVotesPluralityNeverTheMark) {
    nvcli::PageResult r;
    r.orientation = nvcli::kUndecided;
    r.tests = {MakeTest(80, 90, 95, 10, true), MakeTest(10, 80, 90, 95, false), // not a vote: ignored
               MakeTest(10, 80, 90, 95, false), MakeTest(80, 90, 95, 15, true)};
    nvcli::DecideByVotes(&r);
    EXPECT_EQ(r.orientation, 3);
    EXPECT_EQ(r.decidedBy, nvcli::DecidedBy::kVotes);
    EXPECT_STREQ(nvcli::DecidedByName(r.decidedBy), "votes");

    nvcli::PageResult none;
    none.orientation = nvcli::kUndecided;
    none.tests = {MakeTest(10, 80, 90, 95, false)};
    nvcli::DecideByVotes(&none);
    EXPECT_EQ(none.orientation, 0) << "no vote: the library's default, never -1";
    EXPECT_EQ(none.decidedBy, nvcli::DecidedBy::kDefault);
}

} // namespace
