// The library's decision rules replayed over recorded votes, and the
// command's plurality choice for pages no rule decided.
#include "decide.h"

#include "judge.h"

#include <cstdint>

namespace nvcli {

namespace {

struct Summary {
    int32_t bestDir, bestScore, secondScore, nextGap;
};

int32_t Truncate(double d) {
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// The library's ranking: equal scores put direction 1 before 0 and every
// later direction behind an earlier one; the fourth is dropped.
Summary Summarise(const double *s) {
    int32_t order[3] = {0, 1, 0};
    if (s[1] <= s[0]) { order[0] = 1; order[1] = 0; }
    int32_t ranked = 2;
    for (int32_t d = 2; d <= 3; ++d) {
        int32_t place = 0;
        while (place < ranked && !(s[d] < s[order[place]])) ++place;
        if (place == 3) continue;
        const int32_t last = ranked < 3 ? ranked : 2;
        for (int32_t k = last; k > place; --k) order[k] = order[k - 1];
        order[place] = d;
        if (ranked < 3) ++ranked;
    }
    return {order[0], Truncate(s[order[0]]), Truncate(s[order[1]]),
            Truncate(s[order[2]] - s[order[1]])};
}

int32_t Agreement(const std::vector<const double *> &votes) {
    const size_t n = votes.size();
    std::vector<Summary> t;
    for (const double *v : votes) t.push_back(Summarise(v));
    for (size_t i = 0; i < n; ++i) {
        if (t[i].bestScore == 255) continue;
        for (size_t j = i + 1; j < n; ++j)
            if (t[j].bestDir == t[i].bestDir && t[j].bestScore != t[i].bestScore)
                return t[i].bestDir;
    }
    if (n != 3)
        for (size_t i = 0; i < n; ++i) {
            const int64_t limit = 3 * (static_cast<int64_t>(t[i].secondScore) - t[i].bestScore) / 2;
            if (t[i].nextGap < limit) return t[i].bestDir;
        }
    return -1;
}

int32_t Choose(const double *s, bool truncateBound) {
    int32_t choice = -1;
    double bound = 255.0;
    for (int32_t i = 0; i < 4; ++i)
        if (s[i] < bound) {
            choice = i;
            bound = truncateBound ? static_cast<double>(Truncate(s[i])) : s[i];
        }
    return choice;
}

bool Same(const double *a, const double *b) {
    for (int i = 0; i < 4; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

} // namespace

int32_t ReplayLibraryRules(const std::vector<const double *> &votes, bool blocksGiven) {
    const size_t n = votes.size();
    // The search checks agreement after every vote from the third on and
    // stops at the first that agrees, so over all votes it agrees only if
    // the last check did.
    if (n >= 3) {
        const int32_t agreed = Agreement(votes);
        if (agreed >= 0) return agreed;
    }
    if (blocksGiven && (n == 1 || (n == 3 && Same(votes[0], votes[1]) && Same(votes[1], votes[2]))))
        return Choose(votes[0], false);
    if (n == 2) {
        const int32_t d0 = Choose(votes[0], true), d1 = Choose(votes[1], true);
        if (d0 >= 0 && d0 == d1) return d0;
    }
    return -1;
}

int32_t VotePlurality(const std::vector<const double *> &votes) {
    int count[4] = {0, 0, 0, 0};
    double sum[4] = {0, 0, 0, 0};
    for (const double *v : votes) {
        const int d = BestDirection(v);
        if (!(v[d] < 255.0)) continue;
        ++count[d];
        sum[d] += v[d];
    }
    int32_t best = -1;
    for (int32_t d = 0; d < 4; ++d) {
        if (count[d] == 0) continue;
        if (best < 0 || count[d] > count[best] || (count[d] == count[best] && sum[d] < sum[best]))
            best = d;
    }
    return best;
}

bool LibraryDecided(int32_t orientation, const std::vector<const double *> &votes,
                    bool blocksGiven) {
    if (orientation < 0 || orientation > 3) return false;
    if (orientation != 0) return true;
    // A 0 is the library's own only if its rules give 0; otherwise it is
    // what a failed agreement check, or blocks without text, left behind.
    return ReplayLibraryRules(votes, blocksGiven) == 0;
}

std::vector<const double *> VotesOf(const std::vector<SampleTest> &tests) {
    std::vector<const double *> votes;
    for (const SampleTest &t : tests)
        if (t.vote) votes.push_back(t.scores);
    return votes;
}

} // namespace nvcli
