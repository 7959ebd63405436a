// Small geometric helpers shared by every layer: lengths scaled by
// resolution, saturation to int32, and clearing a sample rectangle.
#ifndef NVORIENT_CORE_GEOMETRY_H
#define NVORIENT_CORE_GEOMETRY_H

#include <cstdint>

#include "nvorient.h"

// A length given for 300 dpi, at resolution res: res * k / 300, truncating
// toward zero. Formed in 64 bits and saturated to the int32 range, so that
// no resolution overflows or wraps it; for any real resolution it is the
// plain 32-bit result.
inline int32_t ScaleRes(int32_t res, int32_t k)
{
    const int64_t v = static_cast<int64_t>(res) * k / 300;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// A 64-bit value saturated to the int32 range.
inline int32_t ClampToInt32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// The selection clears an unused sample rectangle to all zero.
inline void ClearRect(OrientRect &rc) { rc = OrientRect{0, 0, 0, 0}; }

#endif
