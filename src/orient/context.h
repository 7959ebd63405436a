// OrientContext: the state of the AutoOrient call in progress.
//
// One instance lives in static storage, without a lock: AutoOrient is
// neither re-entrant nor thread-safe. Every call overwrites what it uses
// before reading it; nothing is carried from one call to the next.
#ifndef NVORIENT_ORIENT_CONTEXT_H
#define NVORIENT_ORIENT_CONTEXT_H

#include <cstdint>

#include "nvorient.h"

// The two sample rectangles of a pass, horizontal first. The selection
// leaves at most one of them set and the other all zero.
struct SamplePair {
    OrientRect rcHorzSample; // a line of horizontal text
    OrientRect rcVertSample; // a column of vertical text
};

struct OrientContext {
    AutoOrientParams params; // the caller's record as copied at entry;
                             // params.nOrientation is the working orientation
    uint8_t **ppPageRows;    // the page's row table
    SamplePair samples;      // the sample of the current pass
    OrientRect rcContent;    // the page's content box
    uint32_t nRandState;     // the library's pseudo-random generator
};

extern OrientContext g_orientContext;

// A length given for 300 dpi, at resolution res: res * k / 300, truncating
// toward zero. Formed in 64 bits and saturated to the int32 range, so that
// no resolution overflows or wraps it; for any real resolution it is the
// plain 32-bit result.
inline int32_t ScaleRes(int32_t res, int32_t k)
{
    const int64_t v = static_cast<int64_t>(res) * k / 300;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Sets ppPageRows and rcContent from params.
void InitCallState();

// Shrinks area from each side until the line reached holds at least minInk
// ink pixels (lines within 32 pixels of an edge are never examined).
void FindContentBox(uint8_t *const *rows, OrientRect &area, int32_t minInk);

// The search of one call, after the copy of the parameters and the early
// exit: returns the status and writes the caller's nOrientation.
int32_t RunOrientSearch(AutoOrientParams *pCaller, uint16_t highThresholds);

#endif
