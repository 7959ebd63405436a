// The names of the files to work on, and standard input as a file.
#include "input.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace nvcli {

// Names are queued from a given list and then from the lines of a descriptor, and handed out one
// at a time. ReadSome appends raw bytes to partial_, Split moves the finished lines to names_, and
// Take hands them out in order through the index taken_. Standard input as a file goes another
// way: SpoolStandardInput copies it into an unlinked temporary file and keeps its path in
// spooledInput, which OpenablePath gives for "-" only from then on.
const char kStandardInput[] = "-";

namespace {
std::string spooledInput; // "/proc/self/fd/N" once standard input is read
} // namespace

std::string OpenablePath(const std::string &name) {
    return name == kStandardInput && !spooledInput.empty() ? spooledInput : name;
}

NameSource::NameSource(std::vector<std::string> list, int listFd)
    : names_(std::move(list)), fd_(listFd), ended_(listFd < 0) {
    // Counted from names_, since list has been moved from by now; with a descriptor the count
    // stays -1.
    if (listFd < 0) count_ = static_cast<int>(names_.size());
}

bool NameSource::Ready() const { return taken_ < names_.size(); }

bool NameSource::Ended() const { return ended_ && !Ready(); }

int NameSource::WaitFd() const { return ended_ ? -1 : fd_; }

// Queues the finished lines and keeps the rest: "a\r\n\nb" queues "a", skips the empty line and
// leaves "b" for the next read.
void NameSource::Split() {
    size_t start = 0, end;
    while ((end = partial_.find('\n', start)) != std::string::npos) {
        std::string line = partial_.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) names_.push_back(line);
        start = end + 1;
    }
    partial_.erase(0, start);
}

void NameSource::ReadSome() {
    if (ended_) return;
    char buf[4096];
    ssize_t n;
    do n = read(fd_, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        partial_.append(buf, static_cast<size_t>(n));
        Split();
        return;
    }
    if (n < 0) error_ = std::string("cannot read the list of files: ") + std::strerror(errno);
    // End of file and a failed read both end the source, but names already received are still
    // handed out.
    ended_ = true;
    if (!partial_.empty()) {
        // The added newline makes Split take an unterminated last line too.
        partial_ += '\n';
        Split();
    }
}

bool NameSource::Next(std::string *name) {
    while (!Ready() && !ended_) ReadSome();
    if (!Ready()) return false;
    *name = Take();
    return true;
}

std::string NameSource::Take() {
    std::string name;
    name.swap(names_[taken_++]);
    // Without this, a source fed for a long time would keep an emptied string for each name it
    // gave out.
    if (taken_ == names_.size()) { // nothing kept of the names handed out
        names_.clear();
        taken_ = 0;
    }
    return name;
}

int NameSource::KnownCount() const { return count_; }

bool SpoolStandardInput(std::string *path, std::string *error) {
    const char *dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/nvorient-stdin-XXXXXX";
    const int fd = mkostemp(&tmpl[0], O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot make a temporary file for standard input: ") +
                 std::strerror(errno);
        return false;
    }
    unlink(tmpl.c_str()); // nameless from now on: gone when the process is
    char buf[1 << 16];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::string("cannot read standard input: ") + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        // write may accept fewer bytes than asked, so p and n advance until the whole buffer is
        // stored.
        for (const char *p = buf; n > 0;) {
            const ssize_t w = write(fd, p, static_cast<size_t>(n));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                *error = std::string("cannot keep standard input in a temporary file: ") +
                         std::strerror(errno);
                close(fd);
                return false;
            }
            p += w;
            n -= w;
        }
    }
    *path = spooledInput = "/proc/self/fd/" + std::to_string(fd);
    // fd stays open on success, because the unlinked file lives only as long as something holds it
    // and the path leads through this descriptor.
    return true;
}

} // namespace nvcli
