/* judge.h -- which four-score tests become votes

  The library keeps its votes to itself; the command shows them by judging
  the four scores it recorded exactly as the library does, with the same
  thresholds (low set: direct ceiling 28, margin 20, spread ceiling 50; high
  set: 70, 50, 130).
*/
#ifndef NVORIENT_CLI_JUDGE_H
#define NVORIENT_CLI_JUDGE_H

namespace nvcli {

/* A test of the sampling passes: more than one unread score (above 254.9)
   rejects; a best score at most the direct ceiling needs the second best
   more than the margin above it; otherwise the three best s1 <= s2 <= s3
   need (s2 - s1) - (s3 - s2) >= margin and s1 at most the spread ceiling. */
bool IsSamplingVote(const double scores[4], bool highThresholds);

/* A test of a layout item (the fallback pass): more than one unread score
   rejects; the best must be at most the spread ceiling and the second best
   at least the margin above it. */
bool IsBlockVote(const double scores[4], bool highThresholds);

/* The direction of the smallest score (the lowest index among equals). */
int BestDirection(const double scores[4]);

/* The library's mean distance of one reading: 255 for no results or when
   more than 70 % of them have distance 0; otherwise the sum of the nonzero
   distances of results whose codes agree over all results but the zeros. */
double ReadingScore(int results, int zeroResults, double distanceSum);

} // namespace nvcli

#endif
