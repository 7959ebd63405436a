/* debug_image.h -- a picture of what the search sampled */
#ifndef NVORIENT_CLI_DEBUG_IMAGE_H
#define NVORIENT_CLI_DEBUG_IMAGE_H

#include "detect.h"

#include <string>

struct Pix;

namespace nvcli {

/* Writes the page as a colour PNG with every located sample framed (green
   when it became a vote, red otherwise; layout lines in blue) and its four
   scores written beside it, followed by the result. False with *error set
   when it cannot be written. */
bool WriteDebugImage(Pix *page, const PageResult &result, const std::string &path,
                     std::string *error);

} // namespace nvcli

#endif
