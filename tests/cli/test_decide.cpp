// The command's reading of AutoOrient's answer: what the library reports
// through its observer (every test with its rectangle, the votes, whether a
// rule decided), and the plurality of the votes for pages that no rule
// decided.
#include <decide.h>
#include <page_io.h>
#include <run.h>

#include "cli_support.h"

#include <nvorient_tesseract.h>

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Scores = std::vector<std::vector<double>>;

std::vector<const double *> Pointers(const Scores &votes) {
    std::vector<const double *> p;
    for (const auto &v : votes) p.push_back(v.data());
    return p;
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
    r.orientation = -1; // no code at all yet
    r.tests = {MakeTest(80, 90, 95, 10, true), MakeTest(10, 80, 90, 95, false), // not a vote: ignored
               MakeTest(10, 80, 90, 95, false), MakeTest(80, 90, 95, 15, true)};
    nvcli::DecideByVotes(&r);
    EXPECT_EQ(r.orientation, 3);
    EXPECT_EQ(r.decidedBy, nvcli::DecidedBy::kVotes);
    EXPECT_STREQ(nvcli::DecidedByName(r.decidedBy), "votes");

    nvcli::PageResult none;
    none.orientation = -1;
    none.tests = {MakeTest(10, 80, 90, 95, false)};
    nvcli::DecideByVotes(&none);
    EXPECT_EQ(none.orientation, 0) << "no vote: the library's default, never -1";
    EXPECT_EQ(none.decidedBy, nvcli::DecidedBy::kDefault);
}

struct ConfidenceCase {
    const char *what;
    Scores votes;
    int32_t orientation;
    double evidence; // E: the confidence is 1 - exp(-E / kConfidenceScale)
};

// The confidence counts each distinct vote once, for the answer or against
// it, and stays in [0, 1].
TEST(Decide, ConfidenceWeighsTheDistinctVotesForAndAgainst) {
    const ConfidenceCase cases[] = {
        {"no vote", {}, 0, 0},
        {"one vote for: its gap", {{80, 10, 90, 95}}, 1, 70},
        {"a repeated vote counts once", {{80, 10, 90, 95}, {80, 10, 90, 95}}, 1, 70},
        {"a vote against subtracts", {{80, 10, 90, 95}, {30, 80, 90, 95}}, 1, 20},
        {"more against than for: 0", {{80, 10, 90, 95}, {10, 90, 95, 99}}, 1, 0},
        {"unread votes count for nothing", {{255, 255, 255, 255}, {60, 70, 20, 95}}, 2, 40},
    };
    for (const ConfidenceCase &c : cases) {
        SCOPED_TRACE(c.what);
        const double expected = 1.0 - std::exp(-c.evidence / nvcli::kConfidenceScale);
        EXPECT_NEAR(nvcli::VoteConfidence(Pointers(c.votes), c.orientation), expected, 1e-12);
    }
    const Scores strong(12, {200, 1, 250, 250});
    const double high = nvcli::VoteConfidence(Pointers(strong), 1);
    EXPECT_GT(high, 0.99);
    EXPECT_LE(high, 1.0);
}

// The ink block's floor on photographs counts distinct votes for a turn.
struct AgreeingCase {
    const char *what;
    Scores votes;
    int32_t orientation;
    int32_t agreeing;
};

TEST(Decide, AgreeingVotesCountEachDistinctVoteForTheTurnOnce) {
    const AgreeingCase cases[] = {
        {"no vote", {}, 1, 0},
        {"one vote for", {{80, 10, 90, 95}}, 1, 1},
        {"a repeat is one vote", {{80, 10, 90, 95}, {80, 10, 90, 95}}, 1, 1},
        {"two for, one against", {{80, 10, 90, 95}, {70, 12, 90, 95}, {10, 80, 90, 95}}, 1, 2},
        {"unread votes count for nothing", {{255, 255, 255, 255}}, 0, 0},
    };
    for (const AgreeingCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nvcli::AgreeingVotes(Pointers(c.votes), c.orientation), c.agreeing);
    }
}

// A Latin run: a turn other than the best read only Latin letters, digits
// and signs, enough of them and confidently (the host's symbols as the
// command's recogniser wrapper counted them).
TEST(Decide, AVoteWhoseOtherTurnReadsAConfidentLatinRunIsNoEvidence) {
    struct Reading {
        int32_t symbols, foreign;
        double confidence;
    };
    struct Case {
        const char *what;
        Reading turn[4];
        bool latinRun;
        double best = 10; // the score of turn 2, the best
    } cases[] = {
        {"CJK read in every turn", {{5, 0, 0}, {4, 0, 0}, {1, 0, 0}, {6, 0, 0}}, false},
        {"a street name upright, a CJK symbol upside down",
         {{9, 9, 98.9}, {3, 0, 0}, {1, 0, 0}, {1, 0, 0}}, true},
        {"too few Latin symbols", {{2, 2, 99}, {3, 0, 0}, {1, 0, 0}, {1, 0, 0}}, false},
        {"Latin read without confidence (turned CJK)", {{4, 4, 60}, {3, 0, 0}, {1, 0, 0}, {1, 0, 0}}, false},
        {"Latin mixed with CJK", {{6, 5, 99}, {3, 0, 0}, {1, 0, 0}, {1, 0, 0}}, false},
        {"the Latin run is the best turn itself", {{1, 0, 0}, {3, 0, 0}, {5, 5, 99}, {1, 0, 0}}, false},
        {"Hangul upside down read as Latin, three syllables read cleanly upright",
         {{7, 7, 96.5}, {3, 0, 0}, {3, 0, 0}, {3, 0, 0}}, false, 3},
        {"the same at the clean score's limit", {{7, 7, 96.5}, {3, 0, 0}, {3, 0, 0}, {3, 0, 0}}, false, 12},
        {"the same, the best turn read less cleanly", {{7, 7, 96.5}, {3, 0, 0}, {3, 0, 0}, {3, 0, 0}}, true, 12.5},
        {"two clean symbols of which one is Latin", {{7, 7, 96.5}, {3, 0, 0}, {2, 1, 99}, {3, 0, 0}}, true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nvcli::SampleTest t = MakeTest(80, 70, c.best, 90, true);
        for (int32_t i = 0; i < 4; ++i) {
            t.symbols[i] = c.turn[i].symbols;
            t.foreign[i] = c.turn[i].foreign;
            t.foreignConfidence[i] = c.turn[i].confidence;
        }
        EXPECT_EQ(nvcli::LatinRun(t), c.latinRun);
        const nvcli::SampleTest notVote = MakeTest(10, 80, 90, 95, false);
        const std::vector<nvcli::Evidence> evidence = nvcli::EvidenceOf({t, notVote});
        EXPECT_EQ(evidence.size(), c.latinRun ? 0u : 1u) << "only votes, and no Latin run, count";
    }
}

// Parallel bars and the edge of a slab read as glyphs of bare strokes
// (a barcode lying as 三三, a band's edge as 一人): a vote whose best turn
// read nothing else is no evidence, as a Latin run is not. A reading with
// one glyph of the page's text among the strokes is evidence still, and so
// is a test whose bars are in a turn other than its best.
TEST(Decide, AVoteThatReadOnlyBarsIsNoEvidence) {
    struct Glyph {
        uint32_t code;
        bool bar;
    } glyphs[] = {
        {0x4E00, true},  {0x4E8C, true},  {0x4E09, true},  {0x5DDD, true}, {0x4EBA, true},
        {0x30FC, true},  {0x3161, true},  {0x53E3, false}, {0x56FD, false}, {0x5317, false},
        {0xC11C, false}, {'l', false},    {'|', false},    {0x30A2, false},
    };
    for (const Glyph &g : glyphs) {
        SCOPED_TRACE(g.code);
        EXPECT_EQ(nvcli::BarGlyph(g.code), g.bar);
    }
    struct Reading {
        int32_t symbols, bars;
    };
    struct Case {
        const char *what;
        Reading turn[4];
        bool bars;
    } cases[] = {
        {"a barcode lying, read as 三三 in the best turn", {{4, 1}, {2, 2}, {1, 0}, {3, 0}}, true},
        {"a band's edge read as 一一人", {{3, 3}, {6, 0}, {4, 1}, {2, 0}}, false},
        {"the same in the best turn", {{6, 0}, {3, 3}, {4, 1}, {2, 0}}, true},
        {"one glyph of text among the strokes", {{4, 1}, {3, 2}, {1, 0}, {3, 0}}, false},
        {"text read in every turn", {{3, 0}, {2, 0}, {3, 0}, {2, 0}}, false},
        {"nothing read in the best turn", {{3, 3}, {0, 0}, {3, 0}, {2, 0}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nvcli::SampleTest t = MakeTest(80, 10, 90, 95, true); // best: turn 1
        for (int32_t i = 0; i < 4; ++i) {
            t.symbols[i] = c.turn[i].symbols;
            t.bars[i] = c.turn[i].bars;
        }
        EXPECT_EQ(nvcli::BarReading(t), c.bars);
        // Beside it, a vote of text for a half turn.
        nvcli::SampleTest line = MakeTest(80, 70, 12, 90, true);
        for (int32_t i = 0; i < 4; ++i) line.symbols[i] = 5;
        const std::vector<nvcli::SampleTest> one = {t};
        const std::vector<nvcli::Evidence> alone = nvcli::EvidenceOf(one);
        EXPECT_EQ(alone.size(), c.bars ? 0u : 1u) << "only a vote of text is evidence";
        EXPECT_EQ(nvcli::AgreeingVotes(alone, 1), c.bars ? 0 : 1) << "bars meet no floor";
        const std::vector<nvcli::SampleTest> both = {t, line};
        EXPECT_EQ(nvcli::EvidenceOf(both).size(), c.bars ? 1u : 2u);
        EXPECT_EQ(nvcli::ReadingsOf(both).size(), 2u) << "a rule counted the bars' vote";
        // The text's gap alone (70 - 12, five symbols: whole), or less the
        // vote against it.
        const double text = 1.0 - std::exp(-58.0 / nvcli::kConfidenceScale);
        const double confidence = nvcli::VoteConfidence(nvcli::EvidenceOf(both), 2);
        if (c.bars)
            EXPECT_NEAR(confidence, text, 1e-12) << "the bars' gap does not count against the text";
        else
            EXPECT_LT(confidence, text - 0.1);
        // The same bars cut again a few pixels on are no evidence either.
        if (c.bars) {
            nvcli::SampleTest again = t, once = t;
            once.located = again.located = true;
            once.rect = {100, 40, 300, 90};
            again.rect = {104, 40, 304, 90};
            again.scores[1] = 10.5;
            again.bars[1] = 1; // this cut read 三王: not bars alone
            const std::vector<nvcli::SampleTest> cuts = {once, again};
            EXPECT_TRUE(nvcli::EvidenceOf(cuts).empty());
        }
    }
}

// A rule of the library counts every vote; an answer whose votes for it
// include a Latin run or a bar reading stands on nothing when the rest of
// the evidence does not carry it. Evidence against an answer that no such
// vote helped make is the rule's own business (the library decided on the
// votes it had).
TEST(Decide, ARuleAnswerThatOnlyNoEvidenceCarriesIsNotTaken) {
    auto vote = [](double s0, double s1, double s2, double s3, int32_t symbols) {
        nvcli::SampleTest t = MakeTest(s0, s1, s2, s3, true);
        for (int32_t i = 0; i < 4; ++i) t.symbols[i] = symbols;
        return t;
    };
    // A column of digits: Latin read confidently upright and upside down,
    // one 一 a quarter turn off.
    nvcli::SampleTest digits = vote(100, 22, 100, 44, 1);
    digits.symbols[0] = digits.foreign[0] = 5;
    digits.symbols[2] = digits.foreign[2] = 9;
    digits.foreignConfidence[0] = digits.foreignConfidence[2] = 92;
    digits.bars[1] = 1;
    ASSERT_TRUE(nvcli::LatinRun(digits));
    nvcli::SampleTest bars = vote(80, 8.5, 100, 47, 2);
    bars.bars[1] = 2;
    ASSERT_TRUE(nvcli::BarReading(bars));
    const nvcli::SampleTest weakFor = vote(96, 35.7, 82, 88.5, 3);     // gap 46.3
    const nvcli::SampleTest strongAgainst = vote(97, 95.7, 33.3, 98.8, 3); // gap 62.4
    const nvcli::SampleTest strongFor = vote(96, 10, 82, 88.5, 3);      // gap 72
    struct Case {
        const char *what;
        std::vector<nvcli::SampleTest> tests;
        int32_t orientation;
        bool rests;
    } cases[] = {
        {"a Latin run and a weaker vote for, a stronger against",
         {strongAgainst, weakFor, digits}, 1, true},
        {"bars and a weaker vote for, a stronger against", {strongAgainst, weakFor, bars}, 1, true},
        {"a Latin run for an answer that the rest carries", {strongAgainst, strongFor, digits}, 1, false},
        {"no vote that is no evidence, the evidence against", {strongAgainst, weakFor}, 1, false},
        {"the Latin run for another turn", {strongAgainst, weakFor, digits}, 2, false},
        {"a Latin run alone", {digits}, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nvcli::RestsOnNoEvidence(c.tests, c.orientation), c.rests);
    }
}

nvcli::SampleTest Placed(double s0, double s1, double s2, double s3, OrientRect rect) {
    nvcli::SampleTest t = MakeTest(s0, s1, s2, s3, true);
    t.located = true;
    t.rect = rect;
    return t;
}

// A panel's answer resting on one sliver of a line (thinner than half a
// glyph at the search's resolution) is not taken; one as thick as a line,
// or a sliver with another reading beside it, is.
TEST(Decide, OneSliverOfALineIsNoPanelAnswer) {
    struct Case {
        const char *what;
        std::vector<nvcli::SampleTest> tests;
        int32_t orientation, dpi;
        bool thin;
    };
    // Half a glyph of 10.5-pt text: 10.9 pixels at 150 dpi, 21.9 at 300.
    const OrientRect sliver = {449, 39, 523, 49};   // 74 x 10
    const OrientRect line = {100, 200, 500, 230};   // 400 x 30
    const OrientRect standing = {40, 100, 55, 400}; // 15 x 300
    nvcli::SampleTest unplaced = MakeTest(83, 36, 83, 103, true);
    const Case cases[] = {
        {"a sliver alone", {Placed(83, 36, 83, 103, sliver)}, 1, 150, true},
        {"the sliver read again", {Placed(83, 36, 83, 103, sliver), Placed(83, 36, 83, 103, sliver)}, 1, 150, true},
        {"a sliver and votes against it", {Placed(83, 36, 83, 103, sliver), Placed(20, 80, 90, 95, line)}, 1, 150, true},
        {"a line alone", {Placed(83, 36, 83, 103, line)}, 1, 150, false},
        {"a sliver beside a line for it", {Placed(83, 36, 83, 103, sliver), Placed(80, 20, 90, 95, line)}, 1, 150, false},
        {"15 pixels at 150 dpi: a line", {Placed(90, 80, 95, 30, standing)}, 3, 150, false},
        {"15 pixels at 300 dpi: a sliver", {Placed(90, 80, 95, 30, standing)}, 3, 300, true},
        {"a sliver for another turn", {Placed(83, 36, 83, 103, sliver)}, 0, 150, false},
        {"a sliver that is no vote", {MakeTest(83, 36, 83, 103, false)}, 1, 150, false},
        {"a vote without its place", {unplaced}, 1, 150, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nvcli::OneThinVote(c.tests, c.orientation, c.dpi), c.thin);
    }
}

// One reading counts once: a repeat of the same four scores (the reading
// cache), or a window over the same glyphs a few pixels on, whose scores
// differ in a decimal. Windows that share less than half of what they
// cover together, and a window inside a test of the whole ground, are
// separate readings.
TEST(Decide, OneLineReadTwiceIsOnePieceOfEvidence) {
    struct Case {
        const char *what;
        nvcli::SampleTest a, b;
        bool same;
    } cases[] = {
        {"the same scores, not placed", MakeTest(80, 10, 90, 95, true), MakeTest(80, 10, 90, 95, true),
         true},
        {"other scores, not placed", MakeTest(80, 10, 90, 95, true), MakeTest(80, 11, 90, 95, true),
         false},
        {"the same scores elsewhere on the page (the cache's answer)",
         Placed(85, 31.5, 100, 7.5, {233, 216, 433, 280}), Placed(85, 31.5, 100, 7.5, {900, 30, 1100, 94}),
         true},
        {"a window 10 pixels on along a column",
         Placed(100, 46, 101, 100, {167, 328, 255, 528}), Placed(100, 46, 109, 100, {167, 318, 255, 518}),
         true},
        {"a window a third of its length on (shares half of the two)",
         Placed(90, 79, 34, 80, {448, 80, 848, 260}), Placed(87, 78, 10, 91, {581, 80, 981, 260}), true},
        {"a window half its length on", Placed(90, 79, 34, 80, {448, 80, 848, 260}),
         Placed(87, 78, 10, 91, {648, 80, 1048, 260}), false},
        {"the next line", Placed(90, 79, 34, 80, {448, 80, 848, 130}),
         Placed(87, 78, 10, 91, {448, 131, 848, 181}), false},
        {"a window inside the ground read whole", Placed(31, 255, 98, 86, {0, 1, 659, 331}),
         Placed(67, 79, 5.5, 78, {127, 74, 327, 155}), false},
        {"one placed, one not", Placed(90, 79, 34, 80, {448, 80, 848, 260}),
         MakeTest(87, 78, 10, 91, true), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nvcli::SameEvidence(c.a, c.b), c.same);
        EXPECT_EQ(nvcli::SameEvidence(c.b, c.a), c.same) << "either way round";
        const std::vector<nvcli::SampleTest> both = {c.a, c.b};
        const std::vector<nvcli::Evidence> evidence = nvcli::EvidenceOf(both);
        ASSERT_EQ(evidence.size(), c.same ? 1u : 2u);
        EXPECT_EQ(evidence[0].scores, both[0].scores) << "the first reading is the one kept";
        EXPECT_EQ(nvcli::ReadingsOf(both).size(), evidence.size());
    }
}

// A floor of two agreeing votes (a held answer on a photograph) is not met
// by one line read twice, nor is a later search's answer carried by
// reading again what an earlier one read against it; the confidence counts
// the line once. A Latin run stays out of the evidence but is a reading.
TEST(Decide, TheFloorsAndTheConfidenceCountOneLineOnce) {
    const nvcli::SampleTest first = Placed(100, 46, 101, 100, {167, 328, 255, 528});
    const nvcli::SampleTest again = Placed(100, 46, 109, 100, {167, 318, 255, 518});
    const nvcli::SampleTest elsewhere = Placed(95, 30, 99, 100, {167, 700, 255, 900});

    nvcli::PageResult page;
    page.tests = {first, again};
    nvcli::DecideByVotes(&page);
    nvcli::SettleOutcome(&page);
    page.heldAnswer = 1;
    page.heldBy = nvcli::DecidedBy::kInk;
    nvcli::PageResult twice = page;
    nvcli::TakeHeldAnswer(&twice, 2);
    EXPECT_FALSE(twice.decided) << "one line read twice is one vote";
    EXPECT_NEAR(twice.confidence, 1.0 - std::exp(-54.0 / nvcli::kConfidenceScale), 1e-12)
        << "the gap of the first reading, once";
    nvcli::PageResult two = page;
    two.tests.push_back(elsewhere);
    nvcli::TakeHeldAnswer(&two, 2);
    EXPECT_TRUE(two.decided) << "a second line agreeing meets the floor";
    EXPECT_EQ(two.orientation, 1);

    // Earlier: the line read best in 3 by 40. Later: the same line, read
    // again by another rung, best in 1 by 30; then a line of its own too.
    const nvcli::SampleTest earlier = Placed(95, 100, 99, 55, {167, 328, 255, 528});
    EXPECT_FALSE(nvcli::EvidenceCarries({earlier}, {first, again}, 1))
        << "the line is read once, by the earlier search, against 1";
    EXPECT_TRUE(nvcli::EvidenceCarries({earlier}, {first, elsewhere}, 1));

    nvcli::SampleTest latin = Placed(10, 80, 90, 95, {400, 40, 600, 90});
    latin.symbols[1] = latin.foreign[1] = 6;
    latin.foreignConfidence[1] = 99;
    const nvcli::SampleTest latinAgain = Placed(10, 81, 90, 95, {405, 40, 605, 90});
    EXPECT_TRUE(nvcli::EvidenceOf({latin}).empty());
    EXPECT_TRUE(nvcli::EvidenceOf({latinAgain, latin}).empty())
        << "the run read again, its Latin unread, is still the run";
    EXPECT_EQ(nvcli::ReadingsOf({latin, latinAgain, first}).size(), 2u)
        << "a Latin run is a reading, once; its repeat is no second one";
}

// A later search's answer (a rung of the retry ladder) is taken only when the
// page's earlier votes and the later ones together carry it: the gaps of the
// votes for it outweigh those against, each distinct vote once, Latin runs
// and tests that are no votes left out.
TEST(Decide, ALaterAnswerIsTakenOnlyWhenThePageVotesCarryIt) {
    nvcli::SampleTest latin = MakeTest(10, 80, 90, 95, true); // reads best in 0...
    latin.symbols[1] = latin.foreign[1] = 6;                 // ...but a street name in 1
    latin.foreignConfidence[1] = 99;
    struct Case {
        const char *what;
        std::vector<nvcli::SampleTest> earlier, later;
        int32_t orientation;
        bool carried;
    } cases[] = {
        {"no earlier votes", {}, {MakeTest(80, 10, 90, 95, true)}, 1, true},
        {"an earlier vote for it", {MakeTest(70, 20, 90, 95, true)}, {MakeTest(80, 10, 90, 95, true)},
         1, true},
        {"a weaker earlier vote against (gap 20 against 70)", {MakeTest(60, 80, 90, 95, true)},
         {MakeTest(80, 10, 90, 95, true)}, 1, true},
        {"a stronger earlier vote against (gap 70 against 26)", {MakeTest(10, 80, 90, 95, true)},
         {MakeTest(60, 34, 90, 95, true)}, 1, false},
        {"two later votes outweigh the earlier one",
         {MakeTest(10, 80, 90, 95, true)},
         {MakeTest(60, 20, 90, 95, true), MakeTest(62, 21, 90, 95, true)}, 1, true},
        {"a repeat of the later vote counts once",
         {MakeTest(10, 80, 90, 95, true)},
         {MakeTest(60, 20, 90, 95, true), MakeTest(60, 20, 90, 95, true)}, 1, false},
        {"an earlier test that is no vote", {MakeTest(10, 80, 90, 95, false)},
         {MakeTest(60, 34, 90, 95, true)}, 1, true},
        {"an earlier Latin run", {latin}, {MakeTest(60, 34, 90, 95, true)}, 1, true},
        {"nothing read", {}, {MakeTest(255, 255, 255, 255, true)}, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nvcli::EvidenceCarries(c.earlier, c.later, c.orientation), c.carried);
    }
}

// A vote's gap counts by how many symbols its best turn read: one glyph
// that reads a little better one way is a quarter of a line's evidence,
// from kWholeVoteSymbols symbols on a vote counts whole. The symbols of
// the other turns do not count, and votes whose readings are not known
// count whole.
nvcli::SampleTest Reading(double s0, double s1, double s2, double s3, const int32_t (&symbols)[4],
                          OrientRect rect) {
    nvcli::SampleTest t = Placed(s0, s1, s2, s3, rect);
    std::copy(std::begin(symbols), std::end(symbols), t.symbols);
    return t;
}

TEST(Decide, AVoteCountsItsGapByTheSymbolsItRead) {
    struct Case {
        const char *what;
        int32_t symbols[4];
        double weight;
        int32_t floorVotes; // toward a floor of agreeing votes
    } cases[] = {
        {"not known", {0, 0, 0, 0}, 1.0, 1},
        {"one symbol", {7, 1, 9, 8}, 0.25, 0},
        {"two symbols", {0, 2, 0, 0}, 0.5, 1},
        {"three symbols", {1, 3, 1, 1}, 0.75, 1},
        {"four symbols: whole", {1, 4, 1, 1}, 1.0, 1},
        {"a line", {2, 12, 5, 3}, 1.0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Best in 1 by 70 (10 against 80).
        const std::vector<nvcli::SampleTest> tests = {Reading(80, 10, 90, 95, c.symbols, {0, 0, 100, 40})};
        const std::vector<nvcli::Evidence> evidence = nvcli::EvidenceOf(tests); // points into tests
        ASSERT_EQ(evidence.size(), 1u);
        EXPECT_EQ(evidence[0].symbols, c.symbols[1]) << "the symbols of the best turn";
        EXPECT_DOUBLE_EQ(nvcli::VoteWeight(evidence[0]), c.weight);
        EXPECT_NEAR(nvcli::VoteConfidence(evidence, 1),
                    1.0 - std::exp(-70.0 * c.weight / nvcli::kConfidenceScale), 1e-12);
        EXPECT_EQ(nvcli::AgreeingVotes(evidence, 1), c.floorVotes);
        EXPECT_EQ(nvcli::AgreeingVotes(nvcli::ReadingsOf(tests), 1), 1)
            << "the library's readings count every vote";
    }

    // A single glyph against a line: the glyph's gap (70) is larger, its
    // evidence smaller (17.5 against 26).
    const nvcli::SampleTest glyph = Reading(10, 80, 90, 95, {1, 1, 1, 0}, {500, 500, 560, 560});
    const nvcli::SampleTest line = Reading(60, 34, 90, 95, {6, 9, 5, 4}, {100, 100, 500, 140});
    const nvcli::SampleTest glyphFor = Reading(80, 10, 90, 95, {1, 1, 1, 0}, {500, 500, 560, 560});
    const nvcli::SampleTest lineAgainst = Reading(34, 60, 90, 95, {9, 6, 5, 4}, {100, 100, 500, 140});
    // Whether a later answer is carried weighs every gap whole: the earlier
    // glyph's 70 outweighs the line's 26 there, as a later glyph outweighs
    // an earlier line.
    EXPECT_FALSE(nvcli::EvidenceCarries({glyph}, {line}, 1)) << "an earlier glyph's gap counts whole";
    EXPECT_TRUE(nvcli::EvidenceCarries({lineAgainst}, {glyphFor}, 1))
        << "a later glyph's gap counts whole";
    const std::vector<nvcli::SampleTest> both = {glyph, line};
    EXPECT_NEAR(nvcli::VoteConfidence(nvcli::EvidenceOf(both), 1),
                1.0 - std::exp(-(26.0 - 17.5) / nvcli::kConfidenceScale), 1e-12);
}

// An answer held back (of the ink block, or of the layout on a photograph)
// stands, under its own rule's name, when nothing else decided the page and
// enough distinct votes of the page agree with it.
TEST(Decide, AHeldAnswerStandsUnderItsOwnRule) {
    for (nvcli::DecidedBy by : {nvcli::DecidedBy::kInk, nvcli::DecidedBy::kLayout}) {
        SCOPED_TRACE(nvcli::DecidedByName(by));
        nvcli::PageResult r;
        r.tests = {MakeTest(80, 90, 10, 95, true)};
        nvcli::DecideByVotes(&r);
        nvcli::SettleOutcome(&r);
        ASSERT_FALSE(r.decided);
        r.heldAnswer = 2;
        r.heldBy = by;
        nvcli::PageResult oneVote = r;
        nvcli::TakeHeldAnswer(&oneVote, 2);
        EXPECT_FALSE(oneVote.decided) << "one vote is under a floor of two";
        EXPECT_EQ(oneVote.decidedBy, nvcli::DecidedBy::kVotes);
        nvcli::TakeHeldAnswer(&r, 1);
        EXPECT_TRUE(r.decided);
        EXPECT_EQ(r.orientation, 2);
        EXPECT_EQ(r.decidedBy, by);
        nvcli::PageResult twoVotes = oneVote;
        twoVotes.tests.push_back(MakeTest(70, 85, 20, 90, true)); // a second, distinct vote for 2
        nvcli::TakeHeldAnswer(&twoVotes, 2);
        EXPECT_TRUE(twoVotes.decided) << "two distinct agreeing votes meet the floor";
        EXPECT_EQ(twoVotes.orientation, 2);
        nvcli::PageResult decided = r;
        decided.heldAnswer = 1;
        nvcli::TakeHeldAnswer(&decided, 1);
        EXPECT_EQ(decided.orientation, 2) << "a decided page keeps its answer";
    }
}

// A floor of agreeing votes counts no vote of a single glyph: a held
// answer with two agreeing votes, one of them one glyph, is under a floor
// of two, and one glyph alone is under a floor of one.
TEST(Decide, AGlyphAloneMeetsNoFloor) {
    const nvcli::SampleTest glyph = Reading(80, 90, 10, 95, {1, 1, 1, 1}, {0, 0, 60, 60});
    const nvcli::SampleTest pair = Reading(85, 90, 20, 95, {2, 2, 2, 2}, {0, 100, 120, 160});
    const nvcli::SampleTest line = Reading(70, 85, 20, 90, {6, 7, 9, 5}, {0, 200, 400, 240});
    struct Case {
        const char *what;
        std::vector<nvcli::SampleTest> tests;
        int32_t floor;
        bool stands;
    } cases[] = {
        {"one glyph, a floor of one", {glyph}, 1, false},
        {"two glyphs read, a floor of one", {pair}, 1, true},
        {"a glyph and a line, a floor of two", {glyph, line}, 2, false},
        {"two symbols and a line, a floor of two", {pair, line}, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nvcli::PageResult r;
        r.tests = c.tests;
        nvcli::DecideByVotes(&r);
        nvcli::SettleOutcome(&r);
        ASSERT_FALSE(r.decided);
        r.heldAnswer = 2;
        r.heldBy = nvcli::DecidedBy::kInk;
        nvcli::TakeHeldAnswer(&r, c.floor);
        EXPECT_EQ(r.decided, c.stands);
        EXPECT_EQ(r.orientation, 2) << "the votes' plurality is 2 either way";
    }
}

// decided and confidence follow from the page's status, rule and votes.
TEST(Decide, OnlyARuleOfTheLibraryDecides) {
    const nvcli::DecidedBy kRules[] = {nvcli::DecidedBy::kLibrary, nvcli::DecidedBy::kLayout,
                                       nvcli::DecidedBy::kInk};
    for (nvcli::DecidedBy by : {nvcli::DecidedBy::kLibrary, nvcli::DecidedBy::kLayout,
                                nvcli::DecidedBy::kInk, nvcli::DecidedBy::kVotes,
                                nvcli::DecidedBy::kDefault}) {
        SCOPED_TRACE(nvcli::DecidedByName(by));
        nvcli::PageResult r;
        r.decidedBy = by;
        r.orientation = 3;
        r.tests = {MakeTest(80, 90, 95, 10, true)};
        nvcli::SettleOutcome(&r);
        EXPECT_EQ(r.decided, std::find(std::begin(kRules), std::end(kRules), by) != std::end(kRules));
        EXPECT_NEAR(r.confidence, 1.0 - std::exp(-70.0 / nvcli::kConfidenceScale), 1e-12);
        r.status = 1;
        r.orientation = 0;
        nvcli::SettleOutcome(&r);
        EXPECT_FALSE(r.decided) << "no orientation found is never decided";
        EXPECT_EQ(r.confidence, 0);
    }
}

// A real page through the command's detection: every sample of the page
// comes with the rectangle that the library tested, inside the page, and the
// votes and the decision are the library's own.
TEST(Decide, TheLibraryReportsEverySampleWithItsRectangle) {
    char message[512];
    ASSERT_EQ(TessHostInit("jpn", nullptr, message, sizeof message), 0) << message;
    struct Case {
        const char *file;
        nvcli::BlockMode blocks;
        int32_t truth;
    } cases[] = {
        {"jpn_h_1.tif", nvcli::BlockMode::kNone, 1},
        {"jpn_v_2.tif", nvcli::BlockMode::kNone, 2},
        {"jpn_h_3.tif", nvcli::BlockMode::kLayout, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Pix *page = pixRead(Sample(c.file).c_str());
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(pixGetDepth(page), 1);
        nvcli::DetectOptions options;
        options.blocks = c.blocks;
        nvcli::PageResult result;
        ASSERT_TRUE(nvcli::DetectPage(page, 300, options, &result));
        ASSERT_FALSE(result.tests.empty());
        int samples = 0;
        for (const nvcli::SampleTest &t : result.tests) {
            if (t.layoutItem) continue;
            ++samples;
            ASSERT_TRUE(t.located) << "the library names every sample's rectangle";
            EXPECT_LE(0, t.rect.left);
            EXPECT_LT(t.rect.left, t.rect.right);
            EXPECT_LT(t.rect.right, pixGetWidth(page));
            EXPECT_LE(0, t.rect.top);
            EXPECT_LT(t.rect.top, t.rect.bottom);
            EXPECT_LT(t.rect.bottom, pixGetHeight(page));
        }
        EXPECT_GT(samples, 0);
        EXPECT_FALSE(nvcli::VotesOf(result.tests).empty());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.orientation, c.truth);
        EXPECT_EQ(result.decidedBy, nvcli::DecidedBy::kLibrary);
        pixDestroy(&page);
    }
}

} // namespace

namespace {

// A page costs at most its reading budget: an image that would go past it
// reads as empty, so the rest of the ladder finds no vote and ends. With
// the default budget a page of text decides well within it; with a budget
// of four lines the same page stops there, undecided; a
// page of specks without glyph-sized ink goes without Tesseract's layout
// and reads nothing.
TEST(Decide, APageCostsAtMostItsReadingBudget) {
    char message[512];
    ASSERT_EQ(TessHostInit("jpn", nullptr, message, sizeof message), 0) << message;
    Pix *page = pixRead(Sample("jpn_h_1.tif").c_str());
    ASSERT_NE(page, nullptr);
    nvcli::DetectOptions options;
    nvcli::PageResult result;
    ASSERT_TRUE(nvcli::DetectPage(page, 300, options, &result));
    EXPECT_TRUE(result.decided);
    EXPECT_GT(result.readings, 0);
    EXPECT_LE(result.readings, nvcli::kPageReadingBudget);

    EXPECT_LE(result.readingCost, nvcli::kPageReadingBudget);
    EXPECT_GE(result.readingCost, result.readings);

    options.readingBudget = 4;
    ASSERT_TRUE(nvcli::DetectPage(page, 300, options, &result));
    EXPECT_LE(result.readingCost, 4);
    EXPECT_GE(result.readings, 1);
    EXPECT_FALSE(result.decided) << "one sample decides nothing on a page of random samples";

    Pix *specks = pixCreate(pixGetWidth(page), pixGetHeight(page), 1);
    for (l_int32 i = 0; i < 40; ++i)
        pixSetPixel(specks, (i * 7919) % pixGetWidth(page), (i * 104729) % pixGetHeight(page), 1);
    options.readingBudget = nvcli::kPageReadingBudget;
    ASSERT_TRUE(nvcli::DetectPage(specks, 300, options, &result));
    EXPECT_EQ(result.readings, 0);
    EXPECT_FALSE(result.decided);
    EXPECT_EQ(result.layoutCost, 0) << "no layout analysis, nothing counted for one";
    pixDestroy(&specks);

    // The layout asked for at once (--blocks layout) is analysed once, and
    // counted at the page's size.
    options.blocks = nvcli::BlockMode::kLayout;
    ASSERT_TRUE(nvcli::DetectPage(page, 300, options, &result));
    EXPECT_GT(result.layoutSeconds, 0);
    EXPECT_EQ(result.layoutCost, nvcli::LayoutCost(pixGetWidth(page), pixGetHeight(page)));
    pixDestroy(&page);
}

// An image of more than kMostLinesAtOnce lines' area reads as empty. A
// square of n x n rings of 150 pixels, 8 apart, has no blank row for the
// library to end a line at (nor for the ink's lines), so the passes over
// the block around the ink sample it whole: 466 x 466 pixels for three
// rings a side, three lines' area, which is read; 782 x 782 for five, ten
// lines' area, which the host is not asked to read.
TEST(Decide, AnImageOfMoreThanSixLinesAreaReadsAsEmpty) {
    char message[512];
    ASSERT_EQ(TessHostInit("jpn", nullptr, message, sizeof message), 0) << message;
    for (const int32_t n : {3, 5}) {
        SCOPED_TRACE(std::to_string(n) + " x " + std::to_string(n) + " rings");
        Pix *page = pixCreate(1200, 1200, 1);
        ASSERT_NE(page, nullptr);
        const int32_t g = 150, stroke = 6, step = g + 8;
        for (int32_t row = 0; row < n; ++row)
            for (int32_t col = 0; col < n; ++col) {
                const int32_t x = 200 + col * step, y = 200 + row * step;
                pixRasterop(page, x, y, g, stroke, PIX_SET, nullptr, 0, 0);
                pixRasterop(page, x, y + g - stroke, g, stroke, PIX_SET, nullptr, 0, 0);
                pixRasterop(page, x, y, stroke, g, PIX_SET, nullptr, 0, 0);
                pixRasterop(page, x + g - stroke, y, stroke, g, PIX_SET, nullptr, 0, 0);
            }
        nvcli::DetectOptions options;
        nvcli::PageResult result;
        ASSERT_TRUE(nvcli::DetectPage(page, 300, options, &result));
        int32_t whole = 0;
        for (const nvcli::SampleTest &t : result.tests) {
            ASSERT_TRUE(t.located);
            const int32_t w = t.rect.right - t.rect.left + 1, h = t.rect.bottom - t.rect.top + 1;
            if (w < n * step - 10 || h < n * step - 10) continue; // not the whole square
            ++whole;
            const int64_t lines = nvcli::ReadingCost(w, h);
            EXPECT_EQ(lines > nvcli::kMostLinesAtOnce, n == 5) << lines << " lines' area";
            const bool read = t.symbols[0] || t.symbols[1] || t.symbols[2] || t.symbols[3];
            EXPECT_EQ(read, lines <= nvcli::kMostLinesAtOnce) << lines << " lines' area";
        }
        EXPECT_GT(whole, 0) << "the square is sampled whole";
        pixDestroy(&page);
    }
}

// What a layout analysis costs in lines: one at least, else one for every
// kLayoutPixelsPerLine pixels of the page, rounded.
TEST(Decide, ALayoutAnalysisCostsLinesByThePagesArea) {
    const struct {
        int32_t width, height;
        int64_t lines;
    } cases[] = {{0, 0, 1},        {-5, 100, 1},     {100, 100, 1},      {500, 300, 1},
                 {1000, 1500, 10}, {1000, 1575, 11}, {2480, 3508, 58}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(nvcli::LayoutCost(c.width, c.height), c.lines);
    }
}

// A result found on the page turned t quarter turns clockwise, put back on
// the page: a block of ink at a known place, turned by Leptonica as the
// retry ladder turns a rung's page, is found in the turned page, and its
// rectangle put back is where the ink is on the page; the sample's four
// scores move so that the page's own turn t + i holds the turned page's
// turn i, and the answer and a held ink answer turn back with them.
TEST(Decide, AResultOfATurnedPageIsPutBackOnThePage) {
    const int32_t w = 37, h = 23;
    const OrientRect ink = {5, 3, 12, 9};
    PIX *page = pixCreate(w, h, 1);
    ASSERT_TRUE(page);
    pixRasterop(page, ink.left, ink.top, ink.right - ink.left + 1, ink.bottom - ink.top + 1,
                PIX_SET, nullptr, 0, 0);
    for (int32_t turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        PIX *turned = turn ? pixRotateOrth(page, turn) : pixCopy(nullptr, page);
        ASSERT_TRUE(turned);
        BOX *box = nullptr;
        ASSERT_EQ(pixClipToForeground(turned, nullptr, &box), 0);
        l_int32 bx, by, bw, bh;
        boxGetGeometry(box, &bx, &by, &bw, &bh);
        boxDestroy(&box);
        pixDestroy(&turned);
        nvcli::PageResult found;
        found.orientation = 3;
        found.heldAnswer = 1;
        nvcli::SampleTest test;
        const double scores[4] = {40, 30, 20, 10};
        for (int32_t i = 0; i < 4; ++i) {
            test.scores[i] = scores[i];
            test.symbols[i] = i + 1;
            test.foreign[i] = 10 * (i + 1);
            test.foreignConfidence[i] = 90 + i;
            test.bars[i] = 20 * (i + 1);
        }
        test.located = true;
        test.rect = {bx, by, bx + bw - 1, by + bh - 1};
        found.tests.push_back(test);
        nvcli::SampleTest unlocated = test;
        unlocated.located = false;
        unlocated.rect = {0, 0, 0, 0};
        found.tests.push_back(unlocated);

        const nvcli::PageResult back = nvcli::UnturnedResult(found, turn, w, h);
        EXPECT_EQ(back.orientation, (3 + turn) % 4);
        EXPECT_EQ(back.heldAnswer, (1 + turn) % 4);
        ASSERT_EQ(back.tests.size(), 2u);
        const nvcli::SampleTest &t = back.tests[0];
        EXPECT_EQ(t.rect.left, ink.left);
        EXPECT_EQ(t.rect.top, ink.top);
        EXPECT_EQ(t.rect.right, ink.right);
        EXPECT_EQ(t.rect.bottom, ink.bottom);
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t own = (i + turn) % 4;
            EXPECT_EQ(t.scores[own], scores[i]);
            EXPECT_EQ(t.symbols[own], i + 1);
            EXPECT_EQ(t.foreign[own], 10 * (i + 1));
            EXPECT_EQ(t.foreignConfidence[own], 90 + i);
            EXPECT_EQ(t.bars[own], 20 * (i + 1));
        }
        // The best turn of the test is the answer, on the page as on the
        // turned page.
        EXPECT_EQ(std::min_element(t.scores, t.scores + 4) - t.scores, back.orientation);
        EXPECT_FALSE(back.tests[1].located);
        EXPECT_EQ(back.tests[1].rect.right, 0) << "a sample without a place gets none";
    }
    nvcli::PageResult none;
    none.heldAnswer = -1;
    EXPECT_EQ(nvcli::UnturnedResult(none, 2, w, h).heldAnswer, -1) << "no held answer stays none";
    pixDestroy(&page);
}

// An answer of an undecided page's search enlarged twice stands only on
// two agreeing pieces of evidence of different parts of the page (a line
// read twice is one, and so is a window mostly inside another), when a rule
// of the library decided it and the page's first search does not outweigh
// it.
TEST(Decide, AnEnlargedPagesAnswerNeedsTwoReadingsThatThePageCarries) {
    const nvcli::SampleTest line = Reading(80, 12, 90, 95, {6, 8, 5, 4}, {0, 0, 300, 30});
    const nvcli::SampleTest other = Reading(70, 15, 85, 90, {5, 7, 6, 3}, {0, 100, 300, 130});
    const nvcli::SampleTest again = Reading(80, 12, 90, 95, {6, 8, 5, 4}, {2, 1, 301, 31});
    const nvcli::SampleTest glyph = Reading(70, 15, 85, 90, {1, 1, 1, 1}, {0, 200, 30, 230});
    const nvcli::SampleTest inside = Reading(72, 16, 85, 90, {5, 7, 6, 3}, {100, 5, 200, 25});
    const nvcli::SampleTest sameColumn = Reading(74, 17, 85, 90, {5, 7, 6, 3}, {4, 10, 280, 60});
    const nvcli::SampleTest across = Reading(76, 18, 85, 90, {5, 7, 6, 3}, {0, 20, 300, 50});
    const nvcli::SampleTest against = Reading(10, 90, 95, 99, {7, 5, 4, 3}, {0, 0, 150, 15});
    const nvcli::SampleTest against2 = Reading(12, 95, 96, 99, {6, 5, 4, 3}, {0, 50, 150, 65});
    const nvcli::SampleTest weakAgainst = Reading(60, 70, 80, 90, {7, 5, 4, 3}, {0, 0, 150, 15});
    struct Case {
        const char *what;
        std::vector<nvcli::SampleTest> first, enlarged;
        nvcli::DecidedBy by;
        int32_t status;
        bool stands;
    } cases[] = {
        {"two readings, the library's passes", {}, {line, other}, nvcli::DecidedBy::kLibrary, 0, true},
        {"two readings, the layout", {}, {line, other}, nvcli::DecidedBy::kLayout, 0, true},
        {"one reading", {}, {line}, nvcli::DecidedBy::kLayout, 0, false},
        {"one line read twice", {}, {line, again}, nvcli::DecidedBy::kLibrary, 0, false},
        {"a line and a single glyph", {}, {line, glyph}, nvcli::DecidedBy::kInk, 0, false},
        {"a window inside the line", {}, {line, inside}, nvcli::DecidedBy::kLayout, 0, false},
        {"a window of which the line holds most (0.62 of the line)", {}, {line, sameColumn},
         nvcli::DecidedBy::kLayout, 0, false},
        {"a window sharing a third of itself with the line", {}, {line, across},
         nvcli::DecidedBy::kLayout, 0, true},
        {"the line, a window inside it and another line", {}, {line, inside, other},
         nvcli::DecidedBy::kLibrary, 0, true},
        {"no rule decided: the votes' plurality", {}, {line, other}, nvcli::DecidedBy::kVotes, 0, false},
        {"no sample found", {}, {line, other}, nvcli::DecidedBy::kLibrary, 1, false},
        {"the first search's stronger votes against (gaps 80 + 83 against 68 + 55)", {against, against2},
         {line, other},
         nvcli::DecidedBy::kLibrary, 0, false},
        {"the first search's weaker vote against (gap 10)", {weakAgainst}, {line, other},
         nvcli::DecidedBy::kLibrary, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nvcli::PageResult first, enlarged;
        first.tests = c.first;
        nvcli::DecideByVotes(&first);
        nvcli::SettleOutcome(&first);
        enlarged.tests = c.enlarged;
        enlarged.status = c.status;
        enlarged.orientation = 1;
        enlarged.decidedBy = c.by;
        nvcli::SettleOutcome(&enlarged);
        EXPECT_EQ(nvcli::EnlargedAnswerStands(first, enlarged), c.stands);
    }
}

// A result found on a page enlarged twice lies on the page where the
// enlarged page's sample lay: the same ink, at its resolution halved.
TEST(Decide, AResultOfAnEnlargedPageIsPutBackOnThePage) {
    const OrientRect ink = {5, 3, 12, 9};
    PIX *page = pixCreate(37, 23, 1);
    ASSERT_TRUE(page);
    pixRasterop(page, ink.left, ink.top, ink.right - ink.left + 1, ink.bottom - ink.top + 1, PIX_SET,
                nullptr, 0, 0);
    PIX *big = nvcli::EnlargePage(page);
    pixDestroy(&page);
    ASSERT_TRUE(big);
    BOX *box = nullptr;
    ASSERT_EQ(pixClipToForeground(big, nullptr, &box), 0);
    l_int32 bx, by, bw, bh;
    boxGetGeometry(box, &bx, &by, &bw, &bh);
    boxDestroy(&box);
    pixDestroy(&big);
    nvcli::PageResult found;
    found.dpi = 150;
    found.orientation = 2;
    nvcli::SampleTest test = Placed(40, 30, 20, 10, {bx, by, bx + bw - 1, by + bh - 1});
    found.tests.push_back(test);
    test.located = false;
    test.rect = {0, 0, 0, 0};
    found.tests.push_back(test);
    found.retryPanel = true;
    found.panel = {bx, by, bx + bw - 1, by + bh - 1};

    const nvcli::PageResult back = nvcli::HalvedResult(found);
    EXPECT_EQ(back.dpi, 75);
    EXPECT_EQ(back.orientation, 2);
    ASSERT_EQ(back.tests.size(), 2u);
    for (const OrientRect &r : {back.tests[0].rect, back.panel}) {
        EXPECT_EQ(r.left, ink.left);
        EXPECT_EQ(r.top, ink.top);
        EXPECT_EQ(r.right, ink.right);
        EXPECT_EQ(r.bottom, ink.bottom);
    }
    EXPECT_EQ(back.tests[0].scores[3], 10);
    EXPECT_FALSE(back.tests[1].located);
}

} // namespace

// A panel's answer is weak when it rests on one reading (counted once,
// however often it was read) whose best score is above the library's
// direct ceiling (28).
TEST(Decide, AWeakAnswerIsOneReadingAboveTheDirectCeiling) {
    struct Case {
        const char *what;
        std::vector<nvcli::SampleTest> tests;
        int32_t orientation;
        double weak; // -1: not weak
    };
    const Case cases[] = {
        {"one reading of 42", {MakeTest(42, 100, 192, 100, true)}, 0, 42},
        {"the same reading twice", {MakeTest(42, 100, 192, 100, true), MakeTest(42, 100, 192, 100, true)}, 0, 42},
        {"one reading at the ceiling", {MakeTest(28, 100, 100, 100, true)}, 0, -1},
        {"one strong reading", {MakeTest(100, 4, 100, 100, true)}, 1, -1},
        {"two readings for it", {MakeTest(42, 100, 192, 100, true), MakeTest(40, 90, 95, 99, true)}, 0, -1},
        {"a weak reading beside one that is no vote",
         {MakeTest(42, 100, 192, 100, true), MakeTest(10, 80, 90, 95, false)}, 0, 42},
        {"no reading for that turn", {MakeTest(42, 100, 192, 100, true)}, 2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(nvcli::WeakOneVote(c.tests, c.orientation), c.weak);
    }
}
