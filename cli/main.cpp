// nvorient: detect and fix the orientation of scanned East Asian pages.
#include "atomic_file.h"
#include "input.h"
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
#include <fcntl.h>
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
    // Tesseract's OpenMP threads are kept to the thread that reads unless
    // the caller set OMP_THREAD_LIMIT (the host's OneOpenMpThread): parallel
    // work is done by worker processes.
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
    std::vector<std::string> listed = options.files;
    if (fix && !options.inPlace && options.outDir.empty()) listed.resize(1); // IN of IN OUT
    if (std::find(listed.begin(), listed.end(), kStandardInput) != listed.end()) {
        std::string path;
        if (!SpoolStandardInput(&path, &error)) {
            std::fprintf(stderr, "nvorient: -: %s\n", error.c_str());
            return kExitFileError;
        }
    }
    int listFd = -1;
    if (!options.filesFrom.empty()) {
        listFd = options.filesFrom == kStandardInput
                     ? STDIN_FILENO
                     : open(options.filesFrom.c_str(), O_RDONLY | O_CLOEXEC);
        if (listFd < 0) {
            std::fprintf(stderr, "nvorient: %s: cannot read the list of files: %s\n",
                         options.filesFrom.c_str(), std::strerror(errno));
            return kExitFileError;
        }
    }
    NameSource source(listed, listFd);
    const int count = source.KnownCount(); // -1: names still to come
    int exitCode = kExitOk;
    Progress progress(count, options.progress && count >= 0);
    int completed = 0;
    RunLimits limits;
    limits.workers = options.jobs > 0 ? options.jobs : DefaultJobs();
    limits.pageSeconds = options.pageSeconds;
    limits.ordered = count >= 0; // a stream is answered as each file is done
    // The models load while the first page is decoded, unless workers are
    // forked: they get the models loaded.
    if (!RunsInThisProcess(limits, count) && FinishHost(options, &error) != kExitOk) {
        std::fputs(error.c_str(), stderr);
        return kExitNoLanguage;
    }
    RunFiles(
        source, limits,
        [&](int i, const std::string &name, const PageStart &started) {
            if (fix) {
                const std::string out = count >= 0 && !options.inPlace && options.outDir.empty()
                                            ? options.files[1]
                                            : FixOutput(options, name);
                return FixFile(options, name, out, started);
            }
            return DetectFile(options, name, i, count >= 0 ? count : kUnknownFileCount, started);
        },
        [&](int, int page, const FileOutcome &soFar, const std::string &why) {
            return LostFile(options, soFar.name, page, soFar, why);
        },
        [&](int, const FileOutcome &o) {
            progress.Clear();
            exitCode = WorseExit(exitCode, o.code);
            if (!PrintOut(o.out)) {
                exitCode = kExitFileError;
                return false;
            }
            std::fputs(o.err.c_str(), stderr);
            std::fflush(stderr);
            progress.Update(++completed, o.name);
            return o.code != kExitNoLanguage; // without models no file can be done
        });
    if (!source.Error().empty()) {
        std::fprintf(stderr, "nvorient: %s: %s\n", options.filesFrom.c_str(),
                     source.Error().c_str());
        exitCode = std::max<int>(exitCode, kExitFileError);
    }
    // No page got as far as the models (none could be read): a model that
    // did not load is still said.
    if (exitCode != kExitNoLanguage && FinishHost(options, &error) != kExitOk) {
        std::fputs(error.c_str(), stderr);
        exitCode = WorseExit(exitCode, kExitNoLanguage);
    }
    progress.Clear();
#ifdef NVORIENT_END_ENGINES_AT_EXIT
    TessHostShutdown(); // a sanitizer's leak check sees only what is left
    return exitCode;
#else
    // Ending Tesseract's engines frees their models piece by piece, about a
    // hundredth of a second that the process's end does at once.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
#endif
}
