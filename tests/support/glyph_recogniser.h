// A small template-matching character recogniser for tests, in the place
// of a host OCR engine: it reads the 1-bit image of a RecogRequest, cuts it
// into character boxes along the direction the request gives, matches every
// box against the upright pseudo-glyphs of the synthetic pages
// (synthetic_page.h) and reports each box through the request's result sink.
//
// Depends on nvorient.h and the C++ standard library only, so that it also
// builds for the Windows test program.
#ifndef NVORIENT_TESTS_SUPPORT_GLYPH_RECOGNISER_H
#define NVORIENT_TESTS_SUPPORT_GLYPH_RECOGNISER_H

#include <cstdint>
#include <vector>

#include "nvorient.h"

// ---- the glyph set --------------------------------------------------------

// Every glyph is a kGlyphGrid x kGlyphGrid pattern of cells in which every
// row and every column holds ink, so that its ink box is its whole cell
// grid. No glyph, turned by a quarter, a half or three quarters or mirrored
// in any of those positions, comes closer than kMinGlyphDistance cells to
// any glyph of the set (itself upright excepted).
constexpr int kGlyphGrid = 7;
constexpr int kGlyphCount = 32;
constexpr int kMinGlyphDistance = 12;
// The code that the recogniser reports for glyph id: kGlyphCodeBase + id.
constexpr uint16_t kGlyphCodeBase = 0x4E00;

// True when cell (row, col) of glyph id is ink; row 0 is the top.
bool GlyphCell(int id, int row, int col);
inline uint16_t GlyphCode(int id) { return static_cast<uint16_t>(kGlyphCodeBase + id); }

// The eight symmetries of the square: transform t = 0..3 turns the pattern
// t quarter turns clockwise; t = 4..7 mirrors it left to right first and
// then turns it t - 4 quarters. Transform 0 is the identity.
constexpr int kGlyphTransforms = 8;
// Cell (row, col) of glyph id after transform t.
bool TransformedGlyphCell(int id, int t, int row, int col);
// Number of cells in which glyph a after transform t differs from glyph b
// upright.
int GlyphDistance(int a, int t, int b);

// ---- recognition ------------------------------------------------------------

// One character box as the recogniser read it. The box is in the pixels of
// the image read, both ends included.
struct GlyphReading {
    OrientRect rcBox;
    int nGlyph;           // best matching glyph id, 0 .. kGlyphCount - 1
    uint16_t wCode;       // GlyphCode(nGlyph)
    uint8_t byDistance;   // 1 .. 254, lower is closer
    double dError;        // mean cell error of the best match, 0 .. 1
};

// Reads a 1-bit image (MSB first, set bit = ink): byDirection 0 cuts it into
// characters along a horizontal line (boxes parted by blank columns), any
// other value along a vertical column (boxes parted by blank rows). Only the
// text band counts: the run of inked rows (columns) holding the most ink, so
// that an underline or a scrap of the next line apart from the characters
// is left out. Specks (boxes under a quarter of the tallest) and bars (boxes
// more than four times longer than wide: rules across the line, frame
// edges, slivers of characters cut by the image's edge) are no characters.
// Each box is matched against the upright glyphs only. The boxes come in
// reading order. An image without ink, or of zero width or height, reads as
// nothing.
std::vector<GlyphReading> ReadGlyphs(int width, int height, uint8_t *const *rows, uint8_t byDirection);

// The recogniser as the host hands it to AutoOrient. Reports every box of
// ReadGlyphs through pRequest->pfnResultSink, in reading order, with
// wCode == wCandidateCode == the glyph's code and byDistance as read; the
// 16 auxiliary bytes hold the box as four int32 (left, top, right, bottom).
// Stops reporting when the sink answers 0. Returns the number of items
// reported.
int32_t GlyphRecognize(RecogRequest *pRequest);

// The score that the library gives one reading: the mean byDistance of the
// items whose code equals their candidate code, 255 when there are none
// (every item this recogniser reports has a distance of at least 1).
double MeanGlyphDistance(const std::vector<GlyphReading> &readings);

// Reads the image through GlyphRecognize and a result sink of its own,
// exactly as AutoOrient would, and returns the library's score of the
// reading (mean distance, 255 for no result).
double ScoreGlyphReading(int width, int height, uint8_t **rows, uint8_t byDirection);

#endif
