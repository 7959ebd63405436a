// The text and JSON lines of the command.
#include <report.h>

#include "json.h"

#include <gtest/gtest.h>

namespace {

// Builds a page with the same two tests whatever the arguments are, so callers vary just the
// status and orientation. A status other than 0 gives an undecided page with confidence 0, yet the
// orientation field keeps the number passed in.
nvcli::PageResult Result(int status, int orientation) {
    nvcli::PageResult r;
    r.status = status;
    r.orientation = orientation;
    r.dpi = 300;
    r.seconds = 0.25;
    nvcli::SampleTest vote;
    // The best turn is the one with the lowest score: turn 1 at 9.5 here, turn 0 at 60 in the
    // rejected test below.
    const double s[4] = {80, 9.5, 77, 90};
    std::copy(s, s + 4, vote.scores);
    vote.vote = true;
    vote.located = true;
    vote.rect = {10, 20, 409, 71};
    nvcli::SampleTest rejected;
    const double t[4] = {60, 62, 64, 66};
    std::copy(t, t + 4, rejected.scores);
    rejected.layoutItem = true;
    // Turn 2 (not the best) read a confident Latin run: the rejected test is one.
    rejected.symbols[2] = rejected.foreign[2] = 4;
    // Exactly representable in binary, and read back from the JSON with a tolerance.
    rejected.foreignConfidence[2] = 97.25;
    // Turn 1 has symbols but no foreign ones, so its pair differs (0 and 2). Turn 2 has 4 and 4,
    // which could not show the two counts swapped in the JSON.
    rejected.symbols[1] = 2;
    // Its best turn (0) read two glyphs of bare strokes: a bar reading too.
    rejected.symbols[0] = rejected.bars[0] = 2;
    // The order matters: the JSON tests expect the vote as samples[0] and the rejected test as
    // samples[1].
    r.tests = {vote, rejected};
    r.decided = status == 0;
    r.confidence = status == 0 ? 0.75 : 0;
    return r;
}

// Starts from a status 0 result, because an undecided page is not a failed one, then clears the
// decided flag that Result sets for that status. The confidence stays at 0.75.
nvcli::PageResult Undecided(nvcli::DecidedBy by, int orientation) {
    nvcli::PageResult r = Result(0, orientation);
    r.decidedBy = by;
    r.decided = false;
    return r;
}

TEST(TextLine, OneLinePerPage) {
    // The numbers after the name are the page and the page count. Degrees are the orientation
    // times 90, so 3 gives 270.
    EXPECT_EQ(nvcli::TextLine("a.tif", 1, 1, Result(0, 3)), "a.tif: orientation 3 (270 degrees), status 0\n");
    EXPECT_EQ(nvcli::TextLine("a.tif", 1, 1, Result(0, 0)), "a.tif: orientation 0 (0 degrees), status 0\n");
    // The page number is printed here because the file has three pages; the single-page files
    // above go without it.
    EXPECT_EQ(nvcli::TextLine("b.tif", 2, 3, Result(0, 1)),
              "b.tif: page 2: orientation 1 (90 degrees), status 0\n");
    // The orientation field is 0 here too, but with a failing status it must not be printed as an
    // upright page.
    EXPECT_EQ(nvcli::TextLine("c.png", 1, 1, Result(1, 0)), "c.png: no orientation found, status 1\n");
    EXPECT_EQ(nvcli::TextLine("c.png", 1, 1, Result(29, 0)), "c.png: no orientation found, status 29\n");
}

// A page that no rule decided never reads like one that a rule did: its
// orientation is printed only as what most votes lean to.
TEST(TextLine, UndecidedPagesSaySo) {
    EXPECT_EQ(nvcli::TextLine("a.tif", 1, 1, Undecided(nvcli::DecidedBy::kVotes, 2)),
              "a.tif: undecided (most votes: orientation 2), status 0\n");
    // With kDefault there are no votes to lean on, so the orientation 0 passed in is left out of
    // the text.
    EXPECT_EQ(nvcli::TextLine("a.tif", 3, 4, Undecided(nvcli::DecidedBy::kDefault, 0)),
              "a.tif: page 3: undecided, status 0\n");
    Json j;
    const std::string line = nvcli::JsonLine("a.tif", 1, Undecided(nvcli::DecidedBy::kVotes, 2));
    // The line ends in a newline, which is cut off before parsing.
    ASSERT_TRUE(ParseJson(line.substr(0, line.size() - 1), &j)) << line;
    EXPECT_EQ(j["decided"].type, Json::kBool);
    EXPECT_FALSE(j["decided"].boolean);
    // Unlike a failing status, which gives null, an undecided page keeps its orientation as a
    // number; decided and decided_by tell a reader how far to believe it.
    EXPECT_EQ(j["orientation"].number, 2);
    EXPECT_EQ(j["decided_by"].string, "votes");
}

TEST(JsonLine, HoldsEveryFieldWithItsType) {
    // The quotes in the name check escaping on the way out: the parsed name must equal the one
    // passed in.
    const std::string line = nvcli::JsonLine("dir/a \"b\".tif", 2, Result(0, 1));
    // Asserted first because the substr below drops the last character whatever it is.
    ASSERT_EQ(line.back(), '\n');
    Json j;
    ASSERT_TRUE(ParseJson(line.substr(0, line.size() - 1), &j)) << line;
    EXPECT_EQ(j["file"].string, "dir/a \"b\".tif");
    EXPECT_EQ(j["page"].number, 2);
    EXPECT_EQ(j["orientation"].number, 1);
    EXPECT_EQ(j["degrees"].number, 90);
    EXPECT_EQ(j["status"].number, 0);
    EXPECT_TRUE(j["decided"].boolean);
    EXPECT_DOUBLE_EQ(j["confidence"].number, 0.75);
    EXPECT_DOUBLE_EQ(j["seconds"].number, 0.25);
    EXPECT_EQ(j["dpi"].number, 300);
    // votes holds the bare scores of accepted tests, while samples describes both tests, accepted
    // or not.
    ASSERT_EQ(j["votes"].array.size(), 1u) << "only the accepted test is a vote";
    ASSERT_EQ(j["votes"].array[0].array.size(), 4u);
    EXPECT_DOUBLE_EQ(j["votes"].array[0].array[1].number, 9.5);
    ASSERT_EQ(j["samples"].array.size(), 2u);
    EXPECT_TRUE(j["samples"].array[0]["vote"].boolean);
    EXPECT_FALSE(j["samples"].array[0]["layout"].boolean);
    ASSERT_EQ(j["samples"].array[0]["rect"].array.size(), 4u);
    EXPECT_EQ(j["samples"].array[0]["rect"].array[2].number, 409);
    // The rejected test was never given a rectangle, and that shows as null rather than as four
    // zeros.
    EXPECT_EQ(j["samples"].array[1]["rect"].type, Json::kNull);
    EXPECT_TRUE(j["samples"].array[1]["layout"].boolean);
    EXPECT_FALSE(j["samples"].array[0]["latin_run"].boolean);
    // Turn 2 makes this true, with 4 foreign symbols out of 4 at 97.25, although the test's best
    // turn is 0.
    EXPECT_TRUE(j["samples"].array[1]["latin_run"].boolean);
    EXPECT_EQ(j["samples"].array[0]["bar_reading"].type, Json::kBool);
    EXPECT_FALSE(j["samples"].array[0]["bar_reading"].boolean);
    EXPECT_TRUE(j["samples"].array[1]["bar_reading"].boolean);
    // One entry for each turn, each holding the foreign count, the symbol count and the foreign
    // confidence, in that order.
    const Json &foreign = j["samples"].array[1]["foreign"];
    ASSERT_EQ(foreign.array.size(), 4u);
    ASSERT_EQ(foreign.array[2].array.size(), 3u);
    EXPECT_EQ(foreign.array[2].array[0].number, 4);
    EXPECT_EQ(foreign.array[2].array[1].number, 4);
    EXPECT_NEAR(foreign.array[2].array[2].number, 97.25, 0.05);
    EXPECT_EQ(foreign.array[1].array[0].number, 0);
    EXPECT_EQ(foreign.array[1].array[1].number, 2);
}

TEST(JsonLine, NoOrientationIsNull) {
    // Result keeps orientation 0 here; null stops a reader from taking the failed page for one
    // found upright.
    const std::string line = nvcli::JsonLine("a.tif", 1, Result(1, 0));
    Json j;
    ASSERT_TRUE(ParseJson(line.substr(0, line.size() - 1), &j));
    EXPECT_EQ(j["orientation"].type, Json::kNull);
    EXPECT_EQ(j["degrees"].type, Json::kNull);
    EXPECT_EQ(j["status"].number, 1);
}

TEST(JsonString, EscapesWhatJsonCannotHoldAsItIs) {
    EXPECT_EQ(nvcli::JsonString("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u0001\"");
    EXPECT_EQ(nvcli::JsonString("日本"), "\"日本\"");
    const std::string line = nvcli::JsonErrorLine("x\ny", "bad \"file\"");
    ASSERT_EQ(line.back(), '\n');
    Json j;
    ASSERT_TRUE(ParseJson(line.substr(0, line.size() - 1), &j)) << line;
    EXPECT_EQ(j["file"].string, "x\ny");
    EXPECT_EQ(j["error"].string, "bad \"file\"");
}

// Every name gives a line that a strict JSON reader takes: a name that is
// not UTF-8 (Shift_JIS bytes of 日本) shows with U+FFFD for its stray
// bytes, and file_hex keeps every byte of it.
TEST(JsonString, NamesThatAreNotUtf8StayValidJsonAndRecoverable) {
    // The last byte of the second character, 0x7b, is also ASCII "{". So three bytes are stray and
    // become U+FFFD, and the "{" survives in the expected name.
    const std::string sjis = "scan_\x93\xfa\x96\x7b.png";
    EXPECT_FALSE(nvcli::IsUtf8(sjis));
    EXPECT_TRUE(nvcli::IsUtf8("日本.png"));
    // For instance, f4 90 80 80 would decode to U+110000, one past the last code point, and e6 97
    // lacks the third byte its lead byte calls for.
    for (const std::string bad : {std::string("\xc0\xaf"), std::string("\xed\xa0\x80"),
                                  std::string("\xf4\x90\x80\x80"), std::string("\xe6\x97")})
        EXPECT_FALSE(nvcli::IsUtf8(bad)) << "overlong, surrogate, past U+10FFFF, cut short";
    // Page lines and error lines must treat the name alike, so both go through the same checks.
    for (const std::string &line :
         {nvcli::JsonLine(sjis, 1, Result(0, 2), "file"), nvcli::JsonErrorLine(sjis, "cannot read", 3)}) {
        SCOPED_TRACE(line);
        Json j;
        ASSERT_TRUE(ParseJson(line.substr(0, line.size() - 1), &j));
        EXPECT_EQ(j["file"].string, "scan_\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd{.png");
        EXPECT_EQ(j["file_hex"].string, "7363616e5f93fa967b2e706e67");
    }
    // A valid name gets no file_hex, so the presence of that key tells a reader that file is not
    // the exact name.
    Json plain;
    const std::string line = nvcli::JsonLine("日本.png", 1, Result(0, 2), "estimated");
    ASSERT_TRUE(ParseJson(line.substr(0, line.size() - 1), &plain));
    EXPECT_FALSE(plain.Has("file_hex"));
    EXPECT_EQ(plain["dpi_from"].string, "estimated");
    Json error;
    const std::string page = nvcli::JsonErrorLine("a.tif", "gone", 2);
    ASSERT_TRUE(ParseJson(page.substr(0, page.size() - 1), &error));
    EXPECT_EQ(error["page"].number, 2);
}

} // namespace
