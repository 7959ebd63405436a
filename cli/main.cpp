// nvorient: detect and fix the orientation of scanned East Asian pages.
#include "options.h"
#include "progress.h"
#include "run.h"
#include "workers.h"

#include <nvorient.h>
#include <nvorient_tesseract.h>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace nvcli;

int main(int argc, char **argv) {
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
