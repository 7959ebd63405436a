#include "support/glyph_recogniser.h"

#include <algorithm>
#include <cstring>

namespace {

// The pseudo-glyphs, '#' for ink. They are made of bars like the strokes of
// a CJK character; each was kept only if it stays kMinGlyphDistance cells
// away from every glyph of the set in all eight positions of the square.
const char *const kGlyphs[kGlyphCount][kGlyphGrid] = {
    {"...#...", "...#...", "#..#...", "#######", "####...", "#......", "#......"},
    {"....###", "...####", ".....#.", ".....#.", "...#.#.", "#######", "...#..."},
    {"#......", "#......", "#...###", "#....#.", "#....#.", "#....#.", "######."},
    {"..#....", "..#....", "..#....", "..#####", "#######", "..##..#", "..###.#"},
    {"###.#..", "#..##..", "#..##..", "######.", "....#.#", "......#", "......#"},
    {".####..", ".##....", ".######", "######.", ".##....", ".##....", ".##...."},
    {"...####", "#......", "#......", "#......", "#.####.", "#......", "#######"},
    {"...####", "..#....", "#.#....", "#.#....", "#.#....", "######.", "#.#...."},
    {".#....#", ".#....#", "#######", ".#.....", ".#...#.", ".....#.", ".....#."},
    {"....#..", ".######", "#.####.", "#...#..", "#...#..", "#......", "..###.."},
    {"...###.", "....#..", "..#.#..", "..#.#..", "..#.#.#", "#####.#", "..#...#"},
    {"....###", "###..#.", ".#...#.", ".#.....", "...#...", ".#####.", "...#..."},
    {"..#.###", "..#.#.#", "..#.#.#", ".#..#.#", "#####.#", ".#..#.#", "......#"},
    {".#..###", ".#.....", ".#.###.", ".#.....", "#####..", "..#....", "..#...."},
    {"...####", ".######", "....#..", "....##.", "#...###", "#...##.", "#......"},
    {"......#", "#######", "...####", ".######", ".....##", ".....##", ".....#."},
    {"#####..", "#......", "#.#####", ".....#.", "....##.", "....##.", "....##."},
    {"...#...", "...#...", "#######", "#......", "#..#.#.", "#..#.#.", "#..#.#."},
    {"######.", ".#.....", ".#.....", ".###...", "..#####", "..####.", "..#...."},
    {".....#.", ".....##", ".....##", "...#.##", "#######", "..##...", "..##..."},
    {"..###..", "#####..", "#..###.", "#...###", "#......", "#......", "#......"},
    {".....#.", "..##.#.", "..#####", "..##.#.", "..#..#.", "###..#.", ".....#."},
    {"#######", "....#..", "#####..", ".#..#..", ".#..##.", ".#..##.", ".#...#."},
    {".#.....", ".#..#..", ".#..#..", "..#.#..", "#######", "..#.#..", "..#...."},
    {"..#...#", "..#..##", "..#..##", "..#..##", "###..#.", ".##..#.", ".######"},
    {"#...#..", "#####..", "#..##..", "#..##.#", "#..#..#", "#..####", "#......"},
    {".####..", "...###.", "....#..", "....#.#", "#####.#", "....#.#", "#####.."},
    {"#######", "......#", "..###.#", ".....##", "..#####", ".....#.", ".....#."},
    {".####..", "..#####", "...####", "...#...", "...#...", "...#...", "#######"},
    {"......#", "...#..#", "...#..#", "...#.##", "...#.##", "#######", "...#.##"},
    {".####..", "....#..", "#####..", "######.", "..#....", "..#....", "..#####"},
    {"...####", "...####", "#####..", "....#..", "....#..", "....#..", "..#####"},
};

}  // namespace

bool GlyphCell(int id, int row, int col)
{
    if (id < 0 || id >= kGlyphCount || row < 0 || row >= kGlyphGrid || col < 0 || col >= kGlyphGrid)
        return false;
    return kGlyphs[id][row][col] == '#';
}

bool TransformedGlyphCell(int id, int t, int row, int col)
{
    // Look the cell up backwards: undo the turns one clockwise quarter at a
    // time (cell (r, c) of a turned pattern is cell (N-1-c, r) before the
    // turn), then the mirror.
    const int n = kGlyphGrid;
    for (int k = 0; k < (t & 3); ++k) {
        const int r = n - 1 - col;
        col = row;
        row = r;
    }
    if (t >= 4)
        col = n - 1 - col;
    return GlyphCell(id, row, col);
}

int GlyphDistance(int a, int t, int b)
{
    int d = 0;
    for (int r = 0; r < kGlyphGrid; ++r)
        for (int c = 0; c < kGlyphGrid; ++c)
            d += TransformedGlyphCell(a, t, r, c) != GlyphCell(b, r, c);
    return d;
}

// ---- recognition ------------------------------------------------------------

namespace {

// Sample points per cell side when a box is laid over the template grid.
constexpr int kSamples = 4;
// Glyphs that are matched again with the grid moved.
constexpr int kRefined = 3;
// byDistance = kDistanceFloor + kDistanceScale * mean cell error.
constexpr int kDistanceFloor = 4;
constexpr int kDistanceScale = 300;

// The image seen along its lines: u runs along the reading direction (x for
// a horizontal line, y for a vertical column), v across it.
struct LineView {
    int nWidth, nHeight;
    uint8_t *const *ppRows;
    bool bVertical;

    int Along() const { return bVertical ? nHeight : nWidth; }
    int Across() const { return bVertical ? nWidth : nHeight; }
    bool Ink(int x, int y) const { return (ppRows[y][x >> 3] >> (7 - (x & 7))) & 1; }
    bool InkUV(int u, int v) const { return bVertical ? Ink(v, u) : Ink(u, v); }
};

struct Span {
    int nFirst, nLast;
};

// Runs of consecutive true entries of marks.
std::vector<Span> Runs(const std::vector<bool> &marks)
{
    std::vector<Span> runs;
    const int n = static_cast<int>(marks.size());
    for (int i = 0; i < n;) {
        if (!marks[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < n && marks[j + 1])
            ++j;
        runs.push_back({i, j});
        i = j + 1;
    }
    return runs;
}

// The text band: of the runs of inked lines across the image (rows for a
// horizontal line, columns for a vertical one), the one holding the most
// ink. A rule under the line, a rule beside a column or a scrap of the next
// line lies in a band of its own, parted from the characters by blank
// lines, and is left out.
Span FindTextBand(const LineView &view)
{
    const int nAlong = view.Along(), nAcross = view.Across();
    std::vector<int> ink(nAcross, 0);
    int nMost = 0;
    for (int v = 0; v < nAcross; ++v) {
        for (int u = 0; u < nAlong; ++u)
            ink[v] += view.InkUV(u, v);
        if (ink[v] > nMost)
            nMost = ink[v];
    }
    // A line with under 2 % of the ink of the fullest line does not join
    // bands: a speck between the characters and an underline does not make
    // them one band.
    std::vector<bool> inked(nAcross, false);
    for (int v = 0; v < nAcross; ++v)
        inked[v] = ink[v] > nMost / 50;
    Span best = {0, -1};
    int64_t bestInk = -1;
    for (const Span &s : Runs(inked)) {
        int64_t n = 0;
        for (int v = s.nFirst; v <= s.nLast; ++v)
            n += ink[v];
        if (n > bestInk) {
            bestInk = n;
            best = s;
        }
    }
    return best;
}

// Character boxes in (u, v) within the text band: along the line, positions
// with ink, parted by blank positions; across it, the longest run of inked
// lines within those positions, so that specks above or below a character
// stay out of its box.
std::vector<OrientRect> FindBoxesUV(const LineView &view)
{
    std::vector<OrientRect> boxes;  // left/right: u, top/bottom: v
    const Span band = FindTextBand(view);
    if (band.nLast < band.nFirst)
        return boxes;
    const int nAlong = view.Along(), nAcross = view.Across();
    std::vector<bool> inkedAlong(nAlong, false);
    for (int u = 0; u < nAlong; ++u)
        for (int v = band.nFirst; v <= band.nLast && !inkedAlong[u]; ++v)
            inkedAlong[u] = view.InkUV(u, v);

    for (const Span &run : Runs(inkedAlong)) {
        std::vector<bool> inkedAcross(nAcross, false);
        for (int v = band.nFirst; v <= band.nLast; ++v)
            for (int u = run.nFirst; u <= run.nLast && !inkedAcross[v]; ++u)
                inkedAcross[v] = view.InkUV(u, v);
        Span best = {0, -1};
        for (const Span &s : Runs(inkedAcross))
            if (s.nLast - s.nFirst > best.nLast - best.nFirst)
                best = s;
        if (best.nLast < best.nFirst)
            continue;
        // Trim the run to the ink inside the chosen lines.
        int u0 = run.nLast, u1 = run.nFirst;
        for (int u = run.nFirst; u <= run.nLast; ++u)
            for (int v = best.nFirst; v <= best.nLast; ++v)
                if (view.InkUV(u, v)) {
                    if (u < u0)
                        u0 = u;
                    if (u > u1)
                        u1 = u;
                    break;
                }
        boxes.push_back({u0, best.nFirst, u1, best.nLast});
    }

    // Specks and bars are no characters: a box whose longer side is under a
    // quarter of the tallest box across the line (a speck), or more than
    // four times its shorter side (a rule across the line, a frame's edge,
    // a sliver of a character cut by the edge of the image). The characters
    // of the set are square.
    int nLargest = 0;
    for (const OrientRect &b : boxes)
        if (b.bottom - b.top + 1 > nLargest)
            nLargest = b.bottom - b.top + 1;
    std::vector<OrientRect> kept;
    for (const OrientRect &b : boxes) {
        const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
        const int nLong = w > h ? w : h, nShort = w > h ? h : w;
        if (nLong * 4 >= nLargest && nLong <= 4 * nShort)
            kept.push_back(b);
    }
    return kept;
}

// The glyphs as cell tables, built once from the patterns.
struct GlyphTable {
    uint8_t cells[kGlyphCount][kGlyphGrid * kGlyphGrid];
};

const GlyphTable &Glyphs()
{
    static const GlyphTable table = [] {
        GlyphTable t;
        for (int id = 0; id < kGlyphCount; ++id)
            for (int i = 0; i < kGlyphGrid * kGlyphGrid; ++i)
                t.cells[id][i] = GlyphCell(id, i / kGlyphGrid, i % kGlyphGrid) ? 1 : 0;
        return t;
    }();
    return table;
}

// Ink coverage of each template cell when the box is stretched over the
// grid: the number of inked points among kSamples x kSamples sample points
// per cell, the points moved by (dx, dy) pixels and kept inside the box.
void CellCoverage(const LineView &view, const OrientRect &box, int dx, int dy, int coverage[kGlyphGrid * kGlyphGrid])
{
    const int bw = box.right - box.left + 1, bh = box.bottom - box.top + 1;
    constexpr int nPoints = kGlyphGrid * kSamples;
    int xs[nPoints], ys[nPoints];
    for (int i = 0; i < nPoints; ++i) {
        const int x = box.left + (2 * i + 1) * bw / (2 * nPoints) + dx;
        const int y = box.top + (2 * i + 1) * bh / (2 * nPoints) + dy;
        xs[i] = x < box.left ? box.left : x > box.right ? box.right : x;
        ys[i] = y < box.top ? box.top : y > box.bottom ? box.bottom : y;
    }
    for (int i = 0; i < kGlyphGrid * kGlyphGrid; ++i)
        coverage[i] = 0;
    for (int i = 0; i < nPoints; ++i) {
        const uint8_t *row = view.ppRows[ys[i]];
        int *cells = coverage + (i / kSamples) * kGlyphGrid;
        for (int j = 0; j < nPoints; ++j)
            cells[j / kSamples] += (row[xs[j] >> 3] >> (7 - (xs[j] & 7))) & 1;
    }
}

// Cell error of glyph id against the coverage, in sample points: a cell of
// ink counts the points it misses, a cell of paper the points it holds.
int TemplateError(const GlyphTable &table, int id, const int coverage[kGlyphGrid * kGlyphGrid])
{
    const uint8_t *cells = table.cells[id];
    int err = 0;
    for (int i = 0; i < kGlyphGrid * kGlyphGrid; ++i)
        err += cells[i] ? kSamples * kSamples - coverage[i] : coverage[i];
    return err;
}

int InkInRow(const LineView &view, const OrientRect &box, int y)
{
    int n = 0;
    for (int x = box.left; x <= box.right; ++x)
        n += view.Ink(x, y);
    return n;
}

int InkInColumn(const LineView &view, const OrientRect &box, int x)
{
    int n = 0;
    for (int y = box.top; y <= box.bottom; ++y)
        n += view.Ink(x, y);
    return n;
}

// Frayed edges: a border line of the box holding under a third of the ink
// of the line inside it is a few stray pixels outside the strokes; it is
// dropped (at most two lines a side) so that the grid sits on the strokes.
OrientRect TrimFrayedEdges(const LineView &view, OrientRect box)
{
    for (int k = 0; k < 2; ++k) {
        if (box.right - box.left >= 2 && 3 * InkInColumn(view, box, box.left) < InkInColumn(view, box, box.left + 1))
            ++box.left;
        if (box.right - box.left >= 2 && 3 * InkInColumn(view, box, box.right) < InkInColumn(view, box, box.right - 1))
            --box.right;
        if (box.bottom - box.top >= 2 && 3 * InkInRow(view, box, box.top) < InkInRow(view, box, box.top + 1))
            ++box.top;
        if (box.bottom - box.top >= 2 && 3 * InkInRow(view, box, box.bottom) < InkInRow(view, box, box.bottom - 1))
            --box.bottom;
    }
    return box;
}

GlyphReading MatchBox(const LineView &view, const OrientRect &inkBox)
{
    const OrientRect box = TrimFrayedEdges(view, inkBox);
    const GlyphTable &table = Glyphs();
    GlyphReading reading;
    reading.rcBox = inkBox;
    reading.nGlyph = 0;
    // The grid is laid straight on the box first; then the three closest
    // glyphs are tried at eight offsets of a pixel, so that a stroke a pixel
    // off its cell is no error. The closest fit counts.
    int coverage[kGlyphGrid * kGlyphGrid];
    CellCoverage(view, box, 0, 0, coverage);
    int errors[kGlyphCount];
    for (int id = 0; id < kGlyphCount; ++id)
        errors[id] = TemplateError(table, id, coverage);
    int order[kGlyphCount];
    for (int id = 0; id < kGlyphCount; ++id)
        order[id] = id;
    std::partial_sort(order, order + kRefined, order + kGlyphCount,
                      [&](int a, int b) { return errors[a] < errors[b] || (errors[a] == errors[b] && a < b); });
    int nBest = errors[order[0]];
    reading.nGlyph = order[0];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            CellCoverage(view, box, dx, dy, coverage);
            for (int k = 0; k < kRefined; ++k) {
                const int err = TemplateError(table, order[k], coverage);
                if (err < nBest || (err == nBest && order[k] < reading.nGlyph)) {
                    nBest = err;
                    reading.nGlyph = order[k];
                }
            }
        }
    reading.dError = static_cast<double>(nBest) / (kGlyphGrid * kGlyphGrid * kSamples * kSamples);
    reading.wCode = GlyphCode(reading.nGlyph);
    int distance = kDistanceFloor + static_cast<int>(kDistanceScale * reading.dError + 0.5);
    if (distance > 254)
        distance = 254;
    reading.byDistance = static_cast<uint8_t>(distance);
    return reading;
}

}  // namespace

std::vector<GlyphReading> ReadGlyphs(int width, int height, uint8_t *const *rows, uint8_t byDirection)
{
    std::vector<GlyphReading> readings;
    if (width <= 0 || height <= 0 || rows == nullptr)
        return readings;
    const LineView view = {width, height, rows, byDirection != 0};
    for (const OrientRect &uv : FindBoxesUV(view)) {
        const OrientRect box = view.bVertical ? OrientRect{uv.top, uv.left, uv.bottom, uv.right} : uv;
        readings.push_back(MatchBox(view, box));
    }
    return readings;
}

int32_t GlyphRecognize(RecogRequest *pRequest)
{
    if (pRequest == nullptr || pRequest->pfnResultSink == nullptr)
        return 0;
    int32_t nReported = 0;
    for (const GlyphReading &g :
         ReadGlyphs(pRequest->nWidth, pRequest->nHeight, pRequest->ppRows, pRequest->byDirection)) {
        int32_t aux[4] = {g.rcBox.left, g.rcBox.top, g.rcBox.right, g.rcBox.bottom};
        RecogCandidate candidate;
        std::memset(&candidate, 0, sizeof candidate);
        candidate.wCandidateCode = g.wCode;
        candidate.byDistance = g.byDistance;
        if (!pRequest->pfnResultSink(g.wCode, aux, &candidate, 0, 0, 0, pRequest->pUserData))
            break;
        ++nReported;
    }
    return nReported;
}

double MeanGlyphDistance(const std::vector<GlyphReading> &readings)
{
    if (readings.empty())
        return 255.0;
    double sum = 0.0;
    for (const GlyphReading &g : readings)
        sum += g.byDistance;
    return sum / static_cast<double>(readings.size());
}

namespace {

struct SinkRecord {
    uint16_t wCode;
    RecogCandidate candidate;
};

int32_t CollectResult(uint16_t wCode, const void *, const void *pCandidate, intptr_t, intptr_t, intptr_t,
                      void *pUserData)
{
    SinkRecord record;
    record.wCode = wCode;
    std::memcpy(&record.candidate, pCandidate, sizeof record.candidate);
    static_cast<std::vector<SinkRecord> *>(pUserData)->push_back(record);
    return 1;
}

int32_t AnswerOne(void *, void *, void *, void *) { return 1; }

}  // namespace

double ScoreGlyphReading(int width, int height, uint8_t **rows, uint8_t byDirection)
{
    std::vector<SinkRecord> records;
    RecogRequest request;
    std::memset(&request, 0, sizeof request);
    request.nWidth = width;
    request.nHeight = height;
    request.ppRows = rows;
    request.rcArea = {0, 0, width - 1, height - 1};
    request.byDirection = byDirection;
    request.nOptionA = 1;
    request.pUserData = &records;
    request.pfnHook1 = request.pfnHook2 = request.pfnHook3 = AnswerOne;
    request.pfnResultSink = CollectResult;
    GlyphRecognize(&request);

    // The library's score: records with wCode != wCandidateCode add nothing
    // but count; distance 0 means "none"; more than 70 % of those, or no
    // record at all, is no reading.
    const int n = static_cast<int>(records.size());
    int nZero = 0;
    double sum = 0.0;
    for (const SinkRecord &r : records) {
        if (r.wCode != r.candidate.wCandidateCode)
            continue;
        if (r.candidate.byDistance == 0)
            ++nZero;
        else
            sum += r.candidate.byDistance;
    }
    if (n == 0 || nZero > n * 70 / 100)
        return 255.0;
    return sum / (n - nZero);
}
