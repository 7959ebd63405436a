// Worker processes: every file done once, outcomes in the files' order,
// a worker that dies reported for its file only.
#include <workers.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Gives file0, file1 and so on, so that a name carries the index it stands at.
std::vector<std::string> Names(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("file" + std::to_string(i));
    return names;
}

// Builds on what the file gave so far: output, pages and earlier messages stay, the code becomes
// the file error and one line is added to err. Lost(2, 2, soFar, why) adds "file2 page 2: " and
// the reason, the text the tests below search for.
nvcli::FileOutcome Lost(int i, int page, const nvcli::FileOutcome &soFar, const std::string &why) {
    nvcli::FileOutcome o = soFar;
    o.code = nvcli::kExitFileError;
    o.err += "file" + std::to_string(i) + " page " + std::to_string(page) + ": " + why + "\n";
    return o;
}

nvcli::RunLimits Workers(int n, double pageSeconds = 0) {
    nvcli::RunLimits limits;
    limits.workers = n;
    limits.pageSeconds = pageSeconds;
    return limits;
}

// Gives each file its own mix of fields, so that outcomes swapped between files show: err is set
// for 0, 3, 6, 9, the code is kExitNoOrientation for 1, 5, 9, and pages is the index itself. The
// process id goes into the text because a variable changed in a forked worker does not change in
// the test.
nvcli::FileOutcome Echo(int i, const std::string & = std::string(), const nvcli::PageStart & = nullptr) {
    nvcli::FileOutcome o;
    o.out = "out " + std::to_string(i) + " pid " + std::to_string(getpid()) + "\n";
    o.err = i % 3 == 0 ? "err " + std::to_string(i) + "\n" : "";
    o.code = i % 4 == 1 ? nvcli::kExitNoOrientation : nvcli::kExitOk;
    o.pages = i;
    // Uneven work, so that later files can finish first.
    usleep(static_cast<useconds_t>((i * 7919) % 5) * 2000);
    return o;
}

TEST(RunFiles, KeepsTheOrderOfTheFilesWhateverTheNumberOfWorkers) {
    // One worker, fewer workers than the 12 files, and more workers than files.
    for (int workers : {1, 3, 8, 20}) {
        SCOPED_TRACE(workers);
        std::vector<int> order;
        std::vector<pid_t> pids;
        // This callback must run in the test's own process, or order and pids would stay empty
        // here.
        nvcli::RunFiles(Names(12), Workers(workers), Echo, Lost, [&](int i, const nvcli::FileOutcome &o) {
            order.push_back(i);
            EXPECT_EQ(o.out.rfind("out " + std::to_string(i) + " pid ", 0), 0u) << o.out;
            EXPECT_EQ(o.err, i % 3 == 0 ? "err " + std::to_string(i) + "\n" : "");
            EXPECT_EQ(o.code, i % 4 == 1 ? nvcli::kExitNoOrientation : nvcli::kExitOk);
            EXPECT_EQ(o.pages, i);
            // The 4 steps over "pid "; atoi stops at the newline that ends the text.
            pids.push_back(static_cast<pid_t>(std::atoi(o.out.substr(o.out.find("pid ") + 4).c_str())));
            return true;
        });
        std::vector<int> expected;
        for (int i = 0; i < 12; ++i) expected.push_back(i);
        EXPECT_EQ(order, expected);
        for (pid_t pid : pids) {
            // A single worker without a time limit means that the work is done in the calling
            // process, with no fork.
            if (workers == 1) EXPECT_EQ(pid, getpid());
            else EXPECT_NE(pid, getpid()) << "the work runs in worker processes";
        }
    }
}

// A worker that dies on page 2 of a file keeps what page 1 gave and names
// the page; the others go on.
TEST(RunFiles, AWorkerThatDiesCostsOnlyItsPage) {
    std::vector<nvcli::FileOutcome> outcomes;
    const bool whole = nvcli::RunFiles(
        Names(8), Workers(3),
        [](int i, const std::string &, const nvcli::PageStart &started) {
            nvcli::FileOutcome o;
            // Each start hands over the outcome as it stands. What was handed over last is all
            // that is left when the process dies, so page 1's text must be in o before started(2,
            // o).
            started(1, o);
            o.out = "page 1 of " + std::to_string(i) + "\n";
            started(2, o);
            // Two ways to die: abort raises SIGABRT (6), and SIGKILL (9) cannot be caught, so the
            // worker has no chance to report anything itself.
            if (i == 2) std::abort();
            if (i == 5) raise(SIGKILL);
            // A file that survives returns a fresh outcome and not o, which is why its text below
            // begins with "out" and not with "page 1 of".
            return Echo(i);
        },
        Lost, [&](int, const nvcli::FileOutcome &o) {
            outcomes.push_back(o);
            return true;
        });
    // Lost files do not make the run incomplete: the return value is false only where the callback
    // refused an outcome, as in the last test.
    EXPECT_TRUE(whole);
    ASSERT_EQ(outcomes.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        if (i == 2 || i == 5) {
            EXPECT_EQ(outcomes[i].code, nvcli::kExitFileError);
            EXPECT_NE(outcomes[i].err.find("file" + std::to_string(i) + " page 2: the worker process stopped (signal " +
                                           (i == 2 ? "6" : "9")),
                      std::string::npos) << outcomes[i].err;
            EXPECT_EQ(outcomes[i].out, "page 1 of " + std::to_string(i) + "\n");
        } else {
            EXPECT_EQ(outcomes[i].out.rfind("out " + std::to_string(i), 0), 0u);
        }
    }
}

// A page that takes longer than the limit costs its file, also with one
// worker; the files after it are still done.
TEST(RunFiles, APageOverTheTimeLimitIsStopped) {
    for (int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        std::vector<nvcli::FileOutcome> outcomes;
        nvcli::RunFiles(
            Names(3), Workers(workers, 0.5),
            [](int i, const std::string &, const nvcli::PageStart &started) {
                // The start names the page that the time-out message must give; the outcome handed
                // over is still empty.
                started(1, nvcli::FileOutcome());
                // Far longer than the half second allowed, so the file can only end by being
                // stopped.
                if (i == 1) sleep(30);
                return Echo(i);
            },
            Lost, [&](int, const nvcli::FileOutcome &o) {
                outcomes.push_back(o);
                return true;
            });
        // An ASSERT, because the lines after it index the outcomes.
        ASSERT_EQ(outcomes.size(), 3u);
        EXPECT_EQ(outcomes[1].code, nvcli::kExitFileError);
        EXPECT_NE(outcomes[1].err.find("file1 page 1: timed out after 0.5 seconds"), std::string::npos)
            << outcomes[1].err;
        EXPECT_EQ(outcomes[2].out.rfind("out 2", 0), 0u);
    }
}

// Output that cannot be written stops the run: no file after it is done.
TEST(RunFiles, ADoneThatFailsStopsTheRun) {
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        std::vector<int> seen;
        const bool whole = nvcli::RunFiles(Names(10), Workers(workers), Echo, Lost,
                                           [&](int i, const nvcli::FileOutcome &) {
                                               seen.push_back(i);
                                               // True for files 0, 1 and 2, false for 3: file 3 is
                                               // still seen, as its own call gives the refusal, and
                                               // nothing after it. With three workers, later files
                                               // may already have been worked on, but their
                                               // outcomes must not be handed over.
                                               return i < 3;
                                           });
        EXPECT_FALSE(whole);
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    }
}

} // namespace
