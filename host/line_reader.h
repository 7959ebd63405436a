/* line_reader.h -- one Tesseract reading of a text line or column

  The raw material of a distance: what Tesseract recognised in one image and
  how sure it was. A horizontal reading goes to the language's horizontal
  model as one block of horizontal text; a vertical one to its "_vert" model
  as one vertical block.
*/
#ifndef NVORIENT_HOST_LINE_READER_H
#define NVORIENT_HOST_LINE_READER_H

#include <cstdint>
#include <string>
#include <vector>

struct Pix;
namespace tesseract {
class TessBaseAPI;
}

namespace nvhost {

class ReadingCache;

struct SymbolReading {
    uint32_t codePoint = 0;  /* first code point of the symbol's text */
    float confidence = 0;    /* Tesseract's symbol confidence, 0..100 */
    float wordConfidence = 0;/* confidence of the word holding it, 0..100 */
    float choiceConfidence = 0; /* the top choice's own confidence (choice
                                   iterator), 0..100 */
    int32_t left = 0, top = 0, right = 0, bottom = 0; /* its box in the image
                                read, both ends included, border removed */
};

struct LineReading {
    std::vector<SymbolReading> symbols;
    int32_t imageWidth = 0;   /* of the part read (ReadableSpan), without the border */
    int32_t imageHeight = 0;
    bool vertical = false;
};

/* White border added around every line before it is read: Tesseract finds
   a line's x-height and baseline more reliably when the ink does not touch
   the image's edge. */
const int32_t kLineBorder = 8;

/* True when any pixel of the 1-bit image is ink. */
bool HasInk(uint8_t *const *rows, int32_t w, int32_t h);

/* The part of a line image worth reading: [first, last] along the line
   (columns of a horizontal line, rows of a vertical one). A sample cut out of
   a page usually cuts a glyph at either end; a cut glyph reads badly in
   every turn and only blurs the difference between the right turn and the
   wrong ones, so ink that touches an end is left out up to the first blank
   position, when there is one within about a glyph's size. */
struct Span { int32_t first, last; };
Span ReadableSpan(uint8_t *const *rows, int32_t w, int32_t h, bool vertical);

/* Ruled lines in a line image: the rules between the columns of a book
   or a table, a frame's border, an underline, cut out of the page with
   the text beside them. A rule is straight, runs along the line (within
   kRuleSlopeDegrees of it) and has ink at nearly every position of the
   line's length (kRuleCover of them) in a band kRuleBand pixels across;
   text does not, since the glyphs of a line stand apart. Tesseract reads a
   rule beside a column as a glyph in every turn, or reads nothing there,
   and the real glyphs then score no better in the right turn than in the
   wrong ones. Only an image whose ink is at least kRuleLeastAspect times
   as long as it is across is searched (a line of several glyphs), and
   lines found over more than kRuleMostShare of the ink's breadth (at any
   position along) are glyphs set close (small print, swollen strokes),
   not rules. EraseRules clears the ink of every rule found from the 1-bit
   row table (w x h) and returns how many lines of positions it cleared;
   the search looks at the ink alone, the same in every quarter turn of an
   image and whatever its white margins, so all four turns lose the same
   ink. */
const double kRuleCover = 0.95;
const double kRuleSlopeDegrees = 3.0;
const int32_t kRuleBand = 3;
const int32_t kRuleLeastAspect = 3;
const double kRuleMostShare = 0.4;
int32_t EraseRules(uint8_t *const *rows, int32_t w, int32_t h, bool vertical);

/* True when the 1-bit `pix` (cropped to its ink) holds a single glyph: one
   band of ink across the line, no longer along the line than 1.6 times its
   thickness. Read in four turns, a lone glyph is no evidence of the page's
   orientation: many glyphs look like another glyph turned (己 and 已 upside
   down, ー and | a quarter off), and Tesseract reads some of them with full
   confidence in a wrong turn. The decision depends only on the ink and the
   line's direction, so it is the same in every turn of a sample. */
bool IsLoneGlyph(Pix *pix, bool vertical);

/* Share of ink above which a sample is read as its negative: binarised
   light print on a dark ground is a slab of ink with the print as holes,
   while dark print on a light ground, even bold and cropped to its ink, is
   less than half ink. */
const double kNegativeInkShare = 0.55;

/* True when more than kNegativeInkShare of the 1-bit image `rows` (w x h)
   is ink. */
bool MostlyInk(uint8_t *const *rows, int32_t w, int32_t h);

/* Reads the 1-bit image `rows` (w x h, set bit = ink) with `engine`, as a
   block of horizontal text when `vertical` is false, as a vertical block
   when it is true (a sample is meant to be one line, but is often cut
   across two or three). `dpi` is the page's resolution. An image without
   ink reads as nothing, and so does a lone glyph (IsLoneGlyph); an image
   that is mostly ink (MostlyInk) is read as its negative. False when the
   image could not be handed over (out of memory). With a `cache`, an image
   that comes out the same as one read before, once trimmed and framed for
   Tesseract, is answered from it (reading_cache.h), and every image read
   is kept there. With a cache and `otherDirection` (the engine of the other
   direction), an image read afresh is taken for the first of the four turns
   of a sample: its two quarter turns are read ahead with `otherDirection`
   on a thread of their own while it is read, and its half turn with
   `engine` after it, all kept in the cache for when they are asked for. */
bool ReadLine(tesseract::TessBaseAPI *engine, uint8_t *const *rows, int32_t w, int32_t h,
              bool vertical, int32_t dpi, LineReading *out, bool trimCutGlyphs = true,
              ReadingCache *cache = nullptr, tesseract::TessBaseAPI *otherDirection = nullptr);

/* The first code point of a UTF-8 string, 0 for an empty or broken one. */
uint32_t FirstCodePoint(const char *utf8);

} // namespace nvhost

#endif
