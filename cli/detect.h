/* detect.h -- one page through AutoOrient with the Tesseract host

  The library's static core tells the command, through its observer, about
  every test it judged (the sample's rectangle, its four scores, whether it
  became a vote) and which of its rules decided; the command shows exactly
  that and repeats no rule.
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
    bool vote = false;      /* the library made it a vote */
    bool layoutItem = false;/* a line of the layout (fallback pass) */
    bool located = false;   /* rect is known */
    OrientRect rect = {0, 0, 0, 0}; /* the sample in page pixels */
    /* Per turn: the symbols the host reported, how many of them were Latin
       letters, digits or ASCII signs, and those symbols' mean confidence
       (Tesseract's, 0 to 100). */
    int32_t symbols[4] = {0, 0, 0, 0};
    int32_t foreign[4] = {0, 0, 0, 0};
    double foreignConfidence[4] = {0, 0, 0, 0};
    /* Per turn: how many of the symbols were glyphs of bare strokes
       (BarGlyph in decide.h). */
    int32_t bars[4] = {0, 0, 0, 0};
};

/* Which rule gave the orientation of a status-0 page. */
enum class DecidedBy {
    kLibrary, /* a rule of the library, over the blocks the user chose */
    kLayout,  /* a rule of the library, over the layout's text blocks (auto) */
    kInk,     /* a rule of the library, over one block around the page's
                 ink (auto: first on a page of a few dozen glyphs, otherwise
                 when neither the sampling nor the layout decided), or over
                 that block's lines in its fallback pass (on a scan, where
                 Tesseract's layout has no text block) */
    kVotes,   /* no rule decided: the plurality of the votes */
    kDefault  /* no rule decided and no vote: 0, the library's default */
};

/* How a retry of an undecided photograph made its page grey: by luminance,
   or as the least of its three colour channels (white print on any
   saturated colour is then light on dark). */
enum class RetryGrey { kLuminance, kLeastChannel };

struct PageResult {
    int32_t orientation = 0; /* 0 to 3; 0 when status is not 0 */
    int32_t status = 0;
    DecidedBy decidedBy = DecidedBy::kLibrary;
    bool decided = false;    /* status 0 and a rule of the library gave the
                                orientation (decidedBy kLibrary, kLayout or
                                kInk) with a vote for it that is no Latin
                                run (LatinRun in decide.h); not by the
                                votes' plurality or the default */
    double confidence = 0;   /* 0 to 1: how far the page's distinct votes
                                carry its orientation (PageConfidence in
                                decide.h); 0 when status is not 0 */
    int32_t dpi = 0;
    std::vector<SampleTest> tests;
    double seconds = 0;
    /* Where the time went: readings Tesseract made (those the command's
       cache answered are not counted), the seconds of `seconds` spent in
       them and in Tesseract's layout analysis; decoding and binarising the
       page, around the search (set by the caller). */
    int32_t readings = 0;
    double readSeconds = 0, layoutSeconds = 0;
    double decodeSeconds = 0, binariseSeconds = 0;
    int64_t readingCost = 0; /* the readings' cost, in lines (an image of a
                                line's area or less costs 1, a larger one
                                its area in lines) */
    int64_t layoutCost = 0;  /* Tesseract's layout analyses of the page, in
                                the same lines (LayoutCost): not held to the
                                page's reading budget, but the retry
                                ladder's bound counts them */
    /* The answer of a rule of the library over the block around all the
       ink, or over the layout's text blocks, that had fewer agreeing votes
       than DetectOptions::inkAgreeing or layoutAgreeing asks, or of a rule
       of two agreeing votes (over any blocks, the library's own samples
       too) whose two votes were one reading (SameEvidence in decide.h):
       held back while other readings may decide (-1: none), with the
       rule's kind (kLibrary, kInk or kLayout). The first answer held
       stays. */
    int32_t heldAnswer = -1;
    DecidedBy heldBy = DecidedBy::kInk;
    /* The retry that decided an undecided photograph (run.cpp): the page
       turned by retryTurn, reduced by retryReduction (0: no retry
       decided), made grey by retryGrey, and read as its negative when
       retryNegative: the 1-bit page's, or the grey page's before
       binarising when retryNegativeGrey. */
    int32_t retryReduction = 0;
    int32_t retryTurn = 0; /* the quarter turns clockwise the page was
                              turned before that rung's search (0 to 3) */
    bool retryNegative = false;
    bool retryNegativeGrey = false;
    RetryGrey retryGrey = RetryGrey::kLuminance;
    /* A panel of the photograph (a sign, a card; panels.h) that decided
       it, read on its own: its box in the page's pixels (inclusive);
       retryPanel false when none did. */
    bool retryPanel = false;
    OrientRect panel = {0, 0, 0, 0};
    /* The page read enlarged twice decided it (DetectEnlarged in
       run.cpp): its tests are those of the enlarged page, in the page's
       pixels. */
    bool enlarged = false;
};

/* What one page may cost in readings, counted in lines
   (DetectOptions::readingBudget): a page that a rule decides reads a
   median of about 18 images, nearly all of them lines; one that nothing
   decides stops after a few such pages' worth instead of walking every
   step of the ladder to its end, and a sample as large as the page (the
   ground of a photograph) is not read as one block of text at the cost of
   hundreds of lines. */
constexpr int64_t kPageReadingBudget = 96;

/* The area that one reading may cover for the cost of one: a line of text
   at 300 dpi, a glyph and a half high and some 25 glyphs long. The host
   reads an image as a block of text (it finds the lines in it first), so
   its time grows with the area: the whole of a photograph read as one
   block costs as much as dozens of lines. */
constexpr int64_t kLinePixels = 64000;

/* An image of more lines' area than this is not read at all (it reads as
   empty): it is no line but a stretch of a photograph's ground or the
   whole of it, or a table's block that the library found no gap in, which
   the host reads for a quarter of a second a turn. Twelve lines' worth was
   read before; with six, in one run side by side, the development set, the
   synthetic corpus and the photo classes kept every answer (187/0/1,
   672/0/0, 562/1/25), while the readings took 11 % less time on the
   development set (the slowest photographed sign there 2.3 s to 0.7 s)
   and 20 % less on the photo classes. Such images did vote: the ink block
   of a vertical page of a few words read as 8 and 9 lines' area decided
   it rightly; with six, Tesseract's layout decided it the same way, with
   less confidence (0.93 to 0.70). */
constexpr int64_t kMostLinesAtOnce = 6;

/* The cost of reading an image of w x h pixels, in lines (kLinePixels
   each, rounded): at least 1. */
int64_t ReadingCost(int32_t w, int32_t h);

/* What one layout analysis of a page of width x height pixels costs, in
   lines of the reading budget: at least 1, else a line for every
   kLayoutPixelsPerLine pixels. Measured on the retry ladder's pages (the
   development set and the photo classes: 3584 analyses), an analysis took
   as long as 5 to 8 line readings a megapixel. */
constexpr int64_t kLayoutPixelsPerLine = 150000;
int64_t LayoutCost(int32_t width, int32_t height);

struct DetectOptions {
    bool highThresholds = false;
    BlockMode blocks = BlockMode::kAuto;
    int32_t samplingSeed = 0;   /* nBlockCount of random sampling: the seed,
                                   and a budget of min(15, seed + 5) passes */
    int64_t readingBudget = kPageReadingBudget; /* the cost of the host's
                                   readings of the page at most; an image
                                   that would go past it reads as empty */
    bool inkBlock = true;       /* the block around all of the page's ink
                                   may decide (--blocks auto) */
    int32_t inkAgreeing = 1;    /* the ink block's decision stands at once
                                   only when at least this many distinct
                                   votes of it (tests of different scores)
                                   read best in the decided turn; otherwise
                                   it is held back (PageResult::heldAnswer); 1
                                   takes the library's rule as it is */
    int32_t layoutAgreeing = 1; /* the same floor, and the same holding
                                   back, for an answer over the layout's
                                   text blocks (there the library decides
                                   on one vote) */
};

/* The ink block's floor of agreeing votes on a page that may be a
   photograph (run.cpp): there the block is the ground or the whole picture,
   and one line of it read well in a wrong turn decided alone. Such an
   answer waits until the retry ladder of run.cpp has read the page again;
   when no rung decides, it stands only if this many distinct votes of the
   whole page agree with it (one vote alone was right about as often as
   wrong there). */
constexpr int32_t kPhotoInkAgreeing = 2;

/* The same floor for the layout's text blocks on a photographed page: there
   the layout takes clutter, frames and the columns of a sign for lines,
   and every wrong answer of a first search on the photographs of the
   corpora (development set, scene, signboard, lightbox, streetsign) was a
   layout answer of one vote. Such an answer is held as the ink block's is,
   and a rung of the ladder that decides replaces it only when the page's
   votes together carry the rung's answer (run.cpp). */
constexpr int32_t kPhotoLayoutAgreeing = 2;

/* Detects the orientation of a 1-bit page at `dpi`. The host must be
   initialised (TessHostInit), or its loads started (TessHostStartInit):
   they are finished first. When no rule of the library decides, the
   orientation is the command's own choice (see decide.h), so it is always
   0 to 3. False only when memory runs out before AutoOrient could be
   called. */
bool DetectPage(Pix *binaryPage, int32_t dpi, const DetectOptions &options, PageResult *result);

/* Sets result->decided and result->confidence from its status, decidedBy
   and tests: the one place both are computed. */
void SettleOutcome(PageResult *result);

/* An undecided status-0 page with an answer held back (of the ink block,
   the layout, or a pair of votes that was one reading) takes it, decided by its rule's kind (heldBy), after every
   other reading of the page left it undecided, when at least `agreeing`
   pieces of evidence of all the page's tests (EvidenceOf in decide.h)
   read best in that turn. Does nothing otherwise: the page stays undecided. */
void TakeHeldAnswer(PageResult *result, int32_t agreeing);

/* Settles a status-0 page that no rule decided (result->decidedBy is not
   kLibrary, kLayout or kInk on entry): the plurality of the votes of all its
   tests, else 0 by default. */
void DecideByVotes(PageResult *result);

/* "library", "layout", "ink", "votes" or "default". */
const char *DecidedByName(DecidedBy by);

} // namespace nvcli

#endif
