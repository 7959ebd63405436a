// OrientContext: the state of one AutoOrient call.
//
// Each call makes its own context on its stack and hands it by reference to
// every internal function that needs the page, the call's parameters, the
// sample of the current pass or the generator; nothing of it outlives the
// call, and the library keeps no state between calls. Calls on different
// threads therefore never share a context.
#ifndef NVORIENT_CORE_CONTEXT_H
#define NVORIENT_CORE_CONTEXT_H

#include <cstdint>

#include "nvorient.h"

// The two sample rectangles of a pass, horizontal first. The selection
// leaves at most one of them set and the other all zero.
struct SamplePair {
    OrientRect rcHorzSample; // a line of horizontal text
    OrientRect rcVertSample; // a column of vertical text
};

struct OrientContext {
    AutoOrientParams params; // the caller's record as copied at entry
    uint8_t **ppPageRows;    // the page's row table
    SamplePair samples;      // the sample of the current pass
    OrientRect rcContent;    // the page's content box
    uint32_t nRandState;     // the call's pseudo-random generator
};

// The call's pseudo-random generator: srand/rand semantics, values 0 to
// 32767. It is not the C runtime's, so a host's own use of rand cannot
// change the samples, calls on other threads cannot disturb it, and the same
// page gives the same answer on every platform.
inline void OrientSrand(OrientContext &ctx, uint32_t seed) { ctx.nRandState = seed; }

inline int32_t OrientRand(OrientContext &ctx)
{
    // The classic linear congruential generator.
    ctx.nRandState = ctx.nRandState * 214013u + 2531011u;
    return static_cast<int32_t>((ctx.nRandState >> 16) & 0x7FFF);
}

#endif
