// The rule-line eraser written plainly, one pixel at a time in scan order.
#include "support/reference_eraser.h"

#include <vector>

// In row mode line is y and pos is x, in column mode the reverse.
static bool RefInk(uint8_t *const *rows, bool bRows, int32_t line, int32_t pos)
{
    const int32_t x = bRows ? pos : line, y = bRows ? line : pos;
    return (rows[y][x / 8] & (0x80 >> (x % 8))) != 0;
}

static void RefClear(uint8_t *const *rows, bool bRows, int32_t line, int32_t pos)
{
    const int32_t x = bRows ? pos : line, y = bRows ? line : pos;
    rows[y][x / 8] = static_cast<uint8_t>(rows[y][x / 8] & ~(0x80 >> (x % 8)));
}

int ReferenceEraseRuleLines(COrtImage &img, int32_t rowMode)
{
    const bool bRows = rowMode != 0;
    const int32_t res = bRows ? img.m_nYRes : img.m_nXRes;
    // At 300 dpi m is 23, so a recorded run needs more than 46 ink pixels.
    const int64_t m = static_cast<int64_t>(res) * 23 / 300;
    // Both modes leave out the bottom image row: as a line in row mode, as the last position in
    // column mode.
    const int32_t nLines = bRows ? img.m_nHeight - 1 : img.m_nWidth;
    const int32_t nLength = bRows ? img.m_nWidth : img.m_nHeight - 1;
    struct Point {
        int32_t pos, line;
    };
    std::vector<Point> runs;
    // The run state carries over from line to line: ink at the end of one line joins ink opening
    // the next, and start keeps the earlier line.
    int64_t runLen = 0;
    bool inRun = false;
    Point start = {0, 0};
    for (int32_t line = 0; line < nLines; ++line) {
        for (int32_t pos = 0; pos < nLength; ++pos) {
            if (RefInk(img.m_ppRows, bRows, line, pos)) {
                if (!inRun)
                    start = {pos, line};
                ++runLen;
                inRun = true;
            } else {
                const int64_t n = runLen;
                runLen = 0;
                inRun = false;
                // Only a white pixel that ends a run records it (n > 0
                // matters only for a negative resolution).
                if (n > 0 && n > 2 * m) {
                    runs.push_back(start);
                    runs.push_back({pos, line});
                }
            }
        }
    }
    const int64_t L = static_cast<int64_t>(nLength) * 80 / 100;
    for (size_t i = 0; i + 1 < runs.size(); i += 2) {
        // For nLength 1000 the positions must lie more than 800 apart. A run from 900 to 50 on the
        // next line clears nothing. The white pixel at e.pos is excluded.
        const Point s = runs[i], e = runs[i + 1];
        if (e.pos - s.pos > L && s.pos < e.pos)
            for (int32_t p = s.pos; p < e.pos; ++p)
                RefClear(img.m_ppRows, bRows, s.line, p);
    }
    return 1;
}
