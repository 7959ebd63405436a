// Allocation-failure injection for tests: while a FailAllocation is alive,
// the chosen allocation of the library (and, with `andLater`, every one
// after it) returns null.
#ifndef NVORIENT_TESTS_SUPPORT_FAULT_H
#define NVORIENT_TESTS_SUPPORT_FAULT_H

#include "image/fault_injection.h"

class FailAllocation {
public:
    explicit FailAllocation(long n, bool andLater = false) { FaultInjectionReset(n, andLater); }
    ~FailAllocation() { FaultInjectionReset(-1); }
    long Attempted() const { return FaultInjectionCount(); }
};

// Counts the library's allocations without failing any.
class CountAllocations {
public:
    CountAllocations() { FaultInjectionReset(-1); }
    long Count() const { return FaultInjectionCount(); }
};

#endif
