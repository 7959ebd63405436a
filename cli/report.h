/* report.h -- the text and JSON lines that nvorient prints

  Text, one line per page:
      FILE: orientation N (D degrees), status S
      FILE: no orientation found, status S
  with "page P: " after "FILE: " for files of more than one page.

  JSON, one object per line and page:
      {"file": "a.tif", "page": 1, "orientation": 1, "degrees": 90,
       "status": 0, "decided_by": "library", "votes": [[s0, s1, s2, s3], ...],
       "seconds": 0.412,
       "dpi": 300, "samples": [{"scores": [...], "vote": true,
       "layout": false, "rect": [l, t, r, b] or null}, ...]}
  votes holds the four scores of each test the library accepted as a vote,
  samples every test; orientation and degrees are null when the status is
  not 0. decided_by (null when the status is not 0) says what gave the
  orientation: "library" (a rule of the library), "layout" (a rule of the
  library over Tesseract's text blocks, tried by --blocks auto when the
  library's own samples decided nothing), "ink" (a rule of the library
  over one block around the page's ink, tried next, or first on a page of a
  few dozen glyphs), "votes" (no rule decided: the
  direction most votes read best) or "default" (no rule and no vote: 0). A file that cannot be read gives {"file": ..., "error": ...}.
*/
#ifndef NVORIENT_CLI_REPORT_H
#define NVORIENT_CLI_REPORT_H

#include "detect.h"

#include <string>

namespace nvcli {

std::string TextLine(const std::string &file, int page, int pageCount, const PageResult &result);
std::string JsonLine(const std::string &file, int page, const PageResult &result);
/* {"file": ..., "page": P, "error": ...}; page 0 leaves it out (the file as
   a whole). */
std::string JsonErrorLine(const std::string &file, const std::string &message, int page = 0);
std::string JsonString(const std::string &text);

} // namespace nvcli

#endif
