/*
 * Turns the bundled sample pages into test input and reads that input through the Tesseract host.
 * Pages listed in expected.txt are loaded, set upright and cut into line pieces; a piece is then
 * turned four ways, read once per turn and scored, and the four scores are judged into one
 * direction or none. Readings share one request builder and differ in the sink that receives the
 * results, which either sums distances or stores symbols. The host must be initialised before the
 * reading functions are called.
 */
#include "host_samples.h"

#include <nvorient.h>
#include <nvorient_tesseract.h>
#include <reading_cache.h>
#include <tess_engines.h>

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

std::string SamplePath(const std::string &file) {
    return std::string(NVORIENT_SAMPLES_DIR) + "/" + file;
}

std::vector<SamplePage> SamplePages() {
    std::vector<SamplePage> pages;
    std::ifstream in(SamplePath("expected.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        SamplePage p;
        fields >> p.file >> p.language >> p.code;
        // The writing direction comes from the file name, not from a column of the list.
        p.vertical = p.file.find("_v_") != std::string::npos;
        pages.push_back(p);
    }
    return pages;
}

Pix *LoadSample(const SamplePage &page, bool upright) {
    PIX *pix = pixRead(SamplePath(page.file).c_str());
    // A failed read comes back as null, and the caller destroys whatever else is returned.
    if (!pix || !upright || page.code == 0) return pix;
    PIX *turned = pixRotateOrth(pix, page.code); // Leptonica turns clockwise
    pixDestroy(&pix);
    return turned;
}

std::vector<nvhost::RowImage> SamplePieces(const SamplePage &page, int count) {
    std::vector<nvhost::RowImage> pieces;
    PIX *pix = LoadSample(page, true);
    if (!pix) return pieces;
    nvhost::RowImage upright;
    nvhost::RowsFromPix(pix, &upright);
    pixDestroy(&pix);
    // Bands of ink across the lines: rows for horizontal writing, columns
    // for vertical.
    const int across = page.vertical ? upright.width : upright.height;
    const int along = page.vertical ? upright.height : upright.width;
    // Ink pixels counted per position across the lines, so blank positions separate one line from
    // the next.
    std::vector<int> ink(static_cast<size_t>(across), 0);
    for (int y = 0; y < upright.height; ++y)
        for (int x = 0; x < upright.width; ++x)
            if (nvhost::InkAt(upright.Rows(), x, y)) ++ink[page.vertical ? x : y];
    std::vector<std::pair<int, int>> bands;
    // Runs one step past the end, where on is false, so a band touching the page edge is still
    // closed.
    for (int i = 0, start = -1; i <= across; ++i) {
        const bool on = i < across && ink[i] > 0;
        if (on && start < 0) start = i;
        if (!on && start >= 0) {
            // Bands 10 pixels thick or less are dropped, which keeps specks and thin rules from
            // being cut as lines.
            if (i - start > 10) bands.emplace_back(start, i - 1);
            start = -1;
        }
    }
    const int length = 400;
    std::vector<std::pair<int, int>> spots; // (band, offset along)
    // With along at 1000 the offsets are 100 and 500; 900 is left out because the piece would end
    // at 1300.
    for (size_t b = 0; b < bands.size(); ++b)
        for (int pos = 100; pos + length <= along; pos += length) spots.emplace_back(b, pos);
    // Spreads the picks over the page: 25 spots and a count of 10 give step 2, so spots 0, 2 up to
    // 18 are taken. The floor of 1 keeps the loop moving when there are fewer spots than asked
    // for. The count must not be zero, as it divides.
    const size_t step = std::max<size_t>(1, spots.size() / static_cast<size_t>(count));
    for (size_t k = 0; k < spots.size() && static_cast<int>(pieces.size()) < count; k += step) {
        const auto band = bands[static_cast<size_t>(spots[k].first)];
        const int pos = spots[k].second;
        // Two pixels of margin on both sides of the band, clamped to the page.
        const int first = std::max(0, band.first - 2), last = std::min(across - 1, band.second + 2);
        nvhost::RowImage piece;
        const int w = page.vertical ? last - first + 1 : length;
        const int h = page.vertical ? length : last - first + 1;
        piece.Create(w, h, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = page.vertical ? first + x : pos + x;
                const int sy = page.vertical ? pos + y : first + y;
                if (nvhost::InkAt(upright.Rows(), sx, sy))
                    piece.rows[y][x >> 3] = static_cast<uint8_t>(piece.rows[y][x >> 3] | (0x80u >> (x & 7)));
            }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

nvhost::RowImage Turned(nvhost::RowImage &image, int code) {
    nvhost::RowImage out;
    const bool quarter = code % 2 == 1;
    out.Create(quarter ? image.height : image.width, quarter ? image.width : image.height, 1);
    // An unturned copy is made here without the library. The row pointers are set again after the
    // assignment so that they point into this image's own pixels.
    if (code == 0) {
        out.pixels = image.pixels;
        for (int y = 0; y < out.height; ++y)
            out.rows[y] = out.pixels.data() + static_cast<size_t>(y) * out.stride;
        return out;
    }
    RotateOrientParams p;
    std::memset(&p, 0, sizeof p);
    p.nWidth = image.width;
    p.nHeight = image.height;
    p.nBitCount = 1;
    p.ppSrcRows = image.Rows();
    p.ppDstRows = out.Rows();
    p.nOrientation = code;
    RotateOrientImage(&p);
    return out;
}

namespace {
struct Tally {
    int results = 0, zeros = 0;
    double sum = 0;
};

// Zero distances are counted apart from the sum. A result whose candidate code differs from wCode
// adds to the result count only.
int32_t TallySink(uint16_t wCode, const void *, const void *pCandidate, intptr_t, intptr_t,
                  intptr_t, void *pUserData) {
    Tally *t = static_cast<Tally *>(pUserData);
    RecogCandidate c;
    std::memcpy(&c, pCandidate, sizeof c);
    ++t->results;
    if (c.wCandidateCode == wCode) {
        if (c.byDistance == 0) ++t->zeros;
        else t->sum += c.byDistance;
    }
    return 1;
}
} // namespace

RecogRequest LineRequest(nvhost::RowImage &image, uint8_t direction, ResultSinkProc sink,
                         void *user) {
    RecogRequest r;
    std::memset(&r, 0, sizeof r);
    r.nWidth = image.width;
    r.nHeight = image.height;
    r.ppRows = image.Rows();
    // The right and bottom edges are inclusive, hence the minus one.
    r.rcArea = {0, 0, image.width - 1, image.height - 1};
    r.byDirection = direction;
    r.nOptionA = 1;
    r.pUserData = user;
    r.pfnResultSink = sink;
    return r;
}

double ReadingScore(nvhost::RowImage &image, bool vertical) {
    Tally tally;
    RecogRequest r = LineRequest(image, vertical ? 1 : 0, TallySink, &tally);
    TessHostRecognize(&r);
    // A score of 255 stands for unread. With 10 results, 8 zeros give 255, while 7 zeros leave a
    // mean over the other 3. If all results are zeros this returns too, so the division below
    // never has a zero divisor.
    if (tally.results == 0 || tally.zeros > tally.results * 70 / 100) return 255.0;
    return tally.sum / (tally.results - tally.zeros);
}

std::array<double, 4> FourTurnScores(nvhost::RowImage &piece, bool vertical) {
    std::array<double, 4> s{};
    for (int turn = 0; turn < 4; ++turn) {
        nvhost::RowImage t = Turned(piece, turn);
        // An odd turn swaps the direction: a vertical piece turned once is read as horizontal.
        s[static_cast<size_t>(turn)] = ReadingScore(t, vertical != (turn % 2 == 1));
    }
    return s;
}

// Lower scores are better, and a tie for the best never wins, since both branches demand a clear
// gap.
int Judge(const std::array<double, 4> &s) {
    double best = 255;
    int bi = 0;
    for (int i = 0; i < 4; ++i)
        if (s[i] < best) { best = s[i]; bi = i; }
    int unread = 0;
    for (double v : s) unread += v > 254.9;
    if (unread > 1) return -1;
    // A good best score only needs a lead of more than 20 over the runner-up: 20 against 45 wins,
    // 20 against 40 does not.
    if (best <= 28) {
        double second = 255;
        for (int i = 0; i < 4; ++i)
            if (i != bi) second = std::min(second, s[i]);
        return second - best > 20 ? bi : -1;
    }
    // A weaker best must stand out from the rest. Sorted scores 40, 75, 80, 90 give 35 - 5 = 30
    // and pass; 40, 65, 80, 90 give 25 - 15 = 10 and fail. Sorting a copy leaves bi as the turn's
    // index.
    std::array<double, 4> t = s;
    std::sort(t.begin(), t.end());
    return (t[1] - t[0]) - (t[2] - t[1]) >= 20 && t[0] <= 50 ? bi : -1;
}

bool ReadSymbol::operator==(const ReadSymbol &o) const {
    // The host's record is compared byte for byte.
    return code == o.code && distance == o.distance && std::memcmp(&aux, &o.aux, sizeof aux) == 0;
}

namespace {

int32_t CollectSymbol(uint16_t wCode, const void *pAux, const void *pCandidate, intptr_t, intptr_t,
                      intptr_t, void *pUserData) {
    ReadSymbol symbol;
    symbol.code = wCode;
    RecogCandidate candidate;
    std::memcpy(&candidate, pCandidate, sizeof candidate);
    symbol.distance = candidate.byDistance;
    std::memcpy(&symbol.aux, pAux, sizeof symbol.aux);
    static_cast<std::vector<ReadSymbol> *>(pUserData)->push_back(symbol);
    return 1;
}

} // namespace

std::vector<ReadSymbol> ReadSymbols(nvhost::RowImage &image, uint8_t direction) {
    std::vector<ReadSymbol> symbols;
    RecogRequest r = LineRequest(image, direction, CollectSymbol, &symbols);
    const int32_t reported = TessHostRecognize(&r);
    // A mismatch fails the test but does not stop it; the collected symbols are still returned.
    EXPECT_EQ(reported, static_cast<int32_t>(symbols.size()));
    return symbols;
}

SamplePage Page(const std::string &file) {
    for (const SamplePage &p : SamplePages())
        if (p.file == file) return p;
    ADD_FAILURE() << "no sample " << file;
    return SamplePage{file, "jpn", 0, false};
}

// The shifted ink must fall inside w x h, because the offsets are not checked here.
nvhost::RowImage Placed(nvhost::RowImage &src, int32_t w, int32_t h, int32_t dx, int32_t dy) {
    nvhost::RowImage out;
    out.Create(w, h, 1);
    for (int32_t y = 0; y < src.height; ++y)
        for (int32_t x = 0; x < src.width; ++x)
            if (nvhost::InkAt(src.Rows(), x, y))
                out.rows[y + dy][(x + dx) >> 3] |= static_cast<uint8_t>(0x80u >> ((x + dx) & 7));
    return out;
}

std::vector<ReadSymbol> ReadSymbolsByTesseract(nvhost::RowImage &image, uint8_t direction) {
    nvhost::ReadingCache &cache = nvhost::CurrentHost().readings;
    // The cache belongs to the current host, so its earlier setting is put back afterwards for
    // later readings.
    const bool was = cache.Enabled();
    cache.SetEnabled(false);
    std::vector<ReadSymbol> symbols = ReadSymbols(image, direction);
    cache.SetEnabled(was);
    return symbols;
}
