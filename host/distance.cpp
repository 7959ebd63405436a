// The distance mapping of the Tesseract host.
#include "distance.h"

#include "line_reader.h"

#include <algorithm>
#include <cmath>

namespace nvhost {

namespace {
const double kPerPoint = 8.0;      // distance per point of confidence short of 100
const double kCap = 100.0;         // a single bad symbol weighs no more than this
const double kExpectedShare = 0.8; // of the glyphs that fit, fewer is implausible
} // namespace

int32_t SymbolDistance(float confidence) {
    const double c = std::clamp(static_cast<double>(confidence), 0.0, 100.0);
    const double d = std::min(kCap, kPerPoint * (100.0 - c));
    return std::clamp(static_cast<int32_t>(std::lround(d)), 1, 254);
}

double CountPenalty(int32_t symbols, int32_t along, int32_t across) {
    if (symbols <= 0 || along <= 0 || across <= 0) return 1.0;
    const double want = kExpectedShare * along / across;
    return symbols < want ? want / symbols : 1.0;
}

bool IsForeignSymbol(uint32_t codePoint) {
    // Basic Latin through Latin Extended-B, and the full-width forms of the
    // ASCII signs, digits and letters.
    return codePoint < 0x0250 || (codePoint >= 0xFF01 && codePoint <= 0xFF5E);
}

uint8_t ReadingDistance(const LineReading &reading, size_t i) {
    const int32_t along = reading.vertical ? reading.imageHeight : reading.imageWidth;
    const int32_t across = reading.vertical ? reading.imageWidth : reading.imageHeight;
    const double penalty =
        CountPenalty(static_cast<int32_t>(reading.symbols.size()), along, across);
    const double d = SymbolDistance(reading.symbols[i].confidence) * penalty;
    return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(std::lround(d)), 1, 254));
}

uint8_t ForeignDistance(const LineReading &reading, size_t i) {
    return std::max<uint8_t>(ReadingDistance(reading, i), static_cast<uint8_t>(kCap));
}

} // namespace nvhost
