// RecogContext: the requests handed to the host recogniser and block-image
// function byte for byte, the result sink (order, copies, out of memory)
// and the hooks, all through the scripted test host.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/dib.h"
#include "recog/recog.h"
#include "support/fault.h"
#include "support/test_host.h"

namespace {

using testhost::MakeResult;
using testhost::RecordedRequest;
using testhost::ScriptedResult;
using testhost::TestHost;
using testhost::TestHostScope;

// A 1-bit sample whose pixels follow a pattern of the row and column.
void MakeSample(COrtImage &img, int32_t w, int32_t h, int32_t vertical)
{
    // ASSERT_EQ works only in a function returning void, and a failure leaves this helper alone:
    // the calling test runs on with whatever Create left in img.
    ASSERT_EQ(img.Create(w, h, 1), 1);
    // Byte b of row y is (y * 37 + b * 11 + 5) mod 256, so row 1, byte 2 holds 37 + 22 + 5 = 64.
    // Neighbouring rows and bytes differ, which lets a pixel comparison notice swapped or shifted
    // data. The loop fills m_nRowBytes bytes and leaves any stride padding beyond them alone.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t b = 0; b < img.m_nRowBytes; ++b)
            img.m_ppRows[y][b] = static_cast<uint8_t>(y * 37 + b * 11 + 5);
    // The request test expects this value back in byDirection.
    img.m_bVertical = vertical;
}

// Compares the code and both 16-byte blocks as raw memory, so a block that was only partly copied
// counts as a difference.
bool SameResult(const RecogResult &got, const ScriptedResult &sent)
{
    return got.wCode == sent.wCode && std::memcmp(got.auxInfo, sent.auxInfo, 16) == 0 &&
           std::memcmp(got.candidate, &sent.candidate, 16) == 0;
}

// Leaves a recognisable pattern on the stack below the caller, where the
// next call's request is likely to live.
__attribute__((noinline)) void DirtyStack()
{
    // volatile keeps the compiler from dropping writes that nobody reads, and noinline on the
    // function gives the array a frame of its own below the caller's.
    volatile uint8_t junk[4096];
    for (size_t i = 0; i < sizeof junk; ++i)
        junk[i] = 0xCD;
    (void)junk[0];
}

// The two sizes of 1024 matter beyond this test: the out-of-memory test counts on the first buffer
// holding exactly 1024 results.
TEST(RecogContext, ConstructedEmptyAndCallbacksStoredAsGiven)
{
    RecogContext ctx;
    EXPECT_EQ(ctx.m_pfnRecognize, nullptr);
    EXPECT_EQ(ctx.m_pfnBlockImage, nullptr);
    EXPECT_EQ(ctx.m_results.m_nCount, 0);
    EXPECT_EQ(ctx.m_results.m_pData, nullptr);
    EXPECT_EQ(ctx.m_results.m_nGrowBy, 1024);
    EXPECT_EQ(ctx.m_results.m_nInitial, 1024);

    ctx.SetCallbacks(TestHost::Recognize, TestHost::BlockImage);
    EXPECT_EQ(ctx.m_pfnRecognize, &TestHost::Recognize);
    EXPECT_EQ(ctx.m_pfnBlockImage, &TestHost::BlockImage);
    // Each call replaces both pointers. Passing null clears a callback and does not mean "keep the
    // present one".
    ctx.SetCallbacks(nullptr, TestHost::BlockImage);
    EXPECT_EQ(ctx.m_pfnRecognize, nullptr);
    EXPECT_EQ(ctx.m_pfnBlockImage, &TestHost::BlockImage);
    ctx.SetCallbacks(TestHost::Recognize, nullptr);
    EXPECT_EQ(ctx.m_pfnRecognize, &TestHost::Recognize);
    EXPECT_EQ(ctx.m_pfnBlockImage, nullptr);
}

TEST(RecogContext, RequestFieldsAsTabled)
{
    // Widths 10 and 1 do not fill their last byte, and 1 x 1 is the smallest image, whose
    // inclusive area is (0, 0, 0, 0).
    const struct {
        int32_t w, h, vertical;
    } kCases[] = {{16, 2, 1}, {10, 3, 0}, {1, 1, 0}, {2200, 100, 1}, {64, 9, 0}};
    for (const auto &c : kCases) {
        TestHost host;
        // The callbacks are plain functions that carry no host object, so the scope ties them to
        // this one. A new host for each case also makes requests[0] the request of that case.
        TestHostScope scope(host);
        RecogContext ctx;
        ctx.SetCallbacks(TestHost::Recognize, nullptr);
        COrtImage img;
        MakeSample(img, c.w, c.h, c.vertical);
        // Must stay directly before the call under test, since any call in between could overwrite
        // the pattern. A request field left unset then tends to show 0xCD bytes instead of a zero
        // that passes by luck.
        DirtyStack();
        ctx.RecognizeSample(img);

        ASSERT_EQ(host.ReadingCount(), 1);
        const RecordedRequest &r = host.requests[0];
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " vertical " << c.vertical);
        EXPECT_EQ(r.nWidth, c.w);
        EXPECT_EQ(r.nHeight, c.h);
        // Compares the pointer itself: the request lends out the image's own row table, so the
        // image has to outlive the call.
        EXPECT_EQ(r.ppRows, img.m_ppRows);
        EXPECT_EQ(r.rcArea.left, 0);
        EXPECT_EQ(r.rcArea.top, 0);
        // The area's edges are inclusive, so a 16 x 2 sample gives right 15 and bottom 1.
        EXPECT_EQ(r.rcArea.right, c.w - 1);
        EXPECT_EQ(r.rcArea.bottom, c.h - 1);
        EXPECT_EQ(r.byDirection, c.vertical);
        EXPECT_EQ(r.bySubMode, 0);
        EXPECT_EQ(r.reserved1[0], 0);
        EXPECT_EQ(r.reserved1[1], 0);
        EXPECT_EQ(r.nOptionA, 1);
        EXPECT_EQ(r.nOptionB, 0);
        EXPECT_EQ(r.reserved2, 0);
        // The sink gets this pointer back as its last argument and finds the result array through
        // it.
        EXPECT_EQ(r.pUserData, &ctx);
        EXPECT_TRUE(r.bExtensionNull);
        EXPECT_TRUE(r.bHooksSet);
        EXPECT_TRUE(r.bHooksAnswered1);
        EXPECT_TRUE(r.bSinkSet);
        EXPECT_EQ(r.bitmap, testhost::CopyRows(img.m_ppRows, c.w, c.h));
    }
}

TEST(RecogContext, MissingRecogniserReturns2AndTouchesNothing)
{
    TestHost host;
    TestHostScope scope(host);
    RecogContext ctx;
    // The block-image function is set on purpose, to show that it is not called in place of the
    // missing recogniser.
    ctx.SetCallbacks(nullptr, TestHost::BlockImage);
    // A result stored beforehand reveals a call that empties or extends the array before it
    // notices the missing callback.
    RecogResult earlier = {};
    earlier.wCode = 0x3042;
    ASSERT_EQ(ctx.m_results.Add(earlier), 0);
    COrtImage img;
    MakeSample(img, 16, 2, 0);
    EXPECT_EQ(ctx.RecognizeSample(img), 2);
    EXPECT_EQ(host.ReadingCount(), 0);
    EXPECT_TRUE(host.blockCalls.empty());
    ASSERT_EQ(ctx.m_results.m_nCount, 1);
    EXPECT_EQ(ctx.m_results.m_pData[0].wCode, 0x3042);
}

TEST(RecogContext, SinkStoresResultsInCallOrderBehindEarlierOnes)
{
    // Also: the recogniser's own result is passed on unchanged, whatever it is.
    const int32_t kReturns[] = {0, 1, 2, -7, 12345};
    // The value 2 is among these although RecognizeSample also returns 2 when there is no
    // recogniser, so a caller cannot tell the two cases apart by the status alone.
    for (int32_t ret : kReturns) {
        TestHost host;
        TestHostScope scope(host);
        host.nRecognizeResult = ret;
        const std::vector<ScriptedResult> first = {MakeResult(0x4E00, 0x4E00, 12), MakeResult(0x4E8C, 0x4E09, 200),
                                                   MakeResult(0xFFFF, 0x0000, 0)};
        const std::vector<ScriptedResult> second = {MakeResult(0x0041, 0x0041, 255)};
        // The host plays one reading per recogniser call, in the order added: three results for
        // the first call, one for the second.
        host.AddReading(first);
        host.AddReading(second);

        RecogContext ctx;
        ctx.SetCallbacks(TestHost::Recognize, nullptr);
        COrtImage img;
        MakeSample(img, 24, 5, 0);
        EXPECT_EQ(ctx.RecognizeSample(img), ret);
        ASSERT_EQ(ctx.m_results.m_nCount, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(SameResult(ctx.m_results.m_pData[i], first[i])) << "record " << i;
        // The sink answers 1 for a result it has stored.
        EXPECT_EQ(host.requests[0].sinkAnswers, (std::vector<int32_t>{1, 1, 1}));

        // A second reading appends; emptying is the four-way test's job.
        EXPECT_EQ(ctx.RecognizeSample(img), ret);
        // 3 + 1 = 4: RecognizeSample does not empty the array itself, so the second reading lands
        // at index 3.
        ASSERT_EQ(ctx.m_results.m_nCount, 4);
        EXPECT_TRUE(SameResult(ctx.m_results.m_pData[0], first[0]));
        EXPECT_TRUE(SameResult(ctx.m_results.m_pData[3], second[0]));
    }
}

TEST(RecogContext, RecogniserWithoutResultsLeavesArrayEmpty)
{
    TestHost host;
    TestHostScope scope(host);
    host.nRecognizeResult = 3;
    RecogContext ctx;
    ctx.SetCallbacks(TestHost::Recognize, nullptr);
    COrtImage img;
    MakeSample(img, 8, 8, 1);
    EXPECT_EQ(ctx.RecognizeSample(img), 3);
    EXPECT_EQ(host.ReadingCount(), 1);
    EXPECT_EQ(ctx.m_results.m_nCount, 0);
    // The array allocates nothing until a first result arrives, so its data pointer is still null.
    EXPECT_EQ(ctx.m_results.m_pData, nullptr);
}

TEST(RecogContext, SinkOutOfMemoryDropsOneResultAndKeepsEarlierOnes)
{
    // 1026 results: the first buffer holds 1024, the growth for the 1025th
    // fails (allocation 2), the 1026th grows again and is stored.
    std::vector<ScriptedResult> results;
    // The third argument wraps at 256, but the 16-bit codes stay distinct over all 1026 records,
    // so a record that moved by any distance is noticed.
    for (int i = 0; i < 1026; ++i)
        results.push_back(MakeResult(static_cast<uint16_t>(i), static_cast<uint16_t>(i), static_cast<uint8_t>(i)));
    TestHost host;
    TestHostScope scope(host);
    host.AddReading(results);
    RecogContext ctx;
    ctx.SetCallbacks(TestHost::Recognize, nullptr);
    COrtImage img;
    MakeSample(img, 8, 2, 0);
    {
        // Created after the set-up and gone at the closing brace, so the fault is confined to this
        // one call.
        FailAllocation fail(2);
        ctx.RecognizeSample(img);
    }
    const std::vector<int32_t> &answers = host.requests[0].sinkAnswers;
    ASSERT_EQ(answers.size(), 1026u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(answers[i], 1) << i;
    // Index 1024 is the 1025th result. The host is told 0 and still delivers the next one, so a
    // refusal does not end the reading.
    EXPECT_EQ(answers[1024], 0);
    EXPECT_EQ(answers[1025], 1);
    // 1024 stored before the failure plus one after it. The failed result does not raise the count
    // and leaves no gap.
    ASSERT_EQ(ctx.m_results.m_nCount, 1025);
    // A failed growth must leave the old buffer and its contents in place, and the later
    // successful one must carry them over.
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(SameResult(ctx.m_results.m_pData[i], results[i])) << i;
    // The last result sent, number 1025 counting from 0, took index 1024, the place the dropped
    // one would have had.
    EXPECT_TRUE(SameResult(ctx.m_results.m_pData[1024], results[1025]));
}

TEST(RecogContext, SinkOutOfMemoryOnFirstBufferStoresNothing)
{
    TestHost host;
    TestHostScope scope(host);
    host.AddReading({MakeResult(1, 1, 10), MakeResult(2, 2, 20)});
    RecogContext ctx;
    ctx.SetCallbacks(TestHost::Recognize, nullptr);
    COrtImage img;
    MakeSample(img, 8, 2, 0);
    {
        // With true the failure lasts beyond the first allocation, so the second result is refused
        // as well. In the test above, a single failure let the next attempt succeed.
        FailAllocation fail(1, true);
        ctx.RecognizeSample(img);
    }
    EXPECT_EQ(host.requests[0].sinkAnswers, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(ctx.m_results.m_nCount, 0);
}

// A recogniser that keeps the raw request, so that the library's functions
// can be called directly.
RecogRequest g_captured;
// Copies the record's bytes because the request may be gone once RecognizeSample returns. The copy
// is shallow: the function pointers stay callable, while the row and user pointers are valid only
// as long as the image and context they point to. It calls no sink, so capturing a request adds no
// results.
int32_t CaptureRequest(RecogRequest *pRequest)
{
    std::memcpy(&g_captured, pRequest, sizeof g_captured);
    return 0;
}

TEST(RecogContext, HooksAnswer1WhateverTheyArePassed)
{
    RecogContext ctx;
    ctx.SetCallbacks(CaptureRequest, nullptr);
    COrtImage img;
    MakeSample(img, 8, 1, 0);
    // Clears what an earlier test may have captured; otherwise old hook pointers could satisfy the
    // null check below even if this call delivered none.
    std::memset(&g_captured, 0, sizeof g_captured);
    ctx.RecognizeSample(img);
    const RecogHookProc hooks[] = {g_captured.pfnHook1, g_captured.pfnHook2, g_captured.pfnHook3};
    int local = 0;
    for (RecogHookProc hook : hooks) {
        ASSERT_NE(hook, nullptr);
        EXPECT_EQ(hook(nullptr, nullptr, nullptr, nullptr), 1);
        // Real objects and an address of all one bits: a hook that used its arguments would
        // probably crash on the last one or change local, which is checked after the loop.
        EXPECT_EQ(hook(&local, &g_captured, &ctx, reinterpret_cast<void *>(intptr_t{-1})), 1);
    }
    EXPECT_EQ(local, 0);
}

TEST(RecogContext, SinkCopiesBothBlocksAndRejectsMissingContext)
{
    RecogContext ctx;
    ctx.SetCallbacks(CaptureRequest, nullptr);
    COrtImage img;
    MakeSample(img, 8, 1, 0);
    // Run just to get hold of the sink. The array is still empty afterwards, which is why the
    // count below is 1.
    ctx.RecognizeSample(img);
    ResultSinkProc sink = g_captured.pfnResultSink;
    ASSERT_NE(sink, nullptr);

    uint8_t aux[16], cand[16];
    // aux falls from 0xF0 to 0xE1 while cand rises from 0 to 195 in steps of 13, so exchanged or
    // truncated blocks do not compare equal.
    for (int i = 0; i < 16; ++i) {
        aux[i] = static_cast<uint8_t>(0xF0 - i);
        cand[i] = static_cast<uint8_t>(i * 13);
    }
    // The context goes last, after three numbers that differ from one another. The checks below
    // cover the code and the two blocks.
    EXPECT_EQ(sink(0x30AB, aux, cand, 1, 2, 3, &ctx), 1);
    ASSERT_EQ(ctx.m_results.m_nCount, 1);
    EXPECT_EQ(ctx.m_results.m_pData[0].wCode, 0x30AB);
    EXPECT_EQ(std::memcmp(ctx.m_results.m_pData[0].auxInfo, aux, 16), 0);
    EXPECT_EQ(std::memcmp(ctx.m_results.m_pData[0].candidate, cand, 16), 0);
    // A host that does not hand pUserData back gets 0 instead of a crash.
    EXPECT_EQ(sink(1, aux, cand, 0, 0, 0, nullptr), 0);
    // The refused call stored nothing, so the count stays at 1.
    EXPECT_EQ(ctx.m_results.m_nCount, 1);
}

// ---- block-image requests ----

TEST(RecogContext, MissingBlockImageFunctionReturns2AndLeavesRecordAlone)
{
    TestHost host;
    TestHostScope scope(host);
    RecogContext ctx;
    ctx.SetCallbacks(TestHost::Recognize, nullptr);
    PageLayout layout;
    testhost::FillPageLayout(layout, 640, 480, nullptr, nullptr, 0);
    RecogRequest block, before;
    // A non-zero fill makes even a write of zeros visible. Copying the whole record into before
    // also makes its padding bytes comparable with memcmp.
    std::memset(&block, 0x5A, sizeof block);
    std::memcpy(&before, &block, sizeof block);
    // Both phases are tried, as the missing function must be noticed in either.
    for (uint8_t phase = 0; phase <= 1; ++phase)
        EXPECT_EQ(ctx.RequestBlockImage(&layout, 0, 0, &block, phase), 2);
    EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
    EXPECT_TRUE(host.blockCalls.empty());
    EXPECT_EQ(host.ReadingCount(), 0);
}

TEST(RecogContext, PageRequestDescribesHostPageAndArgumentsPassInOrder)
{
    TestHost host;
    TestHostScope scope(host);
    // An arbitrary status, expected back unchanged from both phases.
    host.nBlockImageResult = 9;
    RecogContext ctx;
    ctx.SetCallbacks(nullptr, TestHost::BlockImage);
    // Two null row pointers serve even for a page 3508 rows high, so nothing on this path may read
    // page pixels; the test compares only the address of the table.
    uint8_t *pageRows[2] = {nullptr, nullptr};
    PageLayout layout;
    // The 0 x 0 page is not treated specially: its inclusive area becomes right -1 and bottom -1.
    const struct {
        int32_t w, h;
    } kPages[] = {{640, 480}, {1, 1}, {2480, 3508}, {0, 0}};
    for (const auto &page : kPages) {
        // Drops the calls recorded for the previous page, so that exactly two are counted below.
        // The result of 9 set before the loop survives this.
        host.Clear();
        testhost::FillPageLayout(layout, page.w, page.h, pageRows, nullptr, 0);
        RecogRequest block;
        std::memset(&block, 0, sizeof block);
        DirtyStack();
        EXPECT_EQ(ctx.RequestBlockImage(&layout, 3, 17, &block, 0), 9);
        DirtyStack();
        EXPECT_EQ(ctx.RequestBlockImage(&layout, 3, 17, &block, 1), 9);
        ASSERT_EQ(host.blockCalls.size(), 2u);
        // The calls were made with phase 0 and then phase 1, so k serves both as the index of the
        // call and as its expected phase.
        for (size_t k = 0; k < 2; ++k) {
            const testhost::BlockImageCall &call = host.blockCalls[k];
            SCOPED_TRACE(testing::Message() << page.w << "x" << page.h << " phase " << k);
            EXPECT_EQ(call.pLayout, &layout);
            EXPECT_EQ(call.nBlockIndex, 3);
            EXPECT_EQ(call.nItemIndex, 17);
            EXPECT_EQ(call.byPhase, k);
            const RecordedRequest &r = call.pageRequest;
            EXPECT_EQ(r.nWidth, page.w);
            EXPECT_EQ(r.nHeight, page.h);
            EXPECT_EQ(r.ppRows, pageRows);
            EXPECT_EQ(r.rcArea.left, 0);
            EXPECT_EQ(r.rcArea.top, 0);
            EXPECT_EQ(r.rcArea.right, page.w - 1);
            EXPECT_EQ(r.rcArea.bottom, page.h - 1);
            // Page requests carry 2 here, whereas a sample's request carries the sample's own 0 or
            // 1.
            EXPECT_EQ(r.byDirection, 2);
            EXPECT_EQ(r.bySubMode, 0);
            EXPECT_EQ(r.reserved1[0], 0);
            EXPECT_EQ(r.reserved1[1], 0);
            EXPECT_EQ(r.nOptionA, 1);
            EXPECT_EQ(r.nOptionB, 0);
            EXPECT_EQ(r.reserved2, 0);
            EXPECT_EQ(r.pUserData, &ctx);
            EXPECT_TRUE(r.bExtensionNull);
            EXPECT_TRUE(r.bHooksSet);
            EXPECT_TRUE(r.bHooksAnswered1);
            EXPECT_TRUE(r.bSinkSet);
        }
    }
}

TEST(RecogContext, BlockImageRecordIsTheCallersAndSinkResultsStay)
{
    TestHost host;
    TestHostScope scope(host);
    testhost::BlockItemScript item;
    item.nWidth = 20;
    item.nHeight = 3;
    item.byDirection = 1;
    item.bitmap = testhost::MakeBitmap(20, 3);
    // Sets the first four pixels of the middle row, so the bitmap is not uniform and a misplaced
    // row shows.
    item.bitmap.rows[1][0] = 0xF0;
    item.results = {MakeResult(7, 7, 40), MakeResult(8, 9, 0)};
    host.SetBlockItem(1, 2, item);
    RecogContext ctx;
    ctx.SetCallbacks(nullptr, TestHost::BlockImage);
    PageLayout layout;
    testhost::FillPageLayout(layout, 100, 50, nullptr, nullptr, 0);

    RecogRequest block;
    std::memset(&block, 0, sizeof block);
    // Phase 0 only reports the size. The caller must then create a bitmap of that size and put its
    // rows into the same record before it asks for phase 1.
    ctx.RequestBlockImage(&layout, 1, 2, &block, 0);
    EXPECT_EQ(block.nWidth, 20);
    EXPECT_EQ(block.nHeight, 3);
    EXPECT_EQ(ctx.m_results.m_nCount, 0);

    COrtImage bitmap;
    ASSERT_EQ(bitmap.Create(block.nWidth, block.nHeight, 1), 1);
    // Starts from all ones, so the item's zero pixels match only if the host really writes them.
    std::memset(bitmap.GetBits(), 0xFF, static_cast<size_t>(bitmap.m_nStride * bitmap.m_nHeight));
    block.ppRows = bitmap.m_ppRows;
    ctx.RequestBlockImage(&layout, 1, 2, &block, 1);
    EXPECT_EQ(block.byDirection, 1);
    // The library and the host fill the caller's bitmap and do not replace its row table, so
    // ownership stays with the caller.
    EXPECT_EQ(block.ppRows, bitmap.m_ppRows);
    EXPECT_EQ(testhost::CopyRows(bitmap.m_ppRows, 20, 3), item.bitmap);
    // Results reported during a block-image call stay for the next score.
    ASSERT_EQ(ctx.m_results.m_nCount, 2);
    EXPECT_TRUE(SameResult(ctx.m_results.m_pData[0], item.results[0]));
    EXPECT_TRUE(SameResult(ctx.m_results.m_pData[1], item.results[1]));
    ASSERT_EQ(host.blockCalls.size(), 2u);
    // The rows were null in phase 0 because the record was zeroed, and set in phase 1 because the
    // caller had supplied them.
    EXPECT_TRUE(host.blockCalls[0].bBlockRowsNull);
    EXPECT_FALSE(host.blockCalls[1].bBlockRowsNull);
}

TEST(RecogContext, NullLayoutGivesEmptyPageRequest)
{
    TestHost host;
    TestHostScope scope(host);
    RecogContext ctx;
    ctx.SetCallbacks(nullptr, TestHost::BlockImage);
    RecogRequest block;
    std::memset(&block, 0, sizeof block);
    // A missing layout is not refused: the host is still called, with a null layout and a page
    // request of size 0 without rows.
    ctx.RequestBlockImage(nullptr, 0, 0, &block, 0);
    ASSERT_EQ(host.blockCalls.size(), 1u);
    const RecordedRequest &r = host.blockCalls[0].pageRequest;
    EXPECT_EQ(host.blockCalls[0].pLayout, nullptr);
    EXPECT_EQ(r.nWidth, 0);
    EXPECT_EQ(r.nHeight, 0);
    EXPECT_TRUE(r.bRowsNull);
    EXPECT_EQ(r.byDirection, 2);
    EXPECT_EQ(r.nOptionA, 1);
    EXPECT_EQ(r.pUserData, &ctx);
}

// ---- the scripted host itself, as later tests rely on it ----

TEST(TestHostScript, BlockItemsDrawClippedAndResizeOnRequest)
{
    TestHost host;
    TestHostScope scope(host);
    testhost::BlockItemScript item;
    item.nWidth = 12;
    item.nHeight = 2;
    item.bitmap = testhost::MakeBitmap(30, 5); // larger than the item
    // All ones in the source against a zeroed target make the edge of the drawn area visible to
    // the pixel.
    for (auto &row : item.bitmap.rows)
        std::fill(row.begin(), row.end(), 0xFF);
    item.bResize = true;
    item.nDrawWidth = 40; // raised: the host still draws only 12 x 2
    item.nDrawHeight = -3;
    item.byDirection = 7;
    host.SetBlockItem(0, 0, item);
    // Used for block items without a script of their own, such as (4, 1) at the end of this test.
    host.defaultItem.nWidth = -5;
    host.defaultItem.nHeight = 0;

    RecogContext ctx;
    ctx.SetCallbacks(nullptr, TestHost::BlockImage);
    PageLayout layout;
    testhost::FillPageLayout(layout, 10, 10, nullptr, nullptr, 0);
    RecogRequest block;
    std::memset(&block, 0, sizeof block);
    ctx.RequestBlockImage(&layout, 0, 0, &block, 0);
    // Phase 0 reports the item's own width; the raised 40 does not appear until phase 1.
    ASSERT_EQ(block.nWidth, 12);
    COrtImage bitmap;
    ASSERT_EQ(bitmap.Create(12, 2, 1), 1);
    std::memset(bitmap.GetBits(), 0, static_cast<size_t>(bitmap.m_nStride * 2));
    block.ppRows = bitmap.m_ppRows;
    ctx.RequestBlockImage(&layout, 0, 0, &block, 1);
    // Phase 1 changes the size in the caller's record after the bitmap was created for 12 x 2.
    // Code that uses the record afterwards has to expect a size that no longer fits its bitmap,
    // even a negative one.
    EXPECT_EQ(block.nWidth, 40);
    EXPECT_EQ(block.nHeight, -3);
    EXPECT_EQ(block.byDirection, 7);
    for (int y = 0; y < 2; ++y) {
        // 12 pixels are one full byte and the upper four bits of the next, hence 0xFF and then
        // 0xF0.
        EXPECT_EQ(bitmap.m_ppRows[y][0], 0xFF);
        EXPECT_EQ(bitmap.m_ppRows[y][1], 0xF0); // pixels 12..15 lie outside the item
        EXPECT_EQ(bitmap.m_ppRows[y][2], 0);    // stride padding untouched
    }

    RecogRequest other;
    std::memset(&other, 0, sizeof other);
    ctx.RequestBlockImage(&layout, 4, 1, &other, 0);
    // Sizes of zero or below reach the caller as the host gave them, so the caller has to check
    // them before creating a bitmap.
    EXPECT_EQ(other.nWidth, -5);
    EXPECT_EQ(other.nHeight, 0);
}

} // namespace
