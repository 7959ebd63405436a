// Running the nvorient command in the tests, and scratch files for it.
#ifndef NVORIENT_TESTS_CLI_SUPPORT_H
#define NVORIENT_TESTS_CLI_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Pix;

struct CommandResult {
    int exitCode = -1;   // -1: did not exit normally (a crash)
    std::string out, err;
    long peakKb = 0;     // the process's peak resident memory (RunNvorient)
};

// Runs the built nvorient (or NVORIENT_TEST_COMMAND when set) with `args`; `env` entries ("NAME=value") are
// added to the environment.
CommandResult RunNvorient(const std::vector<std::string> &args,
                          const std::vector<std::string> &env = {});

// Starts the built nvorient with `args` without waiting: its standard
// output goes to `outPath`, its standard error to `errPath`.
int StartNvorient(const std::vector<std::string> &args, const std::string &outPath,
                  const std::string &errPath, const std::vector<std::string> &env = {});

// Waits for a started nvorient; *signal gets the signal that ended it (0 if
// none), *peakKb its peak resident memory in KB. Returns its exit code, -1
// when a signal ended it.
int WaitNvorient(int pid, int *signal = nullptr, long *peakKb = nullptr);

// Runs nvorient with its standard output going to `outPath` (a full disk,
// /dev/full); the result's `out` stays empty.
CommandResult RunNvorientTo(const std::vector<std::string> &args, const std::string &outPath);

// A fresh folder for one test's files, removed with everything in it when
// the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }
    const std::string &Dir() const { return dir_; }
private:
    std::string dir_;
};

// A small tmpfs mounted on `path` (a folder it makes), unmounted when the
// object goes. Mounting needs root (CI runs as root): Usable() says whether
// it worked and Reason() why not.
class SmallDisk {
public:
    SmallDisk(const std::string &path, size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool Usable() const { return mounted_; }
    const std::string &Reason() const { return reason_; }
    const std::string &Dir() const { return path_; }
    std::string Path(const std::string &name) const { return path_ + "/" + name; }
    // Remounts it read-only.
    bool ReadOnly();
    // Fills it (a file "pad", made again) until at most `left` bytes are free.
    void Fill(size_t left);
    size_t Free() const;

private:
    std::string path_, reason_;
    bool mounted_ = false;
};

// The pages of a TIFF file, -1 when it cannot be opened.
int TiffPages(const std::string &path);

/* Expects the same size, depth, samples a pixel, resolution, colour map (or
   none) and pixels (gtest failures where not). */
struct Pix;
void ExpectSamePage(Pix *got, Pix *expected);

// PNG chunks by hand: CRC-32 and big-endian words.
uint32_t Crc32(const std::string &bytes);
std::string BigEndian(uint32_t v);

std::string Sample(const std::string &file);
void WriteBytes(const std::string &path, const std::string &bytes);
std::string ReadBytes(const std::string &path);
std::vector<std::string> Lines(const std::string &text);
// The names in a folder, sorted, without . and ..
std::vector<std::string> FolderNames(const std::string &dir);

#endif
