/* decide.h -- telling the library's answers from its default, and the
  command's own choice when no rule of the library decided

  AutoOrient hands back the caller's incoming nOrientation when none of its
  rules decides. The command passes kUndecided (-1) there: the library takes
  the value as it stands, so a -1 coming back means that no rule decided.
  One case hides from that mark: once three votes are in, every failed
  agreement check sets the orientation to 0, so a 0 after three or more
  votes is the library's answer only when its rules, replayed over the
  recorded votes, give 0. The replay below follows the library's rules.
*/
#ifndef NVORIENT_CLI_DECIDE_H
#define NVORIENT_CLI_DECIDE_H

#include "detect.h"

#include <vector>

namespace nvcli {

/* The incoming nOrientation that marks "no rule decided". */
constexpr int32_t kUndecided = -1;

/* The code the library's rules give for these votes (four scores each, in
   the order they were taken), or -1 when none decides: the agreement check
   (two votes of the same best direction with different whole-number best
   scores; or, except among exactly three votes, one vote whose gap from the
   second to the third score is below 1.5 times its gap from the best to the
   second), then the final decision (two votes of the same best direction;
   with the host's blocks also one vote, or three identical ones). */
int32_t ReplayLibraryRules(const std::vector<const double *> &votes, bool blocksGiven);

/* The direction that most votes read best; equal counts go to the smaller
   sum of those votes' best scores, then to the lower direction. -1 without
   votes. */
int32_t VotePlurality(const std::vector<const double *> &votes);

/* True when a status-0 answer of AutoOrient is the library's own decision
   rather than its default. `orientation` is what came back in
   nOrientation (the call passed kUndecided). */
bool LibraryDecided(int32_t orientation, const std::vector<const double *> &votes,
                    bool blocksGiven);

/* The scores of the tests that are votes, in order. */
std::vector<const double *> VotesOf(const std::vector<SampleTest> &tests);

} // namespace nvcli

#endif
