// The mapping from Tesseract's confidence to the host's distance.
#include <distance.h>
#include <line_reader.h>

#include <gtest/gtest.h>

namespace {

TEST(SymbolDistance, EightPerPointShortOfCertaintyCappedAndNeverZero) {
    struct Case { float confidence; int32_t distance; };
    const Case cases[] = {
        {100.0f, 1},  // certainty still reads as a distance: 0 means "none"
        {99.9f, 1},   // 0.8 rounds to 1
        {99.0f, 8},   {95.0f, 40}, {90.0f, 80}, {88.0f, 96},
        {87.5f, 100}, {80.0f, 100}, {0.0f, 100},
        {-5.0f, 100}, {130.0f, 1}, // out-of-range confidences are clamped
    };
    for (const Case &c : cases) EXPECT_EQ(nvhost::SymbolDistance(c.confidence), c.distance) << c.confidence;
}

TEST(CountPenalty, RaisesReadingsWithFewerSymbolsThanTheLineHolds) {
    // 400 x 50: 8 square glyphs fit, 0.8 * 8 = 6.4 are expected.
    EXPECT_DOUBLE_EQ(nvhost::CountPenalty(8, 400, 50), 1.0);
    EXPECT_DOUBLE_EQ(nvhost::CountPenalty(7, 400, 50), 1.0);
    EXPECT_DOUBLE_EQ(nvhost::CountPenalty(4, 400, 50), 6.4 / 4);
    EXPECT_DOUBLE_EQ(nvhost::CountPenalty(1, 400, 50), 6.4);
    // Degenerate sizes never divide by zero.
    EXPECT_DOUBLE_EQ(nvhost::CountPenalty(0, 400, 50), 1.0);
    EXPECT_DOUBLE_EQ(nvhost::CountPenalty(3, 400, 0), 1.0);
}

TEST(ReadingDistance, StaysWithin1And254) {
    nvhost::LineReading reading;
    reading.imageWidth = 4000; // 100 glyphs fit; one symbol read: factor 80
    reading.imageHeight = 40;
    nvhost::SymbolReading s;
    s.confidence = 10.0f;
    reading.symbols.push_back(s);
    EXPECT_EQ(nvhost::ReadingDistance(reading, 0), 254);
    reading.symbols[0].confidence = 100.0f;
    EXPECT_EQ(nvhost::ReadingDistance(reading, 0), 80);
    reading.imageWidth = 40;
    EXPECT_EQ(nvhost::ReadingDistance(reading, 0), 1);
}

TEST(ReadingDistance, MeasuresAlongTheReadingDirection) {
    nvhost::LineReading reading;
    reading.imageWidth = 50;
    reading.imageHeight = 400; // a column of 8 glyphs
    reading.vertical = true;
    nvhost::SymbolReading s;
    s.confidence = 95.0f; // 40
    for (int i = 0; i < 4; ++i) reading.symbols.push_back(s);
    EXPECT_EQ(nvhost::ReadingDistance(reading, 0), 64); // 40 * 6.4 / 4
    reading.vertical = false; // the same image as a line holds 1 glyph
    EXPECT_EQ(nvhost::ReadingDistance(reading, 0), 40);
}

} // namespace
