// detect and fix, one file at a time.
#include "run.h"

#include "atomic_file.h"
#include "debug_image.h"
#include "decide.h"
#include "input.h"
#include "detect.h"
#include "jpeg_file.h"
#include "page_io.h"
#include "panels.h"
#include "pdf_file.h"
#include "report.h"
#include "resolution.h"
#include "turn.h"

#include <bitmap_rows.h>
#include <nvorient.h>
#include <nvorient_tesseract.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace nvcli {

namespace {

std::string FileError(const std::string &path, const std::string &what) {
    return "nvorient: " + path + ": " + what + "\n";
}

// The resolution used for a page reduced by `reduction` (see page_io.h):
// --dpi, else the file's, else estimated.
int32_t PageResolution(const Options &options, Pix *page, Pix *binary, int32_t reduction) {
    if (options.dpi > 0) return options.dpi / reduction;
    const int32_t file = BelievedResolution(pixGetXRes(page), pixGetYRes(page));
    return file > 0 ? file : EstimateResolution(binary);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string DebugImageName(const std::string &base, int fileIndex, int fileCount, int page,
                           int pageCount) {
    if (fileCount == 1 && pageCount == 1) return base;
    const size_t slash = base.find_last_of('/');
    size_t dot = base.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = base.size();
    std::string suffix = "-";
    if (fileCount > 1) suffix += std::to_string(fileIndex + 1) + (pageCount > 1 ? "." : "");
    if (pageCount > 1) suffix += std::to_string(page);
    return base.substr(0, dot) + suffix + base.substr(dot);
}

// What one more search of the page cost joins what the page cost so far.
void AddCosts(const PageResult &from, PageResult *to) {
    to->seconds += from.seconds;
    to->readings += from.readings;
    to->readSeconds += from.readSeconds;
    to->layoutSeconds += from.layoutSeconds;
    to->readingCost += from.readingCost;
    to->layoutCost += from.layoutCost;
}

// The page's costs, as counted in `from`, put on the result it keeps
// (binariseSeconds too, which the caller may set again).
void CopyCosts(const PageResult &from, PageResult *to) {
    to->seconds = from.seconds;
    to->readings = from.readings;
    to->readSeconds = from.readSeconds;
    to->layoutSeconds = from.layoutSeconds;
    to->readingCost = from.readingCost;
    to->layoutCost = from.layoutCost;
    to->binariseSeconds = from.binariseSeconds;
}

// An undecided photograph read again. A photograph's resolution is a
// guess from its pieces of ink, which on a street scene are mostly clutter,
// and its print is often light on a dark or coloured ground, which the
// binarisation makes the holes of a slab of ink, or loses with the ground
// (white on light green keeps little contrast in grey). The ladder reads
// the page at full size, then reduced by 2 and by 4, each binarised anew
// and searched at kRetryDpi, so that it looks for glyphs of about 20, 40
// and 80 pixels of the page whatever the estimate said: at each size as it
// is (not at full size: that is the first search), as its negative, and as
// the negative of its least colour channel, in which white print on any
// saturated colour is light on dark. Then, at each size again, the
// negative of the grey page (luminance, least channel) binarised: the
// background normalisation before Otsu's threshold takes everything lighter
// than its floor for ground, so pale print on a light ground (a lit sign
// box, white on a pale colour) becomes ground with it, and no negative of
// the 1-bit page brings it back; made dark first, the print is kept. (The
// least channel's at a quarter decided no page of the corpora it was
// measured on, and is left out.) Those rungs come last: they read what the
// others lose, and a page that an earlier rung decides keeps its answer.
// The first rung that a rule of the library decides gives the answer. A
// rung does not use the block around all of the page's ink: on a
// photograph that block is the ground or the whole picture, and it turned
// signs wrong.
enum class RungNegative {
    kNone,     // the page binarised, as it is
    kOfBinary, // the 1-bit page's negative: light print on a dark ground
    kOfGrey    // the grey page's negative, binarised: pale print on a light ground
};
struct RetryRung {
    int32_t reduction;
    RungNegative negative;
    RetryGrey grey;
};
constexpr RetryRung kRetryLadder[] = {
    {1, RungNegative::kOfBinary, RetryGrey::kLuminance},
    {1, RungNegative::kOfBinary, RetryGrey::kLeastChannel},
    {2, RungNegative::kNone, RetryGrey::kLuminance},
    {2, RungNegative::kOfBinary, RetryGrey::kLuminance},
    {2, RungNegative::kOfBinary, RetryGrey::kLeastChannel},
    {4, RungNegative::kNone, RetryGrey::kLuminance},
    {4, RungNegative::kOfBinary, RetryGrey::kLuminance},
    {4, RungNegative::kOfBinary, RetryGrey::kLeastChannel},
    {1, RungNegative::kOfGrey, RetryGrey::kLuminance},
    {1, RungNegative::kOfGrey, RetryGrey::kLeastChannel},
    {2, RungNegative::kOfGrey, RetryGrey::kLuminance},
    {2, RungNegative::kOfGrey, RetryGrey::kLeastChannel},
    {4, RungNegative::kOfGrey, RetryGrey::kLuminance}};

// The resolution a rung's page is searched at: 10.5-pt text at 150 dpi is
// about 20 pixels a glyph (see resolution.h).
constexpr int32_t kRetryDpi = 150;

// A reduced page whose short side is below this has nothing left to read.
constexpr int32_t kRetryLeastSide = 100;

// A page that may be a photograph, as far as the command can tell: a grey
// or colour page (a 1-bit page has no grey to binarise anew), whatever its
// resolution says. An estimate is a guess; a file states what the camera,
// phone app or program that wrote it chose, often 200 or 300 dpi whatever
// the scene (72 and 96 are not believed at all, see resolution.h), and
// OCRmyPDF's page previews state the resolution of the image in the PDF;
// and --dpi is given once for a whole pile, photographs among the scans.
// Measured with --dpi on the real pages and the corpus, the ladder changed
// no answer on a scan given its own resolution and turned undecided
// photographs right. A PDF's page rendered at a resolution is not read
// again: there the ladder, on pages drawn at three times their pixels,
// decided wrong turns as well (see docs/confidence.md).
bool MayBePhotograph(const Options &options, Pix *page) {
    return pixGetDepth(page) > 1 && !options.rendered;
}

// A page whose first search read Latin runs and nothing else (LatinRun in
// decide.h), at least this many samples of them: a page of English text,
// numbers or code read as CJK. Such runs are no evidence of the page's
// turn, and the ladder's rungs read the same text again: on the pages that
// went up the ladder (the development set, the photo classes, the
// synthetic corpus) no first search read more than two samples that were
// all Latin runs and was then decided by a rung, while a grey page of
// English text read as Japanese (the command test's) read 30 such samples
// and then climbed every rung it could afford, 14 s, without a decision.
constexpr int32_t kLatinPageRuns = 8;

// Whether every sample of `tests` that read a symbol is a Latin run, at
// least kLatinPageRuns of them.
bool ReadOnlyLatinRuns(const std::vector<SampleTest> &tests) {
    int32_t runs = 0;
    for (const SampleTest &t : tests) {
        const bool read = t.symbols[0] || t.symbols[1] || t.symbols[2] || t.symbols[3];
        if (!read) continue;
        if (!LatinRun(t)) return false;
        ++runs;
    }
    return runs >= kLatinPageRuns;
}

// Whether an undecided page goes up the ladder: one that may be a
// photograph, unless its first search read only Latin runs
// (ReadOnlyLatinRuns), which no rung decided. A decided page is never read
// again.
bool RetryApplies(const Options &options, Pix *page, const PageResult &result) {
    return !result.decided && MayBePhotograph(options, page) && !ReadOnlyLatinRuns(result.tests);
}

// The page of a rung before binarising: `page` reduced, as grey by `grey`.
// *none is set (and null returned) when the rung has nothing to read: a
// page without colour has no least channel of its own, and a page reduced
// below kRetryLeastSide is too small; null without *none means out of
// memory.
Pix *RungPage(Pix *page, int32_t reduction, RetryGrey grey, bool *none) {
    *none = false;
    PIX *reduced = ReducePage(page, reduction);
    PIX *plain = reduced ? NormaliseDepth(reduced) : nullptr;
    pixDestroy(&reduced);
    if (!plain) return nullptr;
    if (std::min(pixGetWidth(plain), pixGetHeight(plain)) < kRetryLeastSide ||
        (grey == RetryGrey::kLeastChannel && pixGetDepth(plain) != 32)) {
        pixDestroy(&plain);
        *none = true;
        return nullptr;
    }
    if (grey == RetryGrey::kLuminance) return plain;
    PIX *least = pixConvertRGBToGrayMinMax(plain, L_CHOOSE_MIN);
    pixDestroy(&plain);
    return least;
}

// The negative of a rung's page as an 8-bit grey page of its own (a colour
// page by its luminance); null when memory ran out.
Pix *NegativeGrey(Pix *page) {
    PIX *grey = pixGetDepth(page) == 32 ? pixConvertRGBToLuminance(page) : pixClone(page);
    PIX *negative = grey ? pixInvert(nullptr, grey) : nullptr;
    pixDestroy(&grey);
    return negative;
}

// The library's random windows start on the diagonal from the top-left of
// the page's content box to its bottom-right, and step from there; print
// that lies elsewhere (a sign in one corner of a photograph) is found in
// one turn of the page and missed in another. So the ladder is climbed
// once more with the page turned a quarter, then a half, then three
// quarters. A rung's page is made from the turned page (reduced, its grey,
// binarised, all in that turn): Leptonica's background normalisation lays
// its tiles from the top-left corner, so a page binarised in another turn
// is not the same 1-bit page turned, and the climb reads the very pages
// the page would get had it come in that turn. So its rules are those of
// the page as it stands: one layout vote decides there as in the first
// climb (a floor of two, needed while the climbs turned the 1-bit page,
// now left a vertical sign undecided in one turn and decided in the
// others). The pale-print rungs (the grey page's negative binarised) are
// the exception: binarised in another turn, their pages decided as many
// photographs wrong as right in the turned climbs, by clutter that the
// normalisation of that turn kept; theirs is binarised once, as the page
// stands, and its 1-bit page turned (with the floor of two layout votes
// that such a page needs, below).
//
// The climbs' order: the rungs binarised in their turn, as the page stands
// and then in each quarter turn, before the pale-print rungs, as the page
// stands and then turned. Read rung by rung on the 107 pages that went up
// the ladder (47 real pages, 60 synthetic photographs), a pale-print rung
// read about 11 lines a page against 8 for the others, and was the first
// to decide 6 pages, while the turned climbs of the others were the first
// to decide 12 that read every pale-print rung as the page stands before.
// In this order the development set made 7 % fewer readings (8328 to
// 7764; at most 360 a page instead of 484; the synthetic corpus 10073 to
// 10085), and one undecided page more was decided right; no page took a
// wrong turn (bench/RESULTS.md).
//
// Last, the reduced rungs once more as the page stands, searched at twice
// the rungs' resolution: for a sign or a label of a few glyphs several
// times the size of text (kLargeGlyphDpi). Only a page that nothing else
// decided gets there, so no answer of the climbs before it changes. On the
// development set and the photo classes it decided two such pages, both
// rightly (a street sign photographed under a ceiling, turned a quarter; a
// lit box of our generator turned a half), and none wrongly; the three sets
// read 0.4 % to 1.4 % more images.
struct RetryClimb {
    int32_t turn;          // quarter turns clockwise of the page climbed
    bool binarisedInTurn;  // its rungs: those BinarisedInTurn, or the others
    int32_t dpi;           // the resolution its rungs' pages are searched at
    int32_t leastReduction; // its rungs: those reduced at least this much
};

// The resolution of the last climbs. The rungs' 150 dpi takes some 20
// pixels for a glyph, and the library's windows and gaps follow from it;
// a sign's glyphs are often 100 pixels and more at full size (a shop sign
// photographed from the street, a label of a title in 24-point type), and
// at the rungs' half and quarter size 25 to 60 pixels: read at 150 dpi,
// the library's windows hold a glyph or part of one, and it finds no
// sample in them or no vote. At 300 dpi a window spans two or three such
// glyphs at half size; the pixels are those of the half-size rung, not of
// a quarter-size page where strokes run together.
constexpr int32_t kLargeGlyphDpi = 2 * kRetryDpi;

constexpr RetryClimb kRetryClimbs[] = {
    {0, true, kRetryDpi, 1},  {1, true, kRetryDpi, 1},  {2, true, kRetryDpi, 1},
    {3, true, kRetryDpi, 1},  {0, false, kRetryDpi, 1}, {1, false, kRetryDpi, 1},
    {2, false, kRetryDpi, 1}, {3, false, kRetryDpi, 1}, {0, true, kLargeGlyphDpi, 2},
    {0, false, kLargeGlyphDpi, 2}};

// Whether a rung's page in a turned climb is binarised in that turn (else
// as the page stands, and turned as a 1-bit page).
bool BinarisedInTurn(const RetryRung &rung) { return rung.negative != RungNegative::kOfGrey; }

// On a 1-bit page turned (a pale-print rung in a turned climb) one vote of
// Tesseract's layout does not decide: there the layout takes columns for
// lines and frames for text, and such single votes turned signs wrong (an
// OCRmyPDF preview of a photographed sign turned a half among them); an
// answer needs two agreeing votes, as the ink block's does on a photograph.
constexpr int32_t kTurnedLayoutAgreeing = 2;

// What the turned climbs may read, all three together, in lines (see
// DetectOptions::readingBudget): as much as three pages that nothing
// decided, so that a page none of them decides stops there instead of
// reading every rung in every turn.
constexpr int64_t kTurnedReadingBudget = 3 * kPageReadingBudget;

// What a page that goes up the ladder may read in all, its first searches
// included, in lines: as much as six pages that nothing decided. Tesseract's
// layout analyses count in it too (LayoutCost in detect.h): a rung whose
// sampling decides nothing asks for its page's layout, and on the ladder's
// pages of the development set those analyses were 28 % of its time. A rung
// reads at most what is left of it, and the ladder ends when it is spent,
// so an undecided page costs no more than a few decided ones (a page of
// the development set that a search decides reads a median of 20 images,
// at most 96 for nine in ten). Without it, a grey page of English text
// read as Japanese, which no rung can decide (the command test's), read
// 696 images, now 500. Four or five pages' worth kept every answer of the
// development set, the synthetic corpus and the photo classes, but left
// undecided an OCRmyPDF preview of a photographed sign turned a half
// (twsv_img_20002), which the grey page's negative at half size decides in
// the climb turned a half, after 360 lines of the ladder.
constexpr int64_t kLadderPageReadingBudget = 6 * kPageReadingBudget;

// A rectangle of the page turned `turn` quarter turns clockwise, in the
// pixels of the page as it is (width x height).
OrientRect UnturnedRect(const OrientRect &r, int32_t turn, int32_t width, int32_t height) {
    auto x = [width](int32_t v) { return std::max(0, width - 1 - v); };
    auto y = [height](int32_t v) { return std::max(0, height - 1 - v); };
    switch (turn & 3) {
    case 1: return {r.top, y(r.right), r.bottom, y(r.left)};
    case 2: return {x(r.right), y(r.bottom), x(r.left), y(r.top)};
    case 3: return {x(r.bottom), r.left, x(r.top), r.right};
    default: return r;
    }
}

// The binarised pages of the rungs, each made once: one per size, grey,
// kind of negative (a rung and the negative of its 1-bit page share
// theirs) and turn. Turn 0 is the page as it stands; a rung binarised in
// its turn (BinarisedInTurn) makes its page from the page turned that many
// quarters clockwise, and those of one turn are dropped when the next is
// asked for; the others are made as the page stands, for every turn.
class RungPages {
public:
    RungPages(Pix *page, Pix *otsu) : page_(page), otsu_(otsu) {}
    ~RungPages() {
        for (Entry &e : entries_) pixDestroy(&e.binary);
        pixDestroy(&turned_);
    }
    RungPages(const RungPages &) = delete;
    RungPages &operator=(const RungPages &) = delete;

    // The 1-bit page of `rung` in `turn` (not to be destroyed by the
    // caller): turned `turn` quarters when BinarisedInTurn(rung), as the
    // page stands otherwise. Null with *none false when memory ran out,
    // with *none true when the rung has nothing to read (see RungPage).
    // *repeat is set when the page is, pixel for pixel, the page of a rung
    // of the same size and negative made grey the other way (luminance,
    // least channel) in the same turn: a page without saturated colour
    // gives both the same grey.
    Pix *Get(const RetryRung &rung, int32_t turn, double *binariseSeconds, bool *none,
             bool *repeat) {
        *none = false;
        *repeat = false;
        const int32_t own = BinarisedInTurn(rung) ? turn : 0;
        if (own && own != turn_) {
            DropTurned();
            turn_ = own;
            const auto start = std::chrono::steady_clock::now();
            turned_ = pixRotateOrth(page_, own);
            *binariseSeconds += SecondsSince(start);
            if (!turned_) return nullptr;
        }
        const bool ofGrey = rung.negative == RungNegative::kOfGrey;
        for (Entry &e : entries_) {
            if (e.turn == own && e.reduction == rung.reduction && e.grey == rung.grey &&
                e.ofGrey == ofGrey) {
                *none = e.none;
                *repeat = e.repeat;
                return e.binary;
            }
        }
        Entry e{own, rung.reduction, rung.grey, ofGrey, nullptr, false, false};
        if (!own && rung.reduction == 1 && rung.grey == RetryGrey::kLuminance && !ofGrey &&
            std::min(pixGetWidth(otsu_), pixGetHeight(otsu_)) >= kRetryLeastSide) {
            e.binary = pixClone(otsu_); // what RungPage and Otsu's threshold would make again
        } else {
            const auto start = std::chrono::steady_clock::now();
            PIX *grey = RungPage(own ? turned_ : page_, rung.reduction, rung.grey, &e.none);
            if (grey && ofGrey) {
                // A new page: `grey` may be the page itself.
                PIX *negative = NegativeGrey(grey);
                pixDestroy(&grey);
                grey = negative;
            }
            if (grey) e.binary = BinarisePage(grey, Binarisation::kOtsu);
            pixDestroy(&grey);
            *binariseSeconds += SecondsSince(start);
        }
        *none = e.none;
        if (!e.binary && !e.none) return nullptr; // out of memory: not kept
        for (const Entry &other : entries_) {
            l_int32 same = 0;
            if (e.binary && other.binary && other.turn == e.turn &&
                other.reduction == e.reduction && other.ofGrey == e.ofGrey &&
                other.grey != e.grey && pixEqual(other.binary, e.binary, &same) == 0 && same)
                e.repeat = true;
        }
        *repeat = e.repeat;
        entries_.push_back(e);
        return e.binary;
    }

private:
    struct Entry {
        int32_t turn;
        int32_t reduction;
        RetryGrey grey;
        bool ofGrey;
        PIX *binary;
        bool none;
        bool repeat; // the same pixels as the page of the other grey
    };
    // Drops the turned page and the pages made from it.
    void DropTurned() {
        for (Entry &e : entries_)
            if (e.turn) pixDestroy(&e.binary);
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [](const Entry &e) { return e.turn != 0; }),
                       entries_.end());
        pixDestroy(&turned_);
    }
    Pix *page_;
    Pix *otsu_;
    int32_t turn_ = 0;      // the turn of turned_
    Pix *turned_ = nullptr; // page_ turned turn_ quarters, when turn_ is not 0
    std::vector<Entry> entries_;
};

} // namespace

PageResult HalvedResult(const PageResult &found) {
    PageResult result = found;
    result.dpi /= 2;
    auto halve = [](OrientRect *r) { *r = {r->left / 2, r->top / 2, r->right / 2, r->bottom / 2}; };
    halve(&result.panel);
    for (SampleTest &t : result.tests)
        if (t.located) halve(&t.rect);
    return result;
}

bool ReadingsApart(const SampleTest &a, const SampleTest &b) {
    if (!a.located || !b.located) return true;
    auto area = [](const OrientRect &r) {
        return static_cast<int64_t>(r.right - r.left + 1) * (r.bottom - r.top + 1);
    };
    const OrientRect common = {std::max(a.rect.left, b.rect.left), std::max(a.rect.top, b.rect.top),
                               std::min(a.rect.right, b.rect.right),
                               std::min(a.rect.bottom, b.rect.bottom)};
    if (common.right < common.left || common.bottom < common.top) return true;
    return static_cast<double>(area(common)) <=
           kApartOverlap * static_cast<double>(std::min(area(a.rect), area(b.rect)));
}

bool EnlargedAnswerStands(const PageResult &first, const PageResult &enlarged) {
    if (enlarged.status != 0 || !enlarged.decided ||
        !EvidenceCarries(first.tests, enlarged.tests, enlarged.orientation))
        return false;
    // The pieces of evidence that meet a floor (AgreeingVotes) for the
    // answer, as their tests, each apart from those kept before it.
    std::vector<const SampleTest *> apart;
    for (const Evidence &e : EvidenceOf(enlarged.tests)) {
        if (AgreeingVotes(std::vector<Evidence>{e}, enlarged.orientation) != 1) continue;
        const auto test = std::find_if(enlarged.tests.begin(), enlarged.tests.end(),
                                       [&e](const SampleTest &t) { return t.scores == e.scores; });
        if (test == enlarged.tests.end()) continue;
        if (std::all_of(apart.begin(), apart.end(),
                        [&test](const SampleTest *k) { return ReadingsApart(*k, *test); }))
            apart.push_back(&*test);
    }
    return static_cast<int32_t>(apart.size()) >= kEnlargedAgreeing;
}

PageResult UnturnedResult(const PageResult &found, int32_t turn, int32_t width, int32_t height) {
    PageResult result = found;
    turn &= 3;
    result.orientation = (found.orientation + turn) & 3;
    if (found.heldAnswer >= 0) result.heldAnswer = (found.heldAnswer + turn) & 3;
    for (SampleTest &t : result.tests) {
        // Turn i of a sample of the turned page is turn i + `turn` of the
        // same sample of the page.
        const SampleTest was = t;
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t to = (i + turn) & 3;
            t.scores[to] = was.scores[i];
            t.symbols[to] = was.symbols[i];
            t.foreign[to] = was.foreign[i];
            t.foreignConfidence[to] = was.foreignConfidence[i];
            t.bars[to] = was.bars[i];
        }
        if (t.located) t.rect = UnturnedRect(was.rect, turn, width, height);
    }
    return result;
}

namespace {

// The panels of an undecided photograph (panels.h: a sign, a card, a lit
// box in a scene) are read first, before the rungs, each on its own: its ink on
// white, binarised against its own colour, so a sign's light print on a
// dark ground and the clutter around it do not matter. At most kMostPanels
// of them, the most stroke-like first; each is searched as it stands and
// turned each quarter (kPanelTurns: the library's windows start along one
// diagonal of a page, and a panel's page is small enough that a turn moves
// them onto other glyphs), at kPanelDpis in turn, and the first search
// that decides gives the answer (as a rung's: when the page's earlier
// votes carry it, EvidenceCarries). A panel's page holds
// the sign and nothing else, so the block around all its ink is the sign's
// text, and it may decide on one vote (the ink block's floor on a
// photograph, kPhotoInkAgreeing, is for the block around a whole scene),
// unless that vote is a sliver thinner than half a glyph (OneThinVote).
// A sign's glyphs are often several times the size of text: at
// kLargeGlyphDpi a window spans one or two of them; at kRetryDpi, for a
// panel whose small print or noise made its page look finer, two or three.
// They have a budget of their own (kPanelReadingBudget, one undecided
// page's), which the ladder's bound then counts. Measured on the photo
// classes of the generator (scene, signboard, lightbox, streetsign; 336
// pages), panels read after every rung decided 19 of the 24 pages nothing
// else decided, all rightly; read first, the same answers on every page
// for 43 % fewer readings (a panel decides at once what rungs reached
// after several searches of the cluttered whole), the same answers on the
// development set and the synthetic corpus, and on the shopfront class
// one page turned wrong by a rung less.
constexpr int32_t kMostPanels = 3;
constexpr int32_t kPanelDpis[] = {kLargeGlyphDpi, kRetryDpi};
constexpr int64_t kPanelReadingBudget = kPageReadingBudget;
constexpr int32_t kPanelTurns = 4;

// A panel's answer that rests on one reading of no better than the
// library's direct ceiling (WeakOneVote) is held while the page's other
// panels are read: on a street photograph turned a half, a dark corner
// crossed by wires was taken for a panel and came first (its wires read as
// long strokes), and its one reading of 42 turned the sign wrong, which
// the sign's own panel, read next, decided rightly with a reading of 4. A
// later panel's answer of a better reading replaces the held one; when
// none comes, the held one stands.

// A result found on a panel's page, whose pixel (0, 0) is the page's
// (x, y), in the page's pixels.
PageResult PanelPagePixels(const PageResult &found, int32_t x, int32_t y) {
    PageResult result = found;
    for (SampleTest &t : result.tests) {
        if (!t.located) continue;
        t.rect.left = std::max(0, t.rect.left + x);
        t.rect.top = std::max(0, t.rect.top + y);
        t.rect.right = std::max(0, t.rect.right + x);
        t.rect.bottom = std::max(0, t.rect.bottom + y);
    }
    return result;
}

enum class PanelOutcome { kDecided, kUndecided, kNoMemory };

// NVORIENT_PANELS=0 leaves the panels out: the retry ladder alone, as its
// tests and measures of its rungs want it.
bool PanelsRead() {
    const char *value = std::getenv("NVORIENT_PANELS");
    return !(value && std::string(value) == "0");
}

// Reads the panels of `page` (see kMostPanels) within kPanelReadingBudget,
// adding what each search cost to *cost. When one decides and the page's earlier votes carry its answer,
// *result becomes it and *binary the panel's ink placed on a white page of
// `page`'s size.
PanelOutcome ReadPanels(Pix *page, const DetectOptions &base, PageResult *cost, PageResult *result,
                        Pix **binary) {
    const PageResult before = *cost;
    const auto start = std::chrono::steady_clock::now();
    std::vector<Panel> panels = FindPanels(page, kMostPanels);
    cost->binariseSeconds += SecondsSince(start);
    DetectOptions detect = base;
    detect.inkBlock = true;
    detect.inkAgreeing = 1;
    detect.layoutAgreeing = 1;
    // A weak answer held (WeakOneVote), with its reading's best score.
    PageResult held;
    PIX *heldShown = nullptr;
    double heldBest = -1;
    auto finish = [&](PanelOutcome outcome) {
        if (outcome != PanelOutcome::kNoMemory && heldShown) {
            CopyCosts(*cost, &held);
            *result = held;
            pixDestroy(binary);
            *binary = heldShown;
            heldShown = nullptr;
            outcome = PanelOutcome::kDecided;
        }
        pixDestroy(&heldShown);
        DestroyPanels(&panels);
        return outcome;
    };
    for (const Panel &panel : panels) {
        bool next = false; // this panel gave a weak answer: on to the next
        for (int32_t turn = 0; turn < kPanelTurns && !next; ++turn)
        for (int32_t dpi : kPanelDpis) {
            const int64_t left = kPanelReadingBudget - (cost->readingCost - before.readingCost) -
                                 (cost->layoutCost - before.layoutCost);
            if (left <= 0) return finish(PanelOutcome::kUndecided);
            detect.readingBudget = std::min(base.readingBudget, left);
            PageResult attempt;
            PIX *work = turn ? pixRotateOrth(panel.ink, turn) : pixClone(panel.ink);
            const bool read = work && DetectPage(work, dpi, detect, &attempt);
            pixDestroy(&work);
            if (!read) return finish(PanelOutcome::kNoMemory);
            AddCosts(attempt, cost);
            if (!attempt.decided || OneThinVote(attempt.tests, attempt.orientation, dpi)) continue;
            PageResult found = PanelPagePixels(
                UnturnedResult(attempt, turn, pixGetWidth(panel.ink), pixGetHeight(panel.ink)), panel.x,
                panel.y);
            if (!EvidenceCarries(result->tests, found.tests, found.orientation)) continue;
            PIX *shown = pixCreate(pixGetWidth(page), pixGetHeight(page), 1);
            if (!shown) return finish(PanelOutcome::kNoMemory);
            pixRasterop(shown, panel.x, panel.y, pixGetWidth(panel.ink), pixGetHeight(panel.ink),
                        PIX_SRC, panel.ink, 0, 0);
            CopyCosts(*cost, &found);
            found.retryReduction = 1;
            found.retryTurn = turn;
            found.retryPanel = true;
            found.panel = {panel.left, panel.top, panel.right, panel.bottom};
            const double best = WeakOneVote(attempt.tests, attempt.orientation);
            if (best >= 0) {
                if (!heldShown || best < heldBest) {
                    pixDestroy(&heldShown);
                    held = found;
                    heldShown = shown;
                    heldBest = best;
                } else {
                    pixDestroy(&shown);
                }
                next = true;
                break;
            }
            pixDestroy(&heldShown);
            *result = found;
            pixDestroy(binary);
            *binary = shown;
            return finish(PanelOutcome::kDecided);
        }
    }
    return finish(PanelOutcome::kUndecided);
}

// Reads the panels of an undecided page (ReadPanels), then climbs the
// ladder in the order of kRetryClimbs. When a rung decides, and the page's earlier votes (the first search's)
// with the rung's together carry its answer (EvidenceCarries: a rung's one
// layout vote does not overturn a stronger held one), *result becomes its
// answer (in the page's pixels and turn, see InFilePixels and
// UnturnedResult) and *binary the 1-bit page it came from, at the page's
// size and turn; otherwise *result keeps its answer and tests. Either way
// it carries the cost of every rung it read, within
// kLadderPageReadingBudget. False only when memory ran out. `otsu` is the
// first search's page (Otsu's threshold at full size), which the first
// rung's negative is made from.
bool RetryUndecided(Pix *page, Pix *otsu, const DetectOptions &base, PageResult *result,
                    Pix **binary) {
    DetectOptions detect = base;
    detect.inkBlock = false;
    PageResult cost = *result; // the searches so far, and each rung's
    RungPages pages(page, otsu);
    bool spent = false; // kLadderPageReadingBudget
    int64_t turnedCost = 0; // what the turned climbs read
    switch (PanelsRead() ? ReadPanels(page, base, &cost, result, binary) : PanelOutcome::kUndecided) {
    case PanelOutcome::kDecided: return true;
    case PanelOutcome::kNoMemory: return false;
    case PanelOutcome::kUndecided: break;
    }
    for (const RetryClimb &climb : kRetryClimbs) {
        const int32_t turn = climb.turn;
        for (const RetryRung &rung : kRetryLadder) {
            if (BinarisedInTurn(rung) != climb.binarisedInTurn ||
                rung.reduction < climb.leastReduction)
                continue;
            if (turn && turnedCost >= kTurnedReadingBudget) break;
            const int64_t left =
                kLadderPageReadingBudget - cost.readingCost - cost.layoutCost;
            if (left <= 0) {
                spent = true;
                break;
            }
            detect.readingBudget = std::min(base.readingBudget, left);
            // The library's rule over the layout's blocks as it is, a vote
            // deciding, but on a turned 1-bit page (kTurnedLayoutAgreeing).
            detect.layoutAgreeing = turn && !BinarisedInTurn(rung) ? kTurnedLayoutAgreeing : 1;
            bool none = false, repeat = false;
            PIX *held = pages.Get(rung, turn, &cost.binariseSeconds, &none, &repeat);
            if (none) continue;
            if (!held) return false;
            // A rung whose 1-bit page was searched already, in this climb,
            // decided nothing then (or the ladder would have ended): the
            // same search, readings and layout analysis would decide
            // nothing again.
            if (repeat) continue;
            PIX *plain = rung.negative == RungNegative::kOfBinary ? pixInvert(nullptr, held)
                                                                  : pixClone(held);
            PIX *work = plain && turn && !BinarisedInTurn(rung) ? pixRotateOrth(plain, turn)
                                                                : pixClone(plain);
            pixDestroy(&plain);
            PageResult attempt;
            if (!work || !DetectPage(work, climb.dpi, detect, &attempt)) {
                pixDestroy(&work);
                return false;
            }
            AddCosts(attempt, &cost);
            if (turn) turnedCost += attempt.readingCost;
            if (!attempt.decided) {
                pixDestroy(&work);
                continue;
            }
            PIX *unturned = turn ? pixRotateOrth(work, 4 - turn) : pixClone(work);
            pixDestroy(&work);
            PIX *shown = unturned && rung.reduction > 1
                             ? pixExpandBinaryPower2(unturned, rung.reduction)
                             : pixClone(unturned);
            pixDestroy(&unturned);
            if (!shown) return false;
            PageResult found = UnturnedResult(InFilePixels(attempt, rung.reduction), turn,
                                              pixGetWidth(page), pixGetHeight(page));
            if (!EvidenceCarries(result->tests, found.tests, found.orientation)) {
                pixDestroy(&shown);
                continue;
            }
            CopyCosts(cost, &found);
            found.retryTurn = turn;
            found.retryReduction = rung.reduction;
            found.retryNegative = rung.negative != RungNegative::kNone;
            found.retryNegativeGrey = rung.negative == RungNegative::kOfGrey;
            found.retryGrey = rung.grey;
            *result = found;
            pixDestroy(binary);
            *binary = shown;
            return true;
        }
        if (spent) break;
    }
    CopyCosts(cost, result);
    return true;
}

// Searches a page binarised by Otsu's threshold, and when that gives the
// library no vote at all (a grey or colour page), binarised again by
// Sauvola's, which keeps faint print on dark-framed scans: the second
// result is kept when it has votes. *binary is the 1-bit page of the result
// kept, *otsu Otsu's (for the retry ladder, whichever page is kept); the
// seconds both binarisations took are the result's binariseSeconds. False
// when memory ran out (nothing to destroy then).
bool SearchPage(const Options &options, Pix *page, int32_t reduction, const DetectOptions &detect,
                PageResult *result, Pix **binary, Pix **otsu) {
    auto start = std::chrono::steady_clock::now();
    *binary = BinarisePage(page, Binarisation::kOtsu);
    if (!*binary) return false;
    *otsu = pixClone(*binary);
    double binarising = SecondsSince(start);
    if (!DetectPage(*binary, PageResolution(options, page, *binary, reduction), detect, result)) {
        pixDestroy(binary);
        pixDestroy(otsu);
        return false;
    }
    // The second binarisation has a budget of its own: the first may have
    // spent its budget on a page that it binarised into nothing readable.
    if (pixGetDepth(page) > 1 && VotesOf(result->tests).empty()) {
        start = std::chrono::steady_clock::now();
        PIX *local = BinarisePage(page, Binarisation::kSauvola);
        binarising += SecondsSince(start);
        PageResult second;
        if (local && DetectPage(local, PageResolution(options, page, local, reduction), detect, &second)) {
            // Both searches' time and readings count.
            AddCosts(*result, &second);
            CopyCosts(second, result);
            if (!VotesOf(second.tests).empty()) {
                *result = second;
                std::swap(*binary, local);
            }
        }
        pixDestroy(&local);
    }
    result->binariseSeconds = binarising;
    return true;
}

// kEnlargedAgreeing (run.h) is the floor of agreeing votes for every
// answer of a page read enlarged twice (DetectEnlarged): its own
// sampling's as well as the layout's and the ink block's. Such a page is
// read there for the first time, at a size Tesseract can read, and one line
// of it read well in a wrong turn is no evidence of the page's turn.
// Measured on the degraded development images (eval/perturb.py, seed 1),
// the enlarged page taken up the ladder as well decided 20 pages that
// nothing decided before, and turned one wrong; each of its answers that
// rested on one vote came from a rung climbed on the enlarged page, while
// every answer of two votes or more came from its first search and was
// right. So the enlarged page is searched once, not climbed, and its
// answer needs two readings; those must be of different parts of the page
// (ReadingsApart): on a thumbnail of a sample page, a window mostly inside
// another over one column read a quarter turn wrong twice. It is searched
// after the ladder (DetectOpaque), so only pages nothing else decided pay
// for it.

// An undecided page of small glyphs read enlarged twice (ReadEnlarged in
// resolution.h), with the floors of kEnlargedAgreeing. When its answer
// stands (EnlargedAnswerStands), *result becomes it, in the page's pixels,
// and *binary the enlarged page's 1-bit page halved; otherwise *result
// keeps its own answer and tests. Either way the page's costs count both
// searches. False only when memory ran out.
bool DetectEnlarged(const Options &options, Pix *page, int32_t reduction, const DetectOptions &base,
                    PageResult *result, Pix **binary) {
    PIX *big = EnlargePage(page);
    if (!big) return false;
    DetectOptions detect = base;
    detect.inkAgreeing = std::max(detect.inkAgreeing, kEnlargedAgreeing);
    detect.layoutAgreeing = std::max(detect.layoutAgreeing, kEnlargedAgreeing);
    PageResult second;
    PIX *bigBinary = nullptr, *bigOtsu = nullptr;
    const bool ok = SearchPage(options, big, reduction, detect, &second, &bigBinary, &bigOtsu);
    pixDestroy(&big);
    if (!ok) return false;
    pixDestroy(&bigOtsu);
    TakeHeldAnswer(&second, kEnlargedAgreeing);
    if (!EnlargedAnswerStands(*result, second)) {
        AddCosts(second, result);
        result->binariseSeconds += second.binariseSeconds;
        pixDestroy(&bigBinary);
        return true;
    }
    PIX *halved = pixReduceRankBinary2(bigBinary, 1, nullptr);
    pixDestroy(&bigBinary);
    if (!halved) return false;
    AddCosts(*result, &second);
    second.binariseSeconds += result->binariseSeconds;
    *result = HalvedResult(second);
    result->enlarged = true;
    pixDestroy(binary);
    *binary = halved;
    return true;
}

// Detects one decoded page; false when memory ran out. The page is searched
// (SearchPage); a page that may be a photograph (MayBePhotograph) and is
// undecided goes up the retry ladder (RetryUndecided), and a page of small
// glyphs still undecided is then searched enlarged twice (DetectEnlarged).
bool DetectOpaque(const Options &options, Pix *page, int32_t reduction, PageResult *result,
                  Pix **binaryOut) {
    DetectOptions detect;
    detect.highThresholds = options.high;
    detect.blocks = options.blocks;
    detect.samplingSeed = options.passes - kMinPasses;
    if (MayBePhotograph(options, page)) {
        detect.inkAgreeing = kPhotoInkAgreeing;
        detect.layoutAgreeing = kPhotoLayoutAgreeing;
    }
    PIX *binary = nullptr, *otsu = nullptr;
    if (!SearchPage(options, page, reduction, detect, result, &binary, &otsu)) return false;
    bool ok = !RetryApplies(options, page, *result) ||
              RetryUndecided(page, otsu, detect, result, &binary);
    pixDestroy(&otsu);
    // After the ladder: a photograph the ladder decides keeps that answer
    // and pays nothing more (searched first, the enlarged page cost signs
    // the ladder decides up to three times their time), and the enlarged
    // search, with a search's budget beside the ladder's, is paid only by
    // pages nothing else decided.
    if (ok && result->status == 0 &&
        ReadEnlarged(options.dpi, options.rendered, page, reduction, result->decided, result->dpi))
        ok = DetectEnlarged(options, page, reduction, detect, result, &binary);
    if (!ok) {
        pixDestroy(&binary);
        return false;
    }
    // A held pair of votes that was one reading stands under the ink
    // block's floor: on a photograph, two pieces of evidence.
    TakeHeldAnswer(result, result->heldBy == DecidedBy::kLayout ? detect.layoutAgreeing
                                                                : detect.inkAgreeing);
    if (binaryOut) *binaryOut = binary;
    else pixDestroy(&binary);
    return true;
}

} // namespace

// A page with an alpha channel is read as a viewer shows it: on white
// paper (the colour under a transparent pixel is often black).
bool DetectDecoded(const Options &options, Pix *page, int32_t reduction, PageResult *result,
                   Pix **binaryOut) {
    PIX *opaque = OnWhite(page);
    if (!opaque) return false;
    const bool ok = DetectOpaque(options, opaque, reduction, result, binaryOut);
    pixDestroy(&opaque);
    return ok;
}

// Where PageResolution took it from, for the JSON's dpi_from.
const char *ResolutionSource(const Options &options, Pix *page) {
    if (options.dpi > 0) return "option";
    return ResolutionKnown(pixGetXRes(page)) ? "file" : "estimated";
}

int WorseExit(int a, int b) {
    auto rank = [](int code) {
        switch (code) {
        case kExitOk: return 0;
        case kExitUndecided: return 1;
        case kExitNoOrientation: return 2;
        case kExitTooLarge: return 3;
        case kExitFileError: return 4;
        case kExitUsage: return 5;
        case kExitNoLanguage: return 6;
        default: return 7 + code;
        }
    };
    return rank(b) > rank(a) ? b : a;
}

PageResult InFilePixels(const PageResult &found, int32_t reduction) {
    PageResult result = found;
    result.dpi *= reduction;
    result.panel.left *= reduction;
    result.panel.top *= reduction;
    result.panel.right *= reduction;
    result.panel.bottom *= reduction;
    for (SampleTest &t : result.tests) {
        t.rect.left *= reduction;
        t.rect.top *= reduction;
        t.rect.right *= reduction;
        t.rect.bottom *= reduction;
    }
    return result;
}

namespace {

// The pages of one input: an image file's (its detection copies), or a
// PDF's rendered.
class InputPages {
public:
    bool Open(const std::string &path, std::string *error) {
        pdf_ = IsPdfFile(path);
        return pdf_ ? document_.Open(path, error) : OpenImageFile(path, &file_, error);
    }
    bool IsPdf() const { return pdf_; }
    int32_t Count() const { return pdf_ ? document_.PageCount() : file_.pageCount; }
    const ImageFile &File() const { return file_; }
    /* Page `index` to detect, reduced from the file by *reduction. */
    Pix *Read(const Options &options, int32_t index, int32_t *reduction, std::string *error,
              bool *tooLarge) {
        *reduction = 1;
        if (!pdf_) return ReadDetectionPage(file_, index, options.dpi, reduction, error, tooLarge);
        return document_.RenderPage(index, options.dpi, &rendering_, error);
    }
    /* The options to detect the page read last with: a PDF page's resolution
       is the one it was rendered at, and it is known as rendered. A page
       rendered at its image's own density has that image's resolution, as
       an image file stating it would (estimated when it cannot be believed:
       img2pdf places an image that states none at 96 dpi). */
    Options PageOptions(const Options &options) const {
        Options page = options;
        if (pdf_) {
            page.dpi = rendering_.ownImage ? 0 : rendering_.dpi;
            page.rendered = !(rendering_.ownImage && rendering_.colour); // a photograph may be
        }
        return page;
    }
    const char *ResolutionFrom(const Options &options, Pix *page) const {
        if (!pdf_) return ResolutionSource(options, page);
        if (!rendering_.ownImage) return "rendered";
        return ResolutionKnown(rendering_.dpi) ? "image" : "estimated";
    }

private:
    bool pdf_ = false;
    ImageFile file_;
    PdfDocument document_;
    PdfDocument::Rendering rendering_;
};

} // namespace

namespace {

// The command's line for a language whose models cannot be had.
std::string HostProblem(const Options &options, const char *reason) {
    std::string packages = LanguagePackages(options.language);
    return "nvorient: " + std::string(reason) + " for --lang " + options.language +
           (packages.empty() ? std::string()
                             : "; install it with: apt-get install " + packages) +
           "\n";
}

} // namespace

int PrepareHost(const Options &options, std::string *message) {
    setMsgSeverity(L_SEVERITY_NONE); // Leptonica's own messages: ours say it better
    char reason[512];
    if (TessHostStartInit(TesseractLanguages(options.language).c_str(),
                          options.tessdata.empty() ? nullptr : options.tessdata.c_str(), reason,
                          sizeof reason) != 0) {
        *message = HostProblem(options, reason);
        return kExitNoLanguage;
    }
    return kExitOk;
}

int FinishHost(const Options &options, std::string *message) {
    char reason[512];
    if (TessHostFinishInit(reason, sizeof reason) != 0) {
        *message = HostProblem(options, reason);
        return kExitNoLanguage;
    }
    return kExitOk;
}

FileOutcome DetectFile(const Options &options, const std::string &path, int fileIndex,
                       int fileCount, const PageStart &started) {
    FileOutcome outcome;
    std::string error;
    InputPages input;
    auto fail = [&](const std::string &where, const std::string &what, int page, bool tooLarge = false) {
        outcome.err += FileError(path, where + what);
        if (options.json) outcome.out += JsonErrorLine(path, what, page);
        outcome.code = WorseExit(outcome.code, tooLarge ? kExitTooLarge : kExitFileError);
    };
    if (!input.Open(OpenablePath(path), &error)) {
        fail("", error, 0);
        return outcome;
    }
    const int32_t pageCount = input.Count();
    for (int32_t index = 0; index < pageCount; ++index) {
        started(index + 1, outcome);
        const std::string where = pageCount > 1 ? "page " + std::to_string(index + 1) + ": " : "";
        int32_t reduction = 1;
        const auto decoding = std::chrono::steady_clock::now();
        bool tooLarge = false;
        PIX *page = input.Read(options, index, &reduction, &error, &tooLarge);
        if (!page) {
            fail(where, error, index + 1, tooLarge);
            continue;
        }
        const double decoded = SecondsSince(decoding);
        PageResult result;
        PIX *binary = nullptr;
        const bool locate = !options.debugImage.empty();
        if (!DetectDecoded(input.PageOptions(options), page, reduction, &result, &binary)) {
            pixDestroy(&page);
            fail(where, "out of memory", index + 1, true);
            continue;
        }
        result.decodeSeconds = decoded;
        if (FinishHost(options, &error) != kExitOk) { // the models did not load
            pixDestroy(&binary);
            pixDestroy(&page);
            outcome.err += error;
            outcome.code = kExitNoLanguage;
            return outcome;
        }
        ++outcome.pages;
        outcome.out += options.json ? JsonLine(path, index + 1, InFilePixels(result, reduction),
                                               input.ResolutionFrom(options, page), reduction)
                                    : TextLine(path, index + 1, pageCount, result);
        if (result.status != 0) outcome.code = WorseExit(outcome.code, kExitNoOrientation);
        else if (!result.decided) outcome.code = WorseExit(outcome.code, kExitUndecided);
        if (locate) {
            const std::string name =
                DebugImageName(options.debugImage, fileIndex, fileCount, index + 1, pageCount);
            if (!WriteDebugImage(binary, result, name, &error)) {
                outcome.err += FileError(name, error);
                outcome.code = kExitFileError;
            }
        }
        pixDestroy(&binary);
        pixDestroy(&page);
    }
    return outcome;
}

namespace {

// The metadata fix carries over (a PNG's iCCP chunk, a JPEG's APP
// segments) comes before the pixels, within the file's first bytes.
const size_t kHeadBytes = 16u << 20;

// The file's bytes, or its first `most`.
bool ReadFileBytes(const std::string &path, size_t most, std::string *bytes, std::string *error) {
    std::FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        *error = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    char buf[1 << 16];
    size_t n;
    while (bytes->size() < most &&
           (n = std::fread(buf, 1, std::min(sizeof buf, most - bytes->size()), fp)) > 0)
        bytes->append(buf, n);
    const bool ok = !std::ferror(fp);
    if (!ok) *error = std::string("cannot read: ") + std::strerror(errno);
    std::fclose(fp);
    return ok;
}

// fix for a PDF: the rotations set, or the file copied (left alone in
// place) when every page is upright.
template <typename Fail>
FileOutcome FixPdf(const std::string &inPath, const std::string &in, const std::string &out,
                   const std::vector<int32_t> &codes, const Fail &fail, const FileOutcome &outcome) {
    std::string error;
    bool turns = false;
    for (int32_t code : codes) turns |= code != 0;
    if (turns) {
        const std::vector<int> quarterTurns(codes.begin(), codes.end());
        if (!WriteRotatedPdf(inPath, out, quarterTurns, &error)) return fail(out, error);
        return outcome;
    }
    if (SameFile(inPath, out)) return outcome;
    std::string bytes;
    if (!ReadFileBytes(inPath, std::string::npos, &bytes, &error)) return fail(in, error);
    AtomicFile copy;
    if (!copy.Open(out, &error)) return fail(out, error);
    copy.Write(bytes.data(), bytes.size());
    if (!copy.Commit(&error)) return fail(out, error);
    return outcome;
}

} // namespace

FileOutcome FixFile(const Options &options, const std::string &in, const std::string &out,
                    const PageStart &started) {
    FileOutcome outcome;
    std::string error;
    auto fail = [&](const std::string &path, const std::string &what, bool tooLarge = false) {
        outcome.err += FileError(path, what);
        if (options.json) outcome.out += JsonErrorLine(path, what);
        outcome.code = WorseExit(outcome.code, tooLarge ? kExitTooLarge : kExitFileError);
        return outcome;
    };
    const std::string inPath = OpenablePath(in);
    InputPages input;
    if (!input.Open(inPath, &error)) return fail(in, error);
    const int32_t pageCount = input.Count();
    if (input.IsPdf() != HasPdfExtension(out))
        return fail(out, input.IsPdf() ? "a PDF is fixed into a PDF; name the output .pdf"
                                       : "only a PDF is fixed into a PDF; " + in + " is an image");
    const OutputFormat format = input.IsPdf() ? OutputFormat::kUnknown : OutputFormatOf(out);
    if (!input.IsPdf() && format == OutputFormat::kUnknown) {
        PageWriter probe;
        probe.Open(out, &error);
        return fail(out, error);
    }
    if (!input.IsPdf() && pageCount > 1 && format != OutputFormat::kTiff)
        return fail(in, "has " + std::to_string(pageCount) +
                            " pages; name the output .tif to keep them all");

    // Every page is detected before anything is written: a file that
    // cannot be read to its end leaves the output as it was.
    std::vector<int32_t> codes;
    for (int32_t index = 0; index < pageCount; ++index) {
        started(index + 1, outcome);
        const std::string where =
            pageCount > 1 ? "page " + std::to_string(index + 1) + ": " : std::string();
        // Detected on the page's detection copy; turned below at full size.
        int32_t reduction = 1;
        const auto decoding = std::chrono::steady_clock::now();
        bool tooLarge = false;
        PIX *page = input.Read(options, index, &reduction, &error, &tooLarge);
        const double decoded = SecondsSince(decoding);
        PageResult result;
        if (!page ||
            !DetectDecoded(input.PageOptions(options), page, reduction, &result, nullptr)) {
            if (page) {
                error = "out of memory";
                tooLarge = true;
            }
            pixDestroy(&page);
            return fail(in, where + error + "; nothing written", tooLarge);
        }
        result.decodeSeconds = decoded;
        if (FinishHost(options, &error) != kExitOk) { // the models did not load
            pixDestroy(&page);
            outcome.err += error;
            outcome.code = kExitNoLanguage;
            return outcome;
        }
        outcome.out += options.json ? JsonLine(in, index + 1, InFilePixels(result, reduction),
                                               input.ResolutionFrom(options, page), reduction)
                                    : TextLine(in, index + 1, pageCount, result);
        pixDestroy(&page);
        // A page that no rule decided is turned only when asked (--force):
        // by the votes' plurality, which may be a guess.
        const bool turn = result.status == 0 && (result.decided || options.force);
        codes.push_back(turn ? result.orientation : 0);
        if (result.status != 0) {
            outcome.err += FileError(in, where + "no orientation found; the page is written as it is");
            outcome.code = WorseExit(outcome.code, kExitNoOrientation);
        } else if (!result.decided) {
            outcome.err += FileError(
                in, where + (options.force ? "undecided; --force turns the page by " +
                                                 std::to_string(90 * result.orientation) + " degrees"
                                           : std::string("undecided; the page is written as it is "
                                                         "(--force turns it by the votes)")));
            outcome.code = WorseExit(outcome.code, kExitUndecided);
        }
        ++outcome.pages;
    }
    if (input.IsPdf()) return FixPdf(inPath, in, out, codes, fail, outcome);

    const ImageFile &file = input.File();
    const PageTransform exif = ExifTransform(file.exifOrientation);
    bool turns = !exif.Identity();
    for (int32_t code : codes) turns |= code != 0;
    const OutputFormat inFormat = OutputFormatOfFile(file);
    // The whole file only for a lossless JPEG turn; else its head, for the
    // metadata (an upright file is copied from the disk).
    const bool lossless = turns && inFormat == OutputFormat::kJpeg && format == OutputFormat::kJpeg;
    std::string bytes;
    if (!ReadFileBytes(inPath, lossless ? std::string::npos : kHeadBytes, &bytes, &error))
        return fail(in, error);
    PageWriter writer;
    auto commit = [&]() {
        if (!writer.Commit(&error)) return fail(out, error);
        for (const std::string &note : writer.Notes()) outcome.err += FileError(out, "note: " + note);
        return outcome;
    };
    if (!turns && inFormat == format) {
        // Upright already: the file stays as it is, or its bytes are copied.
        if (SameFile(inPath, out)) return outcome;
        if (!writer.Open(out, &error) || !writer.AddFileBytes(inPath, &error)) return fail(out, error);
        return commit();
    }
    if (!writer.Open(out, &error)) return fail(out, error);
    if (lossless) {
        // Turned without decoding: the blocks move, nothing is lost.
        const PageTransform whole = ThenTurn(exif, codes[0]);
        std::string turned;
        int blockWidth = 8, blockHeight = 8;
        // The transform holds the page's coefficients twice.
        bool tooLarge = false;
        if (!WithinPageMemory(LosslessTurnBytes(bytes), &error, &tooLarge))
            return fail(in, error + "; nothing written", tooLarge);
        const LosslessResult result =
            TurnJpegLosslessly(bytes, whole, &turned, &blockWidth, &blockHeight, &error);
        if (result == LosslessResult::kDone) {
            ResetJpegExifOrientation(&turned);
            if (!writer.AddBytes(turned, &error)) return fail(out, error);
            return commit();
        }
        if (result == LosslessResult::kPartial)
            outcome.err += FileError(
                out, "note: a JPEG is turned without re-encoding in whole blocks of " +
                         std::to_string(blockWidth) + " x " + std::to_string(blockHeight) +
                         " pixels, and this page's size is not a multiple of them: it is "
                         "decoded, turned and encoded again at quality " +
                         std::to_string(kJpegQuality));
        else
            outcome.err += FileError(out, "note: " + error + "; the page is encoded again at quality " +
                                              std::to_string(kJpegQuality));
        // Its EXIF (orientation now 1), XMP and ICC profile go with it.
        std::string segments = "\xff\xd8" + JpegMetadataSegments(bytes);
        ResetJpegExifOrientation(&segments);
        writer.KeepJpegSegments(segments.substr(2));
    } else if (inFormat == OutputFormat::kPng && format == OutputFormat::kPng) {
        writer.KeepPngChunks(PngChunks(bytes, "iCCP"));
    } else if ((inFormat == OutputFormat::kPng && !PngChunks(bytes, "iCCP").empty()) ||
               (inFormat == OutputFormat::kJpeg && JpegMetadataSegments(bytes).find("ICC_PROFILE") != std::string::npos)) {
        outcome.err += FileError(out, "note: the input's ICC colour profile is kept only in "
                                      "output of its own format; this output has none");
    }
    for (int32_t index = 0; index < file.pageCount; ++index) {
        bool tooLarge = false;
        PIX *turned = ReadTurnedPage(file, index, codes[static_cast<size_t>(index)], &error, &tooLarge);
        if (!turned) return fail(in, error + "; nothing written", tooLarge);
        const bool added = writer.Add(turned, &error);
        pixDestroy(&turned);
        if (!added) return fail(out, error);
    }
    return commit();
}

} // namespace nvcli
