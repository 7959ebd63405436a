/* decide.h -- the command's own choice for pages that no rule of the
  library decided

  Which tests became votes and whether a rule of the library decided, the
  command learns from the library itself (the observer of detect.cpp); the
  rules live in the library alone (src/recog/rules.h). What is left here is
  the command's own fallback: the plurality of the votes.
*/
#ifndef NVORIENT_CLI_DECIDE_H
#define NVORIENT_CLI_DECIDE_H

#include "detect.h"

#include <vector>

namespace nvcli {

/* The direction that most votes read best (the library's best score: the
   lowest direction among equals, none when no score is below 255); equal
   counts go to the smaller sum of those votes' best scores, then to the
   lower direction. -1 without votes. */
int32_t VotePlurality(const std::vector<const double *> &votes);

/* The scores of the tests that are votes, in order. */
std::vector<const double *> VotesOf(const std::vector<SampleTest> &tests);

} // namespace nvcli

#endif
