// The library's tuning constants, named in one place.
//
// Lengths marked "at 300 dpi" are scaled with ScaleRes (core/geometry.h) by
// the resolution that the code using them names; the others are plain pixel
// or record counts. Changing one of them changes the answers.
#ifndef NVORIENT_CORE_TUNING_H
#define NVORIENT_CORE_TUNING_H

#include <cstdint>

// ---- scores and judging (recog/) -----------------------------------------

// The score of a reading without usable results.
constexpr double kNoReading = 255.0;
// Every score above this counts as unread.
constexpr double kUnreadAbove = 254.9;
// More unread turns than this reject a test.
constexpr int32_t kMaxUnreadTurns = 1;
// Results without a distance allowed in a reading, in percent of all.
constexpr int32_t kMaxZeroDistancePercent = 70;

// The two threshold sets of AutoOrient's second argument.
constexpr double kLowDirectCeiling = 28, kLowMargin = 20, kLowSpreadCeiling = 50;
constexpr double kHighDirectCeiling = 70, kHighMargin = 50, kHighSpreadCeiling = 130;

// Votes from which on the agreement check runs after each new vote.
constexpr int32_t kAgreementFromVotes = 3;

// ---- the search (orient/) --------------------------------------------------

// The pass budget: at most kMaxPasses, and at most nBlockCount + kExtraPasses.
constexpr int32_t kMaxPasses = 15;
constexpr int32_t kExtraPasses = 5;
// Layout block types whose items the fallback pass tests.
constexpr uint8_t kLayoutTypeText = 2, kLayoutTypeTextAlt = 18;
// Records of the first buffer and of each growth step of a record array.
constexpr int32_t kRecordBlock = 1024;

// The content box: lines within this many pixels of the top and left edges
// (one more at the bottom and right when counted across) are never examined;
// a line that holds kContentInk ink pixels (at 300 dpi, by nXRes) is an edge.
constexpr int32_t kContentMargin = 32;
constexpr int32_t kContentInk = 15;

// ---- sample selection (region/) --------------------------------------------

// Ink pixels that make a line of a probe or a block an ink line (at 300 dpi,
// by nXRes), and blank lines that make a gap (at 300 dpi, by nYRes).
constexpr int32_t kLineInk = 15;
constexpr int32_t kGapLines = 10;
// A probe's longest gap across rows and across columns (at 300 dpi) above
// which the window holds no text, and the least span of a text line.
constexpr int32_t kMaxProbeGap = 160;
constexpr int32_t kMinLineSpan = 21;
// A gap may start a sample only at a line with fewer ink pixels than this,
// and end it at one with at most kCleanLineInk.
constexpr int32_t kStartLineInk = 5;
constexpr int32_t kCleanLineInk = 5;
// Least extent of a text line across its direction (at 300 dpi).
constexpr int32_t kMinLineExtent = 23;
// A vertical sample of a block is at most twice this wide (at 300 dpi, by nXRes).
constexpr int32_t kMaxColumnHalfWidth = 200;
// Confirmation: a line whose ink is this percent of its length is full; a
// sample with more ink than this percent of its text area is not text.
constexpr int32_t kFullLinePercent = 95;
constexpr int32_t kMaxInkPercent = 80;

// Random sampling: the window's side (at 300 dpi), its steps in 25ths of the
// box, the seed range, and the budget of moves and wraps.
constexpr int32_t kWindowSide = 400;
constexpr int32_t kStepTwentyFifths = 4;
constexpr int32_t kRandMax = 32767;
constexpr int32_t kMaxMoves = 12;
constexpr int32_t kMaxWraps = 5;

// ---- images (image/) -------------------------------------------------------

// The rule-line eraser records runs longer than twice this (at 300 dpi) and
// clears those that span more than kRulePercent of the line.
constexpr int32_t kMinRuleRun = 23;
constexpr int32_t kRulePercent = 80;

#endif
