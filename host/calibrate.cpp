// nvorient_calibrate: the raw Tesseract readings behind the distance mapping.
//
//   nvorient_calibrate LANG h|v PAGE.tif CODE [MAXPIECES]
//
// Puts the page upright (CODE clockwise quarter turns), cuts its lines or
// columns into pieces of 400/300 inch, as the library's sampling does, and
// reads every piece in the four quarter turns the way the library asks the
// host to (turn 0 is the right one). Prints one line per reading:
//
//   piece turn direction milliseconds n WxH  cp:symbolconf:wordconf:edge:choiceconf ...
//
// A development tool: host/calibrate.py turns its output into the
// calibration tables.
#include "bitmap_rows.h"
#include "line_reader.h"
#include "tess_engines.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace nvhost;

namespace {

struct Band { int32_t start, end; };

// Ink bands of the page's profile across its lines (rows of a horizontal
// page, columns of a vertical one).
std::vector<Band> InkBands(PIX *page, bool vertical) {
    const int32_t w = pixGetWidth(page), h = pixGetHeight(page);
    NUMA *profile = vertical ? pixCountPixelsByColumn(page) : pixCountPixelsByRow(page, nullptr);
    std::vector<Band> bands;
    const int32_t n = vertical ? w : h;
    int32_t start = -1;
    for (int32_t i = 0; i <= n; ++i) {
        l_float32 v = 0;
        if (i < n) numaGetFValue(profile, i, &v);
        if (v > 0 && start < 0) start = i;
        if (v == 0 && start >= 0) {
            if (i - start > 10) bands.push_back({start, i - 1});
            start = -1;
        }
    }
    numaDestroy(&profile);
    return bands;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s LANG h|v PAGE CODE [MAXPIECES]\n", argv[0]);
        return 2;
    }
    const std::string lang = argv[1];
    const bool vertical = argv[2][0] == 'v';
    const int code = std::atoi(argv[4]);
    const int maxPieces = argc > 5 ? std::atoi(argv[5]) : 1000;
    const std::string dir = TessdataDir("");

    {
        tesseract::TessBaseAPI legacy;
        legacy.SetVariable("debug_file", "/dev/null");
        const int rc = legacy.Init(dir.c_str(), lang.c_str(), tesseract::OEM_TESSERACT_ONLY);
        std::printf("# legacy engine for %s: %s\n", lang.c_str(),
                    rc == 0 ? "loaded" : "not available in this language data");
        legacy.End();
    }
    std::string error;
    tesseract::TessBaseAPI *horz = ModelEngine(dir, lang, &error);
    tesseract::TessBaseAPI *vert = ModelEngine(dir, lang + "_vert", &error);
    if (!horz || !vert) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    PIX *scanned = pixRead(argv[3]);
    if (!scanned) return 1;
    PIX *page = pixRotateOrth(scanned, code);
    const int32_t dpi = pixGetXRes(scanned) > 0 ? pixGetXRes(scanned) : 300;
    const int32_t piece = dpi * 400 / 300;

    int pieces = 0;
    for (const Band &band : InkBands(page, vertical)) {
        const int32_t along = vertical ? pixGetHeight(page) : pixGetWidth(page);
        for (int32_t pos = 0; pos + piece / 2 < along && pieces < maxPieces; pos += piece) {
            BOX *box = vertical ? boxCreate(band.start - 2, pos, band.end - band.start + 5, piece)
                                : boxCreate(pos, band.start - 2, piece, band.end - band.start + 5);
            PIX *crop = pixClipRectangle(page, box, nullptr);
            boxDestroy(&box);
            if (!crop || pixGetWidth(crop) < 16 || pixGetHeight(crop) < 16) {
                pixDestroy(&crop);
                continue;
            }
            l_int32 ink = 0;
            pixCountPixels(crop, &ink, nullptr);
            if (ink < 200) { pixDestroy(&crop); continue; }
            for (int turn = 0; turn < 4; ++turn) {
                PIX *turned = pixRotateOrth(crop, turn);
                RowImage rows;
                RowsFromPix(turned, &rows);
                pixDestroy(&turned);
                const bool readVertical = vertical != (turn % 2 == 1);
                LineReading reading;
                const auto t0 = std::chrono::steady_clock::now();
                ReadLine(readVertical ? vert : horz, rows.Rows(), rows.width, rows.height,
                         readVertical, dpi, &reading, getenv("NOTRIM") == nullptr);
                const double ms = std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - t0).count();
                std::printf("%d %d %d %.1f %zu %dx%d", pieces, turn, readVertical ? 1 : 0, ms,
                            reading.symbols.size(), reading.imageWidth, reading.imageHeight);
                for (const SymbolReading &s : reading.symbols) {
                    // Does the symbol reach an end of the image along its line?
                    // (Tesseract's symbol boxes are only meaningful for lines.)
                    const bool edge = !readVertical && (s.left <= 2 || s.right >= reading.imageWidth - 3);
                    std::printf(" %u:%.1f:%.1f:%d:%.1f", s.codePoint, s.confidence,
                                s.wordConfidence, edge ? 1 : 0, s.choiceConfidence);
                }
                std::printf("\n");
            }
            pixDestroy(&crop);
            ++pieces;
        }
    }
    pixDestroy(&page);
    pixDestroy(&scanned);
    ShutdownEngines();
    return 0;
}
