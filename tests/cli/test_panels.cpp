// The panels of a photograph (panels.h): signs and cards drawn into a
// cluttered scene are found, binarised against their own colour, and
// nothing else is taken for one.
#include <panels.h>

#include "cli_support.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
};

// A deterministic generator for the scenes' clutter.
struct Lcg {
    uint32_t s;
    uint32_t Next() { return s = s * 1664525u + 1013904223u; }
    int Below(int n) { return static_cast<int>((Next() >> 8) % static_cast<uint32_t>(n)); }
};

void Put(PIX *pix, int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= pixGetWidth(pix) || y >= pixGetHeight(pix)) return;
    l_uint32 v;
    composeRGBPixel(std::clamp(c.r, 0, 255), std::clamp(c.g, 0, 255), std::clamp(c.b, 0, 255), &v);
    pixSetPixel(pix, x, y, v);
}

// Four glyphs of a sample page, twice their size: about 90 pixels each, a
// sign's lettering.
PIX *SignGlyphs() {
    PIX *page = pixRead(Sample("jpn_h_0.tif").c_str());
    if (!page) return nullptr;
    BOX *ink = nullptr;
    pixClipToForeground(page, nullptr, &ink);
    l_int32 x, y, w, h;
    boxGetGeometry(ink, &x, &y, &w, &h);
    BOX *line = boxCreate(x, y, std::min(w, 4 * 44), std::min(h, 46));
    PIX *glyphs = pixClipRectangle(page, line, nullptr);
    PIX *big = glyphs ? pixExpandBinaryPower2(glyphs, 2) : nullptr;
    boxDestroy(&line);
    boxDestroy(&ink);
    pixDestroy(&glyphs);
    pixDestroy(&page);
    return big;
}

// A street scene: a gradient, discs of foliage in many greens and browns
// over its lower half, a wall of `wall` colour across its middle with a
// row of dark windows, and the sign. `lit`: the sign's ground brightens
// toward its centre, as a lit box does.
struct Scene {
    Rgb ground, print;
    bool lit;
    double tilt; // degrees, the whole photograph turned
    bool wire;   // a wire across the sign, above its print
    int ramp = 0; // the sign brighter by this much at its right end than at its left
};

constexpr int kW = 900, kH = 620;
constexpr int kSignX = 480, kSignY = 40, kSignW = 400, kSignH = 190;

PIX *DrawScene(const Scene &s, PIX *glyphs, std::vector<std::pair<int, int>> *printed) {
    PIX *pix = pixCreate(kW, kH, 32);
    Lcg rng{12345};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            Put(pix, x, y, {150 + x * 60 / kW, 160 + y * 40 / kH, 190 - y * 50 / kH});
    for (int y = 250; y < 360; ++y)
        for (int x = 0; x < kW; ++x) Put(pix, x, y, {170, 120, 110});
    for (int i = 0; i < 12; ++i)
        for (int y = 270; y < 330; ++y)
            for (int x = 20 + i * 75; x < 70 + i * 75; ++x) Put(pix, x, y, {40, 45, 60});
    for (int i = 0; i < 400; ++i) {
        const int cx = rng.Below(kW), cy = 340 + rng.Below(kH - 340), r = 8 + rng.Below(20);
        const Rgb c{30 + rng.Below(90), 80 + rng.Below(120), 20 + rng.Below(50)};
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Put(pix, x, y, c);
    }
    for (int y = kSignY; y < kSignY + kSignH; ++y)
        for (int x = kSignX; x < kSignX + kSignW; ++x) {
            const double dx = (x - kSignX - kSignW / 2.0) / kSignW, dy = (y - kSignY - kSignH / 2.0) / kSignH;
            const int glow = s.lit ? static_cast<int>(60 * (1 - 2 * std::sqrt(dx * dx + dy * dy))) : 0;
            const int lift = glow + s.ramp * (x - kSignX) / kSignW;
            Put(pix, x, y, {s.ground.r + lift, s.ground.g + lift, s.ground.b + lift});
        }
    if (s.wire)
        for (int y = kSignY + 20; y < kSignY + 23; ++y)
            for (int x = kSignX + 15; x < kSignX + kSignW - 15; ++x) Put(pix, x, y, s.print);
    const int gx = kSignX + (kSignW - pixGetWidth(glyphs)) / 2, gy = kSignY + (kSignH - pixGetHeight(glyphs)) / 2;
    for (int y = 0; y < pixGetHeight(glyphs); ++y)
        for (int x = 0; x < pixGetWidth(glyphs); ++x) {
            l_uint32 v;
            pixGetPixel(glyphs, x, y, &v);
            if (!v) continue;
            Put(pix, gx + x, gy + y, s.print);
            printed->push_back({gx + x, gy + y});
        }
    // The camera's noise.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            l_int32 r, g, b;
            pixGetRGBPixel(pix, x, y, &r, &g, &b);
            const int n = rng.Below(13) - 6;
            Put(pix, x, y, {r + n, g + n, b + n});
        }
    if (s.tilt == 0) return pix;
    PIX *turned = pixRotate(pix, static_cast<float>(s.tilt * M_PI / 180), L_ROTATE_AREA_MAP,
                            L_BRING_IN_WHITE, 0, 0);
    pixDestroy(&pix);
    printed->clear(); // placed by the turn; not compared pixel for pixel
    return turned;
}

TEST(FindPanels, ASignInAStreetSceneIsFoundAndItsPrintBinarisedAsInk) {
    PIX *glyphs = SignGlyphs();
    ASSERT_NE(glyphs, nullptr);
    const l_int32 glyphPixels = [&] {
        l_int32 n = 0;
        pixCountPixels(glyphs, &n, nullptr);
        return n;
    }();
    struct Case {
        const char *what;
        Scene scene;
    };
    const Case cases[] = {
        {"light print on a dark green street sign", {{25, 70, 45}, {225, 225, 210}, false, 0, false}},
        {"dark print on a white card", {{235, 232, 225}, {30, 30, 35}, false, 0, false}},
        {"white print on a pink lit box", {{200, 110, 140}, {250, 245, 248}, true, 0, false}},
        {"pale print on a green lit box", {{90, 150, 40}, {215, 225, 190}, true, 0, false}},
        {"gold print on a blue shop sign, tilted", {{30, 50, 140}, {210, 180, 90}, false, 4, false}},
        {"dark print on a yellow sign, tilted the other way", {{230, 200, 40}, {40, 30, 20}, false, -3, false}},
        {"a wire across a street sign: not its ink", {{25, 70, 45}, {225, 225, 210}, false, 0, true}},
        {"white print on a lit sign, bright at one end", {{40, 140, 20}, {245, 250, 240}, false, 0, false, 110}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int, int>> printed;
        PIX *scene = DrawScene(c.scene, glyphs, &printed);
        ASSERT_NE(scene, nullptr);
        std::vector<nvcli::Panel> panels = nvcli::FindPanels(scene, 3);
        ASSERT_FALSE(panels.empty());
        // The panel nearest the sign's centre (a lit sign may be found in
        // part too).
        auto off = [](const nvcli::Panel &q) {
            return std::hypot((q.left + q.right) / 2.0 - (kSignX + kSignW / 2.0),
                              (q.top + q.bottom) / 2.0 - (kSignY + kSignH / 2.0)) +
                   std::abs((q.right - q.left + 1) - kSignW);
        };
        const nvcli::Panel &p = *std::min_element(panels.begin(), panels.end(),
            [&](const nvcli::Panel &a, const nvcli::Panel &b) { return off(a) < off(b); });
        // The sign's box, within the few pixels its edge and the tilt move
        // it: its centre turned with the photograph (clockwise, about the
        // photograph's centre), its sides grown by the tilt.
        const double a = c.scene.tilt * M_PI / 180, dx = kSignX + kSignW / 2.0 - kW / 2.0,
                     dy = kSignY + kSignH / 2.0 - kH / 2.0;
        const double cx = kW / 2.0 + dx * std::cos(a) - dy * std::sin(a);
        const double cy = kH / 2.0 + dx * std::sin(a) + dy * std::cos(a);
        const int slack = c.scene.tilt != 0 ? 20 : 8;
        EXPECT_NEAR((p.left + p.right) / 2.0, cx, slack) << p.left << "," << p.top << " - " << p.right << "," << p.bottom;
        EXPECT_NEAR((p.top + p.bottom) / 2.0, cy, slack) << p.left << "," << p.top << " - " << p.right << "," << p.bottom;
        EXPECT_NEAR(p.right - p.left + 1, kSignW, 2 * slack);
        EXPECT_NEAR(p.bottom - p.top + 1, kSignH, 2 * slack);
        ASSERT_EQ(pixGetDepth(p.ink), 1);
        l_int32 ink = 0;
        pixCountPixels(p.ink, &ink, nullptr);
        EXPECT_GT(ink, glyphPixels * 7 / 10) << "the print is the panel's ink";
        EXPECT_LT(ink, glyphPixels * 13 / 10) << "and little else";
        if (!printed.empty()) {
            int hit = 0;
            for (const auto &q : printed) {
                l_uint32 v = 0;
                pixGetPixel(p.ink, q.first - p.x, q.second - p.y, &v);
                hit += v != 0;
            }
            EXPECT_GT(hit, static_cast<int>(printed.size()) * 9 / 10) << "where it was printed";
        }
        if (c.scene.wire) {
            int onWire = 0;
            for (int y = kSignY + 20; y < kSignY + 23; ++y)
                for (int x = kSignX + 15; x < kSignX + kSignW - 15; ++x) {
                    l_uint32 v = 0;
                    pixGetPixel(p.ink, x - p.x, y - p.y, &v);
                    onWire += v != 0;
                }
            EXPECT_EQ(onWire, 0) << "the wire is erased from the ink" << p.left << "," << p.top;
        }
        for (size_t i = 1; i < panels.size(); ++i)
            EXPECT_LE(panels[i].strokeRatio, panels[i - 1].strokeRatio) << "the most stroke-like first";
        nvcli::DestroyPanels(&panels);
        EXPECT_TRUE(panels.empty());
        pixDestroy(&scene);
    }
    pixDestroy(&glyphs);
}

// What holds no sign, each left out for a reason of its own: the paper of
// a scan (one panel, most of the page), a 1-bit page (no colour), a sign
// holding nothing (no other colour inside it), a wall holding windows
// (solid squares, no strokes).
TEST(FindPanels, NothingElseIsTakenForAPanel) {
    PIX *sample = pixRead(Sample("jpn_v_0.tif").c_str());
    ASSERT_NE(sample, nullptr);
    PIX *scan = pixConvert1To8(nullptr, sample, 255, 0);
    PIX *glyphs = SignGlyphs();
    ASSERT_NE(glyphs, nullptr);
    const l_int32 gw = pixGetWidth(glyphs), gh = pixGetHeight(glyphs);
    PIX *blank = pixCreate(gw, gh, 1);
    PIX *windows = pixCreate(gw, gh, 1);
    for (int x = 0; x + 30 <= gw; x += 60) pixRasterop(windows, x, 5, 30, 80, PIX_SET, nullptr, 0, 0);
    std::vector<std::pair<int, int>> printed;
    const Scene sign{{25, 70, 45}, {225, 225, 210}, false, 0, false};
    PIX *noPrint = DrawScene(sign, blank, &printed);
    PIX *wall = DrawScene({{170, 120, 110}, {40, 45, 60}, false, 0, false}, windows, &printed);
    struct Case {
        const char *what;
        PIX *page;
    };
    const Case cases[] = {{"a scan", scan},
                          {"a 1-bit page", sample},
                          {"a sign without print", noPrint},
                          {"a wall of windows", wall}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.page, nullptr);
        std::vector<nvcli::Panel> panels = nvcli::FindPanels(c.page, 3);
        for (const nvcli::Panel &p : panels)
            ADD_FAILURE() << "a panel " << p.left << "," << p.top << " - " << p.right << "," << p.bottom
                          << " of stroke ratio " << p.strokeRatio;
        nvcli::DestroyPanels(&panels);
    }
    for (PIX *p : {scan, sample, glyphs, blank, windows, noPrint, wall}) pixDestroy(&p);
}

// Leptonica's pixel memory, failing from a chosen allocation on.
long gPixAllocations = 0;
long gPixFailFrom = -1;
void *PixAllocate(size_t bytes) {
    if (gPixFailFrom >= 0 && gPixAllocations >= gPixFailFrom) return nullptr;
    ++gPixAllocations;
    return std::malloc(bytes);
}
void PixFree(void *p) { std::free(p); }

// Memory that runs out at any allocation of the pixels FindPanels makes
// (the page's plain copy, each panel's page) gives the panels made before
// it, each whole, or none; never one without its page.
TEST(FindPanels, WhenPixelMemoryRunsOutNoPanelIsHalfMade) {
    PIX *glyphs = SignGlyphs();
    ASSERT_NE(glyphs, nullptr);
    std::vector<std::pair<int, int>> printed;
    PIX *scene = DrawScene({{25, 70, 45}, {225, 225, 210}, false, 0, false}, glyphs, &printed);
    ASSERT_NE(scene, nullptr);
    setPixMemoryManager(PixAllocate, PixFree);
    gPixAllocations = 0;
    gPixFailFrom = -1;
    std::vector<nvcli::Panel> all = nvcli::FindPanels(scene, 3);
    const long needed = gPixAllocations;
    ASSERT_FALSE(all.empty());
    nvcli::DestroyPanels(&all);
    EXPECT_GT(needed, 0);
    for (long n = 0; n < needed; ++n) {
        SCOPED_TRACE(n);
        gPixAllocations = 0;
        gPixFailFrom = n;
        std::vector<nvcli::Panel> panels = nvcli::FindPanels(scene, 3);
        gPixFailFrom = -1;
        for (const nvcli::Panel &p : panels) {
            ASSERT_NE(p.ink, nullptr);
            EXPECT_GT(pixGetWidth(p.ink), 0);
        }
        nvcli::DestroyPanels(&panels);
    }
    setPixMemoryManager(std::malloc, std::free);
    pixDestroy(&scene);
    pixDestroy(&glyphs);
}

TEST(FindPanels, AtMostTheNumberAsked) {
    PIX *glyphs = SignGlyphs();
    ASSERT_NE(glyphs, nullptr);
    std::vector<std::pair<int, int>> printed;
    PIX *scene = DrawScene({{25, 70, 45}, {225, 225, 210}, false, 0, false}, glyphs, &printed);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(nvcli::FindPanels(scene, 0).empty());
    std::vector<nvcli::Panel> one = nvcli::FindPanels(scene, 1);
    EXPECT_EQ(one.size(), 1u);
    nvcli::DestroyPanels(&one);
    EXPECT_TRUE(nvcli::FindPanels(nullptr, 3).empty());
    pixDestroy(&scene);
    pixDestroy(&glyphs);
}

} // namespace
