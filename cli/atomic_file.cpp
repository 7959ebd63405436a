// Output files written to a temporary file and renamed into place.
#include "atomic_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nvcli {

namespace {

// The temporary files that a signal must remove: a fixed table that the
// handler reads without allocating. A path is written before its slot is
// marked used, and the mark is cleared before the path is reused.
constexpr int kSlots = 64;
constexpr size_t kPathMax = 4096;
char gTempPaths[kSlots][kPathMax];
volatile sig_atomic_t gSlotUsed[kSlots];

int TakeSlot(const std::string &path) {
    if (path.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (gSlotUsed[i]) continue;
        std::memcpy(gTempPaths[i], path.c_str(), path.size() + 1);
        gSlotUsed[i] = 1;
        return i;
    }
    return -1; // more open outputs than slots: still written, not cleaned on a signal
}

void ReleaseSlot(int slot) {
    if (slot >= 0) gSlotUsed[slot] = 0;
}

extern "C" void RemoveTempFilesAndDie(int sig) {
    for (int i = 0; i < kSlots; ++i)
        if (gSlotUsed[i]) unlink(gTempPaths[i]);
    signal(sig, SIG_DFL);
    raise(sig);
}

ssize_t CookieRead(void *c, char *buf, size_t size) {
    auto *cookie = static_cast<AtomicFile::Cookie *>(c);
    for (;;) {
        const ssize_t n = read(cookie->fd, buf, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

ssize_t CookieWrite(void *c, const char *buf, size_t size) {
    auto *cookie = static_cast<AtomicFile::Cookie *>(c);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(cookie->fd, buf + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (cookie->error == 0) cookie->error = n < 0 ? errno : EIO;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int CookieSeek(void *c, off64_t *offset, int whence) {
    auto *cookie = static_cast<AtomicFile::Cookie *>(c);
    const off_t at = lseek(cookie->fd, static_cast<off_t>(*offset), whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int CookieClose(void *) { return 0; } // the AtomicFile closes the descriptor

std::string Folder(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CreateFailure(int err, const std::string &folder) {
    std::string what = std::string("cannot create the file: ") + std::strerror(err);
    if (err == ENOENT || err == ENOTDIR) what += "; check that the folder " + folder + " exists";
    else if (err == EACCES || err == EPERM) what += "; check that the folder " + folder + " is writable";
    else if (err == ENOSPC || err == EDQUOT) what += "; free some space or write elsewhere";
    return what;
}

} // namespace

std::string WriteFailure(int err) {
    std::string what = std::string("cannot write: ") + std::strerror(err);
    if (err == ENOSPC || err == EDQUOT) what += "; free some space or write elsewhere";
    return what;
}

bool WriteAllFd(int fd, const std::string &text) {
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool SameFile(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void InstallCleanupOnSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveTempFilesAndDie;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        // A signal the caller ignores (nohup, a shell's background job)
        // stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(const std::string &target, std::string *error) {
    Discard();
    target_ = target;
    struct stat st;
    struct stat link;
    if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // Replace the file the link points to, not the link.
        char resolved[PATH_MAX];
        if (realpath(target.c_str(), resolved)) target_ = resolved;
    }
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        *error = "is a folder; name a file to write";
        return false;
    }
    direct_ = exists && !S_ISREG(st.st_mode);
    if (direct_) {
        cookie_.fd = open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (cookie_.fd < 0) {
            *error = CreateFailure(errno, Folder(target_));
            return false;
        }
    } else {
        std::string base = BaseName(target_);
        if (base.size() > 200) base.resize(200); // room for the suffix within NAME_MAX
        temp_ = Folder(target_) + "/." + base + ".nvorient-XXXXXX";
        std::string name = temp_;
        cookie_.fd = mkostemp(&name[0], O_CLOEXEC);
        if (cookie_.fd < 0) {
            *error = CreateFailure(errno, Folder(target_));
            temp_.clear();
            return false;
        }
        temp_ = name;
        slot_ = TakeSlot(temp_);
        // The new file gets the old one's permissions, or what a new file
        // would get under the umask.
        mode_t mode;
        if (exists) {
            mode = st.st_mode & 07777;
            if (geteuid() == 0 && fchown(cookie_.fd, st.st_uid, st.st_gid) != 0) {
                // keeps root's ownership: still readable by the mode below
            }
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        fchmod(cookie_.fd, mode);
    }
    cookie_.error = 0;
    cookie_io_functions_t io = {CookieRead, CookieWrite, CookieSeek, CookieClose};
    stream_ = fopencookie(&cookie_, "w+", io);
    if (!stream_) {
        const int err = errno;
        Discard();
        *error = CreateFailure(err, Folder(target_));
        return false;
    }
    return true;
}

bool AtomicFile::Write(const void *data, size_t size) {
    if (!stream_) return false;
    return std::fwrite(data, 1, size, stream_) == size && cookie_.error == 0;
}

bool AtomicFile::Commit(std::string *error) {
    if (!stream_) {
        *error = "nothing to write";
        return false;
    }
    if (std::fflush(stream_) != 0 && cookie_.error == 0) cookie_.error = errno ? errno : EIO;
    if (std::ferror(stream_) && cookie_.error == 0) cookie_.error = EIO;
    std::fclose(stream_);
    stream_ = nullptr;
    int err = cookie_.error;
    // The data reaches the disk before the name does: a crash after the
    // rename finds the whole new file, never an empty one.
    if (err == 0 && !direct_ && fsync(cookie_.fd) != 0) err = errno;
    if (close(cookie_.fd) != 0 && err == 0) err = errno;
    cookie_.fd = -1;
    if (err == 0 && !direct_ && rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
    if (err != 0) {
        *error = WriteFailure(err);
        Discard();
        return false;
    }
    if (!direct_) {
        ReleaseSlot(slot_);
        slot_ = -1;
        temp_.clear();
        const int dir = open(Folder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir); // the rename itself on the disk; some file systems cannot
            close(dir);
        }
    }
    return true;
}

void AtomicFile::Discard() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (cookie_.fd >= 0) {
        close(cookie_.fd);
        cookie_.fd = -1;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
    ReleaseSlot(slot_);
    slot_ = -1;
}

} // namespace nvcli
