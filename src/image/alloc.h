// Allocation for the library: malloc/realloc/free for pixel and record
// buffers, a non-throwing array allocator for row tables and work tables.
//
// Every allocation of the library goes through these functions. A test build
// (NVORIENT_FAULT_INJECTION) can make the N-th allocation fail, so that each
// out-of-memory path is driven for real; the shipped library has no such
// hook and no state.
#ifndef NVORIENT_IMAGE_ALLOC_H
#define NVORIENT_IMAGE_ALLOC_H

#include <cstddef>
#include <cstdlib>
#include <new>

#ifdef NVORIENT_FAULT_INJECTION
// Returns true when the allocation about to be made (of nBytes) must fail.
bool FaultInjectionShouldFail(size_t nBytes);
#endif

inline bool AllocationAllowed(size_t nBytes)
{
#ifdef NVORIENT_FAULT_INJECTION
    return !FaultInjectionShouldFail(nBytes);
#else
    (void)nBytes;
    return true;
#endif
}

inline void *MemAlloc(size_t nBytes)
{
    return AllocationAllowed(nBytes) ? std::malloc(nBytes ? nBytes : 1) : nullptr;
}

inline void *MemRealloc(void *p, size_t nBytes)
{
    return AllocationAllowed(nBytes) ? std::realloc(p, nBytes ? nBytes : 1) : nullptr;
}

inline void MemFree(void *p) { std::free(p); }

// new[] that returns null instead of throwing.
template <class T>
T *NewArray(size_t n)
{
    if (!AllocationAllowed(n * sizeof(T)))
        return nullptr;
    return new (std::nothrow) T[n ? n : 1];
}

template <class T>
void DeleteArray(T *p)
{
    delete[] p;
}

#endif
