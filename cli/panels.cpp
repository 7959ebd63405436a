// Finding the panels of a photograph (a sign, a card) and binarising each
// against its own colour; see panels.h.
#include "panels.h"

#include "page_io.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace nvcli {

namespace {

// Region growing on the reduced copy: a step to a neighbour is taken when
// no channel changes by more than kStep, and the region's mean stays
// within a distance of the new pixel in every channel (kFromMeans). The
// first keeps a region from crossing an edge, the second from creeping
// along a gradient (a blurred background) into everything. The regions are
// grown twice: near the mean, as a printed sign or a card in even light
// is, and further, as a lit sign photographed at night is, bright at one
// end and dim at the other (on the photo classes of the generator the far
// distance alone lost six signs that the near one found, split from
// clutter they then joined; on a real lit sign the near one alone breaks
// the sign into pieces).
constexpr int32_t kStep = 10;
constexpr int32_t kFromMeans[] = {28, 60};

// A panel found again by a later growing, its box and one found before
// overlapping over more than this part of the larger, is the same panel,
// and not read twice; a lit sign that the near growing found in part is
// found whole by the far one, and both are kept (on a card in a blurred
// scene the far growing takes some of the scene for the card).
constexpr double kSamePanel = 0.8;

// A region smaller than this part of the reduced copy is no panel.
constexpr double kLeastPart = 0.01;

// Pieces of ink smaller than this many pixels (specks, noise) are not
// weighed as strokes.
constexpr int32_t kLeastPiece = 20;

// A piece of ink this many times as long as it is wide is a line (a wire,
// the grid of a tiled wall, the edge of a frame), not a glyph of the sign:
// it is erased and not weighed.
constexpr int32_t kMostPieceAspect = 6;

// At most this many regions are examined as panels (the largest), so that
// a page of fine clutter costs no more than a few.
constexpr size_t kMostRegions = 64;

struct Image {
    int32_t w = 0, h = 0, channels = 0;
    std::vector<int32_t> v; // w * h * channels
    int32_t At(int32_t x, int32_t y, int32_t c) const {
        return v[(static_cast<size_t>(y) * w + x) * channels + c];
    }
};

// `plain` (8 or 32 bits) reduced by `f`: the mean of each f x f square.
Image Reduced(Pix *plain, int32_t f) {
    Image out;
    const int32_t W = pixGetWidth(plain), H = pixGetHeight(plain);
    out.channels = pixGetDepth(plain) == 32 ? 3 : 1;
    out.w = W / f;
    out.h = H / f;
    out.v.assign(static_cast<size_t>(out.w) * out.h * out.channels, 0);
    const l_int32 wpl = pixGetWpl(plain);
    const l_uint32 *data = pixGetData(plain);
    for (int32_t y = 0; y < out.h * f; ++y) {
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        const size_t row = static_cast<size_t>(y / f) * out.w;
        for (int32_t x = 0; x < out.w * f; ++x) {
            int32_t *o = &out.v[(row + x / f) * out.channels];
            if (out.channels == 3) {
                l_int32 r, g, b;
                extractRGBValues(line[x], &r, &g, &b);
                o[0] += r;
                o[1] += g;
                o[2] += b;
            } else {
                o[0] += GET_DATA_BYTE(line, x);
            }
        }
    }
    for (int32_t &s : out.v) s /= f * f;
    return out;
}

// The 3 x 3 mean (the edges repeated): the noise of a photograph and of
// its JPEG blocks smoothed away before regions are grown.
Image Smoothed(const Image &in) {
    Image out = in;
    for (int32_t y = 0; y < in.h; ++y)
        for (int32_t x = 0; x < in.w; ++x)
            for (int32_t c = 0; c < in.channels; ++c) {
                int32_t s = 0;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx)
                        s += in.At(std::clamp(x + dx, 0, in.w - 1), std::clamp(y + dy, 0, in.h - 1), c);
                out.v[(static_cast<size_t>(y) * in.w + x) * in.channels + c] = (s + 4) / 9;
            }
    return out;
}

struct Region {
    int32_t count = 0;
    std::array<int64_t, 3> sum{};
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // inclusive
};

// Labels every pixel of `img` with its region (see kStep, kFromMeans).
std::vector<Region> GrowRegions(const Image &img, int32_t fromMean, std::vector<int32_t> *labels) {
    std::vector<Region> regions;
    labels->assign(static_cast<size_t>(img.w) * img.h, -1);
    std::vector<int32_t> queue;
    for (int32_t start = 0; start < img.w * img.h; ++start) {
        if ((*labels)[start] >= 0) continue;
        const int32_t id = static_cast<int32_t>(regions.size());
        Region r;
        r.x0 = r.x1 = start % img.w;
        r.y0 = r.y1 = start / img.w;
        auto add = [&](int32_t p) {
            (*labels)[p] = id;
            ++r.count;
            for (int32_t c = 0; c < img.channels; ++c) r.sum[c] += img.v[static_cast<size_t>(p) * img.channels + c];
            const int32_t x = p % img.w, y = p / img.w;
            r.x0 = std::min(r.x0, x);
            r.x1 = std::max(r.x1, x);
            r.y0 = std::min(r.y0, y);
            r.y1 = std::max(r.y1, y);
            queue.push_back(p);
        };
        queue.clear();
        add(start);
        for (size_t head = 0; head < queue.size(); ++head) {
            const int32_t p = queue[head];
            const int32_t x = p % img.w, y = p / img.w;
            const int32_t next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto &n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= img.w || n[1] >= img.h) continue;
                const int32_t q = n[1] * img.w + n[0];
                if ((*labels)[q] >= 0) continue;
                bool joins = true;
                for (int32_t c = 0; c < img.channels && joins; ++c) {
                    const int64_t v = img.v[static_cast<size_t>(q) * img.channels + c];
                    joins = std::abs(v - img.v[static_cast<size_t>(p) * img.channels + c]) <= kStep &&
                            std::abs(v * r.count - r.sum[c]) <= static_cast<int64_t>(fromMean) * r.count;
                }
                if (joins) add(q);
            }
        }
        regions.push_back(r);
    }
    return regions;
}

struct Point {
    double x, y;
};

double Cross(const Point &o, const Point &a, const Point &b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull (Andrew's monotone chain), counter-clockwise.
std::vector<Point> Hull(std::vector<Point> pts) {
    std::sort(pts.begin(), pts.end(),
              [](const Point &a, const Point &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (pts.size() < 3) return pts;
    std::vector<Point> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
        hull[k++] = pts[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

double Area(const std::vector<Point> &poly) {
    double a = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Point &p = poly[i], &q = poly[(i + 1) % poly.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return std::fabs(a) / 2;
}

// The least area of a rectangle around the hull, in any direction (one of
// its sides lies along an edge of the hull).
double LeastRectangle(const std::vector<Point> &hull) {
    double best = -1;
    for (size_t i = 0; i < hull.size(); ++i) {
        const Point &p = hull[i], &q = hull[(i + 1) % hull.size()];
        const double len = std::hypot(q.x - p.x, q.y - p.y);
        if (len == 0) continue;
        const double ux = (q.x - p.x) / len, uy = (q.y - p.y) / len;
        double lo = 1e18, hi = -1e18, lo2 = 1e18, hi2 = -1e18;
        for (const Point &h : hull) {
            const double a = h.x * ux + h.y * uy, b = -h.x * uy + h.y * ux;
            lo = std::min(lo, a);
            hi = std::max(hi, a);
            lo2 = std::min(lo2, b);
            hi2 = std::max(hi2, b);
        }
        const double area = (hi - lo) * (hi2 - lo2);
        if (best < 0 || area < best) best = area;
    }
    return best;
}

// A region's outline within its box (one pixel of border around): the
// region, closed over gaps of two pixels (glyphs that reach the panel's
// edge leave notches), its holes filled.
struct Outline {
    int32_t x0 = 0, y0 = 0, w = 0, h = 0; // the grid's origin in the reduced copy, its size
    std::vector<uint8_t> region, filled;
    uint8_t Filled(int32_t x, int32_t y) const {
        x -= x0;
        y -= y0;
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return filled[static_cast<size_t>(y) * w + x];
    }
};

constexpr int32_t kClosing = 2;

void Morph(std::vector<uint8_t> *g, int32_t w, int32_t h, bool dilate) {
    const std::vector<uint8_t> in = *g;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            auto at = [&](int32_t xx, int32_t yy) -> uint8_t {
                if (xx < 0 || yy < 0 || xx >= w || yy >= h) return 0;
                return in[static_cast<size_t>(yy) * w + xx];
            };
            const uint8_t v = at(x, y), l = at(x - 1, y), r = at(x + 1, y), u = at(x, y - 1),
                          d = at(x, y + 1);
            (*g)[static_cast<size_t>(y) * w + x] =
                dilate ? (v | l | r | u | d) : (v & l & r & u & d);
        }
}

Outline OutlineOf(const Region &r, int32_t id, const std::vector<int32_t> &labels, int32_t imgW) {
    Outline o;
    const int32_t pad = kClosing + 1;
    o.x0 = r.x0 - pad;
    o.y0 = r.y0 - pad;
    o.w = r.x1 - r.x0 + 1 + 2 * pad;
    o.h = r.y1 - r.y0 + 1 + 2 * pad;
    o.region.assign(static_cast<size_t>(o.w) * o.h, 0);
    for (int32_t y = r.y0; y <= r.y1; ++y)
        for (int32_t x = r.x0; x <= r.x1; ++x)
            if (labels[static_cast<size_t>(y) * imgW + x] == id)
                o.region[static_cast<size_t>(y - o.y0) * o.w + (x - o.x0)] = 1;
    std::vector<uint8_t> closed = o.region;
    for (int32_t i = 0; i < kClosing; ++i) Morph(&closed, o.w, o.h, true);
    for (int32_t i = 0; i < kClosing; ++i) Morph(&closed, o.w, o.h, false);
    for (size_t i = 0; i < closed.size(); ++i) closed[i] |= o.region[i];
    // Holes: what the grid's border cannot reach outside the closed region.
    std::vector<uint8_t> outside(closed.size(), 0);
    std::vector<int32_t> queue;
    for (int32_t y = 0; y < o.h; ++y)
        for (int32_t x = 0; x < o.w; ++x)
            if ((x == 0 || y == 0 || x == o.w - 1 || y == o.h - 1) && !closed[static_cast<size_t>(y) * o.w + x]) {
                outside[static_cast<size_t>(y) * o.w + x] = 1;
                queue.push_back(y * o.w + x);
            }
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t p = queue[head], x = p % o.w, y = p / o.w;
        const int32_t next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto &n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= o.w || n[1] >= o.h) continue;
            const size_t q = static_cast<size_t>(n[1]) * o.w + n[0];
            if (outside[q] || closed[q]) continue;
            outside[q] = 1;
            queue.push_back(static_cast<int32_t>(q));
        }
    }
    o.filled.resize(closed.size());
    for (size_t i = 0; i < closed.size(); ++i) o.filled[i] = !outside[i];
    return o;
}

// Otsu's threshold of a histogram of 256 bins: values above it are ink.
int32_t OtsuThreshold(const std::array<int64_t, 256> &hist) {
    int64_t total = 0;
    double sumAll = 0;
    for (int32_t i = 0; i < 256; ++i) {
        total += hist[i];
        sumAll += static_cast<double>(i) * static_cast<double>(hist[i]);
    }
    if (total == 0) return 255;
    double best = -1, sumBelow = 0;
    int64_t below = 0;
    int32_t threshold = 0;
    for (int32_t t = 0; t < 256; ++t) {
        below += hist[t];
        sumBelow += static_cast<double>(t) * static_cast<double>(hist[t]);
        if (below == 0 || below == total) continue;
        const double wb = static_cast<double>(below) / static_cast<double>(total), wa = 1 - wb;
        const double mb = sumBelow / static_cast<double>(below);
        const double ma = (sumAll - sumBelow) / static_cast<double>(total - below);
        const double between = wb * wa * (mb - ma) * (mb - ma);
        if (between > best) {
            best = between;
            threshold = t;
        }
    }
    return threshold;
}

// What the ink of a panel is made of: its pieces (4-connected) of
// kLeastPiece pixels or more, but for lines (see kMostPieceAspect) and
// pieces longer than `longest` (no glyph of the panel is), which are erased
// from the ink and not weighed.
struct Pieces {
    int32_t count = 0;
    // The median longer side of the pieces over their mean thickness
    // (twice their area over their edge pixels): strokes are several times
    // as long as they are thick, a disc or a square about twice.
    double strokeRatio = 0;
    // The part of their area in solid pieces (filling more than
    // kSolidFill of their box: a window, a dot of foliage, a lamp).
    double solidPart = 0;
};

// A piece of ink filling more of its box than this is solid: a disc fills
// 0.79, a square all; the pieces of a glyph, strokes that cross and bend,
// fill a third to a half.
constexpr double kSolidFill = 0.65;

Pieces PiecesOf(std::vector<uint8_t> *inkGrid, int32_t w, int32_t h, int32_t longest) {
    std::vector<uint8_t> &ink = *inkGrid;
    std::vector<int32_t> label(ink.size(), -1);
    std::vector<int32_t> sizes, queue;
    int64_t area = 0, edge = 0, solid = 0;
    auto isInk = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < w && y < h && ink[static_cast<size_t>(y) * w + x];
    };
    for (int32_t start = 0; start < w * h; ++start) {
        if (!ink[start] || label[start] >= 0) continue;
        queue.clear();
        queue.push_back(start);
        label[start] = start;
        int32_t x0 = w, y0 = h, x1 = -1, y1 = -1, a = 0, e = 0;
        for (size_t head = 0; head < queue.size(); ++head) {
            const int32_t p = queue[head], x = p % w, y = p / w;
            ++a;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
            const int32_t next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            bool border = false;
            for (const auto &n : next) {
                if (!isInk(n[0], n[1])) {
                    border = true;
                    continue;
                }
                const int32_t q = n[1] * w + n[0];
                if (label[q] < 0) {
                    label[q] = start;
                    queue.push_back(q);
                }
            }
            if (border) ++e;
        }
        const int32_t longSide = std::max(x1 - x0, y1 - y0) + 1;
        const int32_t shortSide = std::min(x1 - x0, y1 - y0) + 1;
        if (longSide > longest || longSide > kMostPieceAspect * shortSide) {
            for (int32_t p : queue) ink[p] = 0;
            continue;
        }
        if (a < kLeastPiece) continue;
        area += a;
        edge += e;
        if (a > kSolidFill * longSide * shortSide) solid += a;
        sizes.push_back(longSide);
    }
    Pieces pieces;
    if (sizes.empty() || edge == 0) return pieces;
    pieces.count = static_cast<int32_t>(sizes.size());
    std::nth_element(sizes.begin(), sizes.begin() + static_cast<long>(sizes.size() / 2), sizes.end());
    const double thickness = std::max(1.0, 2.0 * static_cast<double>(area) / static_cast<double>(edge));
    pieces.strokeRatio = sizes[sizes.size() / 2] / thickness;
    pieces.solidPart = static_cast<double>(solid) / static_cast<double>(area);
    return pieces;
}

// The panel's own colour near each pixel of its box in the reduced copy:
// the mean of the region's pixels within kGroundRadius, so that a lit box
// brighter at its centre, or a sign in uneven light, is measured against
// the colour around each glyph, not against its mean (the region's mean
// where none is that near).
constexpr int32_t kGroundRadius = 4;

struct Ground {
    int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<int32_t> colour; // w * h * 3
    std::array<int32_t, 3> mean{};
    const int32_t *At(int32_t x, int32_t y) const {
        x -= x0;
        y -= y0;
        if (x < 0 || y < 0 || x >= w || y >= h) return mean.data();
        return &colour[(static_cast<size_t>(y) * w + x) * 3];
    }
};

Ground GroundOf(const Region &r, int32_t id, const std::vector<int32_t> &labels, const Image &img) {
    Ground g;
    g.x0 = r.x0;
    g.y0 = r.y0;
    g.w = r.x1 - r.x0 + 1;
    g.h = r.y1 - r.y0 + 1;
    for (int32_t c = 0; c < img.channels; ++c)
        g.mean[c] = static_cast<int32_t>(r.sum[c] / std::max(1, r.count));
    // Sums over the region's pixels, as tables of sums from the box's corner.
    const int32_t sw = g.w + 1, sh = g.h + 1;
    std::vector<int64_t> sums(static_cast<size_t>(sw) * sh * 4, 0);
    auto cell = [&](int32_t x, int32_t y) { return &sums[(static_cast<size_t>(y) * sw + x) * 4]; };
    for (int32_t y = 0; y < g.h; ++y)
        for (int32_t x = 0; x < g.w; ++x) {
            const size_t p = static_cast<size_t>(y + g.y0) * img.w + (x + g.x0);
            const bool in = labels[p] == id;
            int64_t *o = cell(x + 1, y + 1);
            const int64_t *a = cell(x, y + 1), *b = cell(x + 1, y), *d = cell(x, y);
            for (int32_t c = 0; c < 4; ++c) {
                const int64_t v = !in ? 0 : c == 3 ? 1 : c < img.channels ? img.v[p * img.channels + c] : 0;
                o[c] = v + a[c] + b[c] - d[c];
            }
        }
    g.colour.assign(static_cast<size_t>(g.w) * g.h * 3, 0);
    for (int32_t y = 0; y < g.h; ++y)
        for (int32_t x = 0; x < g.w; ++x) {
            const int32_t xa = std::max(0, x - kGroundRadius), xb = std::min(g.w, x + kGroundRadius + 1);
            const int32_t ya = std::max(0, y - kGroundRadius), yb = std::min(g.h, y + kGroundRadius + 1);
            int64_t t[4];
            for (int32_t c = 0; c < 4; ++c)
                t[c] = cell(xb, yb)[c] - cell(xa, yb)[c] - cell(xb, ya)[c] + cell(xa, ya)[c];
            int32_t *o = &g.colour[(static_cast<size_t>(y) * g.w + x) * 3];
            for (int32_t c = 0; c < 3; ++c)
                o[c] = t[3] > 0 ? static_cast<int32_t>(t[c] / t[3]) : g.mean[c];
        }
    return g;
}

} // namespace

void DestroyPanels(std::vector<Panel> *panels) {
    for (Panel &p : *panels) pixDestroy(&p.ink);
    panels->clear();
}

std::vector<Panel> FindPanels(Pix *page, int32_t most) {
    std::vector<Panel> panels;
    if (!page || most <= 0 || pixGetDepth(page) == 1) return panels;
    PIX *plain = NormaliseDepth(page);
    if (!plain || pixGetDepth(plain) == 1) {
        pixDestroy(&plain);
        return panels;
    }
    const int32_t W = pixGetWidth(plain), H = pixGetHeight(plain);
    const int32_t f = std::max(1, (std::max(W, H) + kPanelWorkSide - 1) / kPanelWorkSide);
    if (W / f < 8 || H / f < 8) {
        pixDestroy(&plain);
        return panels;
    }
    const Image img = Smoothed(Reduced(plain, f));
    const double workArea = static_cast<double>(img.w) * img.h;
    const l_int32 wpl = pixGetWpl(plain);
    const l_uint32 *data = pixGetData(plain);
    const bool colour = img.channels == 3;
    std::vector<int32_t> labels;
    for (int32_t fromMean : kFromMeans) {
        const size_t before = panels.size();
        const std::vector<Region> regions = GrowRegions(img, fromMean, &labels);

        std::vector<int32_t> order;
        for (size_t i = 0; i < regions.size(); ++i)
            if (regions[i].count >= kLeastPart * workArea) order.push_back(static_cast<int32_t>(i));
        std::sort(order.begin(), order.end(),
                  [&](int32_t a, int32_t b) { return regions[a].count > regions[b].count; });
        if (order.size() > kMostRegions) order.resize(kMostRegions);

        for (int32_t id : order) {
            const Region &r = regions[id];
            const Outline o = OutlineOf(r, id, labels, img.w);
            std::vector<Point> corners;
            int64_t filled = 0, holes = 0;
            for (int32_t y = 0; y < o.h; ++y) {
                int32_t first = -1, last = -1;
                for (int32_t x = 0; x < o.w; ++x) {
                    const size_t i = static_cast<size_t>(y) * o.w + x;
                    if (!o.filled[i]) continue;
                    ++filled;
                    holes += !o.region[i];
                    if (first < 0) first = x;
                    last = x;
                }
                if (first < 0) continue;
                for (int32_t x : {first, last + 1})
                    for (int32_t yy : {y, y + 1}) corners.push_back({static_cast<double>(x), static_cast<double>(yy)});
            }
            const std::vector<Point> hull = Hull(corners);
            const double hullArea = Area(hull);
            const double rect = LeastRectangle(hull);
            if (hullArea <= 0 || rect <= 0) continue;
            const double holePart = static_cast<double>(holes) / static_cast<double>(filled);
            if (hullArea / rect < kPanelRectangularity || static_cast<double>(filled) / hullArea < kPanelSolidity ||
                holePart < kPanelLeastHoles || holePart > kPanelMostHoles ||
                hullArea / workArea >= kPanelMostCover)
                continue;

            // The panel at full size: a pixel of the page is in it when the
            // outline holds it and the pixels half a reduced pixel away each
            // side, so that the panel's own edge (blurred, antialiased) is
            // left out.
            const int32_t px0 = r.x0 * f, py0 = r.y0 * f;
            const int32_t px1 = std::min(W - 1, (r.x1 + 1) * f - 1);
            const int32_t py1 = std::min(H - 1, (r.y1 + 1) * f - 1);
            if (px1 <= px0 || py1 <= py0) continue;
            const int32_t bw = px1 - px0 + 1, bh = py1 - py0 + 1;
            const int32_t e = std::max(1, f / 2);
            const Ground ground = GroundOf(r, id, labels, img);
            std::vector<uint8_t> inside(static_cast<size_t>(bw) * bh, 0), distance(inside.size(), 0);
            std::array<int64_t, 256> hist{};
            for (int32_t y = py0; y <= py1; ++y) {
                const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
                for (int32_t x = px0; x <= px1; ++x) {
                    auto held = [&](int32_t xx, int32_t yy) {
                        return o.Filled(std::clamp(xx, 0, W - 1) / f, std::clamp(yy, 0, H - 1) / f);
                    };
                    if (!(held(x - e, y - e) && held(x + e, y - e) && held(x - e, y + e) && held(x + e, y + e)))
                        continue;
                    const int32_t *mean = ground.At(x / f, y / f);
                    int32_t d = 0;
                    if (colour) {
                        l_int32 cr, cg, cb;
                        extractRGBValues(line[x], &cr, &cg, &cb);
                        d = std::max({std::abs(cr - mean[0]), std::abs(cg - mean[1]), std::abs(cb - mean[2])});
                    } else {
                        d = std::abs(static_cast<int32_t>(GET_DATA_BYTE(line, x)) - mean[0]);
                    }
                    const size_t i = static_cast<size_t>(y - py0) * bw + (x - px0);
                    inside[i] = 1;
                    distance[i] = static_cast<uint8_t>(std::min(255, d));
                    ++hist[distance[i]];
                }
            }
            const int32_t threshold = OtsuThreshold(hist);
            std::vector<uint8_t> ink(inside.size(), 0);
            int64_t inkCount = 0, insideCount = 0;
            for (size_t i = 0; i < ink.size(); ++i) {
                insideCount += inside[i];
                ink[i] = inside[i] && distance[i] > threshold;
                inkCount += ink[i];
            }
            if (insideCount == 0 || inkCount == 0) continue;
            // A glyph of a sign is at most as long as the panel is wide.
            const Pieces pieces = PiecesOf(&ink, bw, bh, std::min(bw, bh));
            const double strokes = pieces.strokeRatio;
            if (pieces.count == 0 || pieces.solidPart > kPanelMostSolid) continue;

            // The ink on white, a margin of a tenth of the panel around it.
            const int32_t margin = std::max(8, std::max(bw, bh) / 10);
            PIX *out = pixCreate(bw + 2 * margin, bh + 2 * margin, 1);
            if (!out) break;
            for (int32_t y = 0; y < bh; ++y) {
                l_uint32 *line = pixGetData(out) + static_cast<size_t>(y + margin) * pixGetWpl(out);
                for (int32_t x = 0; x < bw; ++x)
                    if (ink[static_cast<size_t>(y) * bw + x]) SET_DATA_BIT(line, x + margin);
            }
            pixCopyResolution(out, plain);
            Panel p;
            p.ink = out;
            p.x = px0 - margin;
            p.y = py0 - margin;
            p.left = px0;
            p.top = py0;
            p.right = px1;
            p.bottom = py1;
            p.strokeRatio = strokes;
            bool again = false;
            for (size_t i = 0; i < before && !again; ++i) {
                const Panel &q = panels[i];
                const int64_t ow = std::min(p.right, q.right) - std::max(p.left, q.left) + 1;
                const int64_t oh = std::min(p.bottom, q.bottom) - std::max(p.top, q.top) + 1;
                const int64_t larger =
                    std::max(static_cast<int64_t>(p.right - p.left + 1) * (p.bottom - p.top + 1),
                             static_cast<int64_t>(q.right - q.left + 1) * (q.bottom - q.top + 1));
                again = ow > 0 && oh > 0 && static_cast<double>(ow * oh) > kSamePanel * static_cast<double>(larger);
            }
            if (again) {
                pixDestroy(&p.ink);
                continue;
            }
            panels.push_back(p);
        }
    }
    pixDestroy(&plain);
    std::stable_sort(panels.begin(), panels.end(),
                     [](const Panel &a, const Panel &b) { return a.strokeRatio > b.strokeRatio; });
    while (static_cast<int32_t>(panels.size()) > most) {
        pixDestroy(&panels.back().ink);
        panels.pop_back();
    }
    return panels;
}

} // namespace nvcli
