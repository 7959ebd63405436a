// COrtImage::EraseRuleLines: clears ruling lines (underlines, table rules,
// frames) from a freshly cropped 1-bit sample.
//
// The scan visits the lines (rows in row mode, columns in column mode) in
// order and each line's positions in order, as one long stream of pixels:
// a run of ink that reaches the end of a line goes on at the start of the
// next one. Every run longer than twice the minimum run is recorded as a
// pair of points, its first ink pixel and the white pixel that ends it.
// The erase pass then clears, on the start's line, each recorded run that
// spans more than 80 % of the line length. A run that wrapped into a later
// line ends at a position before its start and is left alone, so a rule
// that crosses the whole sample stays.
//
// The bottom row is neither scanned nor changed in either mode.
//
// The scan reads the pixels 64 at a time. In row mode it looks only for
// the next change between ink and white along the row; in column mode it
// walks the rows once for each band of 64 columns and follows the 64
// columns side by side, then joins each column's leading ink to the run
// that the previous column left open. Both find exactly the runs of the
// pixel-by-pixel scan; only the order in which the pairs are recorded can
// differ in column mode, and each pair is judged on its own.
#include <cstring>

#include "core/bits.h"
#include "core/geometry.h"
#include "core/tuning.h"
#include "image/dib.h"
#include "image/record_array.h"

namespace {

// One end of a recorded run. 8 bytes.
struct RunPoint {
    int32_t position; // along the line: the column in row mode, the row in column mode
    int32_t line;     // the row in row mode, the column in column mode
};

const uint8_t kBitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// Offset of the first set bit, counted from the most significant; w != 0.
inline int32_t FirstSet(uint64_t w) { return __builtin_clzll(w); }

// The n leading bits of a word (1 <= n <= 64).
inline uint64_t LeadingBits(int32_t n) { return n >= 64 ? ~0ULL : ~(~0ULL >> n); }

// The bits after offset q (0 <= q <= 63).
inline uint64_t BitsAfter(int32_t q) { return q >= 63 ? 0 : ~0ULL >> (q + 1); }

// Whether the word holds k or more set bits in a row (1 <= k <= 64): each
// step halves the runs' lengths by keeping the bits whose neighbour len
// places on is set too.
inline bool HasRunOf(uint64_t w, int32_t k)
{
    int32_t len = 1;
    while (2 * len <= k && w != 0) {
        w &= w << len;
        len *= 2;
    }
    if (len < k)
        w &= w << (k - len);
    return w != 0;
}

// The run list with the scan's state, which carries over from one line to
// the next.
struct RunScan {
    CRecordArray<RunPoint> runs;
    int64_t nRecordAbove; // a run is recorded when longer than this
    int32_t nLongRun;     // shortest run recorded when it is 1 to 64 pixels; 0
                          // when every run is (negative resolution, m = 0),
                          // 65 when none within 64 pixels is
    int64_t nLineLength;  // positions per line
    bool bInRun = false;
    RunPoint start = {0, 0};
    int64_t nStartIndex = 0; // start's index in scan order

    int64_t Index(int32_t position, int32_t line) const { return line * nLineLength + position; }

    void Begin(int32_t position, int32_t line)
    {
        bInRun = true;
        start.position = position;
        start.line = line;
        nStartIndex = Index(position, line);
    }

    // The white pixel at (position, line) ends the open run. false when the
    // run list could not grow.
    bool End(int32_t position, int32_t line)
    {
        bInRun = false;
        if (Index(position, line) - nStartIndex <= nRecordAbove)
            return true;
        const RunPoint end = {position, line};
        return runs.Add(start) >= 0 && runs.Add(end) >= 0;
    }

    // A run wholly inside one line, from position p0 to the white pixel at
    // p1.
    bool Record(int32_t p0, int32_t p1, int32_t line)
    {
        if (static_cast<int64_t>(p1) - p0 <= nRecordAbove)
            return true;
        const RunPoint s = {p0, line}, e = {p1, line};
        return runs.Add(s) >= 0 && runs.Add(e) >= 0;
    }
};

// Row mode: rows 0 to height - 2, columns 0 to width - 1 of each.
bool ScanRows(uint8_t *const *rows, int32_t width, int32_t height, RunScan &scan)
{
    for (int32_t y = 0; y + 1 < height; ++y) {
        const uint8_t *row = rows[y];
        for (int32_t x0 = 0; x0 < width; x0 += 64) {
            const int32_t n = width - x0 < 64 ? width - x0 : 64;
            const uint64_t valid = LeadingBits(n);
            const uint64_t word = LoadMsbFirst(row, x0 / 8, (n + 7) / 8) & valid;
            // Outside a run only ink matters, inside one only white.
            if (scan.bInRun ? word == valid : word == 0)
                continue;
            if (scan.nLongRun > 64 || (scan.nLongRun > 0 && !HasRunOf(word, scan.nLongRun))) {
                // No run that starts in this word and ends in it is long
                // enough to record: only the open run's end and the run
                // that reaches the word's end matter.
                if (scan.bInRun && !scan.End(x0 + FirstSet(~word & valid), y))
                    return false;
                const uint64_t tail = ~(word >> (64 - n)); // the trailing ink as low zeros
                if ((tail & 1) == 0)
                    scan.Begin(x0 + n - (tail == 0 ? 64 : __builtin_ctzll(tail)), y);
                continue;
            }
            uint64_t rest = valid; // offsets not yet looked at
            for (;;) {
                if (!scan.bInRun) {
                    const uint64_t ink = word & rest;
                    if (ink == 0)
                        break;
                    const int32_t q = FirstSet(ink);
                    scan.Begin(x0 + q, y);
                    rest = valid & BitsAfter(q);
                } else {
                    const uint64_t white = ~word & rest;
                    if (white == 0)
                        break;
                    const int32_t q = FirstSet(white);
                    if (!scan.End(x0 + q, y))
                        return false;
                    rest = valid & BitsAfter(q);
                }
            }
        }
    }
    return true;
}

// Column mode: columns 0 to width - 1, rows 0 to height - 2 of each. The
// columns are taken in bands of 64. Within a band every column is followed
// on its own from its first white pixel on; the ink above that pixel (the
// column's leading run) belongs to whatever run the previous column left
// open, so it is settled afterwards, column by column in order.
bool ScanColumns(uint8_t *const *rows, int32_t width, int32_t height, RunScan &scan)
{
    const int32_t nPositions = height - 1;
    if (nPositions <= 0)
        return true;
    int32_t runStart[64];  // row where the column's open run began
    int32_t leadEnd[64];   // row of the column's first white pixel
    for (int32_t c0 = 0; c0 < width; c0 += 64) {
        const int32_t n = width - c0 < 64 ? width - c0 : 64;
        const int32_t nBytes = (n + 7) / 8;
        const uint64_t valid = LeadingBits(n);
        uint64_t leading = valid; // columns that have not met white yet
        uint64_t inRun = 0;       // columns in a run after their first white
        for (int32_t y = 0; y < nPositions; ++y) {
            const uint64_t word = LoadMsbFirst(rows[y], c0 / 8, nBytes) & valid;
            if (word == 0 && inRun == 0 && leading == 0)
                continue;
            // Each loop below takes the set bits of m one by one (m & (m - 1)
            // drops the lowest); bit 63 - j stands for column c0 + j.
            for (uint64_t m = leading & ~word; m != 0; m &= m - 1)
                leadEnd[63 - __builtin_ctzll(m)] = y;
            leading &= word;
            for (uint64_t m = inRun & ~word; m != 0; m &= m - 1) {
                const int32_t j = 63 - __builtin_ctzll(m);
                if (!scan.Record(runStart[j], y, c0 + j))
                    return false;
            }
            const uint64_t started = word & ~inRun & ~leading;
            for (uint64_t m = started; m != 0; m &= m - 1)
                runStart[63 - __builtin_ctzll(m)] = y;
            inRun = (inRun & word) | started;
        }

        // Join the columns of the band in scan order.
        for (int32_t j = 0; j < n; ++j) {
            const int32_t col = c0 + j;
            const uint64_t bit = 1ULL << (63 - j);
            if (leading & bit) {
                // Ink from top to bottom: an open run goes on through it,
                // otherwise one starts at its top.
                if (!scan.bInRun)
                    scan.Begin(0, col);
                continue;
            }
            const int32_t e = leadEnd[j];
            if (scan.bInRun) {
                if (!scan.End(e, col))
                    return false;
            } else if (e > 0) {
                if (!scan.Record(0, e, col))
                    return false;
            }
            if (inRun & bit)
                scan.Begin(runStart[j], col);
        }
    }
    return true;
}

// Clears columns p0 to p1 - 1 of a row (p0 < p1).
void ClearRowSpan(uint8_t *row, int32_t p0, int32_t p1)
{
    const int32_t last = p1 - 1;
    const int32_t b0 = p0 >> 3, b1 = last >> 3;
    const uint8_t head = static_cast<uint8_t>(0xFF >> (p0 & 7));          // bits from p0 on
    const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - (last & 7))); // bits up to last
    if (b0 == b1) {
        row[b0] = static_cast<uint8_t>(row[b0] & ~(head & tail));
        return;
    }
    row[b0] = static_cast<uint8_t>(row[b0] & ~head);
    if (b1 > b0 + 1)
        std::memset(row + b0 + 1, 0, static_cast<size_t>(b1 - b0 - 1));
    row[b1] = static_cast<uint8_t>(row[b1] & ~tail);
}

} // namespace

int COrtImage::EraseRuleLines(int32_t rowMode)
{
    const bool bRows = rowMode != 0;
    if (m_ppRows == nullptr)
        return 1; // no pixels, nothing to erase

    RunScan scan;
    const int32_t nMinRun = ScaleRes(bRows ? m_nYRes : m_nXRes, kMinRuleRun);
    scan.nRecordAbove = 2 * static_cast<int64_t>(nMinRun);
    scan.nLongRun = scan.nRecordAbove < 0 ? 0 : (scan.nRecordAbove >= 64 ? 65 : static_cast<int32_t>(scan.nRecordAbove) + 1);
    scan.nLineLength = bRows ? m_nWidth : static_cast<int64_t>(m_nHeight) - 1;
    if (scan.nLineLength < 0)
        scan.nLineLength = 0;

    const bool bScanned = bRows ? ScanRows(m_ppRows, m_nWidth, m_nHeight, scan)
                                : ScanColumns(m_ppRows, m_nWidth, m_nHeight, scan);
    if (!bScanned) {
        scan.runs.RemoveAll();
        return 0; // no pixel has been changed yet
    }
    scan.runs.FreeExtra();

    const int64_t nLimit = scan.nLineLength * kRulePercent / 100;
    uint8_t *const *rows = m_ppRows;
    for (int32_t i = 0; i + 1 < scan.runs.m_nCount; i += 2) {
        const RunPoint s = scan.runs.m_pData[i];
        const RunPoint e = scan.runs.m_pData[i + 1];
        // A run that wrapped into a later line ends before its start.
        if (!(s.position < e.position) || static_cast<int64_t>(e.position) - s.position <= nLimit)
            continue;
        if (bRows) {
            ClearRowSpan(rows[s.line], s.position, e.position);
        } else {
            const int32_t byteIndex = s.line >> 3;
            const uint8_t keep = static_cast<uint8_t>(~kBitMask[s.line & 7]);
            for (int32_t y = s.position; y < e.position; ++y)
                rows[y][byteIndex] = static_cast<uint8_t>(rows[y][byteIndex] & keep);
        }
    }
    scan.runs.RemoveAll();
    return 1;
}
