// Allocation-failure injection for the test build. The shipped library
// compiles this file to nothing. The counts belong to the calling thread: a
// test arms a failure for the calls of its own thread, and calls on other
// threads neither see it nor disturb the count.
#include "image/alloc.h"

#ifdef NVORIENT_FAULT_INJECTION
#include "fault_injection.h"

namespace {
thread_local long g_nAllocations = 0; // allocations attempted since the last reset
thread_local long g_nFailAt = -1;     // 1-based index of the allocation to fail, -1 none
thread_local bool g_bFailAfter = false;
thread_local size_t g_nLastBytes = 0;
}

bool FaultInjectionShouldFail(size_t nBytes)
{
    ++g_nAllocations;
    g_nLastBytes = nBytes;
    if (g_nFailAt < 0)
        return false;
    return g_bFailAfter ? g_nAllocations >= g_nFailAt : g_nAllocations == g_nFailAt;
}

void FaultInjectionReset(long nFailAt, bool bFailAfter)
{
    g_nAllocations = 0;
    g_nFailAt = nFailAt;
    g_bFailAfter = bFailAfter;
}

long FaultInjectionCount() { return g_nAllocations; }

size_t FaultInjectionLastSize() { return g_nLastBytes; }
#endif
