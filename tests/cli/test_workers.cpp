// Worker processes: every file done once, outcomes in the files' order,
// a worker that dies reported for its file only.
#include <workers.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> Names(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("file" + std::to_string(i));
    return names;
}

nvcli::FileOutcome Echo(int i) {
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
    for (int workers : {1, 3, 8, 20}) {
        SCOPED_TRACE(workers);
        std::vector<int> order;
        std::vector<pid_t> pids;
        nvcli::RunFiles(Names(12), workers, Echo, [&](int i, const nvcli::FileOutcome &o) {
            order.push_back(i);
            EXPECT_EQ(o.out.rfind("out " + std::to_string(i) + " pid ", 0), 0u) << o.out;
            EXPECT_EQ(o.err, i % 3 == 0 ? "err " + std::to_string(i) + "\n" : "");
            EXPECT_EQ(o.code, i % 4 == 1 ? nvcli::kExitNoOrientation : nvcli::kExitOk);
            EXPECT_EQ(o.pages, i);
            pids.push_back(static_cast<pid_t>(std::atoi(o.out.substr(o.out.find("pid ") + 4).c_str())));
        });
        std::vector<int> expected;
        for (int i = 0; i < 12; ++i) expected.push_back(i);
        EXPECT_EQ(order, expected);
        for (pid_t pid : pids) {
            if (workers == 1) EXPECT_EQ(pid, getpid());
            else EXPECT_NE(pid, getpid()) << "the work runs in worker processes";
        }
    }
}

TEST(RunFiles, AWorkerThatDiesCostsOnlyItsFile) {
    std::vector<nvcli::FileOutcome> outcomes;
    nvcli::RunFiles(
        Names(8), 3,
        [](int i) {
            if (i == 2 || i == 5) std::abort();
            return Echo(i);
        },
        [&](int, const nvcli::FileOutcome &o) { outcomes.push_back(o); });
    ASSERT_EQ(outcomes.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        if (i == 2 || i == 5) {
            EXPECT_EQ(outcomes[i].code, nvcli::kExitFileError);
            EXPECT_NE(outcomes[i].err.find("file" + std::to_string(i)), std::string::npos);
            EXPECT_NE(outcomes[i].err.find("signal 6"), std::string::npos) << outcomes[i].err;
            EXPECT_TRUE(outcomes[i].out.empty());
        } else {
            EXPECT_EQ(outcomes[i].out.rfind("out " + std::to_string(i), 0), 0u);
        }
    }
}

} // namespace
