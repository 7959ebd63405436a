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

TEST(ForeignSymbols, LatinDigitsAndAsciiSignsInBothWidthsAreForeign) {
    struct Case { uint32_t codePoint; bool foreign; };
    const Case cases[] = {
        {'A', true},    {'z', true},    {'0', true},    {'9', true},    {'.', true},
        {'/', true},    {0x00E9, true}, {0x024F, true}, // é, the end of Latin Extended-B
        {0xFF21, true}, {0xFF10, true}, {0xFF0F, true}, // Ａ ０ ／
        {0x0250, false}, {0x3001, false}, {0x3002, false}, // IPA; 、 。 stay CJK
        {0x4E00, false}, {0x30A2, false}, {0xAC00, false}, // 一 ア 가
        {0xFF5F, false}, {0xFF61, false}, // past the full-width ASCII block
    };
    for (const Case &c : cases) EXPECT_EQ(nvhost::IsForeignSymbol(c.codePoint), c.foreign) << std::hex << c.codePoint;
}

TEST(ForeignSymbols, AForeignSymbolIsNeverCloserThanOneOfNoConfidence) {
    nvhost::LineReading reading;
    reading.imageWidth = 80; // two glyphs fit: no count penalty for two symbols
    reading.imageHeight = 40;
    nvhost::SymbolReading s;
    s.confidence = 100.0f;
    reading.symbols = {s, s};
    EXPECT_EQ(nvhost::ReadingDistance(reading, 0), 1);
    EXPECT_EQ(nvhost::ForeignDistance(reading, 0), nvhost::SymbolDistance(0.0f));
    // Farther than that already (the count penalty of 2 symbols where 100
    // fit): as far as the reading puts it.
    reading.imageWidth = 4000;
    reading.symbols[0].confidence = 80.0f;
    EXPECT_EQ(nvhost::ReadingDistance(reading, 0), 254);
    EXPECT_EQ(nvhost::ForeignDistance(reading, 0), 254);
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
