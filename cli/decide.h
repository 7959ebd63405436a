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

/* How far the votes carry `orientation`, 0 to 1: E is the sum, over the
   distinct votes (a test of the same four scores counts once: a later call
   reads a sample it tested before from the reading cache), of the gap
   between a vote's second-best and best score, counted for the votes whose
   best turn is `orientation` and against the others; the confidence is
   1 - exp(-E / kConfidenceScale), 0 when E <= 0. A page's confidence is
   that of its evidence (EvidenceOf: each reading once, windows over the
   same glyphs too, Latin runs left out), each vote's gap weighed by the
   symbols it read (VoteWeight, below). What it means in figures
   (the share of right answers above each value, on real pages) is in
   docs/confidence.md. */
double VoteConfidence(const std::vector<const double *> &votes, int32_t orientation);

/* One piece of evidence: a vote's four scores (pointing into the test it
   came from, which must outlive it) and how many symbols its best turn
   read (0: not known, as for votes that come without their readings). */
struct Evidence {
    const double *scores = nullptr;
    int32_t symbols = 0;
};

/* How much of its gap a vote's evidence counts, 0 to 1: symbols /
   kWholeVoteSymbols, at most 1 (1 when the symbols are not known). A vote
   whose best turn read one symbol is one glyph that reads a little better
   one way: over the votes of the development set and the synthetic
   corpora, 80 right against 12 wrong turns, and its gap says nothing of
   which (median 58 for the right ones, 57 for the wrong); from four symbols
   on, 1909 right against 2 (eval/REAL-PAGES.md, phase 12). */
double VoteWeight(const Evidence &vote);
constexpr int32_t kWholeVoteSymbols = 4;

/* VoteConfidence over weighed evidence: each vote's gap counts
   VoteWeight of it. */
double VoteConfidence(const std::vector<Evidence> &votes, int32_t orientation);

/* How many votes of the evidence read best in `orientation` and read at
   least kFloorVoteSymbols symbols there (or symbols not known): what the
   floors of agreeing votes count (a rule's answer is taken with one such
   vote for it, a held answer on a photograph stands with two). A single
   glyph's vote is not counted toward a floor: on the synthetic photo
   classes the one wrong decided answer (a signboard upside down, the
   library's two votes of one glyph each) is then decided right by the
   layout, and one right answer (a lightbox upside down, one layout vote
   of one glyph) is left undecided; no other page of the three sets
   changed (eval/REAL-PAGES.md, phase 12). */
int32_t AgreeingVotes(const std::vector<Evidence> &votes, int32_t orientation);
constexpr int32_t kFloorVoteSymbols = 2;

/* The score gap that makes a confidence of 1 - 1/e (about 0.63). */
constexpr double kConfidenceScale = 40.0;

/* The votes less repeats (a test of the same four scores counts once), in
   order. */
std::vector<const double *> DistinctVotes(const std::vector<const double *> &votes);

/* How many distinct votes read best in `orientation`. */
int32_t AgreeingVotes(const std::vector<const double *> &votes, int32_t orientation);

/* The scores of the tests that are votes, in order. */
std::vector<const double *> VotesOf(const std::vector<SampleTest> &tests);

/* A Latin run: a test of which a turn other than its best read nothing but
   Latin letters, digits and ASCII signs, at least kLatinRunSymbols of them
   at a mean confidence of kLatinRunConfidence or more. Such a sample is a
   street name, a number or an English word, read well where it stands
   upright; its best turn read a CJK symbol or two out of the Latin glyphs
   turned, and tells nothing of the page's turn. Not a Latin run: a test
   whose best turn read at least kClearCjkSymbols CJK symbols at a score of
   kClearCjkScore or less, as cleanly as the right turn of a clean line:
   Hangul (and kana) upside down read as Latin letters at high confidence,
   while the right turn read the glyphs themselves. Over the tests of the
   development set, the synthetic corpus, the photo classes and the
   few-glyph class that were Latin runs before, those 50 read best in the
   page's right turn, every one; of the 10 more whose best score was up to
   28, 4 read best in a wrong turn. */
bool LatinRun(const SampleTest &test);
constexpr int32_t kLatinRunSymbols = 3;
constexpr double kLatinRunConfidence = 90.0;
constexpr int32_t kClearCjkSymbols = 2;
constexpr double kClearCjkScore = 12.0;

/* A glyph of bare straight strokes, which parallel bars and the edges of
   slabs read as whatever they are: 一 二 三 丨 川 人 八 十 丿 亅 入 儿, the
   katakana ー ニ ハ ノ and the Hangul vowels ㅡ ㅣ. */
bool BarGlyph(uint32_t codePoint);

/* A bar reading: a test whose best turn read nothing but glyphs of bare
   strokes (BarGlyph), one at least. On a photograph, what the layout and
   the library take for a line is often no text: a barcode whose bars a
   quarter-size page has blurred into a few thick ones, the slats of a
   facade, the edge of a sign's band made a slab by the negative. Turned
   so that the bars lie across, such a sample reads 三三 or 一一人, cleanly,
   where the turns of text read nothing as good; every wrong turn of a
   one-vote rung answer on the photographed real pages of the first seed
   rested on such a reading but the facade's, and none of the right ones
   did. It is no evidence of the page's turn, as a Latin run is not. */
bool BarReading(const SampleTest &test);

/* Whether two tests are one piece of evidence: the same four scores (a
   later call reads a sample it tested before from the reading cache), or
   two tests placed on the page whose rectangles share at least
   kSameEvidenceOverlap of the area the two cover together. On a sign or a
   card of a few glyphs the library's windows of two passes land 1 to 25
   pixels apart over the same glyphs: their scores differ in a decimal or
   not at all, and the glyphs were still read once. (Every wrong answer
   but one of the photo classes of the corpus rested on such a pair; see
   eval/REAL-PAGES.md, phase 10.) A window inside a much larger test (a
   photograph's ground read whole) is not the same evidence. */
bool SameEvidence(const SampleTest &a, const SampleTest &b);
constexpr double kSameEvidenceOverlap = 0.5;

/* The votes that are evidence of the page's turn: each reading once (a
   vote that is the same evidence as an earlier one, SameEvidence, is left
   out), less the readings of Latin runs and of bars (a vote that is a
   Latin run or a bar reading, or the same evidence as one), in order, each
   with the symbols its best turn read. */
std::vector<Evidence> EvidenceOf(const std::vector<SampleTest> &tests);

/* The votes of `tests` each once (SameEvidence), Latin runs and bar
   readings among them, in order: the readings a rule of the library
   counted, less its repeats. */
std::vector<const double *> ReadingsOf(const std::vector<SampleTest> &tests);

/* Whether the evidence of `earlier` and `later` together (their votes
   that are no Latin runs, each piece of evidence once across both)
   carries `orientation`: the gaps of the votes for it outweigh those of
   the votes against it (VoteConfidence of the evidence above 0). A later
   search's answer that the page's earlier votes outweigh is not taken.
   Every gap counts whole here, a single glyph's too: weighed by symbols,
   as the confidence weighs them, this check changed no answer of the
   development set, the synthetic corpus or the photo classes, and let a
   rung's one wrong vote past earlier single glyphs on a grey OCRmyPDF
   preview of a sign upside down (eval/REAL-PAGES.md, phase 12). */
bool EvidenceCarries(const std::vector<SampleTest> &earlier, const std::vector<SampleTest> &later,
                     int32_t orientation);

/* Whether an answer of a rule of the library over `tests` stands on votes
   that are no evidence: a vote for `orientation` is a Latin run or a bar
   reading (the library's rules count every vote), and the evidence of
   `tests` (EvidenceOf) does not carry it (VoteConfidence of it not above
   0). Such an answer is not taken, nor held: on a photographed table, a
   rule of two votes took a Latin run's (a column of digits read as one 一)
   and a vote of three symbols against one of three for the right turn.
   Over the answers of the development set, the synthetic corpus, the
   photo classes, the other faces and both seeds of the degraded real
   pages (eval/REAL-PAGES.md, phase 15), that was the only decided answer
   with such a vote for it and a confidence of 0; the right answers of
   confidence 0 had none, and keep theirs. */
bool RestsOnNoEvidence(const std::vector<SampleTest> &tests, int32_t orientation);

/* When the votes of `tests` for `orientation` are one reading (each
   reading once, SameEvidence) whose best score is above the library's
   direct ceiling (a reading of clean print scores well under it): that
   score. Otherwise (two readings or more, or a strong one) -1. */
double WeakOneVote(const std::vector<SampleTest> &tests, int32_t orientation);

/* Whether the votes of `tests` for `orientation` are one reading (each
   reading once, SameEvidence) of a sample thinner than kThinSample of a
   glyph of 10.5-pt text at `dpi`: a sliver of a line, not a line. On a
   panel of a photograph (a sign, a ticket's printed band) Tesseract's
   layout finds such slivers at an edge of the glyphs or of the band, and
   one, 10 pixels high in a band of glyphs some 30 high, read three
   "symbols" a quarter turn off and turned a photographed boarding pass
   wrong in every turn. Every panel decided rightly by one vote on the
   perturbed and the photo sets had a sample at least one glyph thick. */
bool OneThinVote(const std::vector<SampleTest> &tests, int32_t orientation, int32_t dpi);
constexpr double kThinSample = 0.5;
constexpr double kGlyphPoints = 10.5;

} // namespace nvcli

#endif
