// TessHostRecognize against real Tesseract on lines of the sample pages.
#include "host_samples.h"

#include <nvorient.h>
#include <nvorient_tesseract.h>
#include <tess_engines.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct SinkLog {
    struct Item {
        uint16_t code;
        RecogCandidate candidate;
        uint32_t auxCodePoint;
        void *userData;
    };
    std::vector<Item> items;
    int32_t answer = 1;
};

int32_t LogSink(uint16_t wCode, const void *pAux, const void *pCandidate, intptr_t, intptr_t,
                intptr_t, void *pUserData) {
    SinkLog *log = static_cast<SinkLog *>(pUserData);
    SinkLog::Item item;
    item.code = wCode;
    std::memcpy(&item.candidate, pCandidate, sizeof item.candidate);
    std::memcpy(&item.auxCodePoint, pAux, sizeof item.auxCodePoint);
    item.userData = pUserData;
    log->items.push_back(item);
    return log->answer;
}

RecogRequest RequestFor(nvhost::RowImage &image, uint8_t direction, SinkLog *log) {
    return LineRequest(image, direction, LogSink, log);
}

// These cases compare Tesseract's readings of different images: each is
// read by Tesseract, never answered from the host's reading cache (its own
// cases are in test_reading_cache.cpp).
class HostRecognize : public testing::Test {
protected:
    void SetUp() override {
        char message[256];
        ASSERT_EQ(TessHostInit("jpn", nullptr, message, sizeof message), 0) << message;
        nvhost::CurrentHost().readings.SetEnabled(false);
    }
    void TearDown() override { nvhost::CurrentHost().readings.SetEnabled(true); }
};

TEST(HostInit, NamesTheMissingLanguageData) {
    char message[256] = "";
    EXPECT_EQ(TessHostInit("xyz", nullptr, message, sizeof message), -1);
    EXPECT_NE(std::string(message).find("xyz.traineddata"), std::string::npos) << message;
    EXPECT_EQ(TessHostInit("jpn", "/nonexistent-tessdata", message, sizeof message), -1);
    EXPECT_NE(std::string(message).find("/nonexistent-tessdata/jpn.traineddata"), std::string::npos)
        << message;
    EXPECT_EQ(TessHostInit("", nullptr, message, sizeof message), -1);
    EXPECT_EQ(TessHostInit(nullptr, nullptr, nullptr, 0), -1);
}

TEST(HostInit, AFailedInitLeavesTheHostUnusable) {
    SinkLog log;
    nvhost::RowImage piece;
    piece.Create(64, 32, 1);
    RecogRequest r = RequestFor(piece, 0, &log);
    char message[256];
    ASSERT_EQ(TessHostInit("xyz", nullptr, message, sizeof message), -1);
    EXPECT_EQ(TessHostRecognize(&r), -1);
    EXPECT_TRUE(log.items.empty());
}

TEST_F(HostRecognize, ReportsEverySymbolWithItsCodeAndADistance) {
    std::vector<nvhost::RowImage> pieces = SamplePieces(Page("jpn_h_0.tif"), 1);
    ASSERT_EQ(pieces.size(), 1u);
    SinkLog log;
    RecogRequest r = RequestFor(pieces[0], 0, &log);
    const int32_t reported = TessHostRecognize(&r);
    ASSERT_GE(log.items.size(), 5u) << "a 400-pixel line holds about 9 glyphs";
    EXPECT_EQ(reported, static_cast<int32_t>(log.items.size()));
    int cjk = 0;
    for (const SinkLog::Item &item : log.items) {
        EXPECT_EQ(item.userData, &log) << "pUserData comes back as the 7th argument";
        EXPECT_EQ(item.candidate.wCandidateCode, item.code);
        EXPECT_GE(item.candidate.byDistance, 1);
        EXPECT_LE(item.candidate.byDistance, 254);
        EXPECT_EQ(item.auxCodePoint, item.code);
        if (item.code >= 0x3040 && item.code <= 0x9FFF) ++cjk;
    }
    EXPECT_GE(cjk, 4) << "an upright Japanese line reads as Japanese";
}

TEST_F(HostRecognize, ABlankImageReportsNothing) {
    nvhost::RowImage blank;
    blank.Create(400, 50, 1);
    SinkLog log;
    RecogRequest r = RequestFor(blank, 0, &log);
    EXPECT_EQ(TessHostRecognize(&r), 0);
    EXPECT_TRUE(log.items.empty());
}

TEST_F(HostRecognize, StopsReportingWhenTheSinkIsFull) {
    std::vector<nvhost::RowImage> pieces = SamplePieces(Page("jpn_h_0.tif"), 1);
    ASSERT_EQ(pieces.size(), 1u);
    SinkLog log;
    log.answer = 0;
    RecogRequest r = RequestFor(pieces[0], 0, &log);
    EXPECT_EQ(TessHostRecognize(&r), 0);
    EXPECT_EQ(log.items.size(), 1u);
}

TEST_F(HostRecognize, RefusesUnusableRequests) {
    nvhost::RowImage image;
    image.Create(64, 32, 1);
    SinkLog log;
    struct Case {
        const char *name;
        void (*spoil)(RecogRequest *);
    };
    const Case cases[] = {
        {"no rows", [](RecogRequest *r) { r->ppRows = nullptr; }},
        {"no width", [](RecogRequest *r) { r->nWidth = 0; }},
        {"negative height", [](RecogRequest *r) { r->nHeight = -3; }},
        {"no sink", [](RecogRequest *r) { r->pfnResultSink = nullptr; }},
        {"absurd width", [](RecogRequest *r) { r->nWidth = 1 << 30; }},
    };
    for (const Case &c : cases) {
        RecogRequest r = RequestFor(image, 0, &log);
        c.spoil(&r);
        EXPECT_EQ(TessHostRecognize(&r), -1) << c.name;
    }
    EXPECT_EQ(TessHostRecognize(nullptr), -1);
    EXPECT_TRUE(log.items.empty());
}

std::vector<std::pair<uint16_t, uint8_t>> Readings(nvhost::RowImage &image, uint8_t direction) {
    SinkLog log;
    RecogRequest r = RequestFor(image, direction, &log);
    EXPECT_GT(TessHostRecognize(&r), 0);
    std::vector<std::pair<uint16_t, uint8_t>> out;
    for (const SinkLog::Item &item : log.items) out.emplace_back(item.code, item.candidate.byDistance);
    return out;
}

// The turns of one sample come with different strips of white across the
// line (the library crops whole bytes, the host adds a border), and
// Tesseract's confidence shifts with the margins: the host reads only the
// ink in a fixed border. (Along the line, ink touching an end is a cut
// glyph and is left out, so margins there do change what is read.)
TEST_F(HostRecognize, TheWhiteAcrossALineDoesNotChangeItsReading) {
    struct Case {
        const char *file;
        bool vertical;
    };
    for (const Case c : {Case{"jpn_h_0.tif", false}, Case{"jpn_v_0.tif", true}}) {
        SCOPED_TRACE(c.file);
        std::vector<nvhost::RowImage> pieces = SamplePieces(Page(c.file), 3);
        ASSERT_EQ(pieces.size(), 3u);
        for (nvhost::RowImage &piece : pieces) {
            const auto plain = Readings(piece, c.vertical ? 1 : 0);
            for (const auto m : {std::pair<int32_t, int32_t>{0, 13}, {9, 21}, {30, 2}}) {
                const int32_t before = m.first, after = m.second;
                nvhost::RowImage padded =
                    c.vertical ? Placed(piece, piece.width + before + after, piece.height, before, 0)
                               : Placed(piece, piece.width, piece.height + before + after, 0, before);
                EXPECT_EQ(Readings(padded, c.vertical ? 1 : 0), plain)
                    << "margins " << before << " and " << after;
            }
        }
    }
}

// Light print on a dark ground comes out of binarisation as a slab of ink
// with the print as holes: such a sample is read from its negative, and
// reads as the same print set dark on light does.
TEST_F(HostRecognize, LightPrintOnADarkSlabReadsAsThePrint) {
    struct Case {
        const char *file;
        bool vertical;
    };
    for (const Case c : {Case{"jpn_h_0.tif", false}, Case{"jpn_v_0.tif", true}}) {
        SCOPED_TRACE(c.file);
        std::vector<nvhost::RowImage> pieces = SamplePieces(Page(c.file), 2);
        ASSERT_EQ(pieces.size(), 2u);
        for (nvhost::RowImage &piece : pieces) {
            const int32_t m = 12;
            nvhost::RowImage print = Placed(piece, piece.width + 2 * m, piece.height + 2 * m, m, m);
            const auto plain = Readings(print, c.vertical ? 1 : 0);
            ASSERT_FALSE(plain.empty());
            nvhost::RowImage slab = Placed(piece, piece.width + 2 * m, piece.height + 2 * m, m, m);
            for (int32_t y = 0; y < slab.height; ++y)
                for (int32_t x = 0; x < slab.width; ++x)
                    slab.rows[y][x >> 3] ^= static_cast<uint8_t>(0x80u >> (x & 7));
            EXPECT_EQ(Readings(slab, c.vertical ? 1 : 0), plain);
        }
    }
}

// A rule beside a line or a column (a book's column rules, a table's
// lines, an underline), straight or tilted a little, is no part of the
// text: the line with a rule drawn beside it, a few pixels off its ink,
// reads as the same line without the rule.
TEST_F(HostRecognize, ARuleBesideALineReadsAsTheLineAlone) {
    struct Case {
        const char *file;
        bool vertical;
        int32_t drift; // how far the rule moves across over the line's length
        int32_t thickness;
    };
    for (const Case c : {Case{"jpn_h_0.tif", false, 0, 2}, Case{"jpn_v_0.tif", true, 0, 2},
                         Case{"jpn_v_0.tif", true, 4, 3}, Case{"jpn_h_0.tif", false, 3, 5}}) {
        SCOPED_TRACE(std::string(c.file) + " drift " + std::to_string(c.drift));
        std::vector<nvhost::RowImage> pieces = SamplePieces(Page(c.file), 2);
        ASSERT_EQ(pieces.size(), 2u);
        for (nvhost::RowImage &piece : pieces) {
            // The rule's side of the piece: a margin of 4 pixels, the rule,
            // and the drift.
            const int32_t extra = 4 + c.thickness + c.drift + 1;
            nvhost::RowImage plain = c.vertical ? Placed(piece, piece.width + extra, piece.height, 0, 0)
                                                : Placed(piece, piece.width, piece.height + extra, 0, 0);
            nvhost::RowImage ruled = c.vertical ? Placed(piece, piece.width + extra, piece.height, 0, 0)
                                                : Placed(piece, piece.width, piece.height + extra, 0, 0);
            const int32_t along = c.vertical ? ruled.height : ruled.width;
            const int32_t start = (c.vertical ? piece.width : piece.height) + 4;
            for (int32_t a = 0; a < along; ++a) {
                const int32_t across = start + c.drift * a / std::max(1, along - 1);
                for (int32_t t = 0; t < c.thickness; ++t) {
                    const int32_t x = c.vertical ? across + t : a, y = c.vertical ? a : across + t;
                    ruled.rows[y][x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
                }
            }
            const auto alone = Readings(plain, c.vertical ? 1 : 0);
            ASSERT_FALSE(alone.empty());
            EXPECT_EQ(Readings(ruled, c.vertical ? 1 : 0), alone);
        }
    }
}

// A lone glyph says nothing about the page's turn (口 reads as 口 in all
// four): it is not read in any direction, while two of them are.
TEST_F(HostRecognize, ALoneGlyphReadsAsNothingTwoAreRead) {
    for (const int glyphs : {1, 2}) {
        nvhost::RowImage image;
        ASSERT_TRUE(image.Create(20 + 50 * glyphs, 60, 1));
        for (int g = 0; g < glyphs; ++g)
            for (int32_t y = 10; y < 50; ++y)
                for (int32_t x = 10 + 50 * g; x < 50 + 50 * g; ++x)
                    if (y < 14 || y >= 46 || x < 14 + 50 * g || x >= 46 + 50 * g)
                        image.rows[y][x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        for (const uint8_t direction : {0, 1}) {
            nvhost::RowImage turned = direction ? Turned(image, 1) : image;
            SinkLog log;
            RecogRequest r = RequestFor(turned, direction, &log);
            const int32_t reported = TessHostRecognize(&r);
            SCOPED_TRACE(testing::Message() << glyphs << " glyphs, direction " << int(direction));
            if (glyphs == 1) {
                EXPECT_EQ(reported, 0);
                EXPECT_TRUE(log.items.empty());
            } else {
                EXPECT_GT(reported, 0);
            }
        }
    }
}

// A sample of a sparse page or a heading often takes in parts of two lines;
// it must read as text in the right turn, not as nothing or noise.
TEST_F(HostRecognize, ASampleAcrossTwoLinesReadsCloseInTheRightTurnOnly) {
    std::vector<nvhost::RowImage> pieces = SamplePieces(Page("jpn_h_0.tif"), 8);
    ASSERT_EQ(pieces.size(), 8u);
    int votes = 0;
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        nvhost::RowImage &a = pieces[i], &b = pieces[i + 1];
        const int32_t gap = a.height / 2;
        nvhost::RowImage two = Placed(a, std::max(a.width, b.width), a.height + gap + b.height, 0, 0);
        for (int32_t y = 0; y < b.height; ++y)
            for (int32_t x = 0; x < b.width; ++x)
                if (nvhost::InkAt(b.Rows(), x, y))
                    two.rows[a.height + gap + y][x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        const std::array<double, 4> s = FourTurnScores(two, false);
        SCOPED_TRACE(testing::Message() << s[0] << " " << s[1] << " " << s[2] << " " << s[3]);
        EXPECT_LT(s[0], std::min({s[1], s[2], s[3]}));
        const int vote = Judge(s);
        EXPECT_TRUE(vote == 0 || vote == -1);
        votes += vote == 0;
    }
    EXPECT_GE(votes, 3);
}

// The property the whole host is calibrated for: on lines of every kind of
// sample, the right turn reads closer than each wrong one, and the
// library's rules turn that into votes for the right turn only.
struct ReadingCase {
    const char *file;
    const char *language;
};

void PrintTo(const ReadingCase &c, std::ostream *os) { *os << c.file << " (" << c.language << ")"; }

class RightTurnReadsCloser : public testing::TestWithParam<ReadingCase> {};

TEST_P(RightTurnReadsCloser, OnSampleLines) {
    const ReadingCase c = GetParam();
    char message[256];
    ASSERT_EQ(TessHostInit(c.language, nullptr, message, sizeof message), 0) << message;
    const SamplePage page = Page(c.file);
    std::vector<nvhost::RowImage> pieces = SamplePieces(page, 12);
    ASSERT_EQ(pieces.size(), 12u);
    int rightLowest = 0, rightVotes = 0, wrongVotes = 0;
    std::vector<double> right, wrong;
    for (nvhost::RowImage &piece : pieces) {
        const std::array<double, 4> s = FourTurnScores(piece, page.vertical);
        right.push_back(s[0]);
        wrong.insert(wrong.end(), s.begin() + 1, s.end());
        if (s[0] < std::min({s[1], s[2], s[3]})) ++rightLowest;
        const int vote = Judge(s);
        if (vote == 0) ++rightVotes;
        else if (vote > 0) ++wrongVotes;
        SCOPED_TRACE(testing::Message() << s[0] << " " << s[1] << " " << s[2] << " " << s[3]);
    }
    std::sort(right.begin(), right.end());
    std::sort(wrong.begin(), wrong.end());
    EXPECT_GE(rightLowest, 11);
    EXPECT_GE(rightVotes, 9);
    EXPECT_EQ(wrongVotes, 0);
    EXPECT_LT(right[right.size() / 2], 25.0);
    EXPECT_GT(wrong[wrong.size() / 2], 50.0);
}

INSTANTIATE_TEST_SUITE_P(Samples, RightTurnReadsCloser,
                         testing::Values(ReadingCase{"jpn_h_2.tif", "jpn"},
                                         ReadingCase{"jpn_v_1.tif", "jpn"},
                                         ReadingCase{"chi_sim_h_1.tif", "chi_sim"},
                                         ReadingCase{"chi_sim_v_2.tif", "chi_sim"}),
                         [](const testing::TestParamInfo<ReadingCase> &info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
