// CRecordArray: the library's one container, a growable array of plain
// records in a single malloc'd buffer.
//
// It grows linearly, by m_nGrowBy records per step, from a first buffer of
// m_nInitial records. Every operation that can fail says so by its result
// and leaves the array exactly as it was. Users read m_nCount and m_pData
// directly. T must be trivially copyable: records move as bytes.
#ifndef NVORIENT_IMAGE_RECORD_ARRAY_H
#define NVORIENT_IMAGE_RECORD_ARRAY_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/tuning.h"
#include "image/alloc.h"

template <class T>
class CRecordArray {
    static_assert(std::is_trivially_copyable<T>::value, "records move as bytes");

public:
    // No capacity ever reaches this many records, so no byte count of the
    // buffer overflows a signed 32-bit value.
    static constexpr int32_t MaxRecords = static_cast<int32_t>(INT32_MAX / sizeof(T));

    int32_t m_nCount;
    int32_t m_nCapacity;
    int32_t m_nGrowBy;
    int32_t m_nInitial;
    T *m_pData;

    CRecordArray() : m_nCount(0), m_nCapacity(0), m_nGrowBy(kRecordBlock), m_nInitial(kRecordBlock), m_pData(nullptr) {}
    ~CRecordArray() { RemoveAll(); }

    CRecordArray(const CRecordArray &) = delete;
    CRecordArray &operator=(const CRecordArray &) = delete;

    // Makes room for at least minCount records. Called only when minCount
    // exceeds the capacity. Returns 1, or 0 with the array unchanged.
    int Grow(int32_t minCount)
    {
        const int32_t nMax = MaxRecords;
        int32_t nCandidate = 0;
        if (m_nCapacity > 0 && m_nCapacity < nMax && m_nGrowBy >= 0 && m_nGrowBy < nMax - m_nCapacity)
            nCandidate = m_nCapacity + m_nGrowBy;
        if (minCount >= 0 && minCount < nMax && minCount > nCandidate)
            nCandidate = minCount;
        if (nCandidate <= 0)
            return 0;

        T *pNew;
        if (m_pData == nullptr) {
            if (nCandidate < m_nInitial && m_nInitial < nMax)
                nCandidate = m_nInitial;
            pNew = static_cast<T *>(MemAlloc(static_cast<size_t>(nCandidate) * sizeof(T)));
        } else {
            pNew = static_cast<T *>(MemRealloc(m_pData, static_cast<size_t>(nCandidate) * sizeof(T)));
        }
        if (pNew == nullptr)
            return 0;
        m_pData = pNew;
        m_nCapacity = nCandidate;
        return 1;
    }

    // Inserts n records (from outside the array) at index, 0 <= index <=
    // count, n >= 1. Returns index, or -1 with the array unchanged.
    int32_t InsertAt(int32_t index, const T *pRecords, int32_t n)
    {
        // Summed in 64 bits: a count near the limit plus n must not wrap.
        const int64_t nNeeded = static_cast<int64_t>(m_nCount) + n;
        if (nNeeded > m_nCapacity) {
            if (nNeeded >= MaxRecords || Grow(static_cast<int32_t>(nNeeded)) == 0)
                return -1;
        }
        if (index < m_nCount)
            std::memmove(m_pData + index + n, m_pData + index, static_cast<size_t>(m_nCount - index) * sizeof(T));
        std::memcpy(m_pData + index, pRecords, static_cast<size_t>(n) * sizeof(T));
        m_nCount += n;
        return index;
    }

    int32_t Add(const T &record) { return InsertAt(m_nCount, &record, 1); }

    // Shrinks the buffer to exactly m_nCount records; on failure keeps the
    // larger buffer.
    void FreeExtra()
    {
        if (m_nCount == m_nCapacity)
            return;
        if (m_nCount == 0) {
            RemoveAll();
            return;
        }
        T *pNew = static_cast<T *>(MemAlloc(static_cast<size_t>(m_nCount) * sizeof(T)));
        if (pNew == nullptr)
            return;
        std::memcpy(pNew, m_pData, static_cast<size_t>(m_nCount) * sizeof(T));
        MemFree(m_pData);
        m_pData = pNew;
        m_nCapacity = m_nCount;
    }

    void RemoveAll()
    {
        if (m_pData != nullptr)
            MemFree(m_pData);
        m_pData = nullptr;
        m_nCount = 0;
        m_nCapacity = 0;
    }
};

#endif
