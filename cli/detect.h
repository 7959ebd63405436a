/* detect.h -- one page through AutoOrient with the Tesseract host

  The host's recogniser is wrapped so that every reading's score is recorded
  the way the library computes it; the readings come in fours (one sample in
  the four quarter turns), and each four is shown as a test, marked as a
  vote when the library's rules accept it.
*/
#ifndef NVORIENT_CLI_DETECT_H
#define NVORIENT_CLI_DETECT_H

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

struct PageResult {
    int32_t orientation = 0;
    int32_t status = 0;
    int32_t dpi = 0;
    std::vector<SampleTest> tests;
    double seconds = 0;
};

struct DetectOptions {
    bool highThresholds = false;
    bool layoutBlocks = false;  /* hand Tesseract's text blocks to AutoOrient */
    bool locateSamples = false; /* find each sample's rectangle (debug image) */
};

/* Detects the orientation of a 1-bit page at `dpi`. The host must be
   initialised (TessHostInit). False only when memory runs out before
   AutoOrient could be called. */
bool DetectPage(Pix *binaryPage, int32_t dpi, const DetectOptions &options, PageResult *result);

/* Where a sample image lies in the page: the position at which every ink
   pixel of the sample is ink in the page (the library may have erased
   ruling lines from its copy). False when there is none. */
bool LocateSample(uint8_t *const *pageRows, int32_t pageWidth, int32_t pageHeight,
                  uint8_t *const *sampleRows, int32_t sampleWidth, int32_t sampleHeight,
                  OrientRect *rect);

} // namespace nvcli

#endif
