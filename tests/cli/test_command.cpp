// The nvorient command run as a program: its outputs, its exit codes and
// its error paths, on the bundled sample pages.
#include "cli_support.h"
#include "decide.h"
#include "detect.h"
#include "resolution.h"
#include "run.h"
#include "json.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

struct Expected {
    std::string file, language;
    int code;
};

std::vector<Expected> ExpectedPages() {
    std::vector<Expected> pages;
    std::ifstream in(Sample("expected.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        Expected e;
        f >> e.file >> e.language >> e.code;
        pages.push_back(e);
    }
    return pages;
}

std::string Line(const std::string &file, int code) {
    return file + ": orientation " + std::to_string(code) + " (" + std::to_string(90 * code) +
           " degrees), status 0";
}

const std::regex kPageLine(R"(^(.+): (page \d+: )?(orientation [0-3] \((0|90|180|270) degrees\), status 0|undecided( \(most votes: orientation [0-3]\))?, status 0|no orientation found, status [1-9][0-9]*)$)");

TEST(Command, DetectPrintsOneWellFormedLinePerPageInTheOrderGiven) {
    const std::vector<std::string> files = {Sample("jpn_h_0.tif"), Sample("jpn_v_3.tif"),
                                            Sample("jpn_h_2.tif")};
    const CommandResult r = RunNvorient({"detect", files[0], files[1], files[2]});
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    for (size_t i = 0; i < 3; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, kPageLine)) << lines[i];
        EXPECT_EQ(m[1].str(), files[i]);
    }
    EXPECT_EQ(r.err, "");
}

// Every bundled page, horizontal and vertical, in all four turns, gets the
// turn that puts it upright; both with the library's own sampling and with
// Tesseract's text blocks.
TEST(Command, DetectFindsTheOrientationOfEveryBundledSample) {
    std::map<std::string, std::vector<Expected>> byLanguage;
    for (const Expected &e : ExpectedPages()) byLanguage[e.language].push_back(e);
    ASSERT_GE(ExpectedPages().size(), 8u);
    for (const char *blocks : {"none", "layout"})
        for (const auto &entry : byLanguage) {
            SCOPED_TRACE(entry.first + " --blocks " + blocks);
            std::vector<std::string> args = {"detect", "-j", "4", "--lang", entry.first, "--blocks", blocks};
            std::string expected;
            for (const Expected &e : entry.second) {
                args.push_back(Sample(e.file));
                expected += Line(Sample(e.file), e.code) + "\n";
            }
            const CommandResult r = RunNvorient(args);
            EXPECT_EQ(r.out, expected);
            EXPECT_EQ(r.exitCode, 0) << r.err;
        }
}

TEST(Command, JsonGivesOneObjectPerPageWithItsVotes) {
    const std::vector<Expected> pages = ExpectedPages();
    const CommandResult r = RunNvorient({"detect", "--json", Sample("jpn_h_1.tif"), Sample("jpn_v_2.tif")});
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const int codes[] = {1, 2};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(lines[i]);
        Json j;
        ASSERT_TRUE(ParseJson(lines[i], &j));
        for (const char *key :
             {"file", "page", "orientation", "degrees", "status", "decided_by", "decided", "confidence",
              "votes", "seconds", "readings"})
            EXPECT_TRUE(j.Has(key)) << key;
        EXPECT_EQ(j["file"].string, Sample(i == 0 ? "jpn_h_1.tif" : "jpn_v_2.tif"));
        EXPECT_EQ(j["page"].number, 1);
        EXPECT_EQ(j["dpi"].number, 300) << "from the file";
        EXPECT_GT(j["seconds"].number, 0);
        ASSERT_EQ(j["votes"].type, Json::kArray);
        for (const Json &vote : j["votes"].array) {
            ASSERT_EQ(vote.array.size(), 4u);
            for (const Json &score : vote.array) {
                EXPECT_GE(score.number, 0);
                EXPECT_LE(score.number, 255);
            }
        }
        ASSERT_EQ(j["samples"].type, Json::kArray);
        EXPECT_GE(j["samples"].array.size(), j["votes"].array.size());
        EXPECT_EQ(j["status"].number, 0);
        EXPECT_EQ(j["orientation"].number, codes[i]);
        EXPECT_EQ(j["degrees"].number, 90 * codes[i]);
        EXPECT_FALSE(j["votes"].array.empty());
        // Where the time went: Tesseract read at least once, at most four
        // turns of every sample (fewer when the cache answered); the parts of
        // the search add up to its seconds.
        EXPECT_GE(j["readings"].number, 1);
        EXPECT_LE(j["readings"].number, 4.0 * j["samples"].array.size());
        const Json &t = j["timings"];
        for (const char *key : {"decode", "binarise", "read", "layout", "own"})
            EXPECT_GE(t[key].number, 0) << key;
        EXPECT_GT(t["read"].number, 0);
        EXPECT_NEAR(t["read"].number + t["layout"].number + t["own"].number, j["seconds"].number,
                    0.003);
    }
}

// The command passes an impossible incoming orientation to tell the
// library's default from its answers; that mark never reaches the output,
// in any block mode, on pages the library may leave undecided: a strip of
// two short lines (its own samples decide nothing there; the block around
// its ink does, the layout's text blocks do, and without either the votes
// do), a page with a few specks, a blank page.
TEST(Command, EveryBlockModeGivesACodeOrNoOrientationNeverTheMark) {
    ScratchDir dir;
    PIX *p = pixRead(Sample("jpn_h_1.tif").c_str());
    ASSERT_TRUE(p);
    const l_int32 w = pixGetWidth(p), h = pixGetHeight(p);
    ASSERT_EQ(pixGetXRes(p), 300);
    BOX *box = boxCreate(0, 0, 150, 800);
    PIX *strip = pixClipRectangle(p, box, nullptr); // the page's top edge is on its left
    PIX *blank = pixCreate(w, h, 1);
    PIX *specks = pixCreate(w, h, 1);
    for (l_int32 i = 0; i < 40; ++i) pixSetPixel(specks, (i * 7919) % w, (i * 104729) % h, 1);
    for (PIX *q : {strip, blank, specks}) pixCopyResolution(q, p);
    ASSERT_EQ(pixWrite(dir.Path("strip.png").c_str(), strip, IFF_PNG), 0);
    ASSERT_EQ(pixWrite(dir.Path("blank.png").c_str(), blank, IFF_PNG), 0);
    ASSERT_EQ(pixWrite(dir.Path("specks.png").c_str(), specks, IFF_PNG), 0);
    for (PIX *q : {p, strip, blank, specks}) pixDestroy(&q);
    boxDestroy(&box);
    const std::vector<std::string> files = {dir.Path("strip.png"), dir.Path("blank.png"),
                                            dir.Path("specks.png")};
    for (const char *mode : {"auto", "none", "layout"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args = {"detect", "--blocks", mode};
        args.insert(args.end(), files.begin(), files.end());
        const CommandResult text = RunNvorient(args);
        ASSERT_TRUE(text.exitCode == 0 || text.exitCode == 1 || text.exitCode == 5)
            << text.exitCode << text.err;
        for (const std::string &line : Lines(text.out))
            EXPECT_TRUE(std::regex_match(line, kPageLine)) << line;
        args.insert(args.begin() + 1, "--json");
        const CommandResult json = RunNvorient(args);
        const std::vector<std::string> lines = Lines(json.out);
        ASSERT_EQ(lines.size(), files.size()) << json.out << json.err;
        for (const std::string &line : lines) {
            SCOPED_TRACE(line);
            Json j;
            ASSERT_TRUE(ParseJson(line, &j));
            if (j["status"].number == 0) {
                const double o = j["orientation"].number;
                EXPECT_TRUE(o == 0 || o == 1 || o == 2 || o == 3);
                EXPECT_EQ(j["degrees"].number, 90 * o);
                const std::string by = j["decided_by"].string;
                EXPECT_TRUE(by == "library" || by == "layout" || by == "ink" || by == "votes" ||
                            by == "default")
                    << by;
                EXPECT_EQ(j["decided"].boolean, by != "votes" && by != "default");
                EXPECT_GE(j["confidence"].number, 0);
                EXPECT_LE(j["confidence"].number, 1);
                if (std::string(mode) != "auto") {
                    EXPECT_NE(by, "layout");
                    EXPECT_NE(by, "ink");
                }
            } else {
                EXPECT_EQ(j["orientation"].type, Json::kNull);
                EXPECT_EQ(j["decided_by"].type, Json::kNull);
                EXPECT_FALSE(j["decided"].boolean);
                EXPECT_EQ(j["confidence"].number, 0);
            }
        }
        Json strip;
        ASSERT_TRUE(ParseJson(lines[0], &strip));
        EXPECT_EQ(strip["orientation"].number, 1);
        const std::map<std::string, std::string> by = {
            {"auto", "ink"}, {"none", "votes"}, {"layout", "library"}};
        EXPECT_EQ(strip["decided_by"].string, by.at(mode));
        Json blank;
        ASSERT_TRUE(ParseJson(lines[1], &blank));
        EXPECT_NE(blank["status"].number, 0) << "a blank page has no orientation";
    }
}

// Writes `page` in its four turns as PNG files NAME_0.png to NAME_3.png in
// `dir` and adds their paths to *paths: NAME_k turned counter-clockwise by
// k quarters, so that k clockwise quarter turns put it upright.
void WriteFourTurns(PIX *page, const ScratchDir &dir, const std::string &name,
                    std::vector<std::string> *paths) {
    for (int code = 0; code < 4; ++code) {
        PIX *turned = pixRotateOrth(page, (4 - code) % 4);
        ASSERT_TRUE(turned);
        const std::string path = dir.Path(name + "_" + std::to_string(code) + ".png");
        const bool written = pixWrite(path.c_str(), turned, IFF_PNG) == 0;
        pixDestroy(&turned);
        ASSERT_TRUE(written) << path;
        paths->push_back(path);
    }
}

// The command's JSON answers (--lang `lang`) for the fixture `file` of
// tests/cli/data at `dpi`, in its four turns as WriteFourTurns writes them:
// *answers[k] is the answer for the page turned to need k quarter turns.
void DetectFourTurns(const std::string &file, const std::string &lang, int dpi,
                     std::vector<Json> *answers) {
    ScratchDir dir;
    PIX *page = pixRead((std::string(NVORIENT_CLI_DATA_DIR) + "/" + file).c_str());
    ASSERT_TRUE(page) << file;
    EXPECT_EQ(pixGetXRes(page), dpi);
    std::vector<std::string> args = {"detect", "--json", "--lang", lang};
    WriteFourTurns(page, dir, "page", &args);
    pixDestroy(&page);
    ASSERT_EQ(args.size(), 8u);
    const CommandResult run = RunNvorient(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    answers->clear();
    for (const std::string &line : lines) {
        answers->emplace_back();
        ASSERT_TRUE(ParseJson(line, &answers->back())) << line;
    }
}

// A label of two glyphs (Traditional Chinese, 200 dpi, rendered in Noto
// Sans CJK): too short for the library's own windows, no text block for
// Tesseract's layout analysis; the block around the page's ink lets the
// library read the label whole, in every turn of the page.
TEST(Command, ALabelOfTwoGlyphsIsReadWholeInEveryTurn) {
    std::vector<Json> answers;
    ASSERT_NO_FATAL_FAILURE(DetectFourTurns("label_chi_tra_200dpi.tif", "chi_tra", 200, &answers));
    for (int code = 0; code < 4; ++code) {
        SCOPED_TRACE(code);
        Json &j = answers[static_cast<size_t>(code)];
        EXPECT_EQ(j["status"].number, 0);
        EXPECT_EQ(j["orientation"].number, code);
        EXPECT_EQ(j["decided_by"].string, "ink");
    }
}

// The tries of the default mode in turn: on this label (a column of
// Traditional Chinese at 300 dpi, turned a quarter) the library's samples
// of the block around its ink give no vote. Its one line, offered to the
// library's fallback pass as the ink block's own layout, does: the page is
// decided by the ink, with a vote of a layout line, before Tesseract's
// layout analysis is needed at all.
TEST(Command, WhereTheInkBlocksSamplesDecideNothingItsLinesDo) {
    const CommandResult run =
        RunNvorient({"detect", "--json", "--lang", "chi_tra",
                     std::string(NVORIENT_CLI_DATA_DIR) + "/label_chi_tra_v_300dpi_turned1.tif"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Json j;
    ASSERT_TRUE(ParseJson(run.out, &j)) << run.out;
    EXPECT_EQ(j["orientation"].number, 1);
    EXPECT_EQ(j["decided_by"].string, "ink");
    EXPECT_GT(j["samples"].array.size(), j["votes"].array.size())
        << "the earlier tries tested samples that gave no vote";
    bool lineVote = false;
    for (const Json &sample : j["samples"].array)
        lineVote = lineVote || (sample["vote"].boolean && sample["layout"].boolean);
    EXPECT_TRUE(lineVote) << "the vote is the fallback pass's, over a line";
    EXPECT_EQ(j["timings"]["layout"].number, 0) << "no layout analysis";
}

// Two glyphs in one column (Simplified Chinese, 300 dpi, eval/make_corpus.py
// seed 1, page 0132): the library's passes over the block around the ink
// cut the column whole, and its four readings put the right turn first
// (41 against 71, 93.5 and 97.5), but a best score above the direct rule's
// ceiling and the spread of the other three keep it from being a vote.
// The same reading of the column as a line of the ink block's layout is
// judged by the rule for a host's lines, and decides every turn of the page.
TEST(Command, TwoGlyphsInAColumnAreDecidedByTheirLineInEveryTurn) {
    std::vector<Json> answers;
    ASSERT_NO_FATAL_FAILURE(DetectFourTurns("label_chi_sim_v_two_glyphs_300dpi.tif", "chi_sim", 300, &answers));
    for (int code = 0; code < 4; ++code) {
        SCOPED_TRACE(code);
        Json &j = answers[static_cast<size_t>(code)];
        EXPECT_EQ(j["status"].number, 0);
        EXPECT_EQ(j["orientation"].number, code);
        EXPECT_EQ(j["decided_by"].string, "ink");
        EXPECT_TRUE(j["decided"].boolean);
        // The vote is a line of the layout, and the passes' sample before it
        // read the same four scores without becoming one.
        std::vector<const Json *> rejected, lineVotes;
        for (const Json &sample : j["samples"].array) {
            if (sample["vote"].boolean && sample["layout"].boolean) lineVotes.push_back(&sample);
            if (!sample["vote"].boolean && !sample["layout"].boolean) rejected.push_back(&sample);
        }
        ASSERT_EQ(lineVotes.size(), 1u);
        ASSERT_FALSE(rejected.empty());
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ((*lineVotes[0])["scores"].array[i].number,
                      (*rejected[0])["scores"].array[i].number);
    }
}

// Three Hangul syllables in a rounded frame on a slide (300 dpi,
// eval/make_corpus.py --classes fewglyph, seed 2, page 4000020). The one
// test of the label reads the three syllables cleanly in the right turn,
// and upside down Tesseract reads them as seven Latin letters at high
// confidence: taken for a Latin run, that vote counted for nothing and the
// page was left undecided in every turn. A vote whose best turn read its
// glyphs that cleanly is the glyphs' own.
TEST(Command, HangulReadAsLatinUpsideDownIsNoLatinRun) {
    std::vector<Json> answers;
    ASSERT_NO_FATAL_FAILURE(DetectFourTurns("label_kor_three_syllables_framed_300dpi.tif", "kor", 300, &answers));
    for (int code = 0; code < 4; ++code) {
        SCOPED_TRACE(code);
        Json &j = answers[static_cast<size_t>(code)];
        EXPECT_EQ(j["orientation"].number, code);
        EXPECT_TRUE(j["decided"].boolean);
        bool latinOther = false; // a turn other than the best read Latin only
        for (const Json &sample : j["samples"].array) {
            EXPECT_FALSE(sample["latin_run"].boolean);
            for (const Json &turn : sample["foreign"].array)
                latinOther = latinOther || (turn.array[0].number >= 3 &&
                                            turn.array[0].number == turn.array[1].number);
        }
        EXPECT_TRUE(latinOther) << "the fault's condition: Latin read in another turn";
    }
}

// A photographed shop sign (eval/make_corpus.py --classes signboard, seed 1,
// page 1000003 turned a quarter: Traditional Chinese in a column on a
// board among bars). The block around its ink is most of the picture, and
// the "lines" of that block are bands of the scene: judged as a scan's
// lines, two of them read best upside down and decided that wrong turn.
// On a photograph the block's lines are not offered; the retry ladder
// decides the page rightly.
TEST(Command, APhotographsInkBandsAreNotJudgedAsLines) {
    const CommandResult run =
        RunNvorient({"detect", "--json", "--lang", "chi_tra",
                     std::string(NVORIENT_CLI_DATA_DIR) + "/signboard_chi_tra_v_turned1.jpg"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Json j;
    ASSERT_TRUE(ParseJson(run.out, &j)) << run.out;
    EXPECT_EQ(j["orientation"].number, 1);
    EXPECT_TRUE(j["decided"].boolean);
}

// The retry ladder's own tests: the panels of a photograph, read before the
// rungs, are left out, so that what the rungs do is what decides.
CommandResult RunLadderOnly(const std::vector<std::string> &args) {
    return RunNvorient(args, {"NVORIENT_PANELS=0"});
}

// A photographed sign (eval/make_corpus.py --classes signboard, seed 1, page
// 1000016 turned a quarter: two Japanese glyphs in a column and a smaller
// line, light print on a dark board among bars) that no rung of the ladder
// decides as the page stands: the library's windows, which start along one
// diagonal, miss the print. With each rung's page turned a quarter they
// cross it, and a rule decides, rightly. The answer, the votes' scores, the
// samples' rectangles and the debug image are the page's own, as it is in
// the file. A turned climb binarises the page in its turn, so it reads the
// 1-bit pages the page would get had it come in that turn: the same page
// turned so in a file of its own is decided by the same rung as it stands,
// with the same votes (their turns moved by the climb's), and not by a
// turned climb.
TEST(Command, APhotographNoRungDecidesIsReadAgainTurned) {
    ScratchDir dir;
    const std::string file = std::string(NVORIENT_CLI_DATA_DIR) + "/signboard_jpn_v_turned1.jpg";
    PIX *sign = pixRead(file.c_str());
    ASSERT_TRUE(sign);
    ASSERT_EQ(pixGetXRes(sign), 0);
    const int w = pixGetWidth(sign), h = pixGetHeight(sign);
    pixDestroy(&sign);
    const std::string debug = dir.Path("debug.png");
    const CommandResult run =
        RunLadderOnly({"detect", "--json", "--lang", "jpn", "--debug-image", debug, file});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    Json j;
    ASSERT_TRUE(ParseJson(Lines(run.out).at(0), &j)) << run.out;
    EXPECT_TRUE(j["decided"].boolean);
    EXPECT_EQ(j["orientation"].number, 1);
    ASSERT_EQ(j["retry"].type, Json::kObject) << run.out;
    const double turn = j["retry"]["turn"].number;
    EXPECT_TRUE(turn == 1 || turn == 2 || turn == 3) << run.out;
    ASSERT_FALSE(j["votes"].array.empty());
    for (const Json &vote : j["votes"].array) {
        // Each vote reads best in the page's own turn of the answer.
        int best = 0;
        for (int k = 1; k < 4; ++k)
            if (vote.array[static_cast<size_t>(k)].number < vote.array[static_cast<size_t>(best)].number)
                best = k;
        EXPECT_EQ(best, 1);
    }
    for (const Json &sample : j["samples"].array) {
        if (sample["rect"].type != Json::kArray) continue;
        const auto &r = sample["rect"].array;
        EXPECT_LE(r[0].number, r[2].number);
        EXPECT_LE(r[1].number, r[3].number);
        EXPECT_LE(r[2].number, w);
        EXPECT_LE(r[3].number, h);
    }
    PIX *picture = pixRead(debug.c_str());
    ASSERT_TRUE(picture) << run.err;
    EXPECT_EQ(pixGetWidth(picture), w) << "the deciding page is shown turned back";
    EXPECT_EQ(pixGetHeight(picture), h);
    pixDestroy(&picture);

    PIX *page = pixRead(file.c_str());
    ASSERT_TRUE(page);
    PIX *turned = pixRotateOrth(page, static_cast<int>(turn));
    pixDestroy(&page);
    ASSERT_TRUE(turned);
    const std::string other = dir.Path("turned.png");
    const bool written = pixWrite(other.c_str(), turned, IFF_PNG) == 0;
    pixDestroy(&turned);
    ASSERT_TRUE(written);
    const CommandResult again = RunLadderOnly({"detect", "--json", "--lang", "jpn", other});
    ASSERT_EQ(again.exitCode, 0) << again.err << again.out;
    Json k;
    ASSERT_TRUE(ParseJson(Lines(again.out).at(0), &k)) << again.out;
    EXPECT_TRUE(k["decided"].boolean);
    EXPECT_EQ(k["orientation"].number, (5 - static_cast<int>(turn)) % 4);
    ASSERT_EQ(k["retry"].type, Json::kObject) << again.out;
    EXPECT_EQ(k["retry"]["turn"].number, 0) << again.out;
    EXPECT_EQ(k["retry"]["reduction"].number, j["retry"]["reduction"].number);
    EXPECT_EQ(k["retry"]["negative"].boolean, j["retry"]["negative"].boolean);
    for (const char *field : {"negative_of", "grey"})
        EXPECT_EQ(k["retry"][field].string, j["retry"][field].string) << field;
    ASSERT_EQ(k["votes"].array.size(), j["votes"].array.size()) << again.out << run.out;
    for (size_t v = 0; v < j["votes"].array.size(); ++v)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(k["votes"].array[v].array[static_cast<size_t>(i)].number,
                      j["votes"].array[v].array[static_cast<size_t>((i + static_cast<int>(turn)) % 4)].number)
                << "vote " << v << ", turn " << i;
}

// Photographed signs (eval/make_corpus.py's signboard class, seed 1; JPEGs
// without a resolution): two to five glyphs 90 to 130 pixels high and a
// line of smaller ones, light print among bars of a ceiling. Searched as
// they are, the resolution estimated from the clutter's pieces makes the
// library's windows smaller than a glyph and no rule decides in any turn;
// read again at sizes where the glyphs fit, as negatives, a rule decides,
// rightly, in every turn. White on light green keeps little contrast in
// luminance: only the least colour channel's negative reads it. A lit sign
// box (the lightbox class, seed 1, scaled to three quarters: pale print on
// light pink, Traditional Chinese in a column) gives no orientation at all
// in any turn until the grey page's negative is binarised: the background
// normalisation takes its print for ground, and no negative of the 1-bit
// page brings it back. A resolution the user gives is trusted: then the
// page is not read again.

// Signboards that no rung of the ladder decides in any turn, their clutter
// (bars, a blurred field of colour) outvoting the print: pages 1000016 and
// 1000000 of eval/make_corpus.py --classes signboard (seed 1) upright. The
// board, a panel of one colour, is found and read on its own, and decides
// rightly; the panel's box and the samples lie on the page, in its pixels,
// the samples on the panel whatever turn its page was read in, and the
// debug image is the page's size.
TEST(Command, ASignNoRungDecidesIsReadAsAPanelOfItsOwn) {
    struct Case {
        const char *file, *lang;
    };
    const Case cases[] = {{"signboard_jpn_v_upright_panel.jpg", "jpn"},
                          {"signboard_chi_sim_v_panel_read_turned.jpg", "chi_sim"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        const std::string file = std::string(NVORIENT_CLI_DATA_DIR) + "/" + c.file;
        PIX *sign = pixRead(file.c_str());
        ASSERT_TRUE(sign);
        const int w = pixGetWidth(sign), h = pixGetHeight(sign);
        pixDestroy(&sign);
        const std::string debug = dir.Path("debug.png");
        const CommandResult run =
            RunNvorient({"detect", "--json", "--lang", c.lang, "--debug-image", debug, file});
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        Json j;
        ASSERT_TRUE(ParseJson(Lines(run.out).at(0), &j)) << run.out;
        EXPECT_TRUE(j["decided"].boolean) << run.out;
        EXPECT_EQ(j["orientation"].number, 0) << run.out;
        // The panels come before the rungs: the ladder alone reads more
        // and decides nothing.
        const CommandResult ladder = RunLadderOnly({"detect", "--json", "--lang", c.lang, file});
        Json alone;
        ASSERT_TRUE(ParseJson(Lines(ladder.out).at(0), &alone)) << ladder.out;
        EXPECT_FALSE(alone["decided"].boolean) << ladder.out;
        EXPECT_LT(j["readings"].number, alone["readings"].number) << ladder.out;
        ASSERT_EQ(j["retry"].type, Json::kObject) << run.out;
        ASSERT_EQ(j["retry"]["panel"].type, Json::kArray) << run.out;
        EXPECT_TRUE(j["retry"]["turn"].number >= 0 && j["retry"]["turn"].number <= 3) << run.out;
        EXPECT_EQ(j["retry"]["reduction"].number, 1);
        EXPECT_FALSE(j["retry"]["negative"].boolean);
        const auto &box = j["retry"]["panel"].array;
        ASSERT_EQ(box.size(), 4u);
        EXPECT_GE(box[0].number, 0);
        EXPECT_GE(box[1].number, 0);
        EXPECT_LT(box[0].number, box[2].number);
        EXPECT_LT(box[1].number, box[3].number);
        EXPECT_LT(box[2].number, w);
        EXPECT_LT(box[3].number, h);
        // The board is a small part of the photograph, not the whole of it.
        EXPECT_LT((box[2].number - box[0].number) * (box[3].number - box[1].number), 0.5 * w * h);
        ASSERT_FALSE(j["votes"].array.empty());
        for (const Json &sample : j["samples"].array) {
            if (sample["rect"].type != Json::kArray) continue;
            const auto &r = sample["rect"].array;
            // The samples of the panel's search, on the panel.
            EXPECT_GE(r[0].number, box[0].number - 0.2 * w) << run.out;
            EXPECT_LE(r[2].number, box[2].number + 0.2 * w) << run.out;
            EXPECT_GE(r[1].number, box[1].number - 0.2 * h) << run.out;
            EXPECT_LE(r[3].number, box[3].number + 0.2 * h) << run.out;
        }
        PIX *picture = pixRead(debug.c_str());
        ASSERT_TRUE(picture) << run.err;
        EXPECT_EQ(pixGetWidth(picture), w);
        EXPECT_EQ(pixGetHeight(picture), h);
        pixDestroy(&picture);
    }
}
// The same two signboards turned: a panel found on a turned photograph is
// another part of it (the search for panels goes by the page as it lies),
// and one reading of a corner of the picture must not turn the sign. Each
// turn is decided rightly or left undecided, never turned wrong.
TEST(Command, ATurnedSignIsNeverTurnedWrongByAPanel) {
    struct Case {
        const char *file, *lang;
    };
    const Case cases[] = {{"signboard_jpn_v_upright_panel.jpg", "jpn"},
                          {"signboard_chi_sim_v_panel_read_turned.jpg", "chi_sim"}};
    for (const Case &c : cases) {
        ScratchDir dir;
        const std::string file = std::string(NVORIENT_CLI_DATA_DIR) + "/" + c.file;
        PIX *sign = pixRead(file.c_str());
        ASSERT_TRUE(sign);
        for (int32_t turn = 1; turn <= 3; ++turn) {
            SCOPED_TRACE(std::string(c.file) + " turned " + std::to_string(turn));
            PIX *turned = pixRotateOrth(sign, turn);
            ASSERT_TRUE(turned);
            const std::string path = dir.Path("turned" + std::to_string(turn) + ".png");
            const bool written = pixWrite(path.c_str(), turned, IFF_PNG) == 0;
            pixDestroy(&turned);
            ASSERT_TRUE(written);
            const CommandResult run = RunNvorient({"detect", "--json", "--lang", c.lang, path});
            Json j;
            ASSERT_TRUE(ParseJson(Lines(run.out).at(0), &j)) << run.err << run.out;
            if (!j["decided"].boolean) continue;
            // pixRotateOrth turns clockwise: upright again after 4 - turn.
            EXPECT_EQ(j["orientation"].number, (4 - turn) % 4) << run.out;
        }
        pixDestroy(&sign);
    }
}

TEST(Command, AnUndecidedPhotographIsReadAgainAtOtherSizesAndAsItsNegative) {
    struct Case {
        const char *file, *language;
        const char *grey, *negativeOf; // the only ones expected, or null
    } cases[] = {
        {"sign_chi_sim_light_on_blue.jpg", "chi_sim", nullptr, nullptr},
        {"sign_kor_white_on_light_green.jpg", "kor", "least channel", nullptr},
        {"lightbox_chi_tra_v_pale_on_light.jpg", "chi_tra", nullptr, "grey"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        PIX *sign = pixRead((std::string(NVORIENT_CLI_DATA_DIR) + "/" + c.file).c_str());
        ASSERT_TRUE(sign);
        ASSERT_EQ(pixGetXRes(sign), 0);
        const int w = pixGetWidth(sign), h = pixGetHeight(sign);
        std::vector<std::string> args = {"detect", "--json", "--lang", c.language};
        WriteFourTurns(sign, dir, "sign", &args);
        pixDestroy(&sign);
        ASSERT_EQ(args.size(), 8u);
        const CommandResult run = RunLadderOnly(args);
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 4u);
        for (int code = 0; code < 4; ++code) {
            SCOPED_TRACE(lines[static_cast<size_t>(code)]);
            Json j;
            ASSERT_TRUE(ParseJson(lines[static_cast<size_t>(code)], &j));
            EXPECT_TRUE(j["decided"].boolean);
            EXPECT_EQ(j["orientation"].number, code);
            ASSERT_EQ(j["retry"].type, Json::kObject) << "decided by a second reading";
            ASSERT_EQ(j["retry"]["turn"].type, Json::kNumber);
            EXPECT_EQ(j["retry"]["turn"].number, 0) << "a rung decides the page as it stands";
            const double reduction = j["retry"]["reduction"].number;
            EXPECT_TRUE(reduction == 1 || reduction == 2 || reduction == 4);
            EXPECT_TRUE(j["retry"]["negative"].boolean || reduction > 1)
                << "the page as it is at full size is the first search, not a retry";
            if (c.grey) EXPECT_EQ(j["retry"]["grey"].string, c.grey);
            if (j["retry"]["negative"].boolean)
                EXPECT_TRUE(j["retry"]["negative_of"].string == "binary" ||
                            j["retry"]["negative_of"].string == "grey");
            else
                EXPECT_EQ(j["retry"]["negative_of"].type, Json::kNull);
            if (c.negativeOf) EXPECT_EQ(j["retry"]["negative_of"].string, c.negativeOf);
            EXPECT_NE(j["decided_by"].string, "ink") << "a retry does not use the block around all the ink";
            // Every sample lies on the page, in its own pixels.
            for (const Json &sample : j["samples"].array) {
                if (sample["rect"].type != Json::kArray) continue;
                EXPECT_LE(sample["rect"].array[2].number, code % 2 ? h : w);
                EXPECT_LE(sample["rect"].array[3].number, code % 2 ? w : h);
            }
        }
        // A resolution that the user gives is the first search's, and a page
        // that it leaves undecided still goes up the ladder.
        const CommandResult given =
            RunLadderOnly({"detect", "--json", "--lang", c.language, "--dpi", "300", args[4]});
        Json g;
        ASSERT_TRUE(ParseJson(Lines(given.out).at(0), &g)) << given.out;
        EXPECT_EQ(g["dpi_from"].string, "option");
        EXPECT_TRUE(g["decided"].boolean) << given.out;
        EXPECT_EQ(g["orientation"].number, 0);
    }
}

// Photographs whose block around all the ink is the ground or the whole
// picture (eval/make_corpus.py, seed 1: a Korean street scene turned a
// quarter, a Japanese sign turned upside down, a Chinese scene turned three
// quarters; JPEGs without a resolution). On the first two one line of that
// block read well in a wrong turn, a single vote, and the library's rule
// over the block took it: both pages came out 0. On a photograph the
// block's answer of one vote waits for the retry ladder, which reads these
// two right. On the third no rung decides as the page stands, and the
// block's answer is right; a climb of the page turned a quarter, binarised
// in that turn, decides it by one layout vote, as the first climb decides
// a file of the page turned so, and agrees. (A held answer that stands
// when nothing else decides is Decide.AHeldAnswerStandsUnderItsOwnRule's.)
TEST(Command, OnAPhotographOneVoteOfTheInkBlockWaitsForTheRetryLadder) {
    struct Case {
        const char *file, *language;
        int orientation;
        bool ink; // decided by the block's held answer, else by a rung
    } cases[] = {
        {"scene_kor_turned1.jpg", "kor", 1, false},
        {"sign_jpn_turned2.jpg", "jpn", 2, false},
        {"scene_chi_sim_turned3.jpg", "chi_sim", 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const CommandResult run = RunLadderOnly(
            {"detect", "--json", "--lang", c.language, std::string(NVORIENT_CLI_DATA_DIR) + "/" + c.file});
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        Json j;
        ASSERT_TRUE(ParseJson(run.out, &j)) << run.out;
        EXPECT_TRUE(j["decided"].boolean);
        EXPECT_EQ(j["orientation"].number, c.orientation);
        EXPECT_EQ(j["dpi_from"].string, "estimated");
        if (c.ink) {
            EXPECT_EQ(j["decided_by"].string, "ink");
            EXPECT_EQ(j["retry"].type, Json::kNull);
        } else {
            EXPECT_NE(j["decided_by"].string, "ink");
            EXPECT_EQ(j["retry"].type, Json::kObject);
        }
    }
}

// The top three lines of the English grey page below (the first 200 rows),
// a page the ladder is climbed for; null when it cannot be read.
PIX *LatinTextTopLines() {
    PIX *page = pixRead((std::string(NVORIENT_CLI_DATA_DIR) + "/latin_text_grey.png").c_str());
    if (!page) return nullptr;
    BOX *top = boxCreate(0, 0, pixGetWidth(page), 200);
    PIX *lines = pixClipRectangle(page, top, nullptr);
    boxDestroy(&top);
    pixDestroy(&page);
    return lines;
}

// A grey page of English text (DejaVu Sans, no resolution) read as
// Japanese: Latin runs are no evidence, so no search and no rung of the
// retry ladder decides it. The whole page's first search reads nothing but
// Latin runs, many of them (run.cpp, ReadOnlyLatinRuns), and it does not
// climb the ladder at all: it reads no more than its first searches'
// budgets. Its top three lines give the first search too few samples for
// that, and it climbs; what a page that goes up the ladder reads in all is
// bounded (run.cpp: six pages' reading budgets, its first searches and its
// layout analyses included). Unbounded, the whole page read 696 images.
TEST(Command, AnUndecidedPageReadsAtMostAFewPagesBudgets) {
    ScratchDir dir;
    PIX *lines = LatinTextTopLines();
    ASSERT_TRUE(lines);
    const std::string topFile = dir.Path("latin_top.png");
    ASSERT_EQ(pixWrite(topFile.c_str(), lines, IFF_PNG), 0);
    pixDestroy(&lines);
    const struct {
        std::string file;
        bool climbs;
    } cases[] = {{std::string(NVORIENT_CLI_DATA_DIR) + "/latin_text_grey.png", false},
                 {topFile, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const CommandResult run = RunNvorient({"detect", "--json", "--lang", "jpn", c.file});
        ASSERT_EQ(run.exitCode, 5) << run.err << run.out; // undecided
        Json j;
        ASSERT_TRUE(ParseJson(run.out, &j)) << run.out;
        ASSERT_FALSE(j["decided"].boolean);
        // Every image read costs at least one line of the budget.
        if (c.climbs) {
            EXPECT_LE(j["readings"].number, 6 * nvcli::kPageReadingBudget);
            EXPECT_GT(j["readings"].number, 2 * nvcli::kPageReadingBudget)
                << "past both first searches' budgets: the ladder was climbed";
        } else {
            EXPECT_LE(j["readings"].number, 2 * nvcli::kPageReadingBudget)
                << "only Latin runs read: the ladder is not climbed";
        }
    }
}

// A grey page written as colour (every pixel's three channels equal, as a
// screenshot or an export may be): its least channel is its luminance, so
// the ladder's least-channel rungs would search the very 1-bit pages its
// luminance rungs searched, and read them again. They are not searched: the
// page climbs as its grey original does, the same readings and answer
// (the top three lines of the English page of the test above, which climb
// the ladder undecided; searched again, the colour copy read 550 images to
// the grey page's 492).
TEST(Command, AGreyPageWrittenAsColourClimbsAsTheGreyPage) {
    ScratchDir dir;
    PIX *lines = LatinTextTopLines();
    ASSERT_TRUE(lines);
    PIX *colour = pixConvertTo32(lines);
    ASSERT_TRUE(colour);
    ASSERT_EQ(pixGetDepth(colour), 32);
    const std::string greyFile = dir.Path("grey.png"), colourFile = dir.Path("colour.png");
    ASSERT_EQ(pixWrite(greyFile.c_str(), lines, IFF_PNG), 0);
    ASSERT_EQ(pixWrite(colourFile.c_str(), colour, IFF_PNG), 0);
    pixDestroy(&lines);
    pixDestroy(&colour);
    Json grey, asColour;
    for (const auto &[file, j] : {std::pair<std::string, Json *>{greyFile, &grey},
                                  std::pair<std::string, Json *>{colourFile, &asColour}}) {
        const CommandResult run = RunNvorient({"detect", "--json", "--lang", "jpn", file});
        ASSERT_EQ(run.exitCode, 5) << run.err << run.out; // undecided
        ASSERT_TRUE(ParseJson(run.out, j)) << run.out;
    }
    EXPECT_GT(grey["readings"].number, 2 * nvcli::kPageReadingBudget) << "the ladder was climbed";
    EXPECT_EQ(asColour["readings"].number, grey["readings"].number);
    EXPECT_EQ(asColour["orientation"].number, grey["orientation"].number);
    EXPECT_EQ(asColour["votes"].array.size(), grey["votes"].array.size());
}

// Neither a resolution the file states nor one the user gives is proof of a
// scan: the Korean street scene of the test above, in grey, written as
// PNGs that state 300 dpi (as cameras, phone apps and OCRmyPDF's previews
// of such a PDF do), then the same files with --dpi 300 (given once for a
// pile that holds photographs too). Searched at that resolution no rule
// decides in any turn; the retry ladder, which searches sizes of its own,
// decides every turn, rightly.
TEST(Command, AnUndecidedGreyPageIsReadAgainWhateverItsResolutionSays) {
    ScratchDir dir;
    PIX *scene = pixRead((std::string(NVORIENT_CLI_DATA_DIR) + "/scene_kor_turned1.jpg").c_str());
    ASSERT_TRUE(scene);
    PIX *grey = pixConvertRGBToLuminance(scene);
    pixDestroy(&scene);
    ASSERT_TRUE(grey);
    pixSetResolution(grey, 300, 300);
    std::vector<std::string> files;
    WriteFourTurns(grey, dir, "scene", &files);
    pixDestroy(&grey);
    ASSERT_EQ(files.size(), 4u);
    const struct {
        std::vector<std::string> options;
        const char *dpiFrom;
    } sources[] = {{{}, "file"}, {{"--dpi", "300"}, "option"}};
    for (const auto &source : sources) {
        SCOPED_TRACE(source.dpiFrom);
        std::vector<std::string> args = {"detect", "--json", "--lang", "kor"};
        args.insert(args.end(), source.options.begin(), source.options.end());
        args.insert(args.end(), files.begin(), files.end());
        const CommandResult run = RunNvorient(args);
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 4u);
        for (int code = 0; code < 4; ++code) {
            SCOPED_TRACE(lines[static_cast<size_t>(code)]);
            Json j;
            ASSERT_TRUE(ParseJson(lines[static_cast<size_t>(code)], &j));
            EXPECT_EQ(j["dpi_from"].string, source.dpiFrom);
            EXPECT_TRUE(j["decided"].boolean);
            EXPECT_EQ(j["orientation"].number, (code + 1) % 4); // the scene itself needs one turn
            EXPECT_EQ(j["retry"].type, Json::kObject) << "decided by the ladder, not the first search";
        }
    }
}

// A photographed vertical sign (eval/make_corpus.py's signboard class, seed
// 1, turned a quarter; a JPEG without a resolution) whose first search's
// only vote is one line of the block around all the ink. On photographs
// such an answer of one vote was right about as often as wrong: it does
// not decide the page. The ladder as the page stands decides nothing
// either; the page turned a half, binarised in that turn, gives the one
// layout vote that decides it there (as it does a file of the page turned
// a half, where the first climb finds it). So every turn of the sign is
// decided alike, by that vote, and fix turns it.
TEST(Command, APhotographsBlockAnswerOfOneVoteDecidesNothingAlone) {
    ScratchDir dir;
    const std::string sign = std::string(NVORIENT_CLI_DATA_DIR) + "/sign_chi_sim_v_turned1.jpg";
    PIX *page = pixRead(sign.c_str());
    ASSERT_TRUE(page);
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        std::string file = sign;
        if (turn) {
            PIX *turned = pixRotateOrth(page, turn);
            ASSERT_TRUE(turned);
            file = dir.Path("turned" + std::to_string(turn) + ".png");
            const bool written = pixWrite(file.c_str(), turned, IFF_PNG) == 0;
            pixDestroy(&turned);
            ASSERT_TRUE(written);
        }
        const CommandResult run = RunLadderOnly({"detect", "--json", "--lang", "chi_sim", file});
        EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
        Json j;
        ASSERT_TRUE(ParseJson(run.out, &j)) << run.out;
        EXPECT_TRUE(j["decided"].boolean);
        EXPECT_EQ(j["orientation"].number, (5 - turn) % 4);
        EXPECT_EQ(j["decided_by"].string, "layout") << "not the block around the ink";
        ASSERT_EQ(j["retry"].type, Json::kObject) << "decided by the ladder, not the first search";
        EXPECT_EQ(j["retry"]["turn"].number, (6 - turn) % 4) << "the page as it stands turned a half";
        ASSERT_EQ(j["votes"].array.size(), 1u);
        const auto &vote = j["votes"].array[0].array;
        EXPECT_EQ(std::min_element(vote.begin(), vote.end(),
                                   [](const Json &x, const Json &y) { return x.number < y.number; }) -
                      vote.begin(),
                  (5 - turn) % 4);
    }
    pixDestroy(&page);

    const std::string out = dir.Path("fixed.jpg");
    const CommandResult fixed = RunLadderOnly({"fix", "--lang", "chi_sim", sign, out});
    EXPECT_EQ(fixed.exitCode, 0) << fixed.err;
    PIX *before = pixRead(sign.c_str());
    PIX *after = pixRead(out.c_str());
    ASSERT_TRUE(before && after);
    EXPECT_EQ(pixGetWidth(after), pixGetHeight(before)) << "the page is turned a quarter";
    EXPECT_EQ(pixGetHeight(after), pixGetWidth(before));
    pixDestroy(&before);
    pixDestroy(&after);
}

// A lit sign box of our generator (eval/make_corpus.py --classes lightbox,
// seed 1, page 2000003 turned a half; a JPEG without a resolution): light
// print on red, two glyphs some 250 pixels high over a line of smaller ones.
// The first search and every rung at the rungs' 150 dpi decide nothing: at
// half and quarter size the glyphs are still several times the 20 pixels
// those rungs look for, and the library's windows hold a piece of one. The
// last climb searches the reduced rungs at twice that resolution and
// decides it, rightly. Its answer is the page's own, with that resolution
// (600 at half size) in the JSON.
TEST(Command, GlyphsSeveralTimesTextSizeAreReadAtTwiceTheRungsResolution) {
    const std::string file =
        std::string(NVORIENT_CLI_DATA_DIR) + "/lightbox_chi_tra_large_glyphs_turned2.jpg";
    const CommandResult run = RunLadderOnly({"detect", "--json", "--lang", "chi_tra", file});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    Json j;
    ASSERT_TRUE(ParseJson(Lines(run.out).at(0), &j)) << run.out;
    EXPECT_TRUE(j["decided"].boolean);
    EXPECT_EQ(j["orientation"].number, 2);
    ASSERT_EQ(j["retry"].type, Json::kObject) << "decided by the ladder, not the first search";
    EXPECT_EQ(j["retry"]["turn"].number, 0) << "the last climb reads the page as it stands";
    const double reduction = j["retry"]["reduction"].number;
    EXPECT_GE(reduction, 2) << "only the reduced rungs are read at the larger resolution";
    EXPECT_EQ(j["dpi"].number, 300 * reduction) << "searched at 300 dpi, in the file's pixels";
    EXPECT_NE(j["decided_by"].string, "ink") << "a retry does not use the block around all the ink";
}

// `detect --json --lang chi_sim` of an upright sign: decided, it is
// decided upright; else it says so by its exit status.
void DetectUprightSign(const std::string &sign, CommandResult *run, Json *j) {
    *run = RunNvorient({"detect", "--json", "--lang", "chi_sim", sign});
    ASSERT_TRUE(run->exitCode == 0 || run->exitCode == nvcli::kExitUndecided) << run->err << run->out;
    ASSERT_TRUE(ParseJson(run->out, j)) << run->out;
    if ((*j)["decided"].boolean) {
        EXPECT_EQ((*j)["orientation"].number, 0) << "decided, it is decided upright";
    } else {
        EXPECT_EQ(run->exitCode, nvcli::kExitUndecided);
    }
}

// The turn a JSON sample read best in (its least score).
long BestTurn(const Json &sample) {
    const auto &sc = sample["scores"].array;
    return std::min_element(sc.begin(), sc.end(),
                            [](const Json &x, const Json &y) { return x.number < y.number; }) -
           sc.begin();
}

// A vertical sign of our generator's signboard class (chi_sim, upright).
// Its first search decides nothing; the ladder's first rung (the negative
// of the 1-bit page) gives the library two votes for a quarter turn, from
// two windows 10 pixels apart over the same glyphs, scores equal but for
// one decimal, and the library's rule of two votes took them as two. They
// are one reading: such a pair decides nothing, and the page is not turned.
TEST(Command, TwoWindowsOverTheSameGlyphsAreOneReading) {
    const std::string sign =
        std::string(NVORIENT_CLI_DATA_DIR) + "/signboard_chi_sim_v_one_line_twice.jpg";
    Json j;
    CommandResult run;
    ASSERT_NO_FATAL_FAILURE(DetectUprightSign(sign, &run, &j));
    // Whatever decided it: the votes for its answer are not one reading.
    std::vector<std::vector<double>> rects;
    for (const Json &s : j["samples"].array) {
        if (!s["vote"].boolean) continue;
        const long best = BestTurn(s);
        if (best != static_cast<long>(j["orientation"].number)) continue;
        std::vector<double> r;
        for (const Json &v : s["rect"].array) r.push_back(v.number);
        rects.push_back(r);
    }
    if (j["decided"].boolean && rects.size() == 2) {
        const double w = std::min(rects[0][2], rects[1][2]) - std::max(rects[0][0], rects[1][0]);
        const double h = std::min(rects[0][3], rects[1][3]) - std::max(rects[0][1], rects[1][1]);
        const double shared = w > 0 && h > 0 ? w * h : 0;
        const double a = (rects[0][2] - rects[0][0]) * (rects[0][3] - rects[0][1]);
        const double b = (rects[1][2] - rects[1][0]) * (rects[1][3] - rects[1][1]);
        EXPECT_LT(shared, nvcli::kSameEvidenceOverlap * (a + b - shared))
            << "two votes of one reading decided";
    }
    const CommandResult text = RunNvorient({"detect", "--lang", "chi_sim", sign});
    EXPECT_EQ(text.exitCode, run.exitCode);
}

// A vertical sign of our generator's signboard class in another face
// (chi_sim, WenQuanYi Zen Hei, light on colour, upright). A panel's page
// turned a quarter gives one vote, of a sliver along the edge of the
// board's glyphs read across as 一二, cleanly (99), for a half turn; the
// page's other readings decide nothing. A reading of nothing but glyphs
// of bare strokes is no evidence (a bar reading): the page is undecided,
// not turned upside down.
TEST(Command, AnEdgeReadAcrossAsBarsTurnsNoPage) {
    const std::string sign =
        std::string(NVORIENT_CLI_DATA_DIR) + "/signboard_chi_sim_v_edge_read_as_bars.jpg";
    Json j;
    CommandResult run;
    ASSERT_NO_FATAL_FAILURE(DetectUprightSign(sign, &run, &j));
    // Decided, a vote for its answer is neither bars nor a Latin run.
    int evidence = 0;
    for (const Json &s : j["samples"].array) {
        ASSERT_EQ(s["bar_reading"].type, Json::kBool);
        if (!s["vote"].boolean || s["bar_reading"].boolean || s["latin_run"].boolean) continue;
        const long best = BestTurn(s);
        if (best == static_cast<long>(j["orientation"].number)) ++evidence;
    }
    if (j["decided"].boolean) EXPECT_GT(evidence, 0) << "bars decided";
}

// A sign of three Chinese glyphs over a Latin street name and number
// (rendered in Noto Sans CJK and DejaVu Sans Bold, grey, no resolution).
// The Latin line reads as itself, confidently, where it stands upright; a
// sample of it turned upside down reads one CJK symbol out of the turned
// letters, and that became a vote for a wrong turn. The recogniser wrapper
// counts each reading's Latin symbols: such a test is a Latin run, and its
// vote counts neither for a rule's answer nor in the confidence.
TEST(Command, ALatinRunReadInAWrongTurnIsNoEvidence) {
    ScratchDir dir;
    PIX *sign = pixRead((std::string(NVORIENT_CLI_DATA_DIR) + "/sign_chi_sim_latin_run.png").c_str());
    ASSERT_TRUE(sign);
    std::vector<std::string> args = {"detect", "--json", "--lang", "chi_sim"};
    WriteFourTurns(sign, dir, "sign", &args);
    pixDestroy(&sign);
    ASSERT_EQ(args.size(), 8u);
    int latinVotesAgainst = 0;
    // The JSON shows the samples of the search that gave the answer: with
    // --blocks auto that is, on this photograph, a rung of the retry ladder
    // (its first search's one-vote layout answer is held); --blocks none
    // shows the library's own samples, among them the Latin run.
    for (const char *blocks : {"auto", "none"}) {
        SCOPED_TRACE(blocks);
        std::vector<std::string> argv = args;
        argv.insert(argv.begin() + 1, {"--blocks", blocks});
        const CommandResult run = RunNvorient(argv);
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 5) << run.err << run.out;
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 4u);
        for (int code = 0; code < 4; ++code) {
            SCOPED_TRACE(lines[static_cast<size_t>(code)]);
            Json j;
            ASSERT_TRUE(ParseJson(lines[static_cast<size_t>(code)], &j));
            if (std::string(blocks) == "auto") {
                EXPECT_TRUE(j["decided"].boolean);
                EXPECT_EQ(j["orientation"].number, code);
            } else if (j["decided"].boolean) {
                EXPECT_EQ(j["orientation"].number, code) << "a Latin run never decides a wrong turn";
            }
            std::vector<std::vector<double>> all, evidence;
            std::vector<int32_t> allSymbols, evidenceSymbols; // read in each vote's best turn
            for (const Json &sample : j["samples"].array) {
                const Json &foreign = sample["foreign"];
                ASSERT_EQ(foreign.array.size(), 4u);
                // The right turn reads the Latin line upright: a Latin run's
                // confident Latin reading is in that turn's slot.
                if (sample["latin_run"].boolean) {
                    const Json &upright = foreign.array[static_cast<size_t>(code)];
                    EXPECT_GE(upright.array[1].number, 3);
                    EXPECT_EQ(upright.array[0].number, upright.array[1].number);
                    EXPECT_GE(upright.array[2].number, 90);
                }
                if (!sample["vote"].boolean) continue;
                std::vector<double> scores;
                for (const Json &s : sample["scores"].array) scores.push_back(s.number);
                all.push_back(scores);
                const auto best = std::min_element(scores.begin(), scores.end()) - scores.begin();
                const auto symbols =
                    static_cast<int32_t>(foreign.array[static_cast<size_t>(best)].array[1].number);
                allSymbols.push_back(symbols);
                if (!sample["latin_run"].boolean) {
                    evidence.push_back(scores);
                    evidenceSymbols.push_back(symbols);
                } else if (std::min_element(scores.begin(), scores.end()) - scores.begin() != code)
                    ++latinVotesAgainst;
            }
            std::vector<nvcli::Evidence> allP, evidenceP;
            for (size_t i = 0; i < all.size(); ++i) allP.push_back({all[i].data(), allSymbols[i]});
            for (size_t i = 0; i < evidence.size(); ++i)
                evidenceP.push_back({evidence[i].data(), evidenceSymbols[i]});
            const int32_t shown = static_cast<int32_t>(j["orientation"].number);
            EXPECT_NEAR(j["confidence"].number, nvcli::VoteConfidence(evidenceP, shown), 0.0005);
            if (shown == code)
                EXPECT_GE(j["confidence"].number, nvcli::VoteConfidence(allP, code) - 0.0005);
        }
    }
    EXPECT_GT(latinVotesAgainst, 0) << "the sign still shows the fault it was made for";
}

TEST(Command, UnreadableFilesAreNamedAndTheOthersStillProcessed) {
    ScratchDir dir;
    WriteBytes(dir.Path("notes.png"), "not an image at all\n");
    WriteBytes(dir.Path("empty.tif"), "");
    const std::string missing = dir.Path("missing.tif");
    const std::string good = Sample("jpn_h_3.tif");
    for (bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        std::vector<std::string> args = {"detect", missing, dir.Path("notes.png"), good, dir.Path("empty.tif"), dir.Dir()};
        if (json) args.insert(args.begin() + 1, "--json");
        const CommandResult r = RunNvorient(args);
        EXPECT_EQ(r.exitCode, 3);
        const std::vector<std::string> errors = Lines(r.err);
        ASSERT_EQ(errors.size(), 4u) << r.err;
        EXPECT_EQ(errors[0], "nvorient: " + missing + ": cannot open: No such file or directory; check the path");
        EXPECT_EQ(errors[1], "nvorient: " + dir.Path("notes.png") +
                                 ": not an image nvorient can read; use PNG, TIFF, JPEG or PNM");
        EXPECT_EQ(errors[2], "nvorient: " + dir.Path("empty.tif") + ": the file is empty");
        EXPECT_EQ(errors[3], "nvorient: " + dir.Dir() + ": is a folder, not an image file");
        const std::vector<std::string> lines = Lines(r.out);
        if (!json) {
            ASSERT_EQ(lines.size(), 1u) << r.out;
            EXPECT_TRUE(std::regex_match(lines[0], kPageLine)) << lines[0];
            EXPECT_EQ(lines[0].rfind(good + ": ", 0), 0u);
        } else {
            ASSERT_EQ(lines.size(), 5u) << r.out;
            Json j;
            ASSERT_TRUE(ParseJson(lines[0], &j));
            EXPECT_EQ(j["file"].string, missing);
            EXPECT_NE(j["error"].string.find("No such file"), std::string::npos);
            Json page;
            ASSERT_TRUE(ParseJson(lines[2], &page));
            EXPECT_EQ(page["file"].string, good);
            EXPECT_FALSE(page.Has("error"));
        }
    }
}

TEST(Command, AbsurdPageSizesAreRefusedWithoutACrash) {
    ScratchDir dir;
    WriteBytes(dir.Path("huge.pbm"), "P4\n32000 32000\n");
    const CommandResult r = RunNvorient({"detect", dir.Path("huge.pbm"), Sample("jpn_v_0.tif")});
    EXPECT_EQ(r.exitCode, 6) << "too large: a status of its own";
    EXPECT_NE(r.err.find(dir.Path("huge.pbm") + ": the page is 32000 x 32000 pixels, larger than nvorient accepts"),
              std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 1u);
}

TEST(Command, MissingLanguageDataSaysWhatToInstall) {
    ScratchDir dir;
    const CommandResult r = RunNvorient({"detect", Sample("jpn_h_0.tif")}, {"TESSDATA_PREFIX=" + dir.Dir()});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "nvorient: no Tesseract language data " + dir.Dir() +
                         "/jpn.traineddata for --lang jpn; install it with: apt-get install "
                         "tesseract-ocr-jpn tesseract-ocr-jpn-vert\n");
    const CommandResult k = RunNvorient({"detect", "--lang", "kor", "--tessdata", dir.Dir(), Sample("jpn_h_0.tif")});
    EXPECT_EQ(k.exitCode, 4);
    EXPECT_NE(k.err.find("tesseract-ocr-kor tesseract-ocr-kor-vert"), std::string::npos) << k.err;
}

// The models load while the first page is decoded; one that cannot be
// loaded (here a cut jpn_vert) is found at the first page, and then the
// run stops as it did when it was found before the first page: its file
// named, exit 4, no page reported, no file written. In one process, with
// workers, for fix and for a list that is still coming.
TEST(Command, AModelThatCannotBeLoadedStopsTheRunBeforeAnyPageIsReported) {
    ScratchDir dir;
    const std::string models = "/usr/share/tesseract-ocr/5/tessdata/";
    WriteBytes(dir.Path("jpn.traineddata"), ReadBytes(models + "jpn.traineddata"));
    WriteBytes(dir.Path("jpn_vert.traineddata"),
               ReadBytes(models + "jpn_vert.traineddata").substr(0, 100000));
    WriteBytes(dir.Path("list.txt"), Sample("jpn_h_0.tif") + "\n" + Sample("jpn_v_0.tif") + "\n");
    const std::string expected = "nvorient: Tesseract cannot load " + dir.Path("jpn_vert.traineddata") +
                                 " for --lang jpn; install it with: apt-get install "
                                 "tesseract-ocr-jpn tesseract-ocr-jpn-vert\n";
    // The command's own lines of standard error (a sanitizer's summary of
    // Tesseract's suppressed leaks may follow them).
    auto said = [](const std::string &err) {
        std::string own;
        for (const std::string &line : Lines(err))
            if (line.rfind("nvorient: ", 0) == 0) own += line + "\n";
        return own;
    };
    const std::string page = Sample("jpn_h_0.tif"), other = Sample("jpn_v_0.tif");
    const std::string out = dir.Path("fixed.tif");
    const std::vector<std::vector<std::string>> runs = {
        {"detect", page, other},
        {"detect", "--json", page, other},
        {"detect", "-j", "2", page, other},
        {"detect", "--files-from", dir.Path("list.txt")},
        {"fix", page, out},
    };
    for (std::vector<std::string> args : runs) {
        std::string shown;
        for (const std::string &a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        args.insert(args.begin() + 1, {"--no-progress", "--tessdata", dir.Dir()});
        const CommandResult r = RunNvorient(args);
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(said(r.err), expected);
    }
    EXPECT_EQ(ReadBytes(out), "") << "fix wrote nothing";
    // No page to wait for the models at: the model is still named.
    WriteBytes(dir.Path("broken.png"), "not an image");
    const CommandResult r =
        RunNvorient({"detect", "--tessdata", dir.Dir(), dir.Path("broken.png")});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
}

// A mistake on the command line gets its one line of error and where the
// help is, not the whole help burying it.
TEST(Command, BadCommandLinesExitWith2AndOneErrorLine) {
    struct Case {
        std::vector<std::string> args;
        const char *pointer;
    };
    const Case cases[] = {{{}, "see nvorient --help"},
                          {{"detect"}, "see nvorient detect --help"},
                          {{"detect", "--lang", "xx", "a.tif"}, "see nvorient detect --help"},
                          {{"fix", "a.tif"}, "see nvorient fix --help"},
                          {{"detect", "--dpi", "-5", "a"}, "see nvorient detect --help"},
                          {{"fix", "--out-dir", "o", "a/x.png", "b/x.png"}, "see nvorient fix --help"},
                          {{"detect", "--force", "a.tif"}, "see nvorient detect --help"}};
    for (const Case &c : cases) {
        const CommandResult r = RunNvorient(c.args);
        EXPECT_EQ(r.exitCode, 2);
        const std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 2u) << r.err;
        EXPECT_EQ(lines[0].rfind("nvorient: ", 0), 0u) << r.err;
        EXPECT_EQ(lines[1], c.pointer);
        EXPECT_EQ(r.out, "");
    }
    for (const char *command : {"detect", "fix"}) {
        const CommandResult h = RunNvorient({command, "--help"});
        EXPECT_EQ(h.exitCode, 0);
        EXPECT_EQ(h.out.rfind(std::string("usage: nvorient ") + command, 0), 0u) << h.out;
    }
    const CommandResult help = RunNvorient({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--blocks auto|none|layout"), std::string::npos);
    const CommandResult version = RunNvorient({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("nvorient 0.", 0), 0u);
}

TEST(Command, MultiPageTiffGivesOneLinePerPage) {
    ScratchDir dir;
    const std::string path = dir.Path("book.tif");
    const char *pages[] = {"jpn_v_1.tif", "jpn_h_3.tif", "jpn_v_0.tif"};
    const int codes[] = {1, 3, 0};
    for (int i = 0; i < 3; ++i) {
        PIX *p = pixRead(Sample(pages[i]).c_str());
        ASSERT_EQ(pixWriteTiff(path.c_str(), p, IFF_TIFF_G4, i ? "a" : "w"), 0);
        pixDestroy(&p);
    }
    const CommandResult r = RunNvorient({"detect", path});
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out << r.err;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].rfind(path + ": page " + std::to_string(i + 1) + ": ", 0), 0u) << lines[i];
        EXPECT_TRUE(std::regex_match(lines[i], kPageLine)) << lines[i];
        EXPECT_EQ(lines[i], path + ": page " + std::to_string(i + 1) + ": orientation " +
                                std::to_string(codes[i]) + " (" + std::to_string(90 * codes[i]) +
                                " degrees), status 0");
    }
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(Command, WorkerProcessesGiveTheSameOutputInTheSameOrder) {
    std::vector<std::string> args = {"detect", "--no-progress"};
    for (const char *f : {"jpn_h_0.tif", "jpn_h_1.tif", "jpn_v_2.tif", "jpn_v_3.tif", "jpn_h_2.tif"})
        args.push_back(Sample(f));
    const CommandResult one = RunNvorient(args);
    args.insert(args.begin() + 1, "-j3");
    const CommandResult three = RunNvorient(args);
    EXPECT_EQ(one.out, three.out);
    EXPECT_EQ(one.exitCode, three.exitCode);
    EXPECT_EQ(Lines(three.out).size(), 5u);
}

// The host reads the other turns of a sample ahead on a second thread: the
// JSON of every page (its votes, samples, readings and decision; not its
// timings) is the same with it off, on, and on in worker processes.
TEST(Command, ReadingAheadChangesNoPageOfTheJson) {
    std::vector<std::string> args = {"detect", "--json", "--no-progress", "--lang", "jpn"};
    for (const Expected &e : ExpectedPages())
        if (e.language == "jpn") args.push_back(Sample(e.file));
    ASSERT_GT(args.size(), 6u);
    const std::regex timings(R"("seconds": [0-9.]+|"timings": \{[^}]*\})");
    auto withoutTimings = [&](const CommandResult &r) {
        return std::regex_replace(r.out, timings, "");
    };
    const CommandResult off = RunNvorient(args, {"NVORIENT_READ_AHEAD=0"});
    const CommandResult on = RunNvorient(args, {"NVORIENT_READ_AHEAD=1"});
    std::vector<std::string> workerArgs = args;
    workerArgs.insert(workerArgs.begin() + 1, "-j3");
    const CommandResult workers = RunNvorient(workerArgs, {"NVORIENT_READ_AHEAD=1"});
    EXPECT_EQ(off.exitCode, 0) << off.err;
    EXPECT_EQ(Lines(off.out).size(), args.size() - 5);
    EXPECT_NE(off.out.find("\"votes\""), std::string::npos);
    EXPECT_EQ(withoutTimings(on), withoutTimings(off));
    EXPECT_EQ(withoutTimings(workers), withoutTimings(off));
    EXPECT_EQ(on.exitCode, off.exitCode);
    EXPECT_EQ(workers.exitCode, off.exitCode);
}

TEST(Command, ResolutionFromTheFileTheOptionOrThePage) {
    ScratchDir dir;
    // A page at 150 dpi that does not say so.
    PIX *p = pixRead(Sample("jpn_h_1.tif").c_str());
    PIX *half = pixScaleBinary(p, 0.5f, 0.5f);
    pixSetResolution(half, 0, 0);
    ASSERT_EQ(pixWrite(dir.Path("half.png").c_str(), half, IFF_PNG), 0);
    // A 300-dpi page that a screen tool saved as 72 dpi.
    pixSetResolution(p, 72, 72);
    ASSERT_EQ(pixWrite(dir.Path("screen.png").c_str(), p, IFF_PNG), 0);
    pixDestroy(&half);
    pixDestroy(&p);
    struct Case {
        std::vector<std::string> options;
        const char *file;
        int dpi;
    };
    const Case cases[] = {{{}, "half.png", 150},
                          {{"--dpi", "250"}, "half.png", 250},
                          {{}, "screen.png", 300},
                          {{}, "", 300}}; // the sample's own 300 dpi
    for (const Case &c : cases) {
        std::vector<std::string> args = {"detect", "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(*c.file ? dir.Path(c.file) : Sample("jpn_v_2.tif"));
        const CommandResult r = RunNvorient(args);
        Json j;
        ASSERT_TRUE(ParseJson(Lines(r.out).at(0), &j)) << r.out << r.err;
        EXPECT_EQ(j["dpi"].number, c.dpi);
    }
}

// A fine grey page is searched on a reduced copy; what the JSON says of it
// (its resolution, the samples' rectangles) is in the file's own pixels.
TEST(Command, AFinePageIsSearchedReducedAndReportedInItsOwnPixels) {
    ScratchDir dir;
    PIX *bits = pixRead(Sample("jpn_v_2.tif").c_str());
    PIX *grey = pixConvert1To8(nullptr, bits, 255, 0);
    PIX *fine = pixScale(grey, 2.0f, 2.0f);
    pixSetResolution(fine, 600, 600);
    ASSERT_EQ(pixWrite(dir.Path("fine.jpg").c_str(), fine, IFF_JFIF_JPEG), 0);
    pixSetResolution(grey, 300, 300);
    ASSERT_EQ(pixWrite(dir.Path("plain.png").c_str(), grey, IFF_PNG), 0);
    const l_int32 w = pixGetWidth(fine), h = pixGetHeight(fine);
    pixDestroy(&fine);
    pixDestroy(&grey);
    pixDestroy(&bits);
    // The extent of the located samples of a page: right and bottom.
    auto run = [&](const std::string &file, Json *j, int extent[2]) {
        const CommandResult r = RunNvorient(
            {"detect", "--json", "--debug-image", dir.Path(file + ".debug.png"), dir.Path(file)});
        ASSERT_TRUE(ParseJson(Lines(r.out).at(0), j)) << r.out << r.err;
        extent[0] = extent[1] = 0;
        for (const Json &sample : (*j)["samples"].array) {
            const Json &rect = sample["rect"];
            ASSERT_EQ(rect.array.size(), 4u) << r.out;
            extent[0] = std::max(extent[0], static_cast<int>(rect.array[2].number));
            extent[1] = std::max(extent[1], static_cast<int>(rect.array[3].number));
        }
    };
    Json plain, fine2;
    int plainExtent[2], fineExtent[2];
    run("plain.png", &plain, plainExtent);
    run("fine.jpg", &fine2, fineExtent);
    EXPECT_EQ(plain["reduction"].number, 1);
    EXPECT_EQ(plain["dpi"].number, 300);
    EXPECT_EQ(fine2["reduction"].number, 2);
    EXPECT_EQ(fine2["dpi"].number, 600);
    EXPECT_EQ(fine2["orientation"].number, plain["orientation"].number);
    for (int k = 0; k < 2; ++k) {
        // The same text at twice the size: its samples reach about twice as
        // far, and stay on the page.
        EXPECT_GT(fineExtent[k], plainExtent[k] * 3 / 2) << k;
        EXPECT_LE(fineExtent[k], k == 0 ? w : h) << k;
    }
}

// The vertical pages of the samples reduced to a seventh (grey web images
// of some 180 x 250 pixels, glyphs of 6 pixels, no resolution): their first
// search and every rung of the ladder decide nothing, for Tesseract reads
// glyphs that small poorly at any resolution the search assumes. Enlarged
// twice, a rule of the library decides each, on two readings apart or more.
// The answer is given in the page's own pixels, at half the enlarged page's
// resolution. Reduced to a third, the first search decides them, and no
// page is read enlarged. Reduced to an eighth, one was decided a quarter
// turn wrong by two readings of one column, the smaller mostly inside the
// other: that page is left undecided, never turned wrong.
TEST(Command, AnUndecidedPageOfSmallGlyphsIsDecidedEnlargedTwice) {
    ScratchDir dir;
    enum Outcome { kEnlarged, kFirstSearch, kNotWrong };
    struct Case {
        int code; // jpn_v_<code>.tif
        float scale;
        Outcome outcome;
    } cases[] = {{0, 1 / 7.0f, kEnlarged},    {1, 1 / 7.0f, kEnlarged},    {2, 1 / 7.0f, kEnlarged},
                 {3, 1 / 7.0f, kEnlarged},    {1, 1 / 3.0f, kFirstSearch}, {2, 1 / 3.0f, kFirstSearch},
                 {2, 1 / 8.0f, kNotWrong}};
    for (const Case &c : cases) {
        const std::string sample = "jpn_v_" + std::to_string(c.code) + ".tif";
        SCOPED_TRACE(sample + " at " + std::to_string(c.scale));
        PIX *bits = pixRead(Sample(sample).c_str());
        ASSERT_TRUE(bits);
        PIX *grey = pixConvert1To8(nullptr, bits, 255, 0);
        pixDestroy(&bits);
        ASSERT_TRUE(grey);
        PIX *small = pixScaleAreaMap(grey, c.scale, c.scale);
        pixDestroy(&grey);
        ASSERT_TRUE(small);
        pixSetXRes(small, 0); // pixSetResolution keeps a resolution for 0
        pixSetYRes(small, 0);
        const std::string file = dir.Path("small.png");
        const l_int32 w = pixGetWidth(small), h = pixGetHeight(small);
        const bool written = pixWrite(file.c_str(), small, IFF_PNG) == 0;
        pixDestroy(&small);
        ASSERT_TRUE(written);
        const CommandResult run = RunNvorient({"detect", "--json", "--lang", "jpn", file});
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == nvcli::kExitUndecided) << run.err << run.out;
        Json j;
        ASSERT_TRUE(ParseJson(Lines(run.out).at(0), &j)) << run.out;
        EXPECT_EQ(j["dpi_from"].string, "estimated");
        if (c.outcome == kNotWrong) {
            EXPECT_TRUE(!j["decided"].boolean || j["orientation"].number == c.code) << run.out;
            continue;
        }
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(j["decided"].boolean);
        EXPECT_EQ(j["orientation"].number, c.code);
        EXPECT_EQ(j["enlarged"].boolean, c.outcome == kEnlarged);
        if (c.outcome != kEnlarged) continue;
        EXPECT_EQ(j["retry"].type, Json::kNull) << "decided before the ladder";
        EXPECT_LE(j["dpi"].number, nvcli::kSmallGlyphDpi) << "the page's own glyphs, not the enlarged";
        int32_t agreeing = 0;
        for (const Json &sample : j["samples"].array) {
            const Json &rect = sample["rect"];
            if (rect.type != Json::kArray) continue;
            EXPECT_LT(rect.array[2].number, w) << "on the page, in its pixels";
            EXPECT_LT(rect.array[3].number, h);
            if (!sample["vote"].boolean) continue;
            const auto &s = sample["scores"].array;
            agreeing += std::min_element(s.begin(), s.end(), [](const Json &x, const Json &y) {
                            return x.number < y.number;
                        }) - s.begin() == c.code;
        }
        EXPECT_GE(agreeing, nvcli::kEnlargedAgreeing);
    }
}

// fix turns the page with the library's rotation, at the input's depth, and
// keeps its resolution (its two axes swapped by a quarter turn).
TEST(Command, FixKeepsDepthAndResolution) {
    ScratchDir dir;
    PIX *bits = pixRead(Sample("jpn_h_1.tif").c_str()); // needs a quarter turn: code 1
    PIX *upright = pixRead(Sample("jpn_h_0.tif").c_str());
    ASSERT_NE(bits, nullptr);
    PIX *grey = pixConvert1To8(nullptr, bits, 235, 30);
    pixSetResolution(grey, 300, 200);
    PIX *colour = pixConvertTo32(grey);
    pixSetResolution(colour, 300, 200);
    ASSERT_EQ(pixWrite(dir.Path("grey.png").c_str(), grey, IFF_PNG), 0);
    ASSERT_EQ(pixWrite(dir.Path("colour.png").c_str(), colour, IFF_PNG), 0);
    struct Case {
        std::string in, out;
        int depth, spp, xres, yres;
    };
    const Case cases[] = {
        {Sample("jpn_h_1.tif"), dir.Path("bits.tif"), 1, 1, 300, 300},
        {dir.Path("grey.png"), dir.Path("grey-fixed.png"), 8, 1, 200, 300},
        {dir.Path("colour.png"), dir.Path("colour-fixed.png"), 32, 3, 200, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        const CommandResult r = RunNvorient({"fix", c.in, c.out});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, Line(c.in, 1) + "\n");
        PIX *fixed = pixRead(c.out.c_str());
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(pixGetDepth(fixed), c.depth);
        EXPECT_EQ(pixGetSpp(fixed), c.spp);
        EXPECT_EQ(pixGetXRes(fixed), c.xres);
        EXPECT_EQ(pixGetYRes(fixed), c.yres);
        EXPECT_EQ(pixGetWidth(fixed), pixGetWidth(upright));
        EXPECT_EQ(pixGetHeight(fixed), pixGetHeight(upright));
        if (c.depth == 1) {
            l_int32 same = 0;
            pixEqual(fixed, upright, &same);
            EXPECT_TRUE(same) << "a quarter turn is lossless";
        }
        pixDestroy(&fixed);
    }
    pixDestroy(&colour);
    pixDestroy(&grey);
    pixDestroy(&upright);
    pixDestroy(&bits);
}

// A page that no rule decided is written as it is, with a word on standard
// error and exit 5, unless --force turns it by its votes: a strip of two
// short lines, sampled by the library alone (--blocks none), where the
// votes lean to a quarter turn but no rule decides.
TEST(Command, FixTurnsAnUndecidedPageOnlyWhenForced) {
    ScratchDir dir;
    PIX *p = pixRead(Sample("jpn_h_1.tif").c_str());
    ASSERT_TRUE(p);
    BOX *box = boxCreate(0, 0, 150, 800);
    PIX *strip = pixClipRectangle(p, box, nullptr);
    pixCopyResolution(strip, p);
    const std::string in = dir.Path("strip.png");
    ASSERT_EQ(pixWrite(in.c_str(), strip, IFF_PNG), 0);
    boxDestroy(&box);
    pixDestroy(&p);

    const CommandResult asIs = RunNvorient({"fix", "--blocks", "none", in, dir.Path("as-is.png")});
    EXPECT_EQ(asIs.exitCode, 5) << asIs.err;
    EXPECT_EQ(asIs.out, in + ": undecided (most votes: orientation 1), status 0\n");
    EXPECT_NE(asIs.err.find("undecided; the page is written as it is"), std::string::npos) << asIs.err;
    PIX *kept = pixRead(dir.Path("as-is.png").c_str());
    ASSERT_TRUE(kept);
    l_int32 same = 0;
    pixEqual(kept, strip, &same);
    EXPECT_TRUE(same) << "an undecided page is not turned";

    const CommandResult forced =
        RunNvorient({"fix", "--force", "--blocks", "none", in, dir.Path("forced.png")});
    EXPECT_EQ(forced.exitCode, 5) << forced.err;
    EXPECT_NE(forced.err.find("undecided; --force turns the page by 90 degrees"), std::string::npos)
        << forced.err;
    PIX *turned = pixRead(dir.Path("forced.png").c_str());
    ASSERT_TRUE(turned);
    EXPECT_EQ(pixGetWidth(turned), pixGetHeight(strip));
    EXPECT_EQ(pixGetHeight(turned), pixGetWidth(strip));

    // The worst outcome wins: an undecided page with one that has none is
    // exit 1, an undecided page with a decided one exit 5.
    const std::string blank = dir.Path("blank.png");
    PIX *empty = pixCreate(300, 300, 1);
    ASSERT_EQ(pixWrite(blank.c_str(), empty, IFF_PNG), 0);
    EXPECT_EQ(RunNvorient({"detect", "--blocks", "none", in, blank}).exitCode, 1);
    EXPECT_EQ(RunNvorient({"detect", "--blocks", "none", in, Sample("jpn_h_1.tif")}).exitCode, 5);
    for (PIX *q : {kept, turned, strip, empty}) pixDestroy(&q);
}

TEST(Command, FixRefusesWhatItCannotWrite) {
    ScratchDir dir;
    const std::string book = dir.Path("book.tif");
    for (int i = 0; i < 2; ++i) {
        PIX *p = pixRead(Sample("jpn_h_0.tif").c_str());
        pixWriteTiff(book.c_str(), p, IFF_TIFF_G4, i ? "a" : "w");
        pixDestroy(&p);
    }
    struct Case {
        std::string in, out, message;
    };
    const Case cases[] = {
        {book, dir.Path("book.png"), ": has 2 pages; name the output .tif to keep them all"},
        {dir.Path("missing.png"), dir.Path("x.png"), ": cannot open: No such file or directory"},
        {Sample("jpn_h_0.tif"), dir.Path("x.jpg"), ": JPEG cannot hold a 1-bit page"},
        {Sample("jpn_h_0.tif"), dir.Path("no/folder/x.png"),
         ": cannot create the file: No such file or directory; check that the folder"},
    };
    for (const Case &c : cases) {
        const CommandResult r = RunNvorient({"fix", c.in, c.out});
        EXPECT_EQ(r.exitCode, 3) << c.in << " -> " << c.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Both pages of a multi-page TIFF come out.
    const CommandResult r = RunNvorient({"fix", book, dir.Path("fixed.tif")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 2u);
    FILE *fp = std::fopen(dir.Path("fixed.tif").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    l_int32 n = 0;
    tiffGetCount(fp, &n);
    std::fclose(fp);
    EXPECT_EQ(n, 2);
}

TEST(Command, DebugImageDrawsTheSamples) {
    ScratchDir dir;
    const std::string out = dir.Path("debug.png");
    const CommandResult r = RunNvorient({"detect", "--debug-image", out, Sample("jpn_v_1.tif")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    PIX *picture = pixRead(out.c_str());
    ASSERT_NE(picture, nullptr) << r.err;
    PIX *page = pixRead(Sample("jpn_v_1.tif").c_str());
    EXPECT_EQ(pixGetWidth(picture), pixGetWidth(page));
    EXPECT_EQ(pixGetHeight(picture), pixGetHeight(page));
    EXPECT_EQ(pixGetDepth(picture), 32);
    // Sample frames are green (votes) or red: some pixels are neither black
    // nor white nor grey.
    int coloured = 0;
    for (l_int32 y = 0; y < pixGetHeight(picture); y += 2)
        for (l_int32 x = 0; x < pixGetWidth(picture); x += 2) {
            l_int32 rr, gg, bb;
            pixGetRGBPixel(picture, x, y, &rr, &gg, &bb);
            coloured += !(rr == gg && gg == bb);
        }
    EXPECT_GT(coloured, 100);
    pixDestroy(&page);
    pixDestroy(&picture);
}

} // namespace

namespace {

// On a terminal, many files get a progress bar on stderr; elsewhere none.
TEST(Command, ProgressBarOnlyOnATerminal) {
    std::vector<std::string> files;
    for (const char *f : {"jpn_h_0.tif", "jpn_h_1.tif", "jpn_v_2.tif"}) files.push_back(Sample(f));
    std::vector<std::string> args = {"detect"};
    args.insert(args.end(), files.begin(), files.end());
    const CommandResult plain = RunNvorient(args);
    EXPECT_EQ(plain.err.find("[#"), std::string::npos) << "no bar into a file";
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
    ScratchDir dir;
    std::string command = std::string(NVORIENT_COMMAND) + " detect";
    for (const std::string &f : files) command += " " + f;
    const std::string run = "script -qec '" + command + "' /dev/null > " + dir.Path("tty") + " 2>&1";
    const int status = std::system(run.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "the command ran to its end";
    const std::string screen = ReadBytes(dir.Path("tty"));
    EXPECT_NE(screen.find("3/3"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[##############################]"), std::string::npos) << screen;
    for (const std::string &f : files) EXPECT_NE(screen.find(f + ": "), std::string::npos);
    const std::string quiet = "script -qec '" + command + " --no-progress' /dev/null > " + dir.Path("quiet") + " 2>&1";
    ASSERT_TRUE(WIFEXITED(std::system(quiet.c_str())));
    EXPECT_EQ(ReadBytes(dir.Path("quiet")).find("[#"), std::string::npos);
}

} // namespace

namespace {

// The same page in every input format, 1-bit or grey, gets the same answer.
TEST(Command, EveryInputFormatGivesTheSameOrientation) {
    ScratchDir dir;
    PIX *bits = pixRead(Sample("jpn_v_3.tif").c_str());
    ASSERT_NE(bits, nullptr);
    PIX *grey = pixConvert1To8(nullptr, bits, 240, 20);
    pixCopyResolution(grey, bits);
    struct Case {
        const char *name;
        PIX *pix;
        l_int32 format;
    };
    const Case cases[] = {
        {"page.png", bits, IFF_PNG},        {"grey.png", grey, IFF_PNG},
        {"grey.jpg", grey, IFF_JFIF_JPEG},  {"page.pbm", bits, IFF_PNM},
        {"grey.pgm", grey, IFF_PNM},        {"grey.tif", grey, IFF_TIFF_LZW},
    };
    std::vector<std::string> args = {"detect", "-j", "3"};
    std::string expected;
    for (const Case &c : cases) {
        ASSERT_EQ(pixWrite(dir.Path(c.name).c_str(), c.pix, c.format), 0) << c.name;
        args.push_back(dir.Path(c.name));
        expected += Line(dir.Path(c.name), 3) + "\n";
    }
    const CommandResult r = RunNvorient(args);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    pixDestroy(&grey);
    pixDestroy(&bits);
}

} // namespace
