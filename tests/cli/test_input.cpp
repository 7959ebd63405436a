// Names as they arrive and standard input: the list is split the way a
// program writes it, each file is answered before the next name comes (the
// run neither waits for the end of the list nor for a full batch), and a
// page read from standard input is read as the same file would be.
#include "cli_support.h"

#include <input.h>
#include <workers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Next is called until it returns false. On a pipe that moment comes only after every copy of the
// write end is closed, so a write end left open anywhere would block this loop.
std::vector<std::string> AllNames(nvcli::NameSource &source) {
    std::vector<std::string> names;
    std::string name;
    while (source.Next(&name)) names.push_back(name);
    return names;
}

// A writer thread feeds the pipe while this thread reads, so a name cut across writes has to be
// joined again: "a.t", "if\nb" and ".png" must give a.tif and b.png.
TEST(NameSource, SplitsLinesHoweverTheyArrive) {
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{"a.tif\nb.png\n"}, {"a.tif", "b.png"}},
        {{"a.t", "if\nb", ".png"}, {"a.tif", "b.png"}},     // a last line without "\n"
        {{"a.tif\r\n\r\n\nb c.png\r\n"}, {"a.tif", "b c.png"}}, // CRLF, empty lines, spaces kept
        {{""}, {}},
    };
    for (const Case &c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::thread writer([&] {
            for (const std::string &chunk : c.chunks) {
                ASSERT_EQ(write(fds[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
                // The pause gives the reader time to take each chunk by itself. Without it the
                // chunks could run together in the pipe and the joining would go untested.
                usleep(2000);
            }
            // This close is what ends the list. Without it AllNames would never return and the
            // join below would not be reached.
            close(fds[1]);
        });
        // The name given directly must come out ahead of those from the pipe. The count is -1
        // because the total is not known while the list is still open.
        nvcli::NameSource source({"first"}, fds[0]);
        EXPECT_EQ(source.KnownCount(), -1);
        std::vector<std::string> expected = {"first"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(AllNames(source), expected);
        EXPECT_TRUE(source.Ended());
        EXPECT_EQ(source.Error(), "");
        // The thread uses `fds` and `c` by reference, so it must be finished before they go out of
        // scope, and before the read end closes, as a write to a pipe without a reader raises
        // SIGPIPE.
        writer.join();
        close(fds[0]);
    }
}

// The write end of the test's list: worker processes forked while it is
// open must not hold it, or the list would never end.
int listWriteEnd = -1;
// Runs in the child after a fork and closes only the child's copy; the parent's descriptor stays
// open. With -1, outside the streaming test, it does nothing.
void CloseListInChild() {
    if (listWriteEnd >= 0) close(listWriteEnd);
}

// A program writes one name and waits for its answer before it writes the
// next: every answer must come out while the list is still open.
TEST(RunFiles, AnswersEachNameBeforeTheNextArrives) {
    // A fork handler cannot be taken back, so the static keeps a repeated run of this test in one
    // process from registering it twice.
    static const bool once = pthread_atfork(nullptr, nullptr, CloseListInChild) == 0;
    ASSERT_TRUE(once);
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Set before RunFiles starts, so that the fork handler already knows the descriptor when
        // the first worker is forked.
        listWriteEnd = fds[1];
        std::mutex mutex;
        std::condition_variable answered;
        std::vector<std::string> answers;
        bool timedOut = false;
        std::thread writer([&] {
            for (int i = 0; i < 4; ++i) {
                const std::string line = "file" + std::to_string(i) + "\n";
                ASSERT_EQ(write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
                std::unique_lock<std::mutex> lock(mutex);
                // The condition is tested under the lock, so an answer that arrives before the
                // wait begins is not missed. For i = 2 three answers must be there. After a
                // timeout the loop goes on, so the list is still closed and the run can end
                // instead of hanging.
                if (!answered.wait_for(lock, std::chrono::seconds(20),
                                       [&] { return answers.size() == static_cast<size_t>(i + 1); }))
                    timedOut = true;
            }
            close(fds[1]);
        });
        nvcli::NameSource source({}, fds[0]);
        nvcli::RunLimits limits;
        limits.workers = workers;
        limits.ordered = false;
        nvcli::RunFiles(
            source, limits,
            [](int i, const std::string &name, const nvcli::PageStart &) {
                nvcli::FileOutcome o;
                // The process id goes last, so the checks below can cut it off at the last space
                // and tell where the job ran.
                o.out = std::to_string(i) + " " + name + " " + std::to_string(getpid());
                return o;
            },
            [](int, int, const nvcli::FileOutcome &o, const std::string &) { return o; },
            [&](int, const nvcli::FileOutcome &o) {
                // The writer thread reads `answers` in its wait condition, so the list may change
                // only under the same mutex.
                std::lock_guard<std::mutex> lock(mutex);
                answers.push_back(o.name + ": " + o.out);
                answered.notify_all();
                return true;
            });
        writer.join();
        // Once the write end is closed its number can be given to another descriptor, which a
        // later forked child would then close by mistake.
        listWriteEnd = -1;
        close(fds[0]);
        EXPECT_FALSE(timedOut) << "an answer waited for the next name";
        ASSERT_EQ(answers.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const std::string name = "file" + std::to_string(i);
            // A search from position 0 that returns 0 means "starts with". For i = 2 the answer
            // must begin "file2: 2 file2 ". Comparing by index works even with three workers,
            // because only one name is waiting for an answer at a time.
            EXPECT_EQ(answers[i].rfind(name + ": " + std::to_string(i) + " " + name + " ", 0), 0u)
                << answers[i];
            // One worker means the job runs in this very process, so the ids are equal; with three
            // it runs in a forked process and they differ.
            const bool here = answers[i].substr(answers[i].rfind(' ') + 1) == std::to_string(getpid());
            EXPECT_EQ(here, workers == 1);
        }
    }
}

// A worker that dies on a streamed file is reported under that file's name.
TEST(RunFiles, AStreamedFileWhoseWorkerDiesKeepsItsName) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string lines = "good\ncrash\nlast\n";
    // These 16 bytes fit into the pipe's buffer, so no writer thread is needed. The write end is
    // closed before any worker is forked, so none can inherit it and keep the list open.
    ASSERT_EQ(write(fds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(fds[1]);
    nvcli::NameSource stream({}, fds[0]);
    nvcli::RunLimits limits;
    // More than one worker is needed here: a single one would run the job in the test's own
    // process, and the SIGKILL would end the test.
    limits.workers = 2;
    limits.ordered = false;
    std::map<std::string, nvcli::FileOutcome> seen;
    nvcli::RunFiles(
        stream, limits,
        [](int, const std::string &name, const nvcli::PageStart &started) {
            // Page 1 is announced before the kill; that is how the text for the lost page can say
            // "page 1".
            started(1, nvcli::FileOutcome());
            if (name == "crash") raise(SIGKILL);
            nvcli::FileOutcome o;
            o.out = "ok";
            return o;
        },
        [](int, int page, const nvcli::FileOutcome &o, const std::string &why) {
            nvcli::FileOutcome lost = o;
            lost.err = "page " + std::to_string(page) + ": " + why;
            lost.code = nvcli::kExitFileError;
            return lost;
        },
        [&](int, const nvcli::FileOutcome &o) {
            // Two workers may finish in either order, so outcomes are looked up by name. The jobs
            // never set the name themselves; it has to come from RunFiles.
            seen[o.name] = o;
            return true;
        });
    close(fds[0]);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen["good"].out, "ok");
    EXPECT_EQ(seen["last"].out, "ok");
    EXPECT_EQ(seen["crash"].code, nvcli::kExitFileError);
    EXPECT_NE(seen["crash"].err.find("page 1: the worker process stopped (signal 9"), std::string::npos)
        << seen["crash"].err;
}

// The command as a program talks to: its standard input and output are
// pipes held open by the test.
class Conversation {
public:
    explicit Conversation(const std::vector<std::string> &args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // After the two dup2 calls all four original descriptors go. A copy of in[1] kept here
            // would stop the command from ever seeing the end of its own input.
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]); close(in[1]); close(out[0]); close(out[1]);
            std::vector<char *> argv;
            // The environment can name another command to test; an empty value counts as unset and
            // the built-in path is used.
            const char *command = std::getenv("NVORIENT_TEST_COMMAND");
            const std::string program = command && *command ? command : NVORIENT_COMMAND;
            argv.push_back(const_cast<char *>(program.c_str()));
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and buffered output
            // that the child copied from the test process.
            _exit(127);
        }
        // The parent gives up the child's ends. With out[1] still open here, reading would never
        // reach the end of the output after the command exits.
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    // Input is closed first so that a command still reading can finish, and only then is it waited
    // for. After an explicit Wait the pid is -1 and nothing is waited for again.
    ~Conversation() {
        CloseInput();
        if (fromChild_ >= 0) close(fromChild_);
        if (pid_ > 0) Wait();
    }
    void Send(const std::string &text) {
        ASSERT_EQ(write(toChild_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // May be called more than once: -1 marks the end as closed, so the destructor does not close a
    // number that has since been reused.
    void CloseInput() {
        if (toChild_ >= 0) close(toChild_);
        toChild_ = -1;
    }
    // One line of the answer, waiting at most `seconds`; "" when none came.
    std::string ReadLine(double seconds) {
        // The deadline is fixed once, so a line that arrives in several pieces does not get the
        // full time for each piece.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // One read can bring several lines. What follows the first newline stays in the buffer
            // and is served by the next call before the pipe is touched.
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            // Less than a millisecond left rounds to 0 and counts as expired. This also keeps a
            // negative timeout, which means waiting forever, away from poll.
            if (left.count() <= 0) return "";
            pollfd p = {fromChild_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
            char buf[4096];
            const ssize_t n = read(fromChild_, buf, sizeof buf);
            // The command has closed its output. The caller gets the same "" as for a timeout or
            // an empty line.
            if (n <= 0) return "";
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }
    // Gives the exit status, or -1 when a signal ended the command. pid_ is reset because a second
    // waitpid on it would be for a child already gone.
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    std::string buffer_;
};

TEST(Command, FilesFromStandardInputAnswersEachLineAtOnce) {
    for (const char *jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        Conversation talk({"detect", "--json", "--no-progress", "-j", jobs, "--files-from", "-"});
        const std::string files[][2] = {{"jpn_v_1.tif", "\"orientation\": 1"},
                                        {"jpn_h_3.tif", "\"orientation\": 3"},
                                        {"missing.tif", "\"error\""}};
        for (const auto &file : files) {
            // The next name is sent only after this answer was read, so the order is fixed even
            // with two jobs. A command that held its answers back until the list ended would leave
            // ReadLine with "".
            talk.Send(Sample(file[0]) + "\n");
            const std::string line = talk.ReadLine(60);
            EXPECT_NE(line.find("\"file\": \"" + Sample(file[0]) + "\""), std::string::npos) << line;
            EXPECT_NE(line.find(file[1]), std::string::npos) << line;
        }
        talk.CloseInput();
        EXPECT_EQ(talk.ReadLine(30), "");
        // Two of the three files were answered normally, yet the one failure decides the exit
        // status of the whole run.
        EXPECT_EQ(talk.Wait(), 3) << "a missing file is a file error";
    }
}

TEST(Command, ListAfterTheFilesGivenAndFromAFile) {
    ScratchDir dir;
    // The list has no newline at its end, so its last name must be taken at the end of the file.
    WriteBytes(dir.Path("list"), Sample("jpn_h_2.tif") + "\n" + Sample("jpn_v_0.tif"));
    const std::string lines[] = {Sample("jpn_h_1.tif") + ": orientation 1 (90 degrees), status 0",
                                 Sample("jpn_h_2.tif") + ": orientation 2 (180 degrees), status 0",
                                 Sample("jpn_v_0.tif") + ": orientation 0 (0 degrees), status 0"};
    // In the list's order with one process; as each is done with more.
    for (const char *jobs : {"1", "3"}) {
        const CommandResult r = RunNvorient({"detect", "--no-progress", "-j", jobs,
                                             Sample("jpn_h_1.tif"), "--files-from", dir.Path("list")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> got;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) got.push_back(line);
        // The expected lines already stand in ascending order, so sorting the answers is enough to
        // compare them.
        if (std::string(jobs) != "1") std::sort(got.begin(), got.end());
        EXPECT_EQ(got, std::vector<std::string>(std::begin(lines), std::end(lines))) << jobs;
    }
    const CommandResult missing = RunNvorient({"detect", "--files-from", dir.Path("nope")});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("cannot read the list of files"), std::string::npos) << missing.err;
}

// "-" is the page on standard input: detect answers as for the file, and
// fix writes its upright page.
TEST(Command, PageOnStandardInput) {
    ScratchDir dir;
    const std::string bytes = ReadBytes(Sample("jpn_v_2.tif"));
    auto withInput = [&](const std::vector<std::string> &args) {
        Conversation talk(args);
        talk.Send(bytes);
        talk.CloseInput();
        // ReadLine strips the newline, so it is put back to compare the output as a whole. The
        // loop ends with the output.
        std::string out, line;
        while (!(line = talk.ReadLine(60)).empty()) out += line + "\n";
        return std::make_pair(talk.Wait(), out);
    };
    const auto detect = withInput({"detect", "-"});
    EXPECT_EQ(detect.first, 0);
    EXPECT_EQ(detect.second, "-: orientation 2 (180 degrees), status 0\n");
    // The sample reads as orientation 2, so a 0 from the written page shows that it was really
    // turned.
    const auto fix = withInput({"fix", "-", dir.Path("up.tif")});
    EXPECT_EQ(fix.first, 0);
    const CommandResult again = RunNvorient({"detect", dir.Path("up.tif")});
    EXPECT_EQ(again.out, dir.Path("up.tif") + ": orientation 0 (0 degrees), status 0\n") << again.err;
    // Input closed without a single byte is an error reported under the name "-", not a page
    // without text.
    Conversation nothing({"detect", "--json", "-"});
    nothing.CloseInput();
    const std::string line = nothing.ReadLine(60);
    EXPECT_NE(line.find("\"file\": \"-\", \"error\""), std::string::npos) << line;
    EXPECT_EQ(nothing.Wait(), 3);
}

} // namespace
