// The bundled sample pages and the host readings the tests make of them.
#ifndef NVORIENT_TESTS_HOST_SAMPLES_H
#define NVORIENT_TESTS_HOST_SAMPLES_H

#include <bitmap_rows.h>
#include <nvorient.h>
#include <nvorient_tesseract.h>

#include <array>
#include <string>
#include <vector>

struct Pix;

struct SamplePage {
    std::string file;     // name in samples/
    std::string language; // jpn, chi_sim
    int code;             // the orientation that puts it upright
    bool vertical;        // vertical writing
};

// samples/expected.txt.
std::vector<SamplePage> SamplePages();
std::string SamplePath(const std::string &file);

// The bundled sample named `file` (a test fails when there is none).
SamplePage Page(const std::string &file);

// The page as Leptonica reads it (1 bit), upright when `upright` is set.
Pix *LoadSample(const SamplePage &page, bool upright);

// Pieces of 400/300 inch cut along the lines (or columns) of an upright
// page, as the library's sampling cuts them: at most `count`, spread over
// the page.
std::vector<nvhost::RowImage> SamplePieces(const SamplePage &page, int count);

// A copy of the 1-bit `src` placed at (dx, dy) on a white image of w x h.
nvhost::RowImage Placed(nvhost::RowImage &src, int32_t w, int32_t h, int32_t dx, int32_t dy);

// Turns a 1-bit image by `code` clockwise quarter turns with the library's
// RotateOrientImage.
nvhost::RowImage Turned(nvhost::RowImage &image, int code);

// A request to read all of `image` in `direction` (0 horizontal, 1
// vertical), its results going to sink(..., user).
RecogRequest LineRequest(nvhost::RowImage &image, uint8_t direction, ResultSinkProc sink,
                         void *user);

// One symbol as the library's sink gets it from a host reading: its code,
// the best candidate's distance and the host's record of it.
struct ReadSymbol {
    uint16_t code;
    uint8_t distance;
    TessHostSymbolAux aux;
    bool operator==(const ReadSymbol &o) const;
};

// Reads all of `image` in `direction` through TessHostRecognize, as the
// library asks: the symbols the sink got (a test fails when the count the
// host returns is not theirs).
std::vector<ReadSymbol> ReadSymbols(nvhost::RowImage &image, uint8_t direction);

// The same with the host's reading cache off (so nothing is read ahead
// either): what Tesseract itself reports of `image`.
std::vector<ReadSymbol> ReadSymbolsByTesseract(nvhost::RowImage &image, uint8_t direction);

// The library's mean distance of one host reading of `image`.
double ReadingScore(nvhost::RowImage &image, bool vertical);

// The four scores of a piece, turn i read the way the library asks for it:
// with byDirection alternating from the piece's own writing direction.
std::array<double, 4> FourTurnScores(nvhost::RowImage &piece, bool vertical);

// The library's low-threshold judgement of the four scores (sampling pass):
// the direction voted for, or -1.
int Judge(const std::array<double, 4> &s);

#endif
