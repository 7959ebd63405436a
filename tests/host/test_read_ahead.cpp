// Reading ahead: the other three turns of a sample read while its first
// turn is read, the two of the other direction on a thread of their own.
// With real readings of the sample pages: every turn reports what Tesseract
// reports of it, and the library's next requests find them read; an engine
// in use by the thread is never used beside it; the engines end only after
// the thread. Without Tesseract (a reader of our own): what is read, kept,
// waited for and left out.
#include "host_samples.h"

#include <nvorient.h>
#include <nvorient_tesseract.h>
#include <reading_cache.h>
#include <tess_engines.h>

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Item = ReadSymbol;

std::vector<Item> Read(nvhost::RowImage &image, uint8_t direction) {
    return ReadSymbols(image, direction);
}

nvhost::ReadingCache &Cache() {
    return nvhost::CurrentHost().readings;
}

std::vector<Item> ReadByTesseract(nvhost::RowImage &image, uint8_t direction) {
    return ReadSymbolsByTesseract(image, direction);
}

uint8_t Direction(const SamplePage &page, int turn) {
    return static_cast<uint8_t>((page.vertical ? 1 : 0) ^ (turn & 1));
}

class ReadAheadOnTesseract : public testing::Test {
protected:
    void SetUp() override {
        char message[256];
        ASSERT_EQ(TessHostInit("jpn", nullptr, message, sizeof message), 0) << message;
        TessHostSetResolution(300);
        readAhead_ = nvhost::CurrentHost().settings.readAhead;
        TessHostSetReadAhead(1);
        Cache().Clear();
    }
    void TearDown() override { TessHostSetReadAhead(readAhead_ ? 1 : 0); }
    bool readAhead_ = true;
};

// The four turns of sample lines of both writing directions, asked for as
// the library asks (turn 0 first): the first is read, the other three come
// from the readings made beside and after it, and every turn reports symbol
// for symbol what Tesseract reports of that turn alone.
TEST_F(ReadAheadOnTesseract, FourTurnsReportWhatTesseractReportsAndAreReadOnce) {
    for (const char *file : {"jpn_h_0.tif", "jpn_v_0.tif"}) {
        SCOPED_TRACE(file);
        const SamplePage page = Page(file);
        std::vector<nvhost::RowImage> pieces = SamplePieces(page, 2);
        ASSERT_EQ(pieces.size(), 2u);
        for (nvhost::RowImage &piece : pieces) {
            nvhost::RowImage turned[4];
            std::vector<Item> tesseract[4];
            for (int turn = 0; turn < 4; ++turn) {
                turned[turn] = Turned(piece, turn);
                tesseract[turn] = ReadByTesseract(turned[turn], Direction(page, turn));
            }
            EXPECT_FALSE(tesseract[0].empty()) << "a line of text reads as something";
            Cache().Clear();
            const int64_t misses = Cache().Misses(), hits = Cache().Hits();
            const int64_t aheadImages = Cache().ReadAheadImages(), aheadHits = Cache().ReadAheadHits();
            for (int turn = 0; turn < 4; ++turn) {
                SCOPED_TRACE(turn);
                EXPECT_EQ(Read(turned[turn], Direction(page, turn)), tesseract[turn]);
            }
            EXPECT_EQ(Cache().Misses(), misses + 1) << "only the first turn is read when asked for";
            EXPECT_EQ(Cache().Hits(), hits + 3);
            EXPECT_EQ(Cache().ReadAheadImages(), aheadImages + 2);
            EXPECT_EQ(Cache().ReadAheadHits(), aheadHits + 2) << "the two quarter turns, read beside it";
        }
    }
}

// While the quarter turns of one sample are read ahead with the vertical
// model, another image is read with that model: it waits for the thread
// (one engine, one reading at a time) and reports what Tesseract reports,
// and the sample's turns are still answered right.
TEST_F(ReadAheadOnTesseract, TheEngineReadingAheadIsNotUsedBesideIt) {
    const SamplePage horizontal = Page("jpn_h_0.tif"), vertical = Page("jpn_v_0.tif");
    std::vector<nvhost::RowImage> lines = SamplePieces(horizontal, 1);
    std::vector<nvhost::RowImage> columns = SamplePieces(vertical, 1);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(columns.size(), 1u);
    nvhost::RowImage quarter = Turned(lines[0], 1);
    const std::vector<Item> lineTurned = ReadByTesseract(quarter, 1);
    const std::vector<Item> column = ReadByTesseract(columns[0], 1);
    Cache().Clear();
    Read(lines[0], 0); // the vertical model now reads its quarter turns ahead
    EXPECT_TRUE(Cache().ReadingWith(nvhost::ModelEngine(nvhost::CurrentHost().settings.dataDir,
                                                        "jpn_vert", nullptr)));
    EXPECT_EQ(Read(columns[0], 1), column);
    EXPECT_EQ(Read(quarter, 1), lineTurned);
}

// Shutting down while the thread reads: the engines end after it.
TEST_F(ReadAheadOnTesseract, EndsAfterTheReadingAhead) {
    std::vector<nvhost::RowImage> pieces = SamplePieces(Page("jpn_v_0.tif"), 1);
    ASSERT_EQ(pieces.size(), 1u);
    const tesseract::TessBaseAPI *horizontal =
        nvhost::ModelEngine(nvhost::CurrentHost().settings.dataDir, "jpn", nullptr);
    Read(pieces[0], 1); // the horizontal model reads its quarter turns ahead
    EXPECT_TRUE(Cache().ReadingWith(horizontal));
    TessHostShutdown();
    EXPECT_FALSE(Cache().ReadingWith(horizontal)) << "a thread outlives the engines";
    EXPECT_EQ(Cache().Size(), 0u);
}

// Off: each image is read when it is asked for, and the readings are the
// same.
TEST_F(ReadAheadOnTesseract, OffReadsEachTurnWhenAskedFor) {
    const SamplePage page = Page("jpn_h_0.tif");
    std::vector<nvhost::RowImage> pieces = SamplePieces(page, 1);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(TessHostSetReadAhead(0), 1) << "the setting it replaced";
    EXPECT_EQ(TessHostSetReadAhead(0), 0);
    const int64_t misses = Cache().Misses(), aheadImages = Cache().ReadAheadImages();
    for (int turn = 0; turn < 4; ++turn) {
        nvhost::RowImage turned = Turned(pieces[0], turn);
        const std::vector<Item> read = Read(turned, Direction(page, turn));
        EXPECT_EQ(read, ReadByTesseract(turned, Direction(page, turn)));
    }
    EXPECT_EQ(Cache().Misses(), misses + 4);
    EXPECT_EQ(Cache().ReadAheadImages(), aheadImages);
}

// Without Tesseract: 1-bit images of w x 1 with their own pixels, and a
// reader that notes what it read and marks each reading with the image's
// first word.
Pix *Strip(int32_t w, uint32_t pattern) {
    Pix *pix = pixCreate(w, 1, 1);
    l_uint32 *data = pixGetData(pix);
    for (l_int32 i = 0; i < pixGetWpl(pix); ++i) data[i] = pattern;
    pixSetResolution(pix, 300, 300);
    return pix;
}

struct FakeReader {
    std::vector<uint32_t> read;            // the first word of each image read, in order
    std::vector<uint32_t> failing;         // images whose reading fails
    std::chrono::milliseconds delay{0};    // how long each reading takes
    std::atomic<bool> finished{false};     // the last reading is over

    nvhost::ReadImageFn Fn() {
        return [this](tesseract::TessBaseAPI *, bool, Pix *pix, nvhost::LineReading *reading) {
            std::this_thread::sleep_for(delay);
            const uint32_t word = pixGetData(pix)[0];
            read.push_back(word);
            reading->imageWidth = static_cast<int32_t>(word & 0xFFFF);
            bool ok = true;
            for (uint32_t f : failing) ok = ok && f != word;
            finished = true;
            return ok;
        };
    }
};

tesseract::TessBaseAPI *const kEngine = reinterpret_cast<tesseract::TessBaseAPI *>(16);
tesseract::TessBaseAPI *const kOtherEngine = reinterpret_cast<tesseract::TessBaseAPI *>(32);

TEST(ReadingAheadWithoutTesseract, ReadsOnlyWhatIsNotKeptAndKeepsItForItsKeyAlone) {
    nvhost::ReadingCache cache;
    FakeReader reader;
    Pix *kept = Strip(32, 0x1001u);
    cache.Add(kEngine, false, kept, nvhost::LineReading());
    std::vector<Pix *> images = {Strip(32, 0x1001u), Strip(32, 0x2002u), Strip(32, 0x2002u),
                                 Strip(32, 0x3003u)};
    ASSERT_TRUE(cache.ReadAhead(kEngine, false, images, reader.Fn()));
    EXPECT_TRUE(cache.ReadingWith(kEngine));
    EXPECT_FALSE(cache.ReadingWith(kOtherEngine));
    cache.Settle();
    EXPECT_FALSE(cache.ReadingWith(kEngine));
    EXPECT_EQ(reader.read, (std::vector<uint32_t>{0x2002u, 0x3003u}))
        << "an image kept already, or there twice, is read once at most";
    EXPECT_EQ(cache.ReadAheadImages(), 2);

    Pix *second = Strip(32, 0x2002u);
    const nvhost::LineReading *found = cache.Find(kEngine, false, second);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->imageWidth, 0x2002);
    EXPECT_EQ(cache.Find(kEngine, true, second), nullptr) << "the other direction";
    EXPECT_EQ(cache.Find(kOtherEngine, false, second), nullptr) << "another engine";
    pixDestroy(&kept);
    pixDestroy(&second);
}

// A request for an image being read ahead waits for the thread and is
// answered with its reading; so is the end of the cache.
TEST(ReadingAheadWithoutTesseract, WaitsForTheThreadWhenAskedAndWhenItEnds) {
    FakeReader reader;
    reader.delay = std::chrono::milliseconds(60);
    Pix *asked = Strip(32, 0x4004u);
    {
        nvhost::ReadingCache cache;
        ASSERT_TRUE(cache.ReadAhead(kEngine, false, {Strip(32, 0x4004u)}, reader.Fn()));
        EXPECT_TRUE(cache.Has(kEngine, false, asked)) << "under way counts as there";
        const nvhost::LineReading *found = cache.Find(kEngine, false, asked);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->imageWidth, 0x4004);
        EXPECT_EQ(cache.ReadAheadHits(), 1);
        EXPECT_EQ(cache.Hits(), 1);
    }
    reader.finished = false;
    reader.read.clear();
    {
        nvhost::ReadingCache cache;
        ASSERT_TRUE(cache.ReadAhead(kEngine, false, {Strip(32, 0x5005u)}, reader.Fn()));
    }
    EXPECT_TRUE(reader.finished) << "the cache ended before its thread";
    pixDestroy(&asked);
}

// A reading that fails is not kept: the image is asked for again and read
// then. Off, nothing is read ahead. A second reading ahead waits for the
// first.
TEST(ReadingAheadWithoutTesseract, FailedReadingsOffAndOneThreadAtATime) {
    nvhost::ReadingCache cache;
    FakeReader reader;
    reader.failing = {0x6006u};
    ASSERT_TRUE(cache.ReadAhead(kEngine, false, {Strip(32, 0x6006u), Strip(32, 0x7007u)}, reader.Fn()));
    Pix *failed = Strip(32, 0x6006u), *read = Strip(32, 0x7007u);
    EXPECT_EQ(cache.Find(kEngine, false, failed), nullptr);
    EXPECT_EQ(cache.Misses(), 1);
    EXPECT_NE(cache.Find(kEngine, false, read), nullptr);

    reader.delay = std::chrono::milliseconds(40);
    ASSERT_TRUE(cache.ReadAhead(kEngine, true, {Strip(32, 0x8008u)}, reader.Fn()));
    ASSERT_TRUE(cache.ReadAhead(kOtherEngine, true, {Strip(32, 0x9009u)}, reader.Fn()));
    EXPECT_FALSE(cache.ReadingWith(kEngine)) << "the first was waited for";
    cache.Settle();
    EXPECT_EQ(reader.read, (std::vector<uint32_t>{0x6006u, 0x7007u, 0x8008u, 0x9009u}));

    cache.SetEnabled(false);
    EXPECT_FALSE(cache.ReadAhead(kEngine, false, {Strip(32, 0xA00Au)}, reader.Fn()));
    EXPECT_EQ(reader.read.size(), 4u) << "off: nothing read";
    pixDestroy(&failed);
    pixDestroy(&read);
}

} // namespace
