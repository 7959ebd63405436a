// orient_compare: runs a fixed set of cases against nvorient through the
// exports found at run time (or linked, in its _linked variant) and prints
// one line per case. The lines hold only what the library computed (status,
// orientation, hashes of images, the requests it made to the host), so the
// output of the Windows build under Wine and that of the Linux build must be
// equal byte for byte.
//
// Usage: orient_compare [library]   (default: the platform's file name)
// Exit status 1 when the library cannot be loaded or a self-check fails.
#include <cstdio>

#include "compare_cases.h"

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : DefaultLibraryName();
    NvorientLibrary lib;
    std::string error;
    if (!LoadNvorient(path, &lib, &error)) {
        std::fprintf(stderr, "orient_compare: %s: %s\n", path, error.c_str());
        return 1;
    }
    std::fprintf(stderr, "orient_compare: library %s\n", lib.path.c_str());

    CaseLog log;
    RunRotationCases(lib, log);
    RunScriptedCases(lib, log);
    std::fflush(stdout);
    UnloadNvorient(&lib);

    std::fprintf(stderr, "orient_compare: %d cases, %d failed self-checks\n", log.Cases(), log.Failures());
    return log.Failures() == 0 ? 0 : 1;
}
