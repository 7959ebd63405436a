// nvorient: detect and fix the orientation of scanned East Asian pages.
#include "options.h"
#include "progress.h"
#include "run.h"
#include "workers.h"

#include <nvorient.h>
#include <nvorient_tesseract.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace nvcli;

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
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "nvorient: %s\n%s", error.c_str(), UsageText());
        return kExitUsage;
    }
    if (options.command == Command::kHelp) {
        std::fputs(UsageText(), stdout);
        return kExitOk;
    }
    if (options.command == Command::kVersion) {
        std::printf("nvorient %s\n", NVORIENT_VERSION);
        return kExitOk;
    }
    if (PrepareHost(options, &error) != kExitOk) {
        std::fputs(error.c_str(), stderr);
        return kExitNoLanguage;
    }

    int exitCode = kExitOk;
    if (options.command == Command::kFix) {
        const FileOutcome o = FixFile(options, options.files[0], options.files[1]);
        std::fputs(o.out.c_str(), stdout);
        std::fputs(o.err.c_str(), stderr);
        exitCode = o.code;
    } else {
        const int count = static_cast<int>(options.files.size());
        Progress progress(count, options.progress);
        int completed = 0;
        RunFiles(
            options.files, options.jobs,
            [&](int i) { return DetectFile(options, options.files[static_cast<size_t>(i)], i, count); },
            [&](int i, const FileOutcome &o) {
                progress.Clear();
                std::fputs(o.out.c_str(), stdout);
                std::fflush(stdout);
                std::fputs(o.err.c_str(), stderr);
                exitCode = std::max(exitCode, o.code);
                progress.Update(++completed, options.files[static_cast<size_t>(i)]);
            });
        progress.Clear();
    }
    TessHostShutdown();
    return exitCode;
}
