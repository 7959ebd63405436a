// Random region sampling: one pass of the search for text when the host
// gives no text blocks.
//
// When the content box holds a whole window (400/300 inch square), a window
// is placed on the box's diagonal at a spot chosen by the seed and probed
// for text lines; while the probe finds nothing, the window jumps right and
// down (or up) in random steps, starting again from the far side when it
// leaves the box, until the budget of 14 probes or of wraps is spent. A box
// too narrow or too low for a window is cut into a strip across its short
// extent, which is confirmed directly.
//
// Every draw from the generator counts: the search draws the seed of its
// next pass from the same generator.
#include <cstdint>

#include "core/context.h"
#include "core/geometry.h"
#include "core/status.h"
#include "core/tuning.h"
#include "region/page_ink.h"
#include "region/region.h"

namespace {

// a * b / c, truncating, with the product formed in 128 bits: for a box on
// a real page it equals the 32-bit result, and no box can overflow it.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t c)
{
    return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

inline OrientRect MakeRect(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    return OrientRect{ClampToInt32(left), ClampToInt32(top), ClampToInt32(right), ClampToInt32(bottom)};
}

// Hands on the sample of the direction cut to the page: 0, or 1 with both
// rectangles zero when nothing of it lies on the page.
int32_t FinishSample(OrientContext &ctx, OrientRect &sample)
{
    SamplePair &s = ctx.samples;
    OrientRect clipped;
    if (!ClipSampleToPage(ctx, sample, clipped)) {
        ClearRect(s.rcHorzSample);
        ClearRect(s.rcVertSample);
        return kNoSampleInPass;
    }
    sample = clipped;
    return kSampleReady;
}

// A strip across the box's full short extent, for a box that holds no
// whole window. The generator is neither seeded nor drawn from.
int32_t SampleStrip(OrientContext &ctx, int64_t seed, int64_t bl, int64_t bt, int64_t W, int64_t H, int64_t Ww, int64_t Wh)
{
    SamplePair &s = ctx.samples;
    ClearRect(s.rcHorzSample);
    ClearRect(s.rcVertSample);
    const bool bVertical = W < Ww;
    // The strip is laid out in window lengths of the direction it runs
    // across (n = extent / window length). With a resolution of 0 or less
    // there is no window length to divide by and no strip to cut: no sample.
    const int64_t length = bVertical ? Wh : Ww;
    if (length <= 0)
        return kNoSampleInPass;
    const int64_t extent = bVertical ? H : W;
    const int64_t edge = bVertical ? bt : bl;
    const int64_t n = extent / length;
    int64_t lo, hi;
    if (n <= 2) {
        // An even seed takes the first half of the box, an odd seed the second.
        const int64_t offset = (seed % 2) * extent / 2;
        lo = edge + offset;
        hi = edge + offset + extent / 2;
    } else {
        // One of the slots 0 to n - 2 of the extent cut into n; the last
        // slot is never taken.
        const int64_t offset = MulDiv((edge + seed) % (n - 1), extent, n);
        lo = edge + offset;
        hi = lo + length;
    }
    OrientRect &sample = bVertical ? s.rcVertSample : s.rcHorzSample;
    sample = bVertical ? MakeRect(bl, lo, bl + W, hi) : MakeRect(lo, bt, hi, bt + H);
    if (!ConfirmTextLines(ctx, !bVertical)) {
        ClearRect(sample);
        return kNoSampleInPass;
    }
    return FinishSample(ctx, sample);
}

} // namespace

int32_t SampleRandomRegion(OrientContext &ctx, int32_t seed)
{
    OrientContext &g = ctx;
    const OrientRect &box = g.rcContent;
    // 64-bit working values: for every box on a real page they equal the
    // 32-bit ones, and an absurd box cannot overflow them.
    const int64_t bl = box.left, bt = box.top, br = box.right, bb = box.bottom;
    const int64_t W = br - bl, H = bb - bt;
    const int64_t Ww = ScaleRes(g.params.nXRes, kWindowSide);
    const int64_t Wh = ScaleRes(g.params.nYRes, kWindowSide);

    if (W < Ww || H < Wh)
        return SampleStrip(ctx, seed, bl, bt, W, H, Ww, Wh);

    // Start window: its centre on the box's diagonal, then clamped into the
    // box (the bottom clamp leaves it one row short of the box's bottom).
    const int64_t cx = bl + MulDiv(W, seed, kRandMax);
    const int64_t cy = bt + MulDiv(H, seed, kRandMax);
    int64_t left = cx - Ww / 2, right = cx + Ww / 2;
    int64_t top = cy - Wh / 2, bottom = cy + Wh / 2;
    if (left < bl) {
        left = bl;
        right = bl + Ww;
    }
    if (top < bt) {
        top = bt;
        bottom = bt + Wh;
    }
    if (right > br) {
        right = br;
        left = br - Ww;
    }
    if (bottom > bb) {
        bottom = bb - 1;
        top = bb - Wh - 1;
    }

    OrientSrand(ctx, static_cast<uint32_t>(seed));
    const int64_t stepX = W * kStepTwentyFifths / 25;
    int64_t stepY = H * kStepTwentyFifths / 25; // negative while the window climbs
    int32_t moves = 0, wrapsX = 0, wrapsY = 0;
    for (;;) {
        const int32_t found = ProbeTextWindow(ctx, MakeRect(left, top, right, bottom));
        if (found == kProbeHorizontal)
            return FinishSample(ctx, g.samples.rcHorzSample);
        if (found == kProbeVertical)
            return FinishSample(ctx, g.samples.rcVertSample);

        // Move right by one to four steps, and down or up by one to four.
        const int64_t p = OrientRand(ctx);
        const int64_t q = OrientRand(ctx);
        const int64_t dy = (p % 4 + 1) * stepY;
        const int64_t dx = (q % 4 + 1) * stepX;
        top += dy;
        bottom += dy;
        left += dx;
        right += dx;

        if (right > br && bottom > bb) {
            // Past the corner: back to the left side and to the bottom, and
            // climb from now on.
            left = bl + (OrientRand(ctx) % 5) * stepX / 5;
            right = left + Ww;
            ++wrapsX;
            bottom = bb - (OrientRand(ctx) % 5) * Abs64(stepY) / 5;
            top = bottom - Wh;
            ++wrapsY;
            stepY = -Abs64(stepY);
        } else if (right > br) {
            left = bl + (OrientRand(ctx) % 5) * stepX / 5;
            right = left + Ww;
            ++wrapsX;
        } else if (bottom > bb) {
            top = bt + (OrientRand(ctx) % 5) * stepY / 5;
            bottom = top + Wh;
            ++wrapsY;
        }
        if (top < bt) {
            // Past the top: near the top again, descending.
            stepY = Abs64(stepY);
            top = bt + (OrientRand(ctx) % 5) * stepY / 5;
            bottom = top + Wh;
            ++wrapsY;
        }

        if (moves > kMaxMoves || wrapsX > kMaxWraps || wrapsY > kMaxWraps) {
            ClearRect(g.samples.rcHorzSample);
            ClearRect(g.samples.rcVertSample);
            return kNoSampleInPass;
        }
        ++moves;
    }
}
