// nvorient: detect and fix the orientation of scanned East Asian pages.
#include "atomic_file.h"
#include "options.h"
#include "progress.h"
#include "report.h"
#include "run.h"
#include "workers.h"

#include <nvorient.h>
#include <nvorient_tesseract.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace nvcli;

namespace {

// Standard output, every write checked. A reader that went away (EPIPE)
// ends the run as SIGPIPE would have, quietly; any other failure is said.
bool PrintOut(const std::string &text) {
    if (WriteAllFd(STDOUT_FILENO, text)) return true;
    const int err = errno;
    if (err == EPIPE) {
        signal(SIGPIPE, SIG_DFL);
        raise(SIGPIPE);
    }
    std::fprintf(stderr, "nvorient: cannot write the results to standard output: %s\n",
                 std::strerror(err));
    return false;
}

// The outcome of a file whose worker stopped: what it gave before, and an
// error for the page it was on.
FileOutcome LostFile(const Options &options, const std::string &name, int page,
                     const FileOutcome &soFar, const std::string &why) {
    FileOutcome o = soFar;
    const std::string where = page > 0 ? "page " + std::to_string(page) + ": " : std::string();
    const std::string what = why + "; run it alone to see why";
    o.err += "nvorient: " + name + ": " + where + what + "\n";
    if (options.json) o.out += JsonErrorLine(name, what, page);
    o.code = kExitFileError;
    return o;
}

// fix --out-dir: two inputs of the same name would write the same file.
bool OutputsDistinct(const Options &options, std::string *error) {
    std::map<std::string, std::string> seen;
    for (const auto &pair : FixPairs(options)) {
        auto it = seen.emplace(pair.second, pair.first);
        if (!it.second) {
            *error = it.first->second + " and " + pair.first + " would both be written to " +
                     pair.second;
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    // Tesseract's LSTM runs its loops on OpenMP threads that spin while they
    // wait. Beside other processes (-j N workers, or other jobs) they
    // oversubscribe the cores and a page takes many times longer, for
    // little gain even alone. OpenMP reads its limit from the environment
    // when it loads, before main: so set it and start again. Parallel work
    // is done by worker processes; OMP_THREAD_LIMIT set by the caller wins.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
        // Could not start again: go on with OpenMP as it is.
    }
    InstallCleanupOnSignals();
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error) ||
        (options.command == Command::kFix && !OutputsDistinct(options, &error))) {
        std::fprintf(stderr, "nvorient: %s\n%s", error.c_str(),
                     HelpPointer(options.command).c_str());
        return kExitUsage;
    }
    if (options.command == Command::kHelp)
        return PrintOut(UsageText(options.helpFor)) ? kExitOk : kExitFileError;
    if (options.command == Command::kVersion)
        return PrintOut(std::string("nvorient ") + NVORIENT_VERSION + "\n") ? kExitOk
                                                                             : kExitFileError;
    if (PrepareHost(options, &error) != kExitOk) {
        std::fputs(error.c_str(), stderr);
        return kExitNoLanguage;
    }

    const bool fix = options.command == Command::kFix;
    const auto pairs = fix ? FixPairs(options) : std::vector<std::pair<std::string, std::string>>();
    std::vector<std::string> names = options.files;
    if (fix) {
        names.clear();
        for (const auto &pair : pairs) names.push_back(pair.first);
    }
    const int count = static_cast<int>(names.size());
    auto name = [&](int i) { return names[static_cast<size_t>(i)]; };
    int exitCode = kExitOk;
    Progress progress(count, options.progress);
    int completed = 0;
    RunLimits limits;
    limits.workers = options.jobs > 0 ? options.jobs : DefaultJobs();
    limits.pageSeconds = options.pageSeconds;
    RunFiles(
        names, limits,
        [&](int i, const PageStart &started) {
            if (fix)
                return FixFile(options, pairs[static_cast<size_t>(i)].first,
                               pairs[static_cast<size_t>(i)].second, started);
            return DetectFile(options, options.files[static_cast<size_t>(i)], i, count, started);
        },
        [&](int i, int page, const FileOutcome &soFar, const std::string &why) {
            return LostFile(options, name(i), page, soFar, why);
        },
        [&](int i, const FileOutcome &o) {
            progress.Clear();
            exitCode = WorseExit(exitCode, o.code);
            if (!PrintOut(o.out)) {
                exitCode = kExitFileError;
                return false;
            }
            std::fputs(o.err.c_str(), stderr);
            std::fflush(stderr);
            progress.Update(++completed, name(i));
            return true;
        });
    progress.Clear();
    TessHostShutdown();
    return exitCode;
}
