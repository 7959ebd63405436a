// The library's judgement of four scores, repeated for reporting.
#include "judge.h"

#include <algorithm>

namespace nvcli {

namespace {

// One threshold set; a rule compares scores and gaps between scores with these, so all three are
// on the scale of the scores, where 255 is the worst.
struct Thresholds {
    double directCeiling, margin, spreadCeiling;
};

Thresholds For(bool high) {
    return high ? Thresholds{70, 50, 130} : Thresholds{28, 20, 50};
}

int Unread(const double s[4]) {
    int n = 0;
    for (int i = 0; i < 4; ++i)
        if (s[i] > 254.9) ++n;
    return n;
}

double Best(const double s[4]) {
    double best = 255.0;
    for (int i = 0; i < 4; ++i) best = std::min(best, s[i]);
    return best;
}

double SecondBest(const double s[4]) {
    // Leaves out one index, not every equal value: with 10, 10, 90, 90 the second best is 10
    // again, so the gap is 0 and no vote passes.
    const int bi = BestDirection(s);
    double second = 255.0;
    for (int i = 0; i < 4; ++i)
        if (i != bi) second = std::min(second, s[i]);
    return second;
}

} // namespace

int BestDirection(const double s[4]) {
    const double best = Best(s);
    if (!(best < 255.0)) return 0;
    for (int i = 0; i < 4; ++i)
        if (s[i] == best) return i;
    return 0;
}

bool IsSamplingVote(const double s[4], bool highThresholds) {
    const Thresholds t = For(highThresholds);
    if (Unread(s) > 1) return false;
    const double best = Best(s);
    if (best <= t.directCeiling) return SecondBest(s) - best > t.margin;
    double sorted[4] = {s[0], s[1], s[2], s[3]};
    std::sort(sorted, sorted + 4);
    // With the low set, 30, 60, 65, 200 gives 30 - 5 = 25 >= 20 and 30 <= 50, a vote.
    return (sorted[1] - sorted[0]) - (sorted[2] - sorted[1]) >= t.margin &&
           sorted[0] <= t.spreadCeiling;
}

bool IsBlockVote(const double s[4], bool highThresholds) {
    const Thresholds t = For(highThresholds);
    if (Unread(s) > 1) return false;
    const double best = Best(s);
    if (best > t.spreadCeiling) return false;
    return SecondBest(s) - best >= t.margin;
}

double ReadingScore(int results, int zeroResults, double distanceSum) {
    // The integer limit stays below results (10 allows 7 zeros, 1 allows none), so the division
    // below never has a zero divisor.
    if (results <= 0 || zeroResults > results * 70 / 100) return 255.0;
    return distanceSum / (results - zeroResults);
}

} // namespace nvcli
