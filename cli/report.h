/* report.h -- the text and JSON lines that nvorient prints

  Text, one line per page:
      FILE: orientation N (D degrees), status 0
      FILE: undecided (most votes: orientation N), status 0
      FILE: undecided, status 0
      FILE: no orientation found, status S
  with "page P: " after "FILE: " for files of more than one page.

  JSON, one object per line and page:
      {"file": "a.tif", "page": 1, "orientation": 1, "degrees": 90,
       "status": 0, "decided_by": "library", "decided": true,
       "confidence": 0.93, "votes": [[s0, s1, s2, s3], ...],
       "seconds": 0.412, "readings": 16, "dpi": 300, "dpi_from": "file",
       "samples": [{"scores": [...], "vote": true,
       "layout": false, "rect": [l, t, r, b] or null}, ...]}
  file     the name as given. A name that is not UTF-8 (a Shift_JIS name on
           a UTF-8 system) cannot be JSON text as it is: each byte that is
           not part of a UTF-8 sequence shows as U+FFFD in "file", and
           "file_hex" (only then) holds every byte of the name in lower-case
           hex, to find the file again.
  page     1-based.
  orientation, degrees  the clockwise quarter turns (0 to 3) that put the
           page upright, and the same in degrees; null when status is not 0.
  status   AutoOrient's status: 0 an orientation, else none was found.
  decided_by (null when the status is not 0) says what gave the
           orientation: "library" (a rule of the library), "layout" (a rule
           of the library over Tesseract's text blocks, tried by --blocks
           auto when the library's own samples decided nothing), "ink" (a
           rule of the library over one block around the page's ink, tried
           next, or first on a page of a few dozen glyphs), "votes" (no rule
           decided: the direction most votes read best) or "default" (no
           rule and no vote: 0).
  votes    the four scores of each test the library accepted as a vote;
  samples  every test, with the rectangle of the page that the library
           tested (in the file's pixels).
  seconds  wall-clock time of the search on this page: AutoOrient's calls
           and the Tesseract layout analysis and recognition they drive,
           both binarisations when the first gave no vote; not the decoding
           of the file nor the start-up of Tesseract.
  decided  true when a rule of the library gave the orientation ("library",
           "layout" or "ink"); false for "votes", "default" and a status
           other than 0.
  confidence  0 to 1, how strongly the page's votes, each reading once
           (EvidenceOf), carry its orientation (VoteConfidence); 0 without votes or when the status
           is not 0. docs/confidence.md has its meaning in right answers.
  readings the images the host read for the page (the reading cache's
           answers not counted).
  dpi      the resolution the search used; dpi_from says where it came
           from: "option" (--dpi), "file" (the file's own, unless it is
           missing, 72 or 96), "estimated" (from the size of the glyphs),
           "rendered" (a PDF page, rendered at that resolution) or "image"
           (a PDF page of one image, rendered at that image's density).
  A file or page that cannot be read, or whose worker process died or
  timed out, gives {"file": ..., "page": P, "error": "..."}, "page" only
  when one page is concerned.
*/
#ifndef NVORIENT_CLI_REPORT_H
#define NVORIENT_CLI_REPORT_H

#include "detect.h"

#include <string>

namespace nvcli {

std::string TextLine(const std::string &file, int page, int pageCount, const PageResult &result);
/* `reduction`: how far the page was reduced to be searched (page_io.h);
   the result's lengths are the file's own. */
std::string JsonLine(const std::string &file, int page, const PageResult &result,
                     const char *dpiFrom = nullptr, int reduction = 1);
/* {"file": ..., "page": P, "error": ...}; page 0 leaves it out (the file as
   a whole). */
std::string JsonErrorLine(const std::string &file, const std::string &message, int page = 0);
/* A JSON string of `text`; a byte that is not part of UTF-8 becomes U+FFFD. */
std::string JsonString(const std::string &text);
/* "file": NAME, and "file_hex" when NAME is not UTF-8. */
std::string JsonFileField(const std::string &file);
bool IsUtf8(const std::string &text);

} // namespace nvcli

#endif
