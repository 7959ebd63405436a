// One Tesseract reading of a line image.
#include "line_reader.h"

#include "bitmap_rows.h"
#include "openmp_threads.h"
#include "reading_cache.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace nvhost {

uint32_t FirstCodePoint(const char *utf8) {
    if (!utf8 || !*utf8) return 0;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(utf8);
    if (s[0] < 0x80) return s[0];
    int extra = 0;
    uint32_t cp = 0;
    if ((s[0] & 0xE0) == 0xC0) { extra = 1; cp = s[0] & 0x1F; }
    else if ((s[0] & 0xF0) == 0xE0) { extra = 2; cp = s[0] & 0x0F; }
    else if ((s[0] & 0xF8) == 0xF0) { extra = 3; cp = s[0] & 0x07; }
    else return 0;
    for (int i = 1; i <= extra; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    return cp;
}

bool HasInk(uint8_t *const *rows, int32_t w, int32_t h) {
    const int32_t bytes = RowBytes(w, 1);
    const uint8_t lastMask = static_cast<uint8_t>((w & 7) ? 0xFF00u >> (w & 7) : 0xFFu);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t i = 0; i + 1 < bytes; ++i)
            if (rows[y][i]) return true;
        if (rows[y][bytes - 1] & lastMask) return true;
    }
    return false;
}

Span ReadableSpan(uint8_t *const *rows, int32_t w, int32_t h, bool vertical) {
    const int32_t along = vertical ? h : w;
    const int32_t across = vertical ? w : h;
    // Ink of each position along the line.
    std::vector<int32_t> ink(static_cast<size_t>(along), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (InkAt(rows, x, y)) ++ink[vertical ? y : x];
    Span span{0, along - 1};
    // A glyph is about as long as the line is high; look no further.
    const int32_t reach = std::min(across + across / 4, along / 3);
    if (ink[0] > 0) {
        for (int32_t i = 1; i < reach; ++i)
            if (ink[i] == 0) { span.first = i; break; }
    }
    if (ink[along - 1] > 0) {
        for (int32_t i = along - 2; i >= along - reach; --i)
            if (ink[i] == 0) { span.last = i; break; }
    }
    if (span.last <= span.first) span = Span{0, along - 1};
    return span;
}

int32_t EraseRules(uint8_t *const *rows, int32_t w, int32_t h, bool vertical) {
    // Positions along and across the line, within the ink's bounding box:
    // the library crops whole bytes, so the turns of one sample come with
    // different white margins, and only the ink may count.
    int32_t x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (InkAt(rows, x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return 0;
    const int32_t a0 = vertical ? y0 : x0, c0 = vertical ? x0 : y0;
    const int32_t along = (vertical ? y1 - y0 : x1 - x0) + 1;
    const int32_t across = (vertical ? x1 - x0 : y1 - y0) + 1;
    if (along < 2 || along < kRuleLeastAspect * across) return 0;
    // The ink of each position along the line as a bit set across it, with
    // a blank bit either side for the band's ends.
    const int32_t words = (across + 2 + 63) / 64;
    static_assert(kRuleBand == 3, "one blank bit either side holds a band of three");
    std::vector<uint64_t> ink(static_cast<size_t>(along) * words, 0);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            if (InkAt(rows, x, y)) {
                const int32_t a = (vertical ? y : x) - a0, c = (vertical ? x : y) - c0 + 1;
                ink[static_cast<size_t>(a) * words + (c >> 6)] |= uint64_t{1} << (c & 63);
            }
    // A rule has ink at nearly every position along; a line of glyphs with
    // blank positions between them has none, and is not searched further.
    const int32_t need = static_cast<int32_t>(std::ceil(kRuleCover * along));
    int32_t inked = 0;
    for (int32_t a = 0; a < along; ++a)
        for (int32_t k = 0; k < words; ++k)
            if (ink[static_cast<size_t>(a) * words + k]) {
                ++inked;
                break;
            }
    if (inked < need) return 0;
    const int32_t half = kRuleBand / 2;
    auto bandHasInk = [&](int32_t a, int32_t c) { // positions c-half..c+half, c in 0..across-1
        const uint64_t *row = &ink[static_cast<size_t>(a) * words];
        for (int32_t k = std::max(0, c + 1 - half); k <= std::min(across + 1, c + 1 + half); ++k)
            if ((row[k >> 6] >> (k & 63)) & 1) return true;
        return false;
    };
    // A straight line from position `from` across at the line's start to
    // `to` at its end, no further apart than the slope allows nor than the
    // line is across (a rule that leaves the image is not along it).
    const int32_t drift = std::min(
        across, static_cast<int32_t>(along * std::tan(kRuleSlopeDegrees * 3.14159265358979 / 180.0)));
    const int64_t last = along - 1;
    auto at = [&](int32_t from, int32_t to, int32_t a) {
        // Rounded to the nearest position, halves away from the line's
        // start: the same line seen from its other end rounds alike.
        const int64_t num = static_cast<int64_t>(to - from) * a * 2;
        const int64_t q = num >= 0 ? (num + last) / (2 * last) : -((-num + last) / (2 * last));
        return from + static_cast<int32_t>(q);
    };
    std::vector<std::pair<int32_t, int32_t>> found;
    for (int32_t from = 0; from < across; ++from) {
        for (int32_t to = std::max(0, from - drift); to <= std::min(across - 1, from + drift); ++to) {
            int32_t missed = 0;
            for (int32_t a = 0; a < along && missed <= along - need; ++a)
                if (!bandHasInk(a, at(from, to, a))) ++missed;
            if (missed <= along - need) found.emplace_back(from, to);
        }
    }
    if (found.empty()) return 0;
    // Rules are thin beside the text: lines found over more than
    // kRuleMostShare of the ink's breadth at any position along are glyphs
    // set close enough to touch (small print, swollen strokes), and nothing
    // is cleared.
    std::vector<char> taken(static_cast<size_t>(across));
    for (int32_t a = 0; a < along; ++a) {
        std::fill(taken.begin(), taken.end(), 0);
        int32_t breadth = 0;
        for (const auto &line : found) {
            const int32_t c = at(line.first, line.second, a);
            for (int32_t k = std::max(0, c - half); k <= std::min(across - 1, c + half); ++k)
                if (!taken[k]) taken[k] = 1, ++breadth;
        }
        if (breadth > kRuleMostShare * across) return 0;
    }
    // Cleared only once all lines are found, so that each is judged on the
    // ink as it came.
    for (const auto &line : found) {
        for (int32_t a = 0; a < along; ++a) {
            const int32_t c = at(line.first, line.second, a);
            for (int32_t k = std::max(0, c - half); k <= std::min(across - 1, c + half); ++k) {
                const int32_t x = vertical ? c0 + k : a0 + a, y = vertical ? a0 + a : c0 + k;
                rows[y][x >> 3] = static_cast<uint8_t>(rows[y][x >> 3] & ~(0x80u >> (x & 7)));
            }
        }
    }
    return static_cast<int32_t>(found.size());
}

namespace {

int InkBands(PIX *pix, bool vertical) {
    if (!pix) return 0;
    // Ink per position across the line; a blank position between two runs
    // of ink separates two bands.
    NUMA *ink = vertical ? pixCountPixelsByColumn(pix) : pixCountPixelsByRow(pix, nullptr);
    if (!ink) return 0;
    int bands = 0;
    bool inBand = false;
    for (l_int32 i = 0; i < numaGetCount(ink); ++i) {
        l_int32 n = 0;
        numaGetIValue(ink, i, &n);
        if (n > 0 && !inBand) ++bands;
        inBand = n > 0;
    }
    numaDestroy(&ink);
    return bands;
}

} // namespace

bool IsLoneGlyph(PIX *pix, bool vertical) {
    if (!pix) return false;
    const l_int32 w = pixGetWidth(pix), h = pixGetHeight(pix);
    const l_int32 along = vertical ? h : w, across = vertical ? w : h;
    if (static_cast<int64_t>(along) * 10 >= static_cast<int64_t>(across) * 16) return false;
    // Two bands: two short lines, or a glyph in two parts like 二 (read then).
    return InkBands(pix, vertical) == 1;
}

bool MostlyInk(uint8_t *const *rows, int32_t w, int32_t h) {
    int64_t ink = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            ink += InkAt(rows, x, y);
    return static_cast<double>(ink) > static_cast<double>(w) * h * kNegativeInkShare;
}

namespace {

// One Tesseract reading of `pix` as framed by ReadLine: its symbols into
// out->symbols (cleared first). False when Tesseract read nothing.
bool ReadFramed(tesseract::TessBaseAPI *engine, bool vertical, PIX *pix, LineReading *out) {
    out->symbols.clear();
    const l_int32 res = pixGetXRes(pix);
    // A block, not a single line: a sample cut from a sparse page or a
    // heading often holds parts of two or three lines, which Tesseract's
    // single-line mode reads as nothing or as noise in every turn.
    engine->SetPageSegMode(vertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT
                                    : tesseract::PSM_SINGLE_BLOCK);
    engine->SetImage(pix); // Tesseract keeps its own copy
    engine->SetSourceResolution(res);
    const OneOpenMpThread oneThread;
    if (engine->Recognize(nullptr) != 0) {
        engine->Clear();
        return false;
    }
    std::unique_ptr<tesseract::ResultIterator> it(engine->GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
            const uint32_t cp = FirstCodePoint(text.get());
            if (cp == 0) continue;
            SymbolReading symbol;
            symbol.codePoint = cp;
            symbol.confidence = it->Confidence(tesseract::RIL_SYMBOL);
            symbol.wordConfidence = it->Confidence(tesseract::RIL_WORD);
            tesseract::ChoiceIterator choices(*it);
            symbol.choiceConfidence = choices.Confidence();
            int left = 0, top = 0, right = 0, bottom = 0;
            if (it->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) {
                symbol.left = left - kLineBorder;
                symbol.top = top - kLineBorder;
                symbol.right = right - 1 - kLineBorder;
                symbol.bottom = bottom - 1 - kLineBorder;
            }
            out->symbols.push_back(symbol);
        } while (it->Next(tesseract::RIL_SYMBOL));
    }
    engine->Clear();
    return true;
}

} // namespace

bool ReadLine(tesseract::TessBaseAPI *engine, uint8_t *const *rows, int32_t w, int32_t h,
              bool vertical, int32_t dpi, LineReading *out, bool trimCutGlyphs,
              ReadingCache *cache, tesseract::TessBaseAPI *otherDirection) {
    out->symbols.clear();
    out->imageWidth = w;
    out->imageHeight = h;
    out->vertical = vertical;
    // Light print on a dark ground (a sign, a banner, a screen) comes out
    // of binarisation as a slab of ink with the print as its holes: the
    // print is read from the negative. The share of ink is the same in
    // every turn of a sample, so all four are read alike.
    RowImage negative;
    if (w > 0 && h > 0 && MostlyInk(rows, w, h)) {
        if (!negative.Create(w, h, 1)) return false;
        const int32_t bytes = RowBytes(w, 1);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t i = 0; i < bytes; ++i)
                negative.rows[y][i] = static_cast<uint8_t>(~rows[y][i]);
        rows = negative.Rows();
    }
    // Ruled lines beside the text are cleared from a copy of the image
    // (whether there are any depends on the ink alone, not on the image's
    // margins, which differ from turn to turn).
    RowImage ruled;
    if (w > 0 && h > 0 && HasInk(rows, w, h)) {
        if (!ruled.Create(w, h, 1)) return false;
        const int32_t bytes = RowBytes(w, 1);
        for (int32_t y = 0; y < h; ++y) std::copy(rows[y], rows[y] + bytes, ruled.rows[y]);
        if (EraseRules(ruled.Rows(), w, h, vertical) > 0) rows = ruled.Rows();
    }
    if (!HasInk(rows, w, h)) return true; // Tesseract would invent symbols on a blank image
    PIX *pix = PixFromBitRows(rows, w, h, 0);
    if (!pix) return false;
    if (trimCutGlyphs) {
        const Span span = ReadableSpan(rows, w, h, vertical);
        BOX *box = vertical ? boxCreate(0, span.first, w, span.last - span.first + 1)
                            : boxCreate(span.first, 0, span.last - span.first + 1, h);
        PIX *trimmed = box ? pixClipRectangle(pix, box, nullptr) : nullptr;
        boxDestroy(&box);
        pixDestroy(&pix);
        if (!trimmed) return false;
        pix = trimmed;
    }
    // Only the ink and a border of the same width all round: the library
    // crops whole bytes, so each turn of a sample comes with a different
    // strip of white beside it, and Tesseract reads the same glyphs with
    // noticeably different confidence when their margins differ.
    PIX *tight = nullptr;
    if (pixClipToForeground(pix, &tight, nullptr) == 0 && tight) {
        pixDestroy(&pix);
        pix = tight;
    }
    out->imageWidth = pixGetWidth(pix);
    out->imageHeight = pixGetHeight(pix);
    if (IsLoneGlyph(pix, vertical)) {
        pixDestroy(&pix);
        return true;
    }
    PIX *framed = pixAddBorder(pix, kLineBorder, 0);
    pixDestroy(&pix);
    if (!framed) return false;
    pix = framed;
    const int32_t res = dpi > 0 ? dpi : 300;
    pixSetResolution(pix, res, res);
    if (cache) {
        if (const LineReading *known = cache->Find(engine, vertical, pix)) {
            pixDestroy(&pix);
            out->symbols = known->symbols;
            return true;
        }
    }
    // The library asks for the next three turns of this sample next: the
    // two of the other direction are read ahead with the other model while
    // this one is read, and the half turn with this model right after it.
    const bool ahead = cache && otherDirection && otherDirection != engine && cache->Enabled();
    if (ahead) {
        std::vector<Pix *> quarters;
        for (int quarter : {1, 3}) {
            PIX *turned = pixRotateOrth(pix, quarter);
            if (!turned) continue;
            pixSetResolution(turned, res, res);
            quarters.push_back(turned);
        }
        cache->ReadAhead(otherDirection, !vertical, std::move(quarters), ReadFramed);
    }
    if (cache && cache->ReadingWith(engine)) cache->Settle();
    if (ReadFramed(engine, vertical, pix, out) && cache) cache->Add(engine, vertical, pix, *out);
    if (ahead) {
        PIX *half = pixRotateOrth(pix, 2);
        if (half) {
            pixSetResolution(half, res, res);
            if (!cache->Has(engine, vertical, half)) {
                LineReading turned;
                if (ReadFramed(engine, vertical, half, &turned)) cache->Add(engine, vertical, half, turned);
            }
            pixDestroy(&half);
        }
    }
    pixDestroy(&pix);
    return true;
}

} // namespace nvhost
