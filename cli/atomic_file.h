/* atomic_file.h -- output files that appear whole or not at all

  An AtomicFile writes into a temporary file in the target's own folder
  (".NAME.nvorient-XXXXXX"), and Commit flushes it to the disk and renames
  it over the target. Until then the target -- which may be the very file
  the pages are read from -- is untouched; a failure, Discard, the
  destructor, or SIGINT, SIGTERM or SIGHUP (see InstallCleanupOnSignals)
  remove the temporary file. Only SIGKILL or a power cut can leave one
  behind, never a partial target.

  A target that exists and is not a regular file (a character device such as
  /dev/null or /dev/full, a FIFO) cannot be replaced by a rename: it is
  written directly, still with every write checked.

  Every write goes through Stream(), a stdio stream whose writes are
  checked one by one: the first failure's errno is kept and reported by
  Commit ("No space left on device"), whatever the encoder made of it.
*/
#ifndef NVORIENT_CLI_ATOMIC_FILE_H
#define NVORIENT_CLI_ATOMIC_FILE_H

#include <cstdio>
#include <string>

namespace nvcli {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    /* Creates the temporary file for `target`. False with *error set (the
       folder is missing or not writable, ...). */
    bool Open(const std::string &target, std::string *error);

    /* The stream to write to; readable and seekable too (TIFF pages are
       appended by reading the file back). Null before Open. */
    std::FILE *Stream() const { return stream_; }

    /* Writes bytes; false when a write failed (Commit says why). */
    bool Write(const void *data, size_t size);

    /* Flushes, syncs to the disk, closes and renames over the target, then
       syncs the folder. False with *error set and the temporary file
       removed when any of it failed (or any earlier write did). */
    bool Commit(std::string *error);

    /* Closes and removes the temporary file; the target stays as it was. */
    void Discard();

    /* The errno of the first failed write, 0 if none. */
    int WriteErrno() const { return cookie_.error; }

    /* Where the bytes go before Commit. */
    const std::string &TempPath() const { return temp_; }

    struct Cookie {
        int fd = -1;
        int error = 0; /* first failed write or seek */
    };

private:
    std::string target_, temp_;
    Cookie cookie_;
    std::FILE *stream_ = nullptr;
    int slot_ = -1;        /* in the signal handler's list of temporary files */
    bool direct_ = false;  /* writing straight into a device or FIFO */
};

/* Removes every open AtomicFile's temporary file on SIGINT, SIGTERM and
   SIGHUP, then dies of the signal as it would have. SIGPIPE is ignored, so
   that a closed reader shows as EPIPE where the write is checked. */
void InstallCleanupOnSignals();

/* Writes all of `text` to a file descriptor (standard output); false with
   errno set when a write fails. */
bool WriteAllFd(int fd, const std::string &text);

/* "cannot write: No space left on device; free some space" and the like:
   the cause of a failed write, with what to do when there is something. */
std::string WriteFailure(int err);

/* True when both paths name the same existing file (hard links included). */
bool SameFile(const std::string &a, const std::string &b);

} // namespace nvcli

#endif
