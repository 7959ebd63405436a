// AutoOrient on many threads at once: each call keeps its state to itself,
// so calls on pages of different sizes, with and without host blocks, give
// on every thread exactly the answers and host requests of the same calls
// made one at a time. Built into the ThreadSanitizer run of scripts/test.sh
// (label "threads"), which also checks that no two calls share memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "nvorient.h"
#include "support/glyph_recogniser.h"
#include "support/synthetic_page.h"
#include "support/test_host.h"

namespace {

using testhost::RecordedRequest;
using testhost::ScriptedResult;
using testhost::TestHost;
using testhost::TestHostScope;

// A scripted host whose readings are those of the glyph recogniser.
void ReadGlyphsOf(TestHost &host)
{
    host.bRecordBitmaps = false;
    host.SetReader([](int32_t, const RecordedRequest &r) {
        std::vector<ScriptedResult> out;
        for (const GlyphReading &g : ReadGlyphs(r.nWidth, r.nHeight, r.ppRows, r.byDirection))
            out.push_back(testhost::MakeResult(g.wCode, g.wCode, g.byDistance));
        return out;
    });
}

// One page of the test, turned, with its blocks.
struct Page {
    SyntheticPage page;
    std::vector<TextBlock> blocks;
    int32_t nTruth;
};

// The outcome of one call, as it must be on every thread.
struct Outcome {
    int32_t nStatus = -1;
    int32_t nOrientation = -1;
    std::vector<int64_t> requests; // each reading's width, height and direction
    bool operator==(const Outcome &o) const
    {
        return nStatus == o.nStatus && nOrientation == o.nOrientation && requests == o.requests;
    }
};

Outcome CallOnce(Page &p, bool bBlocks, uint16_t high)
{
    TestHost host;
    TestHostScope scope(host);
    ReadGlyphsOf(host);
    AutoOrientParams params;
    std::memset(&params, 0, sizeof params);
    params.nWidth = p.page.image.Width();
    params.nHeight = p.page.image.Height();
    params.ppRows = p.page.image.Rows();
    params.nXRes = params.nYRes = p.page.nDpi;
    params.pBlocks = bBlocks ? p.blocks.data() : nullptr;
    params.nBlockCount = bBlocks ? static_cast<int32_t>(p.blocks.size()) : 3;
    params.pfnRecognize = TestHost::Recognize;
    params.pfnBlockImage = TestHost::BlockImage;
    Outcome o;
    o.nStatus = AutoOrient(&params, high);
    o.nOrientation = params.nOrientation;
    for (const RecordedRequest &r : host.requests)
        o.requests.push_back((static_cast<int64_t>(r.nWidth) << 32) | (static_cast<int64_t>(r.nHeight) << 2) |
                             r.byDirection);
    return o;
}

std::vector<Page> MakePages()
{
    struct PageKind {
        int w, h;
        SyntheticWriting writing;
        int turn;
        uint32_t seed;
    } kinds[] = {
        {900, 1200, SyntheticWriting::kHorizontal, 1, 5},
        {1400, 1000, SyntheticWriting::kVertical, 2, 6},
        {700, 900, SyntheticWriting::kHorizontal, 3, 7},
        {1200, 1500, SyntheticWriting::kVertical, 0, 8},
    };
    std::vector<Page> pages;
    for (const PageKind &s : kinds) {
        SyntheticPageOptions o;
        o.nWidth = s.w;
        o.nHeight = s.h;
        o.nBlocks = 2;
        o.writing = s.writing;
        o.seed = s.seed;
        Page p{TurnSyntheticPage(MakeSyntheticPage(o), s.turn), {}, (4 - s.turn) % 4};
        for (const TextBlock &b : p.page.blocks)
            if (b.byKind <= 1)
                p.blocks.push_back(b);
        pages.push_back(std::move(p));
    }
    return pages;
}

TEST(Threads, CallsOnManyThreadsGiveTheAnswersOfCallsOneAtATime)
{
    std::vector<Page> pages = MakePages();
    // The calls of the test: every page, sampled and over its blocks, with
    // both threshold sets.
    struct Call {
        size_t page;
        bool bBlocks;
        uint16_t high;
        Outcome want;
    };
    std::vector<Call> calls;
    for (size_t i = 0; i < pages.size(); ++i)
        for (bool bBlocks : {false, true})
            for (uint16_t high : {0, 1})
                calls.push_back({i, bBlocks, high, CallOnce(pages[i], bBlocks, high)});
    for (const Call &c : calls) {
        if (c.high == 0) {
            EXPECT_EQ(c.want.nStatus, 0) << "page " << c.page;
            EXPECT_EQ(c.want.nOrientation, pages[c.page].nTruth) << "page " << c.page << (c.bBlocks ? " blocks" : "");
        }
        EXPECT_FALSE(c.want.requests.empty());
    }

    const int kThreads = 6, kRounds = 2;
    std::atomic<int> nMismatches{0}, nCalls{0};
    std::atomic<bool> bGo{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!bGo.load())
                std::this_thread::yield();
            // Each thread takes the calls in its own order, so that calls
            // on pages of different sizes overlap.
            for (int round = 0; round < kRounds; ++round) {
                for (size_t k = 0; k < calls.size(); ++k) {
                    const Call &c = calls[(k * 5 + static_cast<size_t>(t) * 3 + static_cast<size_t>(round)) % calls.size()];
                    if (!(CallOnce(pages[c.page], c.bBlocks, c.high) == c.want))
                        ++nMismatches;
                    ++nCalls;
                }
            }
        });
    }
    bGo = true;
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(nCalls.load(), kThreads * kRounds * static_cast<int>(calls.size()));
    EXPECT_EQ(nMismatches.load(), 0);
}

} // namespace
