// The rule-line eraser written plainly, one pixel at a time in scan order:
// the reference that the word-wide eraser of the library must match (the
// same cleared pixels, the same result), for the tests and the benchmark.
#ifndef NVORIENT_TESTS_SUPPORT_REFERENCE_ERASER_H
#define NVORIENT_TESTS_SUPPORT_REFERENCE_ERASER_H

#include <cstdint>

#include "image/dib.h"

// Erases along the rows (rowMode != 0) or the columns; returns 1 like the
// library (it has no out-of-memory path).
int ReferenceEraseRuleLines(COrtImage &img, int32_t rowMode);

#endif
