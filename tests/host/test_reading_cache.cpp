// The host's reading cache: an image handed to Tesseract again is answered
// with what Tesseract reported the first time, on real readings of the
// sample pages; anything else is read afresh; and the cache stays within
// its bounds. (Reading ahead is off here, so that each request is either a
// kept reading or a reading of its own; test_read_ahead.cpp has it on.)
#include "host_samples.h"

#include <nvorient.h>
#include <nvorient_tesseract.h>
#include <reading_cache.h>
#include <tess_engines.h>

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Item = ReadSymbol;

std::vector<Item> Read(nvhost::RowImage &image, uint8_t direction) {
    return ReadSymbols(image, direction);
}

std::vector<Item> ReadByTesseract(nvhost::RowImage &image, uint8_t direction) {
    return ReadSymbolsByTesseract(image, direction);
}

class ReadingCacheOnTesseract : public testing::Test {
protected:
    void SetUp() override {
        char message[256];
        ASSERT_EQ(TessHostInit("jpn", nullptr, message, sizeof message), 0) << message;
        TessHostSetResolution(300);
        readAhead_ = nvhost::CurrentHost().settings.readAhead;
        TessHostSetReadAhead(0);
        cache().Clear();
    }
    void TearDown() override {
        TessHostSetResolution(300);
        TessHostSetReadAhead(readAhead_ ? 1 : 0);
    }
    bool readAhead_ = true;
    static nvhost::ReadingCache &cache() { return nvhost::CurrentHost().readings; }
};

// Every turn of sample lines of both writing directions, each read twice:
// the second reading comes from the cache and reports symbol for symbol
// what Tesseract reported.
TEST_F(ReadingCacheOnTesseract, AnImageReadAgainReportsWhatTesseractReported) {
    for (const char *file : {"jpn_h_0.tif", "jpn_v_0.tif"}) {
        SCOPED_TRACE(file);
        const SamplePage page = Page(file);
        std::vector<nvhost::RowImage> pieces = SamplePieces(page, 2);
        ASSERT_EQ(pieces.size(), 2u);
        for (nvhost::RowImage &piece : pieces)
            for (int turn = 0; turn < 4; ++turn) {
                SCOPED_TRACE(turn);
                nvhost::RowImage turned = Turned(piece, turn);
                const uint8_t direction = static_cast<uint8_t>((page.vertical ? 1 : 0) ^ (turn & 1));
                const std::vector<Item> tesseract = ReadByTesseract(turned, direction);
                const int64_t hits = cache().Hits();
                const std::vector<Item> first = Read(turned, direction);
                EXPECT_EQ(cache().Hits(), hits) << "a new image is read";
                const std::vector<Item> again = Read(turned, direction);
                EXPECT_EQ(cache().Hits(), hits + 1) << "the same image is not read again";
                EXPECT_EQ(first, tesseract);
                EXPECT_EQ(again, tesseract);
            }
    }
}

// Two passes that cut the same line with other white around it hand
// Tesseract the same image once it is trimmed: the second is answered from
// the cache, with what Tesseract reads of it.
TEST_F(ReadingCacheOnTesseract, TheSameLineWithOtherWhiteAroundItIsNotReadAgain) {
    std::vector<nvhost::RowImage> pieces = SamplePieces(Page("jpn_h_0.tif"), 1);
    ASSERT_EQ(pieces.size(), 1u);
    nvhost::RowImage &piece = pieces[0];
    Read(piece, 0);
    nvhost::RowImage padded = Placed(piece, piece.width + 24, piece.height + 19, 11, 7);
    const int64_t hits = cache().Hits();
    const std::vector<Item> cached = Read(padded, 0);
    EXPECT_EQ(cache().Hits(), hits + 1);
    EXPECT_EQ(cached, ReadByTesseract(padded, 0));
}

// What is not the same reading is read afresh: the image in the other
// direction (the other model), at another resolution, with one pixel of
// ink more.
TEST_F(ReadingCacheOnTesseract, AnotherDirectionResolutionOrPixelIsReadAfresh) {
    std::vector<nvhost::RowImage> pieces = SamplePieces(Page("jpn_h_0.tif"), 1);
    ASSERT_EQ(pieces.size(), 1u);
    nvhost::RowImage &piece = pieces[0];
    Read(piece, 0);
    nvhost::RowImage dotted = Placed(piece, piece.width, piece.height, 0, 0);
    // A speck inside the ink's box, so that trimming keeps it.
    dotted.rows[piece.height / 2][piece.width / 16] ^= 0x80;
    struct Case {
        const char *name;
        nvhost::RowImage *image;
        uint8_t direction;
        int32_t dpi;
    };
    const Case cases[] = {
        {"other direction", &piece, 1, 300},
        {"other resolution", &piece, 0, 150},
        {"one pixel more", &dotted, 0, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TessHostSetResolution(c.dpi);
        const int64_t hits = cache().Hits(), misses = cache().Misses();
        const std::vector<Item> read = Read(*c.image, c.direction);
        EXPECT_EQ(cache().Hits(), hits);
        EXPECT_EQ(cache().Misses(), misses + 1);
        EXPECT_EQ(read, ReadByTesseract(*c.image, c.direction));
    }
}

TEST_F(ReadingCacheOnTesseract, EndsWithTheEngines) {
    std::vector<nvhost::RowImage> pieces = SamplePieces(Page("jpn_h_0.tif"), 1);
    ASSERT_EQ(pieces.size(), 1u);
    Read(pieces[0], 0);
    EXPECT_GT(cache().Size(), 0u);
    TessHostShutdown();
    EXPECT_EQ(cache().Size(), 0u) << "no reading outlives the engine that made it";
    EXPECT_EQ(cache().ImageBytes(), 0u);
}

// The bounds, without Tesseract: images of w x 1 with their own pixels.
Pix *Strip(int32_t w, uint32_t pattern) {
    Pix *pix = pixCreate(w, 1, 1);
    l_uint32 *data = pixGetData(pix);
    for (l_int32 i = 0; i < pixGetWpl(pix); ++i) data[i] = pattern;
    pixSetResolution(pix, 300, 300);
    return pix;
}

// Engines only compared, never used.
const tesseract::TessBaseAPI *const kEngine = reinterpret_cast<const tesseract::TessBaseAPI *>(16);
const tesseract::TessBaseAPI *const kOtherEngine = reinterpret_cast<const tesseract::TessBaseAPI *>(32);

TEST(ReadingCacheBounds, KeepsTheLatestReadingsAndForgetsTheOldest) {
    nvhost::ReadingCache cache;
    std::vector<Pix *> strips;
    for (uint32_t i = 0; i <= nvhost::kCachedReadings; ++i) {
        strips.push_back(Strip(32, 0x80000000u | (i << 8)));
        nvhost::LineReading reading;
        reading.imageWidth = static_cast<int32_t>(i);
        cache.Add(kEngine, false, strips.back(), reading);
    }
    EXPECT_EQ(cache.Size(), nvhost::kCachedReadings);
    EXPECT_EQ(cache.Find(kEngine, false, strips.front()), nullptr) << "the oldest went first";
    const nvhost::LineReading *latest = cache.Find(kEngine, false, strips.back());
    ASSERT_NE(latest, nullptr);
    EXPECT_EQ(latest->imageWidth, static_cast<int32_t>(nvhost::kCachedReadings));
    for (Pix *&pix : strips) pixDestroy(&pix);
}

TEST(ReadingCacheBounds, KeepsNoMoreImageBytesThanItsLimit) {
    nvhost::ReadingCache cache;
    const int32_t quarter = static_cast<int32_t>(nvhost::kCachedImageBytes / 4 * 8); // pixels
    for (uint32_t i = 0; i < 6; ++i) {
        Pix *pix = Strip(quarter, i + 1);
        cache.Add(kEngine, false, pix, nvhost::LineReading());
        pixDestroy(&pix);
        EXPECT_LE(cache.ImageBytes(), nvhost::kCachedImageBytes);
    }
    EXPECT_EQ(cache.Size(), 4u);
    Pix *huge = Strip(quarter * 4 + 32, 7);
    cache.Add(kEngine, false, huge, nvhost::LineReading());
    EXPECT_EQ(cache.Find(kEngine, false, huge), nullptr) << "an image beyond the limit is not kept";
    EXPECT_EQ(cache.Size(), 4u) << "and pushes nothing out";
    pixDestroy(&huge);
}

// Leptonica leaves the bits beyond an image's width as they happen to be:
// they are no part of the image.
TEST(ReadingCacheBounds, BitsBeyondTheWidthAreNoPartOfTheImage) {
    nvhost::ReadingCache cache;
    Pix *clean = Strip(20, 0xABC00000u);
    Pix *dirty = Strip(20, 0xABC00FFFu);
    cache.Add(kEngine, false, clean, nvhost::LineReading());
    EXPECT_NE(cache.Find(kEngine, false, dirty), nullptr);
    Pix *other = Strip(20, 0xABD00000u);
    EXPECT_EQ(cache.Find(kEngine, false, other), nullptr);
    EXPECT_EQ(cache.Find(kEngine, true, clean), nullptr) << "the other direction";
    EXPECT_EQ(cache.Find(kOtherEngine, false, clean), nullptr) << "another engine";
    cache.SetEnabled(false);
    EXPECT_EQ(cache.Find(kEngine, false, clean), nullptr) << "off";
    cache.SetEnabled(true);
    EXPECT_NE(cache.Find(kEngine, false, clean), nullptr) << "on again";
    pixDestroy(&clean);
    pixDestroy(&dirty);
    pixDestroy(&other);
}

// Each part of the key, without Tesseract: an image differing from the kept
// one in any single part is not found, one equal in every part is.
TEST(ReadingCacheBounds, EveryPartOfTheKeyCounts) {
    Pix *kept = Strip(40, 0x5A5A5A5Au);
    nvhost::ReadingCache cache;
    nvhost::LineReading reading;
    reading.imageWidth = 40;
    cache.Add(kEngine, false, kept, reading);

    Pix *same = Strip(40, 0x5A5A5A5Au);
    Pix *otherResolution = Strip(40, 0x5A5A5A5Au);
    pixSetResolution(otherResolution, 150, 150);
    Pix *otherXResolution = Strip(40, 0x5A5A5A5Au);
    pixSetResolution(otherXResolution, 600, 300);
    Pix *narrower = Strip(39, 0x5A5A5A5Au); // the same words, one pixel less
    Pix *taller = pixCreate(40, 2, 1);      // the same first row, a white second one
    pixRasterop(taller, 0, 0, 40, 1, PIX_SRC, kept, 0, 0);
    pixSetResolution(taller, 300, 300);
    Pix *otherPixel = Strip(40, 0x5A5A5A5Bu);
    struct Case {
        const char *name;
        const tesseract::TessBaseAPI *engine;
        bool vertical;
        Pix *pix;
        bool found;
    };
    const Case cases[] = {
        {"the same image", kEngine, false, same, true},
        {"another resolution", kEngine, false, otherResolution, false},
        {"another horizontal resolution", kEngine, false, otherXResolution, false},
        {"one column less", kEngine, false, narrower, false},
        {"one row more", kEngine, false, taller, false},
        {"one pixel other", kEngine, false, otherPixel, false},
        {"the other direction", kEngine, true, same, false},
        {"another engine", kOtherEngine, false, same, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const nvhost::LineReading *found = cache.Find(c.engine, c.vertical, c.pix);
        EXPECT_EQ(found != nullptr, c.found);
        if (found) EXPECT_EQ(found->imageWidth, 40);
    }
    for (Pix *pix : {kept, same, otherResolution, otherXResolution, narrower, taller, otherPixel})
        pixDestroy(&pix);
}

} // namespace
