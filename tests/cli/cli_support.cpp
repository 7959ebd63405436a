/*
 * Runs the nvorient command as a child process for the tests and hands back its exit code, output
 * and peak memory, next to helpers for scratch folders, small disks, bytes and pages. A run goes
 * from StartNvorient, which forks and sends the child's streams to files, to WaitNvorient, which
 * reaps it. RunNvorient joins the two and reads the files back before its ScratchDir deletes them.
 * A caller of StartNvorient must do the waiting itself.
 */
#include "cli_support.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

SmallDisk::SmallDisk(const std::string &path, size_t bytes) : path_(path) {
    if (geteuid() != 0) {
        reason_ = "mounting a tmpfs needs root";
        return;
    }
    // The result is not checked: a folder that is already there serves as well, and without one
    // the mount fails and fills reason_.
    mkdir(path_.c_str(), 0755);
    const std::string options = "size=" + std::to_string(bytes);
    if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        reason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even while a file in it is open, where a plain
    // unmount would fail as busy.
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

bool SmallDisk::ReadOnly() {
    return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

size_t SmallDisk::Free() const {
    struct statvfs v;
    if (statvfs(path_.c_str(), &v) != 0) return 0;
    return static_cast<size_t>(v.f_bavail) * v.f_frsize;
}

void SmallDisk::Fill(size_t left) {
    const std::string pad = Path("pad");
    // Removing the old pad first gives its space back, so a later call can also leave more room
    // than an earlier one.
    std::remove(pad.c_str());
    FILE *fp = std::fopen(pad.c_str(), "wb");
    if (!fp) return;
    const std::string block(4096, 'x');
    // Each block is flushed so that Free() counts it before the next test. With left = 8192, a
    // block is written at 12288 free and none at 8192; a full disk ends the loop through a short
    // write or a failed flush.
    while (Free() > left && std::fwrite(block.data(), 1, block.size(), fp) == block.size() &&
           std::fflush(fp) == 0) {
    }
    std::fclose(fp);
}

int TiffPages(const std::string &path) {
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) return -1;
    l_int32 n = 0;
    tiffGetCount(fp, &n);
    std::fclose(fp);
    return n;
}

uint32_t Crc32(const std::string &bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string BigEndian(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    return s;
}

std::string Sample(const std::string &file) {
    return std::string(NVORIENT_SAMPLES_DIR) + "/" + file;
}

void WriteBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

ScratchDir::ScratchDir() {
    char templ[] = "/tmp/nvorient-cli-test-XXXXXX";
    const char *made = mkdtemp(templ);
    dir_ = made ? made : "/tmp";
}

ScratchDir::~ScratchDir() {
    // When mkdtemp fails, dir_ is /tmp itself; the prefix test keeps that shared folder from being
    // deleted.
    if (dir_.rfind("/tmp/nvorient-cli-test-", 0) == 0) {
        const std::string command = "rm -rf '" + dir_ + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", dir_.c_str());
    }
}

int StartNvorient(const std::vector<std::string> &args, const std::string &outPath,
                  const std::string &errPath, const std::vector<std::string> &env) {
    std::fflush(stdout); // the child must not write the parent's buffered output again
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit leaves without running the exit handlers copied from the parent. Code 127 stands
        // for a child that could not redirect its streams or start the command.
        if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr))
            _exit(127);
        std::freopen("/dev/null", "r", stdin);
        // putenv keeps the pointer, not a copy, so e must refer to the strings in env, which live
        // until execv. The lookup below already sees these entries.
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        // Another build of the command can be run through the same tests.
        const char *other = std::getenv("NVORIENT_TEST_COMMAND");
        const char *command = other && *other ? other : NVORIENT_COMMAND;
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(command));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(command, argv.data());
        _exit(127);
    }
    return pid;
}

int WaitNvorient(int pid, int *signal, long *peakKb) {
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    if (peakKb) *peakKb = usage.ru_maxrss;
    if (signal) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CommandResult RunNvorient(const std::vector<std::string> &args, const std::vector<std::string> &env) {
    CommandResult result;
    ScratchDir scratch;
    const std::string outPath = scratch.Path("stdout"), errPath = scratch.Path("stderr");
    result.exitCode = WaitNvorient(StartNvorient(args, outPath, errPath, env), nullptr, &result.peakKb);
    result.out = ReadBytes(outPath);
    result.err = ReadBytes(errPath);
    return result;
}

CommandResult RunNvorientTo(const std::vector<std::string> &args, const std::string &outPath) {
    CommandResult result;
    ScratchDir scratch;
    const std::string errPath = scratch.Path("stderr");
    result.exitCode = WaitNvorient(StartNvorient(args, outPath, errPath));
    result.err = ReadBytes(errPath);
    return result;
}

std::vector<std::string> FolderNames(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void ExpectSamePage(Pix *got, Pix *expected) {
    // ASSERT_NE leaves only this function on a null page, before the pixel calls; the calling test
    // goes on.
    ASSERT_NE(got, nullptr);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(pixGetWidth(got), pixGetWidth(expected));
    EXPECT_EQ(pixGetHeight(got), pixGetHeight(expected));
    EXPECT_EQ(pixGetDepth(got), pixGetDepth(expected));
    EXPECT_EQ(pixGetSpp(got), pixGetSpp(expected));
    EXPECT_EQ(pixGetXRes(got), pixGetXRes(expected));
    EXPECT_EQ(pixGetYRes(got), pixGetYRes(expected));
    EXPECT_EQ(pixGetColormap(got) != nullptr, pixGetColormap(expected) != nullptr);
    l_int32 same = 0;
    pixEqual(got, expected, &same);
    EXPECT_TRUE(same) << "the pixels differ";
}
