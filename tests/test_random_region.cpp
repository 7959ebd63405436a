// Random region sampling (SampleRandomRegion): strip mode and window mode,
// the start window, the moves and wraps, the probe budget and the draws made
// from the generator.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/context.h"
#include "region/region.h"
#include "support/bitmap.h"
#include "support/page_draw.h"

namespace {

const OrientRect kZero = {0, 0, 0, 0};
const OrientRect kStale = {7, 7, 9, 9};
const uint32_t kUntouched = 0xC0FFEEu; // generator state before a call

// Runs one pass; returns the status and leaves the samples in the context.
int32_t Sample(OrientContext &ctx, const OrientRect &box, int32_t seed)
{
    ctx.rcContent = box;
    ctx.samples.rcHorzSample = kStale;
    ctx.samples.rcVertSample = kStale;
    ctx.nRandState = kUntouched;
    return SampleRandomRegion(ctx, seed);
}

// Draws the call made since it seeded the generator with seed; -1 when the
// generator was not seeded with it.
int DrawsSince(const OrientContext &ctx, int32_t seed) { return CountDraws(static_cast<uint32_t>(seed), ctx.nRandState); }

void GlyphColumnAt(TestImage &p, int x, int y0, int y1)
{
    DrawTextColumn(p, x, y0, (y1 - y0 - 40) / 52 + 1, 40, 52);
}
void GlyphLineAt(TestImage &p, int y, int x0, int x1) { DrawTextRow(p, x0, y, (x1 - x0 - 40) / 52 + 1, 40, 52); }

// Two text lines 40 rows apart inside the window whose top-left is (x, y):
// probed, that window yields (x, y + 69, x + 400, y + 149).
void TextPatch(TestImage &p, int x, int y)
{
    DrawTextRow(p, x + 20, y + 20, 7, 40, 52);
    DrawTextRow(p, x + 20, y + 100, 7, 40, 52);
}

// Two text columns 40 columns apart inside the window whose top-left is
// (x, y): probed, that window yields the vertical sample (x + 210, y,
// x + 290, y + 400), which shows the window's top and bottom.
void VerticalTextPatch(TestImage &p, int x, int y)
{
    DrawTextColumn(p, x + 300, y + 20, 7, 40, 52);
    DrawTextColumn(p, x + 220, y + 20, 7, 40, 52);
}

struct ModeCase {
    const char *name;
    int width, height, xres, yres;
    OrientRect box;
    std::function<void(TestImage &)> draw;
    int32_t seed;
    int32_t want;
    OrientRect wantHorz, wantVert;
    bool bStrip; // the generator stays untouched
};

void Blank(TestImage &) {}

const ModeCase kModeCases[] = {
    // Mode choice.
    {"one window each way: window mode", 800, 800, 300, 300, {100, 100, 500, 500}, Blank, 5, 1, kZero, kZero,
     false},
    {"a pixel too narrow: vertical strip", 800, 800, 300, 300, {100, 100, 499, 500}, Blank, 5, 1, kZero, kZero,
     true},
    {"a pixel too low: horizontal strip", 800, 800, 300, 300, {100, 100, 500, 499}, Blank, 5, 1, kZero, kZero,
     true},

    // A box narrower than a window gives a vertical strip, also when it is
    // lower than a window too; with n <= 2 the seed's parity picks a half.
    {"narrow and low, even seed: upper half", 800, 800, 300, 300, {100, 100, 399, 399},
     [](TestImage &p) { GlyphColumnAt(p, 200, 100, 460); }, 4, 0, kZero, {100, 100, 399, 249}, true},
    {"narrow and low, odd seed: lower half", 800, 800, 300, 300, {100, 100, 399, 399},
     [](TestImage &p) { GlyphColumnAt(p, 200, 100, 460); }, 7, 0, kZero, {100, 249, 399, 398}, true},
    {"wide and low, even seed: left half", 1200, 800, 300, 300, {100, 100, 999, 399},
     [](TestImage &p) { GlyphLineAt(p, 200, 100, 1000); }, 0, 0, {100, 100, 549, 399}, kZero, true},
    {"wide and low, odd seed: right half", 1200, 800, 300, 300, {100, 100, 999, 399},
     [](TestImage &p) { GlyphLineAt(p, 200, 100, 1000); }, 1, 0, {549, 100, 998, 399}, kZero, true},
    {"strip without text", 800, 800, 300, 300, {100, 100, 399, 399}, Blank, 4, 1, kZero, kZero, true},

    // n = 2 still halves; n = 3 takes slot 0 or 1 by (top + seed) mod 2.
    {"n = 2, even seed", 600, 1000, 300, 300, {100, 100, 399, 900},
     [](TestImage &p) { GlyphColumnAt(p, 200, 100, 900); }, 0, 0, kZero, {100, 100, 399, 500}, true},
    {"n = 2, odd seed", 600, 1000, 300, 300, {100, 100, 399, 900},
     [](TestImage &p) { GlyphColumnAt(p, 200, 100, 900); }, 1, 0, kZero, {100, 500, 399, 900}, true},
    {"n = 3, slot 0", 600, 1400, 300, 300, {100, 100, 399, 1300},
     [](TestImage &p) { GlyphColumnAt(p, 200, 100, 1300); }, 2, 0, kZero, {100, 100, 399, 500}, true},
    {"n = 3, slot 1", 600, 1400, 300, 300, {100, 100, 399, 1300},
     [](TestImage &p) { GlyphColumnAt(p, 200, 100, 1300); }, 3, 0, kZero, {100, 500, 399, 900}, true},
    // n = 7: slot ((100 + seed) mod 6) of seven 400-row slots.
    {"n = 7, seed 0: slot 4", 600, 3000, 300, 300, {100, 100, 399, 2900},
     [](TestImage &p) { GlyphColumnAt(p, 200, 100, 2900); }, 0, 0, kZero, {100, 1700, 399, 2100}, true},
    {"n = 7, seed 1: slot 5", 600, 3000, 300, 300, {100, 100, 399, 2900},
     [](TestImage &p) { GlyphColumnAt(p, 200, 100, 2900); }, 1, 0, kZero, {100, 2100, 399, 2500}, true},
    {"n = 7, seed 2: slot 0", 600, 3000, 300, 300, {100, 100, 399, 2900},
     [](TestImage &p) { GlyphColumnAt(p, 200, 100, 2900); }, 2, 0, kZero, {100, 100, 399, 500}, true},
    {"horizontal, n = 7, seed 3: slot 1", 3000, 600, 300, 300, {100, 100, 2900, 399},
     [](TestImage &p) { GlyphLineAt(p, 200, 100, 2900); }, 3, 0, {500, 100, 900, 399}, kZero, true},

    // Window mode: the start window. Seed 0 centres it on the box's top-left
    // corner and the clamps move it to the box's top-left; seed 32767
    // centres it on the bottom-right corner, the clamps put its right on the
    // box's right and its bottom one row above the box's bottom.
    {"seed 0: the box's top-left", 1200, 1200, 300, 300, {100, 100, 1099, 1099},
     [](TestImage &p) { TextPatch(p, 100, 100); }, 0, 0, {100, 169, 500, 249}, kZero, false},
    {"seed 32767: the box's bottom-right", 1200, 1200, 300, 300, {100, 100, 1099, 1099},
     [](TestImage &p) { TextPatch(p, 699, 698); }, 32767, 0, {699, 767, 1099, 847}, kZero, false},
    {"seed 0, vertical text", 1200, 1200, 300, 300, {100, 100, 1099, 1099},
     [](TestImage &p) { VerticalTextPatch(p, 100, 100); }, 0, 0, kZero, {310, 100, 390, 500}, false},
    {"seed 32767, vertical text", 1200, 1200, 300, 300, {100, 100, 1099, 1099},
     [](TestImage &p) { VerticalTextPatch(p, 699, 698); }, 32767, 0, kZero, {909, 698, 989, 1098}, false},
    {"seed 16384: on the diagonal", 1200, 1200, 300, 300, {100, 100, 1099, 1099},
     [](TestImage &p) { TextPatch(p, 399, 399); }, 16384, 0, {399, 468, 799, 548}, kZero, false},

    // No window length to divide by: no strip, no sample.
    {"nYRes 0, narrow box", 800, 800, 300, 0, {100, 100, 399, 700},
     [](TestImage &p) { GlyphColumnAt(p, 200, 100, 700); }, 3, 1, kZero, kZero, true},
    {"nXRes 0, low box", 800, 800, 0, 300, {100, 100, 700, 399},
     [](TestImage &p) { GlyphLineAt(p, 200, 100, 700); }, 3, 1, kZero, kZero, true},
    {"nYRes negative, narrow box", 800, 800, 300, -300, {100, 100, 399, 700},
     [](TestImage &p) { GlyphColumnAt(p, 200, 100, 700); }, 3, 1, kZero, kZero, true},
    {"nXRes negative, low box", 800, 800, -300, 300, {100, 100, 700, 399},
     [](TestImage &p) { GlyphLineAt(p, 200, 100, 700); }, 3, 1, kZero, kZero, true},
    {"both resolutions 0: window mode, windows of no size", 800, 800, 0, 0, {100, 100, 700, 700},
     [](TestImage &p) { GlyphLineAt(p, 200, 100, 700); }, 3, 1, kZero, kZero, false},

    // Samples are cut to the page.
    {"window past the page's right and bottom", 380, 390, 300, 300, {0, 0, 400, 400},
     [](TestImage &p) {
         DrawTextRow(p, 20, 20, 7, 40, 52);
         DrawTextRow(p, 20, 220, 7, 40, 52);
     }, 0, 0,
     {0, 69, 379, 269}, kZero, false},
    {"vertical sample past the page's bottom", 400, 390, 300, 300, {0, 0, 400, 400},
     [](TestImage &p) {
         DrawTextColumn(p, 20, 20, 7, 40, 52);
         DrawTextColumn(p, 220, 20, 7, 40, 52);
     }, 0, 0,
     kZero, {10, 0, 210, 389}, false},
    {"strip past the page's right", 300, 600, 300, 300, {100, 100, 399, 399},
     [](TestImage &p) { GlyphColumnAt(p, 200, 100, 460); }, 4, 0, kZero, {100, 100, 299, 249}, true},
    {"inverted box: strip, nothing confirmed", 800, 800, 300, 300, {500, 500, 100, 100},
     [](TestImage &p) { GlyphLineAt(p, 200, 100, 700); }, 3, 1, kZero, kZero, true},
};

void ExpectMode(OrientContext &ctx, const ModeCase &c, const char *page)
{
    SCOPED_TRACE(page);
    EXPECT_EQ(Sample(ctx, c.box, c.seed), c.want);
    EXPECT_EQ(ctx.samples.rcHorzSample, c.wantHorz);
    EXPECT_EQ(ctx.samples.rcVertSample, c.wantVert);
    if (c.bStrip)
        EXPECT_EQ(ctx.nRandState, kUntouched) << "strip mode draws nothing";
    else
        EXPECT_GE(DrawsSince(ctx, c.seed), 0) << "window mode seeds the generator with the seed";
}

TEST(SampleRandomRegion, ModesStripsAndStartWindows)
{
    OrientContext ctx = {};
    for (const ModeCase &c : kModeCases) {
        SCOPED_TRACE(c.name);
        TestImage img(c.width, c.height, 1);
        c.draw(img);
        UsePage(ctx, img, c.xres, c.yres);
        ExpectMode(ctx, c, "test image");
        EXPECT_TRUE(img.GuardsIntact());
        InkFramedPage framed(img);
        framed.Use(ctx, c.xres, c.yres);
        ExpectMode(ctx, c, "page framed in ink");
        ExactRowsPage exact(img);
        exact.Use(ctx, c.xres, c.yres);
        ExpectMode(ctx, c, "rows of exact length");
    }
}

TEST(SampleRandomRegion, LastStripSlotIsNeverTaken)
{
    OrientContext ctx = {};
    TestImage img(600, 3000, 1);
    GlyphColumnAt(img, 200, 100, 2900);
    UsePage(ctx, img, 300, 300);
    std::vector<int> taken(7, 0);
    for (int32_t seed = 0; seed < 60; ++seed) {
        ASSERT_EQ(Sample(ctx, {100, 100, 399, 2900}, seed), 0);
        const OrientRect &v = ctx.samples.rcVertSample;
        ASSERT_EQ((v.top - 100) % 400, 0);
        ASSERT_EQ(v.bottom, v.top + 400);
        ++taken[(v.top - 100) / 400];
    }
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(taken[slot], 10) << "slot " << slot;
    EXPECT_EQ(taken[6], 0);
}

// ---- The window search on a blank page -----------------------------------

struct BudgetCase {
    const char *name;
    int xres, yres;
    OrientRect box;
    int draws; // two per move, one per position draw of a wrap
};

const BudgetCase kBudgetCases[] = {
    // Steps of 0 (box 6 wide and high, windows 4 x 4 at 3 dpi): no wrap,
    // 14 probes, 14 moves.
    {"14 probes", 3, 3, {100, 100, 106, 106}, 28},
    // A box one window wide: every move wraps horizontally, and the sixth
    // wrap ends the search after 6 probes.
    {"six horizontal wraps", 300, 3, {100, 100, 500, 106}, 18},
    // A box one window high: every move wraps vertically.
    {"six vertical wraps", 3, 300, {100, 100, 106, 500}, 18},
};

TEST(SampleRandomRegion, SearchBudget)
{
    OrientContext ctx = {};
    TestImage img(700, 700, 1);
    for (const BudgetCase &c : kBudgetCases) {
        SCOPED_TRACE(c.name);
        UsePage(ctx, img, c.xres, c.yres);
        for (int32_t seed : {0, 1, 777, 32767}) {
            SCOPED_TRACE(seed);
            EXPECT_EQ(Sample(ctx, c.box, seed), 1);
            EXPECT_EQ(ctx.samples.rcHorzSample, kZero);
            EXPECT_EQ(ctx.samples.rcVertSample, kZero);
            EXPECT_EQ(DrawsSince(ctx, seed), c.draws);
        }
    }
}

// The window search written out plainly, as a reference for the path of
// the window: the windows probed, in order, and the draws made. The probe
// is taken to fail everywhere (a blank page).
struct WindowPath {
    std::vector<OrientRect> windows; // in the order probed
    std::vector<int> drawsBefore;    // draws made before each probe
    int draws = 0;                   // draws made in all
};

WindowPath ModelWindowPath(const OrientRect &box, int64_t Ww, int64_t Wh, int32_t seed)
{
    WindowPath path;
    const int64_t bl = box.left, bt = box.top, br = box.right, bb = box.bottom;
    const int64_t W = br - bl, H = bb - bt;
    int64_t cx = bl + W * seed / 32767, cy = bt + H * seed / 32767;
    int64_t l = cx - Ww / 2, r = cx + Ww / 2, t = cy - Wh / 2, b = cy + Wh / 2;
    if (l < bl)
        l = bl, r = bl + Ww;
    if (t < bt)
        t = bt, b = bt + Wh;
    if (r > br)
        r = br, l = br - Ww;
    if (b > bb)
        b = bb - 1, t = bb - Wh - 1;
    uint32_t state = static_cast<uint32_t>(seed);
    auto draw = [&]() {
        state = NextRandState(state);
        ++path.draws;
        return static_cast<int64_t>(MixRandState(state) >> 17);
    };
    const int64_t sx = W * 4 / 25;
    int64_t sy = H * 4 / 25;
    int moves = 0, wx = 0, wy = 0;
    for (;;) {
        path.windows.push_back({static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                                static_cast<int32_t>(b)});
        path.drawsBefore.push_back(path.draws);
        const int64_t p = draw(), q = draw();
        t += (p % 4 + 1) * sy, b += (p % 4 + 1) * sy;
        l += (q % 4 + 1) * sx, r += (q % 4 + 1) * sx;
        if (r > br && b > bb) {
            l = bl + draw() % 5 * sx / 5, r = l + Ww, ++wx;
            const int64_t up = sy < 0 ? -sy : sy;
            b = bb - draw() % 5 * up / 5, t = b - Wh, ++wy;
            sy = -up;
        } else if (r > br) {
            l = bl + draw() % 5 * sx / 5, r = l + Ww, ++wx;
        } else if (b > bb) {
            t = bt + draw() % 5 * sy / 5, b = t + Wh, ++wy;
        }
        if (t < bt) {
            sy = sy < 0 ? -sy : sy;
            t = bt + draw() % 5 * sy / 5, b = t + Wh, ++wy;
        }
        if (moves > 12 || wx > 5 || wy > 5)
            return path;
        ++moves;
    }
}

TEST(SampleRandomRegion, DrawsFollowTheWindowPath)
{
    OrientContext ctx = {};
    TestImage img(2200, 2200, 1);
    UsePage(ctx, img, 300, 300);
    int nProbesSeen[15] = {};
    for (const OrientRect &box : {OrientRect{50, 50, 450, 450}, OrientRect{50, 50, 455, 1200},
                                  OrientRect{50, 50, 1300, 460}, OrientRect{60, 40, 900, 1000},
                                  OrientRect{100, 100, 2000, 2000}, OrientRect{50, 50, 450, 462},
                                  OrientRect{50, 50, 470, 455}}) {
        for (int32_t seed = 0; seed < 32768; seed += 997) {
            const WindowPath path = ModelWindowPath(box, 400, 400, seed);
            ASSERT_EQ(Sample(ctx, box, seed), 1);
            EXPECT_EQ(DrawsSince(ctx, seed), path.draws) << "box " << box << " seed " << seed;
            ++nProbesSeen[path.windows.size()];
        }
    }
    // The paths end in every way: by the probe budget and by either wrap
    // limit.
    EXPECT_GT(nProbesSeen[14], 0);
    int nShort = 0;
    for (int n = 1; n < 14; ++n)
        nShort += nProbesSeen[n];
    EXPECT_GT(nShort, 0);
}

TEST(SampleRandomRegion, EachWindowOfThePathIsProbed)
{
    OrientContext ctx = {};
    // Text put into the k-th window of the path, away from every earlier
    // window, is found by that window: the sample spans its left to right,
    // and the draws are those of k moves.
    const int kMargin = 300; // windows may end past the box
    int nChecked = 0, nWrapped = 0;
    for (const OrientRect &box : {OrientRect{400, 400, 800, 800}, OrientRect{400, 400, 1500, 820},
                                  OrientRect{400, 400, 820, 1500}, OrientRect{400, 400, 1700, 1700}}) {
        for (int32_t seed = 1; seed < 32768 && nChecked < 400; seed += 331) {
            const WindowPath path = ModelWindowPath(box, 400, 400, seed);
            for (size_t k = 1; k < path.windows.size(); ++k) {
                const OrientRect &w = path.windows[k];
                const OrientRect patch = {w.left + 20, w.top + 20, w.left + 371, w.top + 139};
                bool bApart = true;
                for (size_t j = 0; j < k; ++j) {
                    const OrientRect &e = path.windows[j];
                    bApart = bApart && (e.right < patch.left || e.left > patch.right || e.bottom < patch.top ||
                                        e.top > patch.bottom);
                }
                if (!bApart)
                    continue;
                TestImage img(box.right + kMargin, box.bottom + kMargin, 1);
                TextPatch(img, w.left, w.top);
                UsePage(ctx, img, 300, 300);
                ASSERT_EQ(Sample(ctx, box, seed), 0) << "box " << box << " seed " << seed << " window " << k;
                const OrientRect want = {w.left, w.top + 69, w.right, w.top + 149};
                EXPECT_EQ(ctx.samples.rcHorzSample, want) << "seed " << seed << " window " << k;
                EXPECT_EQ(ctx.samples.rcVertSample, kZero);
                EXPECT_EQ(DrawsSince(ctx, seed), path.drawsBefore[k]) << "seed " << seed << " window " << k;
                ++nChecked;
                nWrapped += w.left < path.windows[k - 1].left || w.top < path.windows[k - 1].top;
                break;
            }
        }
    }
    EXPECT_GT(nChecked, 50);
    EXPECT_GT(nWrapped, 10);
}

TEST(SampleRandomRegion, AbsurdBoxesAndSeeds)
{
    OrientContext ctx = {};
    // Boxes and seeds far beyond any page: no overflow, and a sample, when
    // there is one, lies on the page.
    TestImage img(900, 900, 1);
    for (int y = 40; y < 860; y += 80)
        GlyphLineAt(img, y, 40, 860);
    UsePage(ctx, img, 300, 300);
    const OrientRect boxes[] = {
        {INT32_MIN + 1, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX - 1},
        {0, INT32_MIN, 100, INT32_MAX},
        {INT32_MIN, 0, INT32_MAX, 100},
        {-1000, -1000, 2000, 2000},
    };
    for (const OrientRect &box : boxes) {
        for (int32_t seed : {0, 1, 16383, 16384, 32767, -1, INT32_MIN, INT32_MAX}) {
            const int32_t status = Sample(ctx, box, seed);
            ASSERT_TRUE(status == 0 || status == 1);
            const OrientRect &h = ctx.samples.rcHorzSample;
            const OrientRect &v = ctx.samples.rcVertSample;
            if (status == 1) {
                EXPECT_EQ(h, kZero);
                EXPECT_EQ(v, kZero);
                continue;
            }
            const OrientRect &s = h == kZero ? v : h;
            EXPECT_TRUE(h == kZero || v == kZero);
            EXPECT_GE(s.left, 0);
            EXPECT_GE(s.top, 0);
            EXPECT_LE(s.right, 899);
            EXPECT_LE(s.bottom, 899);
            EXPECT_LE(s.left, s.right);
            EXPECT_LE(s.top, s.bottom);
        }
    }
}

} // namespace
