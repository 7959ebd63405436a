// Synthetic scanned pages for end-to-end tests: blocks of horizontal lines
// or vertical columns printed with the pseudo-glyphs of glyph_recogniser.h,
// with the truth about every block, line and glyph, and optional rules,
// pictures and salt noise.
//
// A page is a pure function of its options: the generator draws from its
// own small generator (no <random> distributions, whose results differ
// between standard libraries), so Linux and Windows builds make the same
// pixels. Depends on nvorient.h, support/bitmap.h and the C++ standard
// library only.
#ifndef NVORIENT_TESTS_SUPPORT_SYNTHETIC_PAGE_H
#define NVORIENT_TESTS_SUPPORT_SYNTHETIC_PAGE_H

#include <cstdint>
#include <vector>

#include "nvorient.h"
#include "support/bitmap.h"

enum class SyntheticWriting {
    kHorizontal,  // every block holds horizontal lines
    kVertical,    // every block holds vertical columns, read right to left
    kMixed,       // blocks alternate, the first one horizontal
};

// Layout, at 300 dpi (every length scales with nDpi): margins of 120 pixels;
// the blocks and pictures stacked in equal slots 80 pixels apart; glyphs of
// nGlyphPx (38 to 50 by block) with 4 to 8 blank pixels between characters
// (at least 3 at any resolution) and 20 to 30 blank lines between lines or
// columns (one value per block); the first line (column) of a block is
// indented by one character and the last one ends early.
struct SyntheticPageOptions {
    int nWidth = 1200;
    int nHeight = 1600;
    int nDpi = 300;  // lengths below are for 300 dpi and scale with it
    SyntheticWriting writing = SyntheticWriting::kHorizontal;
    int nBlocks = 2;  // text blocks, stacked from top to bottom
    int nLines = 0;   // lines (columns) per block; 0: as many as fit
    uint32_t seed = 1;

    int nGlyphPx = 42;     // glyph side at 300 dpi (each block varies it a little)
    bool bRoughEdges = true;   // flip 1 in 8 of the pixels along the glyph edges, as a scan does
    bool bUnderline = false;   // a 2-pixel rule 4 pixels under every third line (beside every third column)
    bool bTableRule = false;   // a 2-pixel frame 10 pixels around every text block
    int nPictures = 0;         // picture blocks (TextBlock byKind 2) between the text blocks
    int nSaltPerMillion = 0;   // specks of 1 or 2 pixels per million page pixels
};

// One printed glyph: its id in the glyph set and its box on the page (the
// frayed edge may add or take a pixel along the box's border).
struct SyntheticGlyph {
    int nGlyph;
    OrientRect rc;
};

// One printed line (or column): its ink box, its block and its glyphs in
// reading order (glyphs[nFirstGlyph .. nFirstGlyph + nGlyphCount - 1]).
struct SyntheticLine {
    OrientRect rc;
    int nBlock;
    bool bVertical;
    int nFirstGlyph;
    int nGlyphCount;
};

// The page and its truth. blocks holds the text blocks (byKind 0 or 1,
// their rectangles two pixels outside their ink, underlines included, the
// frame outside) and the halftone pictures (byKind 2) in the order they were
// placed, top to bottom. Salt falls anywhere, also inside blocks.
struct SyntheticPage {
    TestImage image;  // 1 bit per pixel, set = ink
    int nDpi = 300;
    std::vector<TextBlock> blocks;
    std::vector<SyntheticLine> lines;
    std::vector<SyntheticGlyph> glyphs;

    explicit SyntheticPage(int width, int height) : image(width, height, 1) {}
    // TestImage holds pointers into its own row buffers: moving keeps them
    // valid, copying would not.
    SyntheticPage(SyntheticPage &&) = default;
    SyntheticPage &operator=(SyntheticPage &&) = default;
    SyntheticPage(const SyntheticPage &) = delete;
    SyntheticPage &operator=(const SyntheticPage &) = delete;
};

SyntheticPage MakeSyntheticPage(const SyntheticPageOptions &options);

// The page turned by code (0..3 clockwise quarter turns) with
// RotateOrientImage, its truth turned with it: rectangles map to the turned
// page, and for codes 1 and 3 horizontal blocks and lines become vertical
// ones and back. Glyph ids stay those of the upright glyphs.
SyntheticPage TurnSyntheticPage(const SyntheticPage &page, int code);

// Where pixel (x, y) of a width x height image lands after code clockwise
// quarter turns, and the same for a rectangle.
void TurnPoint(int width, int height, int code, int x, int y, int *pX, int *pY);
OrientRect TurnRect(int width, int height, int code, const OrientRect &rc);

// A copy of rect rc of the page, clipped to the page (an empty rectangle
// gives a 0 x 0 image).
TestImage CropImage(const TestImage &image, const OrientRect &rc);

#endif
