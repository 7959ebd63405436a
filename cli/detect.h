/* detect.h -- one page through AutoOrient with the Tesseract host

  The host's recogniser is wrapped so that every reading's score is recorded
  the way the library computes it; the readings come in fours (one sample in
  the four quarter turns), and each four is shown as a test, marked as a
  vote when the library's rules accept it.
*/
#ifndef NVORIENT_CLI_DETECT_H
#define NVORIENT_CLI_DETECT_H

#include "options.h"

#include <nvorient.h>

#include <cstdint>
#include <vector>

struct Pix;

namespace nvcli {

struct SampleTest {
    double scores[4] = {255, 255, 255, 255}; /* score of turn i, i quarter turns clockwise */
    bool vote = false;      /* the library's rules accept it */
    bool layoutItem = false;/* a line of the layout (fallback pass) */
    bool located = false;   /* rect is known */
    OrientRect rect = {0, 0, 0, 0}; /* the sample in page pixels */
};

/* Which rule gave the orientation of a status-0 page. */
enum class DecidedBy {
    kLibrary, /* a rule of the library, over the blocks the user chose */
    kLayout,  /* a rule of the library, over the layout's text blocks (auto) */
    kInk,     /* a rule of the library, over one block around the page's
                 ink (auto: first on a page of a few dozen glyphs, otherwise
                 when neither the sampling nor the layout decided) */
    kVotes,   /* no rule decided: the plurality of the votes */
    kDefault  /* no rule decided and no vote: 0, the library's default */
};

struct PageResult {
    int32_t orientation = 0; /* 0 to 3; 0 when status is not 0 */
    int32_t status = 0;
    DecidedBy decidedBy = DecidedBy::kLibrary;
    int32_t dpi = 0;
    std::vector<SampleTest> tests;
    double seconds = 0;
};

struct DetectOptions {
    bool highThresholds = false;
    BlockMode blocks = BlockMode::kAuto;
    int32_t samplingSeed = 0;   /* nBlockCount of random sampling: the seed,
                                   and a budget of min(15, seed + 5) passes */
    bool locateSamples = false; /* find each sample's rectangle (debug image) */
};

/* Detects the orientation of a 1-bit page at `dpi`. The host must be
   initialised (TessHostInit). When no rule of the library decides, the
   orientation is the command's own choice (see decide.h), so it is always
   0 to 3. False only when memory runs out before AutoOrient could be
   called. */
bool DetectPage(Pix *binaryPage, int32_t dpi, const DetectOptions &options, PageResult *result);

/* Where a sample image lies in the page: the position at which every ink
   pixel of the sample is ink in the page (the library may have erased
   ruling lines from its copy). False when there is none. */
/* Settles a status-0 page that no rule decided (result->decidedBy is not
   kLibrary, kLayout or kInk on entry): the plurality of the votes of all its
   tests, else 0 by default. */
void DecideByVotes(PageResult *result);

/* "library", "layout", "ink", "votes" or "default". */
const char *DecidedByName(DecidedBy by);

bool LocateSample(uint8_t *const *pageRows, int32_t pageWidth, int32_t pageHeight,
                  uint8_t *const *sampleRows, int32_t sampleWidth, int32_t sampleHeight,
                  OrientRect *rect);

} // namespace nvcli

#endif
