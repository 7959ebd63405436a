// Sample-region selection: finding one line of horizontal text or one
// column of vertical text on the page, from the host's text blocks or from
// random windows probed for text lines. Results go to the sample pair of the
// call context.
#ifndef NVORIENT_REGION_REGION_H
#define NVORIENT_REGION_REGION_H

#include <cstdint>

#include "core/context.h"
#include "nvorient.h"

// Classes a window of the page: 0 horizontal text (rcHorzSample set),
// 1 vertical text (rcVertSample set), 2 none (both zero).
int32_t ProbeTextWindow(OrientContext &ctx, const OrientRect &window);

// Checks on ink profiles that rcHorzSample (horizontal) or rcVertSample
// looks like a line of characters.
bool ConfirmTextLines(const OrientContext &ctx, bool horizontal);

// One pass of random sampling inside rcContent: 0 a sample is set, 1 none.
int32_t SampleRandomRegion(OrientContext &ctx, int32_t seed);

// One pass of block-driven selection into the sample pair: 0 a sample is
// set, 1 no usable sample in this pass, 2 no text block, 4 out of memory.
int32_t SelectBlockSample(const OrientContext &ctx, SamplePair &samples, const TextBlock *blocks, int32_t count,
                          int32_t pass);

// Cuts the rectangle of the direction in the pair down to its text line
// lineNo (from 1) and applies the size test: 0 or 1 as SelectBlockSample.
int32_t TrimToLine(const OrientContext &ctx, SamplePair &samples, bool horizontal, int32_t lineNo);

#endif
