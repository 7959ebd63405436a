// Test-only control of allocation-failure injection (NVORIENT_FAULT_INJECTION
// builds). Allocations are numbered from 1 after each reset.
#ifndef NVORIENT_IMAGE_FAULT_INJECTION_H
#define NVORIENT_IMAGE_FAULT_INJECTION_H

#include <cstddef>

// Fail allocation number nFailAt (1-based) and, when bFailAfter, every later
// one too; nFailAt < 0 fails none. Resets the count.
void FaultInjectionReset(long nFailAt, bool bFailAfter = false);

// Allocations attempted since the last reset.
long FaultInjectionCount();

// Byte count of the latest allocation attempted.
size_t FaultInjectionLastSize();

#endif
