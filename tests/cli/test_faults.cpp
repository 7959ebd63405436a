// The command under faults injected into its writes: a full disk (a small
// tmpfs filled up), /dev/full, a read-only folder, and fix killed with
// SIGKILL at random moments while it replaces a file in place. After each,
// the input and any older output are byte for byte what they were, or the
// complete output is in place; never a partial file. The exit status says
// which.
#include "cli_support.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A page that fix must turn (a quarter), and a book of four such pages.
void MakeInputs(const std::string &page, const std::string &book) {
    PIX *p = pixRead(Sample("jpn_h_1.tif").c_str());
    ASSERT_NE(p, nullptr);
    PIX *grey = pixConvert1To8(nullptr, p, 255, 0);
    pixCopyResolution(grey, p);
    ASSERT_EQ(pixWrite(page.c_str(), grey, IFF_PNG), 0);
    const char *pages[] = {"jpn_h_1.tif", "jpn_v_2.tif", "jpn_h_3.tif", "jpn_v_1.tif"};
    for (int i = 0; i < 4; ++i) {
        PIX *q = pixRead(Sample(pages[i]).c_str());
        PIX *g = pixConvert1To8(nullptr, q, 255, 0);
        pixCopyResolution(g, q);
        ASSERT_EQ(pixWriteTiff(book.c_str(), g, IFF_TIFF_LZW, i ? "a" : "w"), 0);
        pixDestroy(&g);
        pixDestroy(&q);
    }
    pixDestroy(&grey);
    pixDestroy(&p);
}

const char *kNoSpace = "No space left on device";
const std::vector<std::string> kQuick = {"--blocks", "none", "--no-progress"};

std::vector<std::string> Args(std::vector<std::string> args) {
    args.insert(args.begin() + 1, kQuick.begin(), kQuick.end());
    return args;
}

TEST(Faults, AFullDiskFailsEveryFormatAndLeavesNothingBehind) {
    ScratchDir dir;
    const std::string page = dir.Path("page.png"), book = dir.Path("book.tif");
    MakeInputs(page, book);
    SmallDisk disk(dir.Path("disk"), 512 * 1024);
    if (!disk.Usable()) GTEST_SKIP() << disk.Reason();
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {{book, "book.tif"}, {page, "page.tif"}, {page, "page.png"},
                          {page, "page.jpg"}, {page, "page.pgm"}};
    size_t bookBytes = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out);
        // What the complete output weighs, written where there is room;
        // then the disk keeps room for about half of it (two of the book's
        // four pages).
        const CommandResult whole = RunNvorient(Args({"fix", c.in, dir.Path(c.out)}));
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
        const size_t bytes = ReadBytes(dir.Path(c.out)).size();
        if (c.in == book) {
            bookBytes = bytes;
            ASSERT_EQ(TiffPages(dir.Path(c.out)), 4);
        }
        disk.Fill(bytes / 2);
        const std::string out = disk.Path(c.out);
        const CommandResult r = RunNvorient(Args({"fix", c.in, out}));
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find("nvorient: " + out + ": cannot write: " + std::string(kNoSpace)),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(FolderNames(disk.Dir()), std::vector<std::string>{"pad"})
            << "no partial output, no temporary file";
    }
    // An older output on the full disk stays as it was.
    const std::string old = disk.Path("old.tif");
    std::remove(disk.Path("pad").c_str());
    WriteBytes(old, "the older output\n");
    disk.Fill(bookBytes / 2);
    const CommandResult over = RunNvorient(Args({"fix", book, old}));
    EXPECT_EQ(over.exitCode, 3);
    EXPECT_EQ(ReadBytes(old), "the older output\n");
    // The results of detect into a file on the full disk.
    disk.Fill(0);
    const CommandResult detect = RunNvorientTo(Args({"detect", "--json", page, book}), disk.Path("results.json"));
    EXPECT_EQ(detect.exitCode, 3);
    EXPECT_NE(detect.err.find(std::string("cannot write the results to standard output: ") + kNoSpace),
              std::string::npos) << detect.err;
}

// A device that is always full, as the results' file and as an output
// (through a link to it: the device itself is written, not replaced).
TEST(Faults, DevFullIsAnErrorWithItsCause) {
    ScratchDir dir;
    const std::string page = dir.Path("page.png"), book = dir.Path("book.tif");
    MakeInputs(page, book);
    for (const char *format : {"", "--json"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> args = Args({"detect", page});
        if (*format) args.insert(args.begin() + 1, format);
        const CommandResult r = RunNvorientTo(args, "/dev/full");
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_NE(r.err.find(kNoSpace), std::string::npos) << r.err;
    }
    for (const char *name : {"full.png", "full.tif", "full.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(symlink("/dev/full", dir.Path(name).c_str()), 0);
        const CommandResult r = RunNvorient(Args({"fix", page, dir.Path(name)}));
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_NE(r.err.find(kNoSpace), std::string::npos) << r.err;
        struct stat st;
        ASSERT_EQ(stat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still a device";
    }
}

// A folder that cannot be written: a read-only file system as root (root
// passes permission bits), a folder without write permission otherwise.
TEST(Faults, AReadOnlyFolderIsAnErrorAndTheInputStays) {
    ScratchDir dir;
    const std::string page = dir.Path("page.png"), book = dir.Path("book.tif");
    MakeInputs(page, book);
    SmallDisk disk(dir.Path("ro"), 1 << 20);
    std::string folder, expected;
    if (disk.Usable()) {
        WriteBytes(disk.Path("page.png"), ReadBytes(page));
        WriteBytes(disk.Path("book.tif"), ReadBytes(book));
        ASSERT_TRUE(disk.ReadOnly());
        folder = disk.Dir();
        expected = "Read-only file system";
    } else {
        folder = dir.Path("locked");
        mkdir(folder.c_str(), 0755);
        WriteBytes(folder + "/page.png", ReadBytes(page));
        WriteBytes(folder + "/book.tif", ReadBytes(book));
        chmod(folder.c_str(), 0555);
        expected = "Permission denied";
    }
    for (const char *name : {"page.png", "book.tif"}) {
        SCOPED_TRACE(name);
        const std::string in = folder + "/" + name;
        const std::string before = ReadBytes(in);
        for (const std::vector<std::string> &args :
             {Args({"fix", "--in-place", in}), Args({"fix", in, folder + "/new.tif"})}) {
            const CommandResult r = RunNvorient(args);
            EXPECT_EQ(r.exitCode, 3);
            EXPECT_NE(r.err.find("cannot create the file: " + expected), std::string::npos) << r.err;
            EXPECT_EQ(ReadBytes(in), before);
        }
    }
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"book.tif", "page.png"}));
    if (!disk.Usable()) chmod(folder.c_str(), 0755);
}

// fix --in-place killed at random moments: after every kill the file is
// byte for byte the input or byte for byte the complete output. A killed
// run may leave its temporary file (nothing can remove it), never a
// partial file under the input's name. SIGTERM and SIGINT remove the
// temporary file too.
TEST(Faults, KilledInPlaceRunsLeaveTheInputOrTheWholeOutput) {
    ScratchDir dir;
    const std::string page = dir.Path("page.png"), book = dir.Path("book.tif");
    MakeInputs(page, book);
    std::mt19937 random(20240614);
    int killedTotal = 0;
    for (const std::string &source : {page, book}) {
        SCOPED_TRACE(source);
        const std::string name = source == page ? "work.png" : "work.tif";
        const std::string work = dir.Path(name);
        const std::string input = ReadBytes(source);
        // The complete output, and how long a run takes.
        WriteBytes(work, input);
        const auto t0 = std::chrono::steady_clock::now();
        const CommandResult whole = RunNvorient(Args({"fix", "--in-place", work}));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
        const std::string output = ReadBytes(work);
        ASSERT_NE(output, input) << "the pages were turned";
        int intact = 0, complete = 0;
        for (int trial = 0; trial < 25; ++trial) {
            SCOPED_TRACE(trial);
            WriteBytes(work, input);
            // Half the moments anywhere in the run, half in its last part,
            // where the pages are written.
            std::uniform_real_distribution<double> anywhere(0.0, 1.1 * seconds), late(0.6 * seconds, 1.05 * seconds);
            const double at = trial % 2 ? late(random) : anywhere(random);
            const int sig = trial % 5 == 4 ? (trial % 10 == 4 ? SIGTERM : SIGINT) : SIGKILL;
            const int pid = StartNvorient(Args({"fix", "--in-place", work}), dir.Path("out"), dir.Path("err"));
            std::this_thread::sleep_for(std::chrono::duration<double>(at));
            kill(pid, sig);
            int ended = 0;
            const int code = WaitNvorient(pid, &ended);
            const std::string now = ReadBytes(work);
            if (now == input) ++intact;
            else if (now == output) ++complete;
            else ADD_FAILURE() << "a partial file of " << now.size() << " bytes after " << at << " s";
            // On a loaded machine a run can take longer than the first one
            // did: a late kill that found the run unfinished moves the late
            // moments on, so that some kills still fall after the rename.
            if (now == input && at > 0.6 * seconds) seconds = std::max(seconds, 1.1 * at);
            if (ended == 0) {
                EXPECT_EQ(code, 0) << ReadBytes(dir.Path("err"));
                EXPECT_EQ(now, output) << "a run that ended wrote its output";
            } else {
                ++killedTotal;
                EXPECT_EQ(ended, sig);
            }
            for (const std::string &f : FolderNames(dir.Dir())) {
                if (f.rfind("." + name + ".nvorient-", 0) != 0) continue;
                EXPECT_EQ(sig, SIGKILL) << "only SIGKILL leaves a temporary file: " << f;
                std::remove(dir.Path(f).c_str());
            }
        }
        EXPECT_GT(intact, 0);
        EXPECT_GT(complete, 0);
        std::printf("%s: %d kills left the input, %d the complete output (a run takes %.2f s)\n",
                    name.c_str(), intact, complete, seconds);
    }
    EXPECT_GT(killedTotal, 10) << "the moments fell inside the runs";
}

} // namespace
