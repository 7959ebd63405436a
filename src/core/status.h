// Named results of the library's internal operations. The values are those
// that the operations have always returned (and that the tests check), so
// each enum converts to and from int32_t without change. The public
// statuses of AutoOrient are NVORIENT_STATUS_* in nvorient.h.
#ifndef NVORIENT_CORE_STATUS_H
#define NVORIENT_CORE_STATUS_H

#include <cstdint>

// One pass of sample selection (SampleRandomRegion, SelectBlockSample,
// TrimToLine).
enum SelectStatus : int32_t {
    kSampleReady = 0,     // one of the two sample rectangles is set
    kNoSampleInPass = 1,  // none in this pass; the next pass may find one
    kNoTextBlock = 2,     // the host's blocks hold no text block at all
    kSelectNoMemory = 4,  // out of memory
};

// What a probe found in a window (ProbeTextWindow).
enum ProbeClass : int32_t {
    kProbeHorizontal = 0, // rcHorzSample holds a line of horizontal text
    kProbeVertical = 1,   // rcVertSample holds a column of vertical text
    kProbeNoText = 2,     // both rectangles all zero
};

// The four-way test (TestSample) and the quarter turn (COrtImage::Rotate90).
enum TestStatus : int32_t {
    kTestDone = 0,          // done, also when no rectangle was set
    kTestNoMemoryHorz = 2,  // cropping or erasing the horizontal sample failed
    kTestNoMemory = 4,      // the same for the vertical sample, or a turn failed
};

// The host recogniser interface (RecogContext).
constexpr int32_t kNoHostCallback = 2; // the host gave no such function

#endif
