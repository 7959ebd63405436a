// The library's pseudo-random generator: srand/rand semantics, values 0 to
// 32767, state in the call context. It is not the C runtime's, so a host's
// own use of rand cannot change the samples, and the same page gives the
// same answer on every platform.
#ifndef NVORIENT_ORIENT_RANDOM_H
#define NVORIENT_ORIENT_RANDOM_H

#include <cstdint>

#include "orient/context.h"

inline void OrientSrand(uint32_t seed) { g_orientContext.nRandState = seed; }

inline int32_t OrientRand()
{
    // The classic linear congruential generator.
    g_orientContext.nRandState = g_orientContext.nRandState * 214013u + 2531011u;
    return static_cast<int32_t>((g_orientContext.nRandState >> 16) & 0x7FFF);
}

#endif
