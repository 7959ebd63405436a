// orient_compare: runs a fixed set of cases against nvorient through the
// exports found at run time (or linked, in its _linked variant) and prints
// one line per case. The lines hold only what the library computed (status,
// orientation, hashes of images, the requests it made to the host), so the
// output of the Windows build under Wine and that of the Linux build must be
// equal byte for byte.
//
// Usage: orient_compare [--only GROUP]... [--except GROUP]... [library]
//   groups: rotate, scripted, equal-area, synthetic (default: all)
//   library: default the platform's file name
// Exit status 1 when the library cannot be loaded or a self-check fails,
// 2 for a bad argument.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "compare_cases.h"

namespace {

struct Group {
    const char *name;
    void (*run)(const NvorientLibrary &, CaseLog &);
};

const Group kGroups[] = {
    {"rotate", RunRotationCases},
    {"scripted", RunTestHostCases},
    {"equal-area", RunEqualAreaCases},
    {"synthetic", RunSyntheticCases},
};

bool KnownGroup(const std::string &name)
{
    for (const Group &g : kGroups)
        if (name == g.name)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const char *path = DefaultLibraryName();
    std::set<std::string> only, except;
    for (int i = 1; i < argc; ++i) {
        const bool bOnly = std::strcmp(argv[i], "--only") == 0;
        if (bOnly || std::strcmp(argv[i], "--except") == 0) {
            if (i + 1 >= argc || !KnownGroup(argv[i + 1])) {
                std::fprintf(stderr, "orient_compare: %s needs one of rotate, scripted, equal-area, synthetic\n", argv[i]);
                return 2;
            }
            (bOnly ? only : except).insert(argv[++i]);
        } else {
            path = argv[i];
        }
    }

    NvorientLibrary lib;
    std::string error;
    if (!LoadNvorient(path, &lib, &error)) {
        std::fprintf(stderr, "orient_compare: %s: %s\n", path, error.c_str());
        return 1;
    }
    std::fprintf(stderr, "orient_compare: library %s\n", lib.path.c_str());

    CaseLog log;
    for (const Group &g : kGroups)
        if ((only.empty() || only.count(g.name)) && !except.count(g.name))
            g.run(lib, log);
    std::fflush(stdout);
    UnloadNvorient(&lib);

    std::fprintf(stderr, "orient_compare: %d cases, %d failed self-checks\n", log.Cases(), log.Failures());
    return log.Failures() == 0 ? 0 : 1;
}
