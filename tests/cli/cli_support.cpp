#include "cli_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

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
    if (dir_.rfind("/tmp/nvorient-cli-test-", 0) == 0) {
        const std::string command = "rm -rf '" + dir_ + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", dir_.c_str());
    }
}

CommandResult RunNvorient(const std::vector<std::string> &args, const std::vector<std::string> &env) {
    CommandResult result;
    ScratchDir scratch;
    const std::string outPath = scratch.Path("stdout"), errPath = scratch.Path("stderr");
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr))
            _exit(127);
        std::freopen("/dev/null", "r", stdin);
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(NVORIENT_COMMAND));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(NVORIENT_COMMAND, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadBytes(outPath);
    result.err = ReadBytes(errPath);
    return result;
}
