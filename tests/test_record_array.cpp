// CRecordArray: linear growth, insertion, shrinking and every failure
// leaving the array exactly as it was.
#include <gtest/gtest.h>

#include <vector>

#include "image/record_array.h"
#include "support/fault.h"

namespace {

// Exercises a growable array of plain records by calling it and then reading its public pointer,
// count and capacity directly. Return values carry the verdict: Add and InsertAt give the index of
// the first new record or -1, and Grow gives 0 when it is refused. Scoped helper objects make
// chosen allocations fail or count them, so they must be set up before the call under test. Some
// tests overwrite the fields to reach sizes too large to fill, and put them back before the array
// is destroyed.
struct Rec8 {
    int32_t a, b;
};

std::vector<int32_t> Keys(const CRecordArray<Rec8> &arr)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < arr.m_nCount; ++i)
        v.push_back(arr.m_pData[i].a);
    return v;
}

TEST(RecordArray, GrowsByFixedStepsOf1024)
{
    CRecordArray<Rec8> arr;
    EXPECT_EQ(arr.m_pData, nullptr);
    EXPECT_EQ(arr.m_nCapacity, 0);
    const struct {
        int32_t nAdds, nCapacity;
    } kSteps[] = {{1, 1024}, {1024, 1024}, {1025, 2048}, {2048, 2048}, {2049, 3072}};
    // nDone carries over from one step to the next, so the adds accumulate in one array and the
    // table must list them in rising order. Add number 1025 finds 1024 slots full and takes the
    // capacity to 2048.
    int32_t nDone = 0;
    for (const auto &step : kSteps) {
        for (; nDone < step.nAdds; ++nDone)
            ASSERT_EQ(arr.Add(Rec8{nDone, -nDone}), nDone);
        EXPECT_EQ(arr.m_nCapacity, step.nCapacity) << "after " << step.nAdds << " adds";
    }
    for (int32_t i = 0; i < arr.m_nCount; ++i)
        ASSERT_EQ(arr.m_pData[i].a, i);
}

TEST(RecordArray, LargeInsertMakesExactBufferAndInsertMovesRecordsUp)
{
    std::vector<Rec8> many(5000, Rec8{7, 7});
    CRecordArray<Rec8> big;
    // One step of 1024 cannot hold 5000 records, so the buffer is sized to the request: 5000, not
    // the next multiple, 5120.
    EXPECT_EQ(big.InsertAt(0, many.data(), 5000), 0);
    EXPECT_EQ(big.m_nCapacity, 5000);
    EXPECT_EQ(big.m_nCount, 5000);

    CRecordArray<Rec8> arr;
    for (int32_t k : {1, 2, 3})
        arr.Add(Rec8{k, 0});
    const Rec8 front{0, 0};
    EXPECT_EQ(arr.InsertAt(0, &front, 1), 0);
    EXPECT_EQ(Keys(arr), (std::vector<int32_t>{0, 1, 2, 3}));
    const Rec8 mid[2] = {{8, 0}, {9, 0}};
    EXPECT_EQ(arr.InsertAt(2, mid, 2), 2);
    EXPECT_EQ(Keys(arr), (std::vector<int32_t>{0, 1, 8, 9, 2, 3}));
}

TEST(RecordArray, RecordLimitRefusesInsertionUnchanged)
{
    CRecordArray<Rec8> arr;
    EXPECT_EQ(CRecordArray<Rec8>::MaxRecords, 268435455);
    arr.Add(Rec8{1, 1});
    const int32_t *before = &arr.m_pData[0].a;
    // A count of MaxRecords or more is refused without allocating.
    CountAllocations counter;
    std::vector<Rec8> one(1);
    // One more record would bring the count to 268435455, the limit itself, which is already
    // refused. Only the count is faked, so it goes back to 1 before the real record is looked at
    // again.
    volatile int32_t nPretend = CRecordArray<Rec8>::MaxRecords - 1; // no record is touched
    arr.m_nCount = nPretend;
    EXPECT_EQ(arr.InsertAt(arr.m_nCount, one.data(), 1), -1);
    EXPECT_EQ(counter.Count(), 0);
    arr.m_nCount = 1;
    EXPECT_EQ(&arr.m_pData[0].a, before);
    EXPECT_EQ(arr.m_nCapacity, 1024);
}

TEST(RecordArray, GrowNearTheLimitTakesExactlyWhatIsNeeded)
{
    struct Big {
        uint8_t bytes[1 << 20];
    };
    // MaxRecords for 1 MiB records is 2047: a step of 1024 from a capacity
    // of 1500 no longer fits below the limit, so the buffer is asked to grow
    // to exactly 1501 records. The allocation is refused (and measured), so
    // no gigabytes are taken.
    CRecordArray<Big> arr;
    EXPECT_EQ(CRecordArray<Big>::MaxRecords, 2047);
    // One byte can pose as a buffer of 1500 MiB because each Grow here is refused, so no record is
    // copied or written.
    Big *const pFake = reinterpret_cast<Big *>(std::malloc(1));
    arr.m_pData = pFake;
    arr.m_nCapacity = 1500;
    {
        FailAllocation fail(1);
        EXPECT_EQ(arr.Grow(1501), 0);
        EXPECT_EQ(FaultInjectionLastSize(), 1501u * sizeof(Big));
        // Grow(1501) has used up the single failure, so it is armed again for the next request,
        // 500 + 1024 = 1524 records.
        FaultInjectionReset(1);
        arr.m_nCapacity = 500; // far from the limit: the usual step
        EXPECT_EQ(arr.Grow(501), 0);
        EXPECT_EQ(FaultInjectionLastSize(), 1524u * sizeof(Big));
    }
    EXPECT_EQ(arr.m_pData, pFake);
    arr.m_nCapacity = 2046;
    CountAllocations counter;
    EXPECT_EQ(arr.Grow(2047), 0); // the limit itself is refused unasked
    EXPECT_EQ(counter.Count(), 0);
    EXPECT_EQ(arr.m_nCapacity, 2046);
    std::free(pFake);
    // The block was freed by hand, so the array must let go of it before its destructor runs.
    arr.m_pData = nullptr;
    arr.m_nCapacity = 0;
}

TEST(RecordArray, FailedAllocationsLeaveTheArrayUnchanged)
{
    CRecordArray<Rec8> arr;
    {
        FailAllocation fail(1);
        EXPECT_EQ(arr.Add(Rec8{1, 1}), -1);
    }
    EXPECT_EQ(arr.m_pData, nullptr);
    EXPECT_EQ(arr.m_nCount, 0);
    EXPECT_EQ(arr.m_nCapacity, 0);

    // Fills the first buffer to its last slot, so that the next Add or InsertAt needs a larger
    // one.
    for (int32_t i = 0; i < 1024; ++i)
        arr.Add(Rec8{i, i});
    Rec8 *const pData = arr.m_pData;
    {
        FailAllocation fail(1, true);
        EXPECT_EQ(arr.Add(Rec8{5000, 0}), -1); // realloc refused
        const Rec8 front{-1, 0};
        EXPECT_EQ(arr.InsertAt(0, &front, 1), -1);
    }
    EXPECT_EQ(arr.m_pData, pData);
    EXPECT_EQ(arr.m_nCount, 1024);
    EXPECT_EQ(arr.m_nCapacity, 1024);
    // The keys at both ends show that the refused InsertAt at 0 neither stored its -1 nor moved
    // the records up, which would have put 1022 in the last slot.
    EXPECT_EQ(arr.m_pData[0].a, 0);
    EXPECT_EQ(arr.m_pData[1023].a, 1023);
}

TEST(RecordArray, FreeExtraShrinksOrKeepsTheLargerBuffer)
{
    CRecordArray<Rec8> arr;
    for (int32_t k : {4, 5, 6})
        arr.Add(Rec8{k, 0});
    {
        // Shrinking can fail too. FreeExtra reports nothing, so the unchanged capacity and keys
        // are the evidence that the old buffer was kept.
        FailAllocation fail(1);
        arr.FreeExtra();
    }
    EXPECT_EQ(arr.m_nCapacity, 1024);
    EXPECT_EQ(Keys(arr), (std::vector<int32_t>{4, 5, 6}));

    arr.FreeExtra();
    EXPECT_EQ(arr.m_nCapacity, 3);
    EXPECT_EQ(Keys(arr), (std::vector<int32_t>{4, 5, 6}));

    CRecordArray<Rec8> empty;
    empty.Add(Rec8{1, 1});
    // Emptied by its count alone, the array still owns 1024 slots. With no record to keep,
    // FreeExtra gives up the whole buffer.
    empty.m_nCount = 0;
    empty.FreeExtra();
    EXPECT_EQ(empty.m_pData, nullptr);
    EXPECT_EQ(empty.m_nCapacity, 0);
}

TEST(RecordArray, RemoveAllThenAddStartsAFreshBuffer)
{
    CRecordArray<Rec8> arr;
    // 1500 adds leave a capacity of 2048, so the 1024 seen after the next Add proves that
    // RemoveAll reset the capacity as well as the count.
    for (int32_t i = 0; i < 1500; ++i)
        arr.Add(Rec8{i, 0});
    arr.RemoveAll();
    EXPECT_EQ(arr.m_pData, nullptr);
    EXPECT_EQ(arr.m_nCount, 0);
    EXPECT_EQ(arr.m_nGrowBy, 1024);
    EXPECT_EQ(arr.Add(Rec8{9, 9}), 0);
    EXPECT_EQ(arr.m_nCount, 1);
    EXPECT_EQ(arr.m_nCapacity, 1024);
}

} // namespace
