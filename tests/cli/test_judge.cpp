// The command repeats the library's judgement to show which tests voted.
#include <judge.h>

#include <gtest/gtest.h>

namespace {

struct JudgeCase {
    double s[4];
    bool high;
    bool samplingVote, blockVote;
};

TEST(Judge, SamplingAndBlockRulesOfBothThresholdSets) {
    const JudgeCase cases[] = {
        {{10, 31, 60, 255}, false, true, true},    // one unread score; 21 above the margin
        {{10, 30, 60, 255}, false, false, true},   // margin exactly 20: direct rule rejects
        {{10, 40, 255, 255}, false, false, false}, // two unread scores
        {{40, 80, 90, 100}, false, true, true},    // spread (40) - (10) = 30
        {{40, 80, 90, 100}, true, false, false},   // high: direct rule, 40 not above 50
        {{60, 100, 110, 120}, false, false, false},// best above the spread ceiling
        {{45, 65, 200, 255}, false, false, true},  // spread fails; the block rule accepts
        {{255, 255, 255, 255}, false, false, false},
        {{90, 12, 95, 99}, false, true, true},
        {{100, 160, 170, 175}, true, true, true},  // high: spread 60 - 10 >= 50, 100 <= 130
    };
    for (const JudgeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s[0] << " " << c.s[1] << " " << c.s[2] << " "
                                        << c.s[3] << (c.high ? " high" : " low"));
        EXPECT_EQ(nvcli::IsSamplingVote(c.s, c.high), c.samplingVote);
        EXPECT_EQ(nvcli::IsBlockVote(c.s, c.high), c.blockVote);
    }
}

TEST(Judge, BestDirectionIsTheLowestIndexAmongEquals) {
    const double a[4] = {30, 30, 50, 60};
    const double b[4] = {50, 60, 30, 30};
    const double none[4] = {255, 255, 255, 255};
    EXPECT_EQ(nvcli::BestDirection(a), 0);
    EXPECT_EQ(nvcli::BestDirection(b), 2);
    EXPECT_EQ(nvcli::BestDirection(none), 0);
}

TEST(Judge, ReadingScoreAsTheLibraryAveragesIt) {
    struct Case { int results, zeros; double sum, score; };
    const Case cases[] = {
        {0, 0, 0, 255},      // no results
        {10, 7, 180, 60},    // seven zeros of ten are not more than 70 %
        {10, 8, 150, 255},   // eight are
        {1, 1, 0, 255},      // 1 * 70 / 100 = 0
        {1, 0, 0, 0},        // a result whose codes differ adds nothing
        {3, 0, 120, 40},
        {4, 0, 100, 25},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(nvcli::ReadingScore(c.results, c.zeros, c.sum), c.score)
            << c.results << " " << c.zeros << " " << c.sum;
}

} // namespace
