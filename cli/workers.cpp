// Worker processes for detect -j N.
#include "workers.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nvcli {

namespace {

struct Worker {
    pid_t pid = -1;
    int toChild = -1;   // file indices
    int fromChild = -1; // outcomes
    int current = -1;   // the file it works on, -1 when idle
};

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

// An outcome on the wire: code, pages, length of out, length of err, then
// the two texts.
bool SendOutcome(int fd, const FileOutcome &o) {
    const int32_t header[4] = {o.code, o.pages, static_cast<int32_t>(o.out.size()),
                               static_cast<int32_t>(o.err.size())};
    return WriteAll(fd, header, sizeof header) && WriteAll(fd, o.out.data(), o.out.size()) &&
           WriteAll(fd, o.err.data(), o.err.size());
}

bool ReceiveOutcome(int fd, FileOutcome *o) {
    int32_t header[4];
    if (!ReadAll(fd, header, sizeof header) || header[2] < 0 || header[3] < 0) return false;
    o->code = header[0];
    o->pages = header[1];
    o->out.resize(static_cast<size_t>(header[2]));
    o->err.resize(static_cast<size_t>(header[3]));
    return ReadAll(fd, &o->out[0], o->out.size()) && ReadAll(fd, &o->err[0], o->err.size());
}

[[noreturn]] void WorkerLoop(int in, int out, const FileJob &job) {
    int32_t index;
    while (ReadAll(in, &index, sizeof index) && index >= 0) {
        if (!SendOutcome(out, job(index))) break;
    }
    _exit(0);
}

bool StartWorker(Worker *w, const FileJob &job, std::vector<Worker> &all) {
    int down[2], up[2];
    if (pipe(down) != 0) return false;
    if (pipe(up) != 0) {
        close(down[0]);
        close(down[1]);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(down[0]); close(down[1]); close(up[0]); close(up[1]);
        return false;
    }
    if (pid == 0) {
        for (Worker &other : all) { // the other workers' pipes are not ours
            if (other.toChild >= 0) close(other.toChild);
            if (other.fromChild >= 0) close(other.fromChild);
        }
        close(down[1]);
        close(up[0]);
        WorkerLoop(down[0], up[1], job);
    }
    close(down[0]);
    close(up[1]);
    w->pid = pid;
    w->toChild = down[1];
    w->fromChild = up[0];
    w->current = -1;
    return true;
}

void StopWorker(Worker *w, int *status) {
    if (w->toChild >= 0) close(w->toChild);
    if (w->fromChild >= 0) close(w->fromChild);
    w->toChild = w->fromChild = -1;
    int st = 0;
    if (w->pid > 0) waitpid(w->pid, &st, 0);
    if (status) *status = st;
    w->pid = -1;
}

} // namespace

void RunFiles(const std::vector<std::string> &names, int workers, const FileJob &job,
              const FileDone &done) {
    const int count = static_cast<int>(names.size());
    if (workers > count) workers = count;
    if (workers <= 1) {
        for (int i = 0; i < count; ++i) done(i, job(i));
        return;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<Worker> pool(static_cast<size_t>(workers));
    std::map<int, FileOutcome> finished;
    int next = 0, printed = 0;

    auto flush = [&]() {
        for (auto it = finished.find(printed); it != finished.end(); it = finished.find(printed)) {
            done(printed, it->second);
            finished.erase(it);
            ++printed;
        }
    };
    auto assign = [&](Worker &w) {
        while (next < count) {
            const int32_t index = next;
            if (WriteAll(w.toChild, &index, sizeof index)) {
                w.current = next++;
                return;
            }
            return; // a broken pipe shows as a dead worker below
        }
        const int32_t stop = -1;
        WriteAll(w.toChild, &stop, sizeof stop);
        StopWorker(&w, nullptr);
    };
    for (Worker &w : pool) {
        if (!StartWorker(&w, job, pool)) break;
        assign(w);
    }
    // Without any worker, do the work here.
    bool anyWorker = false;
    for (Worker &w : pool) anyWorker |= w.pid > 0;
    if (!anyWorker) {
        for (int i = next; i < count; ++i) finished[i] = job(i);
        flush();
        return;
    }

    while (printed < count) {
        std::vector<pollfd> fds;
        std::vector<Worker *> owners;
        for (Worker &w : pool)
            if (w.pid > 0 && w.current >= 0) {
                fds.push_back({w.fromChild, POLLIN, 0});
                owners.push_back(&w);
            }
        if (fds.empty()) { // every worker is gone: finish here
            for (int i = next; i < count; ++i) finished[i] = job(i);
            next = count;
            flush();
            break;
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker &w = *owners[k];
            FileOutcome outcome;
            const int index = w.current;
            if (ReceiveOutcome(w.fromChild, &outcome)) {
                finished[index] = outcome;
                w.current = -1;
                assign(w);
            } else {
                int status = 0;
                StopWorker(&w, &status);
                FileOutcome lost;
                lost.code = kExitFileError;
                lost.err = "nvorient: " + names[static_cast<size_t>(index)] +
                           ": the worker process stopped" +
                           (WIFSIGNALED(status) ? " (signal " + std::to_string(WTERMSIG(status)) + ")"
                                                : std::string()) +
                           "; run it alone to see why\n";
                finished[index] = lost;
                if (next < count && StartWorker(&w, job, pool)) assign(w);
            }
        }
        flush();
    }
    for (Worker &w : pool)
        if (w.pid > 0) {
            const int32_t stop = -1;
            WriteAll(w.toChild, &stop, sizeof stop);
            StopWorker(&w, nullptr);
        }
}

} // namespace nvcli
