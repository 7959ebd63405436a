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
//
// The state is a counter that every draw advances by a fixed odd step; a
// draw is the counter put through an avalanche mix (every input bit reaches
// every output bit), so that close seeds, and the small seeds the search
// uses (its block count, then each pass's seed drawn from the last), give
// unrelated sequences spread over the whole range. A plain linear
// congruential step does not: its first value after a small seed is about
// 3.3 times the seed, so that the windows of successive passes, placed along
// the content box's diagonal by their seeds, all crowded its top-left end.

// The counter's step: 2^32 over the golden ratio, odd, so the counter visits
// every state before it repeats.
constexpr uint32_t kRandStep = 0x9E3779B9u;

// One draw's mix of the counter (the finaliser of MurmurHash3).
inline uint32_t MixRandState(uint32_t z)
{
    z ^= z >> 16;
    z *= 0x85EBCA6Bu;
    z ^= z >> 13;
    z *= 0xC2B2AE35u;
    z ^= z >> 16;
    return z;
}

inline void OrientSrand(OrientContext &ctx, uint32_t seed) { ctx.nRandState = seed; }

inline int32_t OrientRand(OrientContext &ctx)
{
    ctx.nRandState += kRandStep;
    return static_cast<int32_t>(MixRandState(ctx.nRandState) >> 17);
}

#endif
