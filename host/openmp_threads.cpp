// OneOpenMpThread and TessHostSetOwnThreads: Tesseract's OpenMP threads kept
// to the thread that reads.
#include "openmp_threads.h"

#include "nvorient_tesseract.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>

namespace nvhost {

namespace {

// OpenMP's functions in the runtime Tesseract loaded (looked up, not
// linked: the host needs no OpenMP of its own).
struct OpenMp {
    int (*getLevels)() = nullptr;
    void (*setLevels)(int) = nullptr;
};

const OpenMp &Runtime() {
    static const OpenMp runtime = [] {
        OpenMp found;
        void *gomp = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!gomp) return found;
        found.getLevels = reinterpret_cast<int (*)()>(dlsym(gomp, "omp_get_max_active_levels"));
        found.setLevels = reinterpret_cast<void (*)(int)>(dlsym(gomp, "omp_set_max_active_levels"));
        if (!found.getLevels || !found.setLevels) found = OpenMp();
        return found; // the handle stays open: libtesseract holds the runtime anyway
    }();
    return runtime;
}

// 1: own thread; 0: OpenMP's threads; -1: not chosen yet.
std::atomic<int> g_ownThreads{-1};

int Chosen() {
    int value = g_ownThreads.load();
    if (value >= 0) return value;
    const char *limit = std::getenv("OMP_THREAD_LIMIT");
    int unset = -1;
    g_ownThreads.compare_exchange_strong(unset, (limit && *limit) ? 0 : 1);
    return g_ownThreads.load();
}

} // namespace

bool OwnThreads() {
    return Chosen() == 1;
}

OneOpenMpThread::OneOpenMpThread() {
    const OpenMp &openMp = Runtime();
    if (!openMp.setLevels || !OwnThreads()) return;
    before_ = openMp.getLevels();
    openMp.setLevels(0);
    active_ = true;
}

OneOpenMpThread::~OneOpenMpThread() {
    if (active_) Runtime().setLevels(before_);
}

} // namespace nvhost

extern "C" int TessHostSetOwnThreads(int on) {
    const int before = nvhost::Chosen();
    nvhost::g_ownThreads.store(on ? 1 : 0);
    return before;
}
