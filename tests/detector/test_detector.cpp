// The detector library through its C interface, with real Tesseract: the
// sample pages from files and from memory, several detectors on several
// threads at once, the errors, and the turning of buffers.
#include <nvorient_detect.h>

#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One line of expected.txt; expected counts quarter turns, so 3 stands for 270 degrees.
struct Sample {
    std::string file, language;
    int expected;
};

// Reads the fields separated by white space: file, language, orientation. Empty lines and lines
// that begin with # are skipped. File names are relative to the samples folder, and
// NVORIENT_SAMPLES_DIR must be a string literal, since it is joined to the next literal at compile
// time.
std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    std::ifstream in(NVORIENT_SAMPLES_DIR "/expected.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Sample s;
        fields >> s.file >> s.language >> s.expected;
        s.file = NVORIENT_SAMPLES_DIR "/" + s.file;
        samples.push_back(s);
    }
    return samples;
}

// Owns one open detector for the length of a test and closes it at the end of the scope, also when
// an ASSERT leaves the test early.
struct Detector {
    nvorient_detector *d = nullptr;
    explicit Detector(const char *language) {
        char why[512];
        d = nvorient_detector_open(language, nullptr, why, sizeof why);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return from the function,
        // which does not compile in a constructor. The test goes on after a failure here.
        EXPECT_NE(d, nullptr) << why;
    }
    ~Detector() { nvorient_detector_close(d); }
};

// What two runs must agree on.
struct Answer {
    int status, orientation, decidedBy, dpi;
    // The scores of all samples in one row, sample after sample. They are compared exactly,
    // without a tolerance, so two runs agree only when they computed the very same numbers from as
    // many scores.
    std::vector<double> scores;
    bool operator==(const Answer &o) const {
        return status == o.status && orientation == o.orientation && decidedBy == o.decidedBy &&
               dpi == o.dpi && scores == o.scores;
    }
};

// Copies all it needs, so that the result can be freed while the answer is kept.
Answer AnswerOf(const nvorient_result &r) {
    Answer a{r.status, r.orientation, r.decided_by, r.dpi, {}};
    for (int i = 0; i < r.sample_count; ++i)
        for (double s : r.samples[i].scores) a.scores.push_back(s);
    return a;
}

// Runs the first page (index 0) without an options record and frees the result before returning. A
// failed call is reported by EXPECT, since ASSERT cannot be used in a function that returns a
// value.
Answer DetectFile(nvorient_detector *d, const std::string &path) {
    nvorient_result r;
    const int status = nvorient_detect_file(d, path.c_str(), 0, nullptr, &r);
    EXPECT_EQ(status, NVORIENT_OK) << nvorient_detector_last_error(d);
    Answer a = AnswerOf(r);
    nvorient_result_free(&r);
    return a;
}

// A page decoded by Leptonica as 8-bit grey rows (ink 0, paper 255).
struct GreyPage {
    std::vector<uint8_t> pixels;
    // Its pixels pointer leads into the vector above, so the page must outlive every call that is
    // given this image, and a copy of the struct would still point at the first one's buffer.
    nvorient_image image{};
    explicit GreyPage(const std::string &path) {
        PIX *pix = pixRead(path.c_str());
        PIX *grey = pix ? pixConvertTo8(pix, 0) : nullptr;
        EXPECT_NE(grey, nullptr) << path;
        // Without a picture the image stays all zero, and the failure is already recorded.
        if (!grey) return;
        const int w = pixGetWidth(grey), h = pixGetHeight(grey);
        pixels.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                l_uint32 v;
                pixGetPixel(grey, x, y, &v);
                pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v);
            }
        // The record carries its own size; the library refuses a record whose size is 0, as the
        // error test checks.
        image.size = sizeof image;
        image.format = NVORIENT_GREY8;
        image.width = w;
        image.height = h;
        // One byte a pixel and no padding, so a row is w bytes long.
        image.stride = w;
        image.pixels = pixels.data();
        // The resolution comes from the picture as read, so that the buffer gives the same dpi as
        // the file; Answer compares it.
        image.x_dpi = pixGetXRes(pix);
        image.y_dpi = pixGetYRes(pix);
        pixDestroy(&grey);
        pixDestroy(&pix);
    }
};

TEST(Detector, EverySampleFileGetsItsOrientation) {
    // One detector for each language, opened once and used again for all its samples.
    Detector jpn("jpn"), chi("chi_sim");
    for (const Sample &s : Samples()) {
        nvorient_detector *d = s.language == "jpn" ? jpn.d : chi.d;
        nvorient_result r;
        ASSERT_EQ(nvorient_detect_file(d, s.file.c_str(), 0, nullptr, &r), NVORIENT_OK)
            << nvorient_detector_last_error(d);
        EXPECT_EQ(r.status, 0) << s.file;
        EXPECT_EQ(r.orientation, s.expected) << s.file;
        EXPECT_EQ(r.degrees, 90 * s.expected);
        EXPECT_EQ(r.page_count, 1);
        EXPECT_EQ(r.dpi_from, NVORIENT_DPI_IMAGE);
        EXPECT_GT(r.sample_count, 0);
        // decided follows the rule that gave the answer.
        const bool ruled = r.decided_by == NVORIENT_BY_LIBRARY || r.decided_by == NVORIENT_BY_LAYOUT ||
                           r.decided_by == NVORIENT_BY_INK;
        EXPECT_EQ(r.decided != 0, ruled) << s.file;
        int accepted = 0;
        for (int i = 0; i < r.sample_count; ++i) accepted += r.samples[i].accepted != 0;
        // An answer by one of the three rules must rest on at least one accepted sample; for other
        // answers nothing is asked of the count.
        if (ruled) EXPECT_GT(accepted, 0) << s.file;
        nvorient_result_free(&r);
        // Freeing also clears the pointer in the record.
        EXPECT_EQ(r.samples, nullptr);
    }
}

TEST(Detector, AGreyBufferReadsAsItsFile) {
    Detector jpn("jpn");
    for (const Sample &s : Samples()) {
        if (s.language != "jpn") continue;
        GreyPage page(s.file);
        nvorient_result r;
        ASSERT_EQ(nvorient_detect_image(jpn.d, &page.image, nullptr, &r), NVORIENT_OK)
            << nvorient_detector_last_error(jpn.d);
        EXPECT_EQ(r.orientation, s.expected) << s.file;
        // More than the same orientation: the deciding rule, the dpi and every score must match
        // those of the file.
        EXPECT_EQ(AnswerOf(r), DetectFile(jpn.d, s.file)) << s.file;
        nvorient_result_free(&r);
    }
}

TEST(Detector, BottomUpRgbAndRgbaBuffersReadAsGrey) {
    Detector jpn("jpn");
    const std::string file = NVORIENT_SAMPLES_DIR "/jpn_v_1.tif";
    GreyPage grey(file);
    const int w = grey.image.width, h = grey.image.height;
    for (int channels : {3, 4}) {
        // Room for h rows of w * channels bytes with 64 bytes of padding each.
        std::vector<uint8_t> colour(static_cast<size_t>(w) * h * channels + 64 * h);
        const ptrdiff_t stride = static_cast<ptrdiff_t>(w) * channels + 64; // padded rows
        for (int y = 0; y < h; ++y) {
            // Stored bottom-up: row y of the image is row h-1-y of the buffer.
            uint8_t *row = colour.data() + (h - 1 - y) * stride;
            // Red, green and blue all take the grey value, so that turning them back to grey can
            // give the very same page; alpha is 255, fully opaque.
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c)
                    row[x * channels + c] = c == 3 ? 255 : grey.pixels[static_cast<size_t>(y) * w + x];
        }
        // The copy keeps the width, height and resolution; only the layout of the memory changes.
        nvorient_image image = grey.image;
        image.format = channels == 3 ? NVORIENT_RGB24 : NVORIENT_RGBA32;
        // The pointer goes to the top row of the image, which lies last in the buffer, and the
        // negative stride leads back from there. With h = 3 the rows 0, 1, 2 are found at 2 *
        // stride, 1 * stride and 0.
        image.pixels = colour.data() + (h - 1) * stride;
        image.stride = -stride;
        nvorient_result r, g;
        ASSERT_EQ(nvorient_detect_image(jpn.d, &image, nullptr, &r), NVORIENT_OK);
        ASSERT_EQ(nvorient_detect_image(jpn.d, &grey.image, nullptr, &g), NVORIENT_OK);
        EXPECT_EQ(r.orientation, 1) << channels;
        EXPECT_EQ(AnswerOf(r), AnswerOf(g)) << channels;
        nvorient_result_free(&r);
        nvorient_result_free(&g);
    }
}

TEST(Detector, OptionsReachTheSearch) {
    Detector jpn("jpn");
    GreyPage page(NVORIENT_SAMPLES_DIR "/jpn_h_2.tif");
    // Without a resolution in the image the library has to estimate one, until the option below
    // sets it.
    page.image.x_dpi = page.image.y_dpi = 0;
    nvorient_options o;
    // Fills in the defaults, so that a test changes only the field it is about.
    nvorient_options_init(&o);
    nvorient_result r;
    ASSERT_EQ(nvorient_detect_image(jpn.d, &page.image, &o, &r), NVORIENT_OK);
    EXPECT_EQ(r.dpi_from, NVORIENT_DPI_ESTIMATED);
    nvorient_result_free(&r);
    // The option now decides, and dpi_from must say so.
    o.dpi = 200;
    ASSERT_EQ(nvorient_detect_image(jpn.d, &page.image, &o, &r), NVORIENT_OK);
    EXPECT_EQ(r.dpi, 200);
    EXPECT_EQ(r.dpi_from, NVORIENT_DPI_OPTION);
    ASSERT_GT(r.sample_count, 0);
    for (int i = 0; i < r.sample_count; ++i) {
        // Every sample's rectangle comes from the library, inside the page.
        EXPECT_TRUE(r.samples[i].located) << i;
        // Left may equal right and top may equal bottom. Right and bottom are at most width - 1
        // and height - 1, so all four are positions of pixels inside the page.
        EXPECT_LE(r.samples[i].left, r.samples[i].right);
        EXPECT_LE(r.samples[i].top, r.samples[i].bottom);
        EXPECT_LT(r.samples[i].right, page.image.width);
        EXPECT_LT(r.samples[i].bottom, page.image.height);
    }
    nvorient_result_free(&r);
}

// Two detectors (two languages, so two sets of engines) on four threads at
// once give what one thread gives page by page.
TEST(Detector, TwoDetectorsOnFourThreadsAnswerAsOne) {
    Detector jpn("jpn"), chi("chi_sim");
    const std::vector<Sample> samples = Samples();
    auto detectorFor = [&](const Sample &s) { return s.language == "jpn" ? jpn.d : chi.d; };
    std::vector<Answer> serial;
    // The reference answers come from the same detectors, one page at a time, before any thread
    // starts.
    for (const Sample &s : samples) serial.push_back(DetectFile(detectorFor(s), s.file));

    const int kThreads = 4, kRounds = 2;
    // Sized before the threads start, and each thread adds only to its own got[t], so no lock is
    // needed.
    std::vector<std::vector<Answer>> got(kThreads);
    std::vector<std::thread> threads;
    // The thread takes t by value, as the loop changes it while the threads run; the rest is
    // shared by reference and lives until after the join.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                for (size_t i = 0; i < samples.size(); ++i) {
                    // Each thread starts elsewhere, so the detectors are busy
                    // with different pages at once.
                    const Sample &s = samples[(i + t * 3) % samples.size()];
                    got[t].push_back(DetectFile(detectorFor(s), s.file));
                }
        });
    // Nothing in got may be read before all threads have ended.
    for (std::thread &t : threads) t.join();
    for (int t = 0; t < kThreads; ++t)
        for (size_t k = 0; k < got[t].size(); ++k) {
            // Repeats the thread's own choice of sample from the position of the answer. With 12
            // samples, thread 2's answer 13 is step 1 of the second round: (1 + 6) % 12 = 7, so it
            // is compared with serial[7].
            const size_t i = (k % samples.size() + t * 3) % samples.size();
            EXPECT_EQ(got[t][k], serial[i]) << "thread " << t << " " << samples[i].file;
        }
}

TEST(Detector, ErrorsAreNamedAndSaid) {
    Detector jpn("jpn");
    // Every pixel has the same value, so there is no text to find; the same buffer serves as the
    // blank page further down.
    uint8_t pixels[16 * 16] = {0};
    // A record that passes all checks; each case below spoils a copy of it.
    nvorient_image good{};
    good.size = sizeof good;
    good.format = NVORIENT_GREY8;
    good.width = good.height = 16;
    good.stride = 16;
    good.pixels = pixels;
    struct Case {
        const char *name;
        nvorient_image image;
        int status;
        // A word that the detector's message must contain, so that the right complaint is made and
        // not just the right status.
        const char *says;
    };
    // Changes a copy of the good record, so that the cases do not affect one another.
    auto with = [&](auto change) {
        nvorient_image i = good;
        change(i);
        return i;
    };
    // The short stride case keeps 16 bytes a row where 16 RGB pixels need 48. The two large cases
    // claim far more pixels than the 256 in the buffer, so they must be refused before any pixel
    // is read. 40000 x 16 is only 640,000 pixels and is refused for its width; 20000 x 20000 is
    // 400 million.
    const Case cases[] = {
        {"size 0", with([](nvorient_image &i) { i.size = 0; }), NVORIENT_ERR_ARGUMENT, "record"},
        {"format", with([](nvorient_image &i) { i.format = 9; }), NVORIENT_ERR_ARGUMENT, "format"},
        {"no pixels", with([](nvorient_image &i) { i.pixels = nullptr; }), NVORIENT_ERR_ARGUMENT, "pixels"},
        {"width 0", with([](nvorient_image &i) { i.width = 0; }), NVORIENT_ERR_ARGUMENT, "size"},
        {"short stride", with([](nvorient_image &i) { i.format = NVORIENT_RGB24; }), NVORIENT_ERR_ARGUMENT, "stride"},
        {"too wide", with([](nvorient_image &i) { i.width = 40000; i.stride = 40000; }), NVORIENT_ERR_TOO_LARGE, "too large"},
        {"too many", with([](nvorient_image &i) { i.width = i.height = 20000; i.stride = 20000; }), NVORIENT_ERR_TOO_LARGE, "too large"},
    };
    for (const Case &c : cases) {
        nvorient_result r;
        // A pointer that is not null, so that the check for null below shows that the failed call
        // itself cleared it. It must never reach nvorient_result_free.
        r.samples = reinterpret_cast<nvorient_sample *>(&r); // cleared on failure
        EXPECT_EQ(nvorient_detect_image(jpn.d, &c.image, nullptr, &r), c.status) << c.name;
        EXPECT_NE(std::strstr(nvorient_detector_last_error(jpn.d), c.says), nullptr)
            << c.name << ": " << nvorient_detector_last_error(jpn.d);
        EXPECT_EQ(r.samples, nullptr);
    }
    nvorient_options o;
    nvorient_options_init(&o);
    o.passes = 99;
    nvorient_result r;
    EXPECT_EQ(nvorient_detect_image(jpn.d, &good, &o, &r), NVORIENT_ERR_ARGUMENT);
    EXPECT_NE(std::strstr(nvorient_detector_last_error(jpn.d), "passes"), nullptr);
    // A blank page is no failure: a result without an orientation.
    EXPECT_EQ(nvorient_detect_image(jpn.d, &good, nullptr, &r), NVORIENT_OK);
    // A call that succeeds empties the message left by the refused passes just before.
    EXPECT_STREQ(nvorient_detector_last_error(jpn.d), "");
    // Two levels of status: the call returns NVORIENT_OK, while the status in the result tells
    // that the page gave no orientation.
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.decided_by, NVORIENT_BY_NONE);
    EXPECT_EQ(r.decided, 0);
    nvorient_result_free(&r);

    EXPECT_EQ(nvorient_detect_file(jpn.d, "/nonexistent/page.png", 0, nullptr, &r), NVORIENT_ERR_FILE);
    EXPECT_NE(std::strstr(nvorient_detector_last_error(jpn.d), "/nonexistent/page.png"), nullptr);
    // Pages count from 0, so index 1 asks for a second page, which a sample file does not have.
    EXPECT_EQ(nvorient_detect_file(jpn.d, NVORIENT_SAMPLES_DIR "/jpn_h_0.tif", 1, nullptr, &r),
              NVORIENT_ERR_PAGE);
    // This file exists and can be opened, but it is text and not an image.
    EXPECT_EQ(nvorient_detect_file(jpn.d, NVORIENT_SAMPLES_DIR "/expected.txt", 0, nullptr, &r),
              NVORIENT_ERR_FILE);
    // Without a detector there is no place for a message, so only the status is checked.
    EXPECT_EQ(nvorient_detect_file(nullptr, "x", 0, nullptr, &r), NVORIENT_ERR_ARGUMENT);

    char why[512];
    // A failed open leaves no detector to ask, so the reason is written into the caller's buffer
    // and must name the language or the folder at fault.
    EXPECT_EQ(nvorient_detector_open("xx_none", nullptr, why, sizeof why), nullptr);
    EXPECT_NE(std::strstr(why, "xx_none"), nullptr) << why;
    EXPECT_EQ(nvorient_detector_open("jpn", "/nonexistent", why, sizeof why), nullptr);
    EXPECT_NE(std::strstr(why, "/nonexistent"), nullptr) << why;
    // Each status from 0 down to -7 must have its own text, not the fallback; a new status below
    // -7 needs this range extended.
    for (int s = 0; s >= -7; --s) EXPECT_STRNE(nvorient_strerror(s), "unknown status") << s;
    EXPECT_STREQ(nvorient_strerror(5), "unknown status");
}

// Turning against the definition: a clockwise quarter turn moves source
// pixel (x, y) of a W x H image to (H-1-y, x) of the H x W one.
TEST(Rotate, EveryFormatAndTurnMovesEveryPixel) {
    // Sides of different length, so that a mix-up of width and height shows.
    const int w = 7, h = 5;
    for (int format : {NVORIENT_GREY8, NVORIENT_RGB24, NVORIENT_RGBA32}) {
        const int bpp = format == NVORIENT_GREY8 ? 1 : format == NVORIENT_RGB24 ? 3 : 4;
        std::vector<uint8_t> src(static_cast<size_t>(w) * h * bpp);
        // No two bytes are the same: the largest buffer has 7 * 5 * 4 = 140 bytes, and steps of 7
        // modulo 256 repeat only after 256. A pixel or channel in the wrong place is therefore
        // always noticed.
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 1);
        nvorient_image image{};
        image.size = sizeof image;
        image.format = format;
        image.width = w;
        image.height = h;
        image.stride = w * bpp;
        image.pixels = src.data();
        for (int turns = 0; turns < 4; ++turns) {
            const int ow = turns % 2 ? h : w, oh = turns % 2 ? w : h;
            // Three bytes of padding after each row, filled with 0xEE below, to show writes past
            // the end of a row.
            const ptrdiff_t stride = ow * bpp + 3;
            std::vector<uint8_t> out(static_cast<size_t>(stride) * oh, 0xEE);
            ASSERT_EQ(nvorient_rotate(&image, turns, out.data(), stride), NVORIENT_OK);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Applies the quarter turn once for each turn, with the sides swapped after
                    // each. Pixel (2, 1) of the 7 x 5 image goes to (5-1-1, 2) = (3, 2) in the 5 x
                    // 7 one, and with a second turn to (7-1-2, 3) = (4, 3).
                    int tx = x, ty = y, cw = w, ch = h;
                    for (int k = 0; k < turns; ++k) {
                        const int nx = ch - 1 - ty, ny = tx;
                        tx = nx;
                        ty = ny;
                        std::swap(cw, ch);
                    }
                    for (int c = 0; c < bpp; ++c)
                        ASSERT_EQ(out[ty * stride + tx * bpp + c], src[(y * w + x) * bpp + c])
                            << "format " << format << " turns " << turns;
                }
            for (int y = 0; y < oh; ++y)
                for (int pad = 0; pad < 3; ++pad)
                    EXPECT_EQ(out[y * stride + ow * bpp + pad], 0xEE) << "wrote past the row";
        }
        std::vector<uint8_t> out(src.size());
        // Turns must lie between 0 and 3; 4 is refused and not taken as a full turn.
        EXPECT_EQ(nvorient_rotate(&image, 4, out.data(), w * bpp), NVORIENT_ERR_ARGUMENT);
        // A quarter turn makes rows of h pixels, so the output needs at least h * bpp bytes a row,
        // and one byte less is refused.
        EXPECT_EQ(nvorient_rotate(&image, 1, out.data(), h * bpp - 1), NVORIENT_ERR_ARGUMENT);
        EXPECT_EQ(nvorient_rotate(&image, 1, nullptr, h * bpp), NVORIENT_ERR_ARGUMENT);
    }
}

} // namespace
