// The command's plurality choice for pages that no rule of the library
// decided.
#include "decide.h"

#include <recog/rules.h>

#include <cstdint>

namespace nvcli {

int32_t VotePlurality(const std::vector<const double *> &votes) {
    int count[4] = {0, 0, 0, 0};
    double sum[4] = {0, 0, 0, 0};
    for (const double *v : votes) {
        int32_t d = 0;
        const double best = BestScore(v, &d);
        if (!(best < 255.0)) continue;
        ++count[d];
        sum[d] += best;
    }
    int32_t best = -1;
    for (int32_t d = 0; d < 4; ++d) {
        if (count[d] == 0) continue;
        if (best < 0 || count[d] > count[best] || (count[d] == count[best] && sum[d] < sum[best]))
            best = d;
    }
    return best;
}

std::vector<const double *> VotesOf(const std::vector<SampleTest> &tests) {
    std::vector<const double *> votes;
    for (const SampleTest &t : tests)
        if (t.vote) votes.push_back(t.scores);
    return votes;
}

} // namespace nvcli
