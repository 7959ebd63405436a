// The command's plurality choice for pages that no rule of the library
// decided.
#include "decide.h"

#include <recog/rules.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace nvcli {

// Repeats are not removed here: a reading that occurs twice in the list counts twice.
int32_t VotePlurality(const std::vector<const double *> &votes) {
    int count[4] = {0, 0, 0, 0};
    double sum[4] = {0, 0, 0, 0};
    for (const double *v : votes) {
        int32_t d = 0;
        const double best = BestScore(v, &d);
        // Written as a negation so that a NaN score is dropped along with the unread ones.
        if (!(best < 255.0)) continue;
        ++count[d];
        sum[d] += best;
    }
    int32_t best = -1;
    for (int32_t d = 0; d < 4; ++d) {
        if (count[d] == 0) continue;
        // With two votes each, a sum of 30 beats a sum of 40. Both comparisons are strict and d
        // rises, so a full tie stays with the lower direction.
        if (best < 0 || count[d] > count[best] || (count[d] == count[best] && sum[d] < sum[best]))
            best = d;
    }
    return best;
}

// The result holds the caller's own pointers, so the scores must outlive it.
std::vector<const double *> DistinctVotes(const std::vector<const double *> &votes) {
    std::vector<const double *> distinct;
    for (const double *v : votes) {
        const bool seen = std::any_of(distinct.begin(), distinct.end(), [v](const double *d) {
            // Only bit-for-bit equal scores match; readings that differ in a decimal both stay.
            return std::memcmp(d, v, 4 * sizeof(double)) == 0;
        });
        if (!seen) distinct.push_back(v);
    }
    return distinct;
}

int32_t AgreeingVotes(const std::vector<const double *> &votes, int32_t orientation) {
    int32_t agreeing = 0;
    for (const double *v : DistinctVotes(votes)) {
        int32_t d = 0;
        const double best = BestScore(v, &d);
        if (best < 255.0 && d == orientation) ++agreeing;
    }
    return agreeing;
}

namespace {

// The gap between a vote's second-best and best score, and its best turn
// (*best); 0 when nothing was read.
double GapOf(const double *v, int32_t *best) {
    const double score = BestScore(v, best);
    if (!(score < 255.0)) return 0;
    // Starting at 255 also covers a vote read in one turn only: a best of 30 then has a gap of
    // 225. Scores of 20, 60, 90 and 255 have a gap of 40.
    double second = 255.0;
    for (int32_t i = 0; i < 4; ++i)
        if (i != *best) second = std::min(second, v[i]);
    return second - score;
}

double ConfidenceOf(double evidence) {
    // Evidence that is balanced or against the orientation ends here, so the result never goes
    // negative. Evidence of 80 gives 1 - exp(-2), about 0.86.
    if (!(evidence > 0)) return 0;
    return 1.0 - std::exp(-evidence / kConfidenceScale);
}

} // namespace

double VoteConfidence(const std::vector<const double *> &votes, int32_t orientation) {
    double evidence = 0;
    for (const double *v : DistinctVotes(votes)) {
        int32_t d = 0;
        const double gap = GapOf(v, &d);
        // Gaps of 50 and 30 for the orientation and 20 against it leave 60. An unread vote has a
        // gap of 0, so its sign does not matter.
        evidence += d == orientation ? gap : -gap;
    }
    return ConfidenceOf(evidence);
}

double VoteWeight(const Evidence &vote) {
    if (vote.symbols <= 0) return 1.0;
    // The cast keeps the division fractional: one symbol weighs 0.25 and three weigh 0.75, where
    // integers would give 0.
    return std::min(1.0, static_cast<double>(vote.symbols) / kWholeVoteSymbols);
}

// Unlike the overload over plain scores, this one removes no repeats; the caller passes each
// reading once, as EvidenceOf returns them.
double VoteConfidence(const std::vector<Evidence> &votes, int32_t orientation) {
    double evidence = 0;
    for (const Evidence &v : votes) {
        int32_t d = 0;
        const double gap = GapOf(v.scores, &d) * VoteWeight(v);
        evidence += d == orientation ? gap : -gap;
    }
    return ConfidenceOf(evidence);
}

int32_t AgreeingVotes(const std::vector<Evidence> &votes, int32_t orientation) {
    std::vector<const double *> scores;
    // Drops the votes of a single symbol but keeps 0, which stands for an unknown count. The
    // overload called below then removes equal scores.
    for (const Evidence &v : votes)
        if (v.symbols == 0 || v.symbols >= kFloorVoteSymbols) scores.push_back(v.scores);
    return AgreeingVotes(scores, orientation);
}

std::vector<const double *> VotesOf(const std::vector<SampleTest> &tests) {
    std::vector<const double *> votes;
    for (const SampleTest &t : tests)
        if (t.vote) votes.push_back(t.scores);
    return votes;
}

bool LatinRun(const SampleTest &test) {
    int32_t best = 0;
    const double score = BestScore(test.scores, &best);
    // Symbols less foreign ones are the CJK count: five symbols with four foreign leave 1, too
    // few. This test comes first, so a clean best turn overrules what the other turns read.
    if (score <= kClearCjkScore && test.symbols[best] - test.foreign[best] >= kClearCjkSymbols)
        return false; // the glyphs themselves, read cleanly
    // One symbol that is not foreign disqualifies a turn, however many Latin ones surround it.
    for (int32_t i = 0; i < 4; ++i)
        if (i != best && test.symbols[i] >= kLatinRunSymbols && test.foreign[i] == test.symbols[i] &&
            test.foreignConfidence[i] >= kLatinRunConfidence)
            return true;
    return false;
}

bool BarGlyph(uint32_t codePoint) {
    static const uint32_t kBars[] = {
        0x4E00, 0x4E8C, 0x4E09, 0x4E28, 0x5DDD, 0x4EBA, 0x516B, 0x5341, 0x4E3F, 0x4E85,
        0x5165, 0x513F,                 // 一 二 三 丨 川 人 八 十 丿 亅 入 儿
        0x30FC, 0x30CB, 0x30CF, 0x30CE, // ー ニ ハ ノ
        0x3161, 0x3163};                // ㅡ ㅣ
    return std::find(std::begin(kBars), std::end(kBars), codePoint) != std::end(kBars);
}

bool BarReading(const SampleTest &test) {
    int32_t best = 0;
    BestScore(test.scores, &best);
    // The check for at least one symbol is needed because an empty reading has 0 of both and would
    // otherwise pass.
    return test.symbols[best] > 0 && test.bars[best] == test.symbols[best];
}

namespace {

int64_t Area(const OrientRect &r) {
    // Sides are clamped so that a reversed rectangle has no area, and widened before multiplying
    // so that a large one does not overflow 32 bits.
    return static_cast<int64_t>(std::max(0, r.right - r.left)) * std::max(0, r.bottom - r.top);
}

} // namespace

bool SameEvidence(const SampleTest &a, const SampleTest &b) {
    // Equal scores are enough on their own, even for tests without a place on the page.
    if (std::memcmp(a.scores, b.scores, sizeof a.scores) == 0) return true;
    if (!a.located || !b.located) return false;
    const OrientRect common = {std::max(a.rect.left, b.rect.left), std::max(a.rect.top, b.rect.top),
                               std::min(a.rect.right, b.rect.right),
                               std::min(a.rect.bottom, b.rect.bottom)};
    if (common.right <= common.left || common.bottom <= common.top) return false;
    const int64_t shared = Area(common);
    const int64_t either = Area(a.rect) + Area(b.rect) - shared;
    // Two samples of 100 by 20 shifted 25 pixels along share 1500 of 2500, or 0.6, and are the
    // same; shifted by 50 they share 1000 of 3000 and are not.
    return either > 0 &&
           static_cast<double>(shared) >= kSameEvidenceOverlap * static_cast<double>(either);
}

namespace {

// The votes of `tests`, each reading once (the first test of it); with
// `latinRuns` false, less the readings of a Latin run or of bars: a vote
// that is a Latin run or a bar reading, or the same evidence as one (the
// same run read again, where another cut of it read no Latin in its other
// turns).
std::vector<const SampleTest *> OnceEach(const std::vector<SampleTest> &tests, bool latinRuns) {
    // The runs are gathered from all votes, repeats included, before any is removed, so a run
    // found late still removes an earlier vote over the same glyphs.
    std::vector<const SampleTest *> kept, runs;
    for (const SampleTest &t : tests) {
        if (!t.vote) continue;
        if (LatinRun(t) || BarReading(t)) runs.push_back(&t);
        // Compared with the kept votes only: if A matches B and B matches C but A does not match
        // C, then B goes and C stays.
        const bool seen = std::any_of(kept.begin(), kept.end(),
                                      [&t](const SampleTest *k) { return SameEvidence(*k, t); });
        if (!seen) kept.push_back(&t);
    }
    std::vector<const SampleTest *> votes;
    for (const SampleTest *t : kept) {
        const bool run = std::any_of(runs.begin(), runs.end(),
                                     [t](const SampleTest *r) { return SameEvidence(*r, *t); });
        if (latinRuns || !run) votes.push_back(t);
    }
    return votes;
}

} // namespace

// Each entry points into the scores of `tests`, which must stay alive and unmoved while the
// evidence is used.
std::vector<Evidence> EvidenceOf(const std::vector<SampleTest> &tests) {
    std::vector<Evidence> evidence;
    for (const SampleTest *t : OnceEach(tests, false)) {
        int32_t best = 0;
        BestScore(t->scores, &best);
        evidence.push_back({t->scores, t->symbols[best]});
    }
    return evidence;
}

std::vector<const double *> ReadingsOf(const std::vector<SampleTest> &tests) {
    std::vector<const double *> readings;
    for (const SampleTest *t : OnceEach(tests, true)) readings.push_back(t->scores);
    return readings;
}

bool EvidenceCarries(const std::vector<SampleTest> &earlier, const std::vector<SampleTest> &later,
                     int32_t orientation) {
    // The joined copy must live until the confidence is computed, since the evidence points into
    // it. Earlier tests come first, so theirs is the reading kept of a repeat.
    std::vector<SampleTest> all = earlier;
    all.insert(all.end(), later.begin(), later.end());
    std::vector<Evidence> whole = EvidenceOf(all);
    // VoteWeight takes 0 as unknown and returns 1, so a single glyph's gap of 40 counts 40 instead
    // of 10.
    for (Evidence &v : whole) v.symbols = 0; // every gap counts whole here
    return VoteConfidence(whole, orientation) > 0;
}

bool RestsOnNoEvidence(const std::vector<SampleTest> &tests, int32_t orientation) {
    const bool counted = std::any_of(tests.begin(), tests.end(), [orientation](const SampleTest &t) {
        int32_t best = 0;
        // BestScore has to run before `best` is compared, so the order of these conditions
        // matters.
        return t.vote && BestScore(t.scores, &best) < 255.0 && best == orientation &&
               (LatinRun(t) || BarReading(t));
    });
    // Without such a vote for the orientation the answer is false, even at a confidence of 0.
    return counted && VoteConfidence(EvidenceOf(tests), orientation) <= 0;
}

double WeakOneVote(const std::vector<SampleTest> &tests, int32_t orientation) {
    double best = -1;
    int32_t count = 0;
    for (const double *scores : ReadingsOf(tests)) {
        int32_t turn = 0;
        const double score = BestScore(scores, &turn);
        if (turn != orientation) continue;
        ++count;
        best = score;
    }
    // `best` holds the last matching score, which is the only one when the count is 1.
    return count == 1 && best > ChooseThresholds(0).dDirectCeiling ? best : -1;
}

bool OneThinVote(const std::vector<SampleTest> &tests, int32_t orientation, int32_t dpi) {
    std::vector<const SampleTest *> agreeing;
    // Walks the tests themselves rather than ReadingsOf, because the rectangle is needed below.
    for (const SampleTest *t : OnceEach(tests, true)) {
        int32_t best = 0;
        if (BestScore(t->scores, &best) < 255.0 && best == orientation) agreeing.push_back(t);
    }
    if (agreeing.size() != 1 || !agreeing[0]->located) return false;
    const OrientRect &r = agreeing[0]->rect;
    // The shorter side is the thickness whether the line runs across or down the page.
    const int32_t thickness = std::min(r.right - r.left, r.bottom - r.top);
    // At 300 dpi the limit is 0.5 * 300 * 10.5 / 72, about 21.9 pixels: a sample 21 thick is thin,
    // one of 22 is not.
    return thickness < kThinSample * dpi * kGlyphPoints / 72.0;
}

} // namespace nvcli
