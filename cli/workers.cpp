// Worker processes for -j N.
#include "workers.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nvcli {

namespace {

// Loops because a pipe may accept only part of the data. A call interrupted by a signal is
// repeated, any other failure gives false, and a size of 0 succeeds without a system call, which
// is how empty texts and names pass.
bool WriteAll(int fd, const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The counterpart of WriteAll: it blocks until all `size` bytes are in. End of file (read gives 0)
// counts as failure even halfway through, so a peer that has gone is never taken for a short
// message.
bool ReadAll(int fd, void *data, size_t size) {
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A message on the wire: its kind, a page number, and an outcome (code,
// pages, length of out, length of err, then the two texts).
enum MessageKind : int32_t { kPageStarted = 0, kFileDone = 1 };

// Six 4-byte integers, then the two texts without terminators: out "ab" and an empty err make 24 +
// 2 = 26 bytes. The outcome's name is not sent; the parent puts it back from its own record of the
// worker.
bool SendMessage(int fd, int32_t kind, int32_t page, const FileOutcome &o) {
    const int32_t header[6] = {kind, page, o.code, o.pages, static_cast<int32_t>(o.out.size()),
                               static_cast<int32_t>(o.err.size())};
    return WriteAll(fd, header, sizeof header) && WriteAll(fd, o.out.data(), o.out.size()) &&
           WriteAll(fd, o.err.data(), o.err.size());
}

bool ReceiveMessage(int fd, int32_t *kind, int32_t *page, FileOutcome *o) {
    int32_t header[6];
    // Negative lengths are refused before the resizes below, where the cast to size_t would turn
    // them into huge sizes. The parent treats false as the loss of the worker.
    if (!ReadAll(fd, header, sizeof header) || header[4] < 0 || header[5] < 0) return false;
    *kind = header[0];
    *page = header[1];
    o->code = header[2];
    o->pages = header[3];
    o->out.resize(static_cast<size_t>(header[4]));
    o->err.resize(static_cast<size_t>(header[5]));
    return ReadAll(fd, &o->out[0], o->out.size()) && ReadAll(fd, &o->err[0], o->err.size());
}

// A job on the wire to a worker: the file's index (-1: stop), the length of
// its name, the name.
bool SendJob(int fd, int32_t index, const std::string &name) {
    const int32_t header[2] = {index, static_cast<int32_t>(name.size())};
    return WriteAll(fd, header, sizeof header) && WriteAll(fd, name.data(), name.size());
}

bool ReceiveJob(int fd, int32_t *index, std::string *name) {
    int32_t header[2];
    // The stop index -1 fails here just as a closed pipe does, so both end WorkerLoop in the same
    // way.
    if (!ReadAll(fd, header, sizeof header) || header[0] < 0 || header[1] < 0) return false;
    *index = header[0];
    name->resize(static_cast<size_t>(header[1]));
    return ReadAll(fd, &(*name)[0], name->size());
}

// The whole life of a forked child: one job at a time, with a page message at each page start and
// a kFileDone message at the end of each file. It must not return, or the child would go on
// running the parent's code.
[[noreturn]] void WorkerLoop(int in, int out, const FileJob &job) {
    int32_t index;
    std::string name;
    const PageStart started = [out](int page, const FileOutcome &soFar) {
        SendMessage(out, kPageStarted, page, soFar);
    };
    while (ReceiveJob(in, &index, &name)) {
        if (!SendMessage(out, kFileDone, 0, job(index, name, started))) break;
    }
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which are the
    // parent's to run and flush.
    _exit(0);
}

// The parent's record of one pool slot. pid is -1 while the slot is free, and the slot is used
// again after its worker is gone. `current`, `name`, `page` and `soFar` outlive the process until
// its loss is reported.
struct Worker {
    pid_t pid = -1;
    int toChild = -1;   // file indices
    int fromChild = -1; // messages
    int current = -1;   // the file it works on, -1 when idle
    std::string name;   // its name
    int page = 0;       // the page it is on, 0 before the first
    FileOutcome soFar;  // what it reported for the pages before
    std::chrono::steady_clock::time_point pageStart;
};

// Forks a worker into slot `w`. The new pipe ends are stored in the slot only in the parent and
// after the fork, so on failure the slot stays free.
bool StartWorker(Worker *w, const FileJob &job, std::vector<Worker> &all) {
    int down[2], up[2];
    if (pipe2(down, O_CLOEXEC) != 0) return false;
    if (pipe2(up, O_CLOEXEC) != 0) {
        close(down[0]);
        close(down[1]);
        return false;
    }
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(down[0]); close(down[1]); close(up[0]); close(up[1]);
        return false;
    }
    if (pid == 0) {
        // A copy of another worker's toChild held here would keep that pipe open after the parent
        // closes it, and that worker would never see end of file.
        for (Worker &other : all) { // the other workers' pipes are not ours
            if (other.toChild >= 0) close(other.toChild);
            if (other.fromChild >= 0) close(other.fromChild);
        }
        close(down[1]);
        close(up[0]);
        WorkerLoop(down[0], up[1], job);
    }
    // The parent must drop its copy of up[1]: only when no writer is left does a dead worker show
    // as end of file on fromChild.
    close(down[0]);
    close(up[1]);
    w->pid = pid;
    w->toChild = down[1];
    w->fromChild = up[0];
    w->current = -1;
    return true;
}

// Closes the pipes before waiting, so a worker blocked on its next job sees end of file and leaves
// instead of hanging the waitpid. Without `sig` this waits for the worker to leave by itself.
// `current` is left alone because finish still needs it.
void StopWorker(Worker *w, int *status, int sig = 0) {
    if (sig && w->pid > 0) kill(w->pid, sig);
    if (w->toChild >= 0) close(w->toChild);
    if (w->fromChild >= 0) close(w->fromChild);
    w->toChild = w->fromChild = -1;
    int st = 0;
    if (w->pid > 0) {
        while (waitpid(w->pid, &st, 0) < 0 && errno == EINTR) {
        }
    }
    if (status) *status = st;
    w->pid = -1;
}

// Turns a waitpid status into text: a worker killed by signal 9 gives "the worker process stopped
// (signal 9, Killed)" on Linux.
std::string StopReason(int status) {
    std::string why = "the worker process stopped";
    if (WIFSIGNALED(status)) {
        why += " (signal " + std::to_string(WTERMSIG(status));
        const char *name = strsignal(WTERMSIG(status));
        if (name) why += std::string(", ") + name;
        why += ")";
    } else if (WIFEXITED(status)) {
        why += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return why;
}

} // namespace

int DefaultJobs() {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    // 32 cores give 8 workers; a sysconf failure (-1) gives 1.
    return static_cast<int>(std::max(1L, std::min<long>(cores, kMaxDefaultJobs)));
}

bool RunFiles(const std::vector<std::string> &names, const RunLimits &limits, const FileJob &job,
              const FileLost &lost, const FileDone &done) {
    NameSource source(names);
    return RunFiles(source, limits, job, lost, done);
}

namespace {

// No more workers than names: a limit of 8 with 3 names gives 3. An unknown count (-1) keeps the
// limit, and the result is at least 1 even for no names.
int WorkerCount(const RunLimits &limits, int known) {
    const int workers = known >= 0 ? std::min(limits.workers, known) : limits.workers;
    return std::max(workers, 1);
}

} // namespace

bool RunsInThisProcess(const RunLimits &limits, int known) {
    return WorkerCount(limits, known) == 1 && limits.pageSeconds <= 0;
}

bool RunFiles(NameSource &names, const RunLimits &limits, const FileJob &job,
              const FileLost &lost, const FileDone &done) {
    const int known = names.KnownCount();
    const int workers = WorkerCount(limits, known);
    const PageStart none = [](int, const FileOutcome &) {};
    int next = 0; // the index of the next name
    if (RunsInThisProcess(limits, known)) {
        std::string name;
        while (names.Next(&name)) {
            const int i = next++;
            FileOutcome outcome = job(i, name, none);
            outcome.name = name;
            if (!done(i, outcome)) return false;
        }
        return true;
    }
    // The setting passes through fork, so a worker whose parent has gone also gets a failed write
    // and leaves its loop.
    signal(SIGPIPE, SIG_IGN); // a dead worker's pipe shows as EPIPE
    std::vector<Worker> pool(static_cast<size_t>(workers));
    // Outcomes not yet handed on, by file index. In an ordered run they wait here for slower files
    // with lower indices.
    std::map<int, FileOutcome> finished;
    int printed = 0; // ordered: the outcomes handed on so far
    int busy = 0;    // files given out and not finished
    bool stopped = false;

    auto flush = [&]() {
        if (!limits.ordered) {
            for (auto &entry : finished)
                if (!stopped && !done(entry.first, entry.second)) stopped = true;
            finished.clear();
            return;
        }
        // If file 1 finishes first it stays in the map; when file 0 arrives both go out and
        // `printed` becomes 2. The search stops at the first gap.
        for (auto it = finished.find(printed); it != finished.end() && !stopped;
             it = finished.find(printed)) {
            if (!done(printed, it->second)) stopped = true;
            finished.erase(it);
            ++printed;
        }
    };
    // An idle worker, started when a slot is free; null when every worker
    // is busy or none can be started.
    auto idleWorker = [&]() -> Worker * {
        // Idle workers are used before a new one is forked, so the pool grows only when every
        // running worker is busy.
        for (Worker &w : pool)
            if (w.pid > 0 && w.current < 0) return &w;
        for (Worker &w : pool)
            if (w.pid <= 0 && StartWorker(&w, job, pool)) return &w;
        return nullptr;
    };
    auto anyAlive = [&]() {
        for (Worker &w : pool)
            if (w.pid > 0) return true;
        return false;
    };
    // Hands the ready names to workers; without any worker at all, the
    // work is done here.
    auto assign = [&]() {
        while (names.Ready() && !stopped) {
            Worker *w = idleWorker();
            if (!w) {
                // With workers alive but busy, the names stay queued until one finishes. Only when
                // none exists and none can be forked is the file worked on here, without a time
                // limit.
                if (anyAlive()) return;
                const int i = next++;
                const std::string name = names.Take();
                finished[i] = job(i, name, none);
                finished[i].name = name;
                flush();
                continue;
            }
            const int32_t index = next;
            const std::string name = names.Take();
            ++next;
            ++busy;
            w->current = index;
            w->name = name;
            w->page = 0;
            w->soFar = FileOutcome();
            w->soFar.name = name;
            // The clock starts with the job, so the time before the first page message counts
            // against the limit too.
            w->pageStart = std::chrono::steady_clock::now();
            // A broken pipe shows as a dead worker below.
            SendJob(w->toChild, index, name);
        }
    };
    // Needs w.current still set, so it comes after StopWorker and lost, and it frees the slot's
    // file for both finished and lost work.
    auto finish = [&](Worker &w, const FileOutcome &outcome) {
        finished[w.current] = outcome;
        finished[w.current].name = w.name;
        w.current = -1;
        --busy;
    };

    for (;;) {
        assign();
        if (stopped || (names.Ended() && busy == 0)) break;
        if (names.Ended()) // no more work: idle workers may go
            for (Worker &w : pool)
                if (w.pid > 0 && w.current < 0) {
                    SendJob(w.toChild, -1, std::string());
                    StopWorker(&w, nullptr);
                }
        std::vector<pollfd> fds;
        std::vector<Worker *> owners;
        // -1 lets poll wait without a limit; with a page limit it becomes the time to the nearest
        // deadline.
        int waitMs = -1;
        const auto now = std::chrono::steady_clock::now();
        for (Worker &w : pool)
            if (w.pid > 0 && w.current >= 0) {
                fds.push_back({w.fromChild, POLLIN, 0});
                owners.push_back(&w);
                if (limits.pageSeconds > 0) {
                    const double left =
                        limits.pageSeconds -
                        std::chrono::duration<double>(now - w.pageStart).count();
                    // The extra millisecond keeps poll from waking just before the deadline: 2.5 s
                    // left gives 2501. An overdue page gives 0, so poll returns at once.
                    const int ms = std::max(0, static_cast<int>(left * 1000) + 1);
                    waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
                }
            }
        // More names are read only while a worker could take one.
        const bool wantNames = names.WaitFd() >= 0 && busy < workers;
        // Pushed after the workers' entries, so fds[k] still belongs to owners[k] and this one is
        // fds.back().
        if (wantNames) fds.push_back({names.WaitFd(), POLLIN, 0});
        if (fds.empty()) break; // cannot happen: work is busy or names come
        const int ready = poll(fds.data(), fds.size(), waitMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (wantNames && (fds.back().revents & (POLLIN | POLLHUP | POLLERR))) names.ReadSome();
        for (size_t k = 0; k < owners.size(); ++k) {
            Worker &w = *owners[k];
            const int index = w.current;
            if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) {
                FileOutcome outcome;
                int32_t kind = 0, page = 0;
                // A message that is ready is read before the time limit is looked at, so a page
                // that ends right at the limit is not killed. A failed read means the worker is
                // gone; its file is reported lost, not tried again.
                if (ReceiveMessage(w.fromChild, &kind, &page, &outcome)) {
                    if (kind == kPageStarted) {
                        w.page = page;
                        w.soFar = outcome;
                        w.soFar.name = w.name;
                        // Each page gets the full limit anew.
                        w.pageStart = std::chrono::steady_clock::now();
                    } else {
                        finish(w, outcome);
                    }
                    continue;
                }
                int status = 0;
                StopWorker(&w, &status);
                finish(w, lost(index, w.page, w.soFar, StopReason(status)));
            } else if (limits.pageSeconds > 0 &&
                       std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                     w.pageStart)
                               .count() >= limits.pageSeconds) {
                StopWorker(&w, nullptr, SIGKILL);
                char why[96];
                std::snprintf(why, sizeof why, "timed out after %g seconds on one page",
                              limits.pageSeconds);
                finish(w, lost(index, w.page, w.soFar, why));
            }
        }
        flush();
    }
    flush();
    for (Worker &w : pool)
        if (w.pid > 0) {
            if (stopped) {
                // A busy worker would otherwise be waited for until its file is done, though
                // nobody takes the outcome any more.
                StopWorker(&w, nullptr, SIGTERM);
                continue;
            }
            SendJob(w.toChild, -1, std::string());
            StopWorker(&w, nullptr);
        }
    return !stopped;
}

} // namespace nvcli
