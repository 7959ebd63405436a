/* split_shim.c -- where an unmodified nvorient process spends its time

  Loaded with LD_PRELOAD by bench/throughput.py. It stands in front of the
  shared-library calls the command makes and times them by kind:

    load      Tesseract's model loading (TessBaseAPI::Init, InitForAnalysePage)
    decode    Leptonica's file readers (pixRead, pixReadTiff, pixReadHeader)
    binarise  grey/colour to 1 bit (pixConvertRGBToLuminance,
              pixRemoveColormap, pixOtsuThreshOnBackgroundNorm,
              pixSauvolaBinarizeTiled, pixThresholdToBinary)
    read      one Tesseract reading (TessBaseAPI::Recognize)
    layout    Tesseract's layout analysis (TessBaseAPI::AnalyseLayout)
    library   AutoOrient of libnvorient, without the readings and layout
              analyses made inside it
    ahead     the main thread's wait for the host's reading ahead (the other
              turns of a sample read on a thread of its own); its calls
              count the readings made on that thread

  Time is exclusive: a call made inside another timed call is charged to
  its own kind and paused in the outer one. Leptonica calls are timed only
  when no other timed call is running (Tesseract calls Leptonica itself).
  Every process, also each worker that fork() makes, writes its counters
  into its own file NVORIENT_SPLIT_DIR/split-PID.bin, mapped shared, so
  they survive _exit() and crashes; without NVORIENT_SPLIT_DIR nothing is
  recorded. The file is struct SplitCounters below; throughput.py reads it.

  Only the process's main thread is timed (nvorient sets
  OMP_THREAD_LIMIT=1, so Tesseract runs no threads of its own). The command
  loads its models on threads of its own while the main thread goes on:
  their Init calls are not charged, and "load" is the main thread's wait for
  them instead, its pthread_join calls before its first reading. The host
  reads ahead on a thread of its own: those readings are counted (calls of
  "ahead") but not timed, and the main thread's pthread_join calls after its
  first reading are its wait for them ("ahead"). So the kinds still add up
  to no more than the process's wall time. The Tesseract names are those of Tesseract 5 built with GCC
  (Debian 12); a name missing from the library is simply never called. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <leptonica/allheaders.h>

enum { kLoad, kDecode, kBinarise, kRead, kLayout, kLibrary, kAhead, kKinds };

/* The file's layout (little-endian, 8-byte fields). */
struct SplitCounters {
    uint64_t magic; /* kMagic */
    int64_t pid;
    int64_t parent;
    uint64_t calls[kKinds];
    double wall[kKinds]; /* seconds */
    double cpu[kKinds];  /* seconds of this thread's CPU time */
};

static const uint64_t kMagic = 0x3274696c70737621ULL; /* "!vsplit2" */
enum { kMaxDepth = 64 };

static struct SplitCounters *g_counters;
static int g_depth;
static int g_kind[kMaxDepth];
static double g_wallMark[kMaxDepth], g_cpuMark[kMaxDepth];

static double Now(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void MapCounters(void) {
    g_counters = NULL;
    g_depth = 0;
    const char *dir = getenv("NVORIENT_SPLIT_DIR");
    if (!dir || !*dir) return;
    char path[4096];
    snprintf(path, sizeof path, "%s/split-%ld.bin", dir, (long)getpid());
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (ftruncate(fd, sizeof(struct SplitCounters)) == 0) {
        void *p = mmap(NULL, sizeof(struct SplitCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            g_counters = p;
            memset(g_counters, 0, sizeof *g_counters);
            g_counters->pid = getpid();
            g_counters->parent = getppid();
            g_counters->magic = kMagic;
        }
    }
    close(fd);
}

/* A worker made by fork() counts in a file of its own; the parent's
   mapping, inherited, is dropped without touching it. */
static void AfterFork(void) {
    if (g_counters) munmap(g_counters, sizeof *g_counters);
    MapCounters();
}

__attribute__((constructor)) static void Start(void) {
    MapCounters();
    pthread_atfork(NULL, NULL, AfterFork);
}

static void Charge(int level, double wall, double cpu) {
    const int kind = g_kind[level];
    g_counters->wall[kind] += wall - g_wallMark[level];
    g_counters->cpu[kind] += cpu - g_cpuMark[level];
}

/* The main thread's id is the process's (also in a child of fork(), whose
   one thread is the one that forked). */
static bool OnMainThread(void) {
    return (pid_t)syscall(SYS_gettid) == getpid();
}

/* Enter returns whether the call is timed; Leave must follow it then. */
static bool Enter(int kind, bool onlyOutermost) {
    if (!g_counters || g_depth >= kMaxDepth || (onlyOutermost && g_depth > 0) || !OnMainThread())
        return false;
    const double wall = Now(CLOCK_MONOTONIC), cpu = Now(CLOCK_THREAD_CPUTIME_ID);
    if (g_depth > 0) Charge(g_depth - 1, wall, cpu);
    g_kind[g_depth] = kind;
    g_wallMark[g_depth] = wall;
    g_cpuMark[g_depth] = cpu;
    /* A call of the same kind from inside another (an overload calling
       the next) is one call. */
    // "ahead" counts the readings on the other thread, not the waits for them.
    if (kind != kAhead && (g_depth == 0 || g_kind[g_depth - 1] != kind)) ++g_counters->calls[kind];
    ++g_depth;
    return true;
}

static void Leave(void) {
    const double wall = Now(CLOCK_MONOTONIC), cpu = Now(CLOCK_THREAD_CPUTIME_ID);
    --g_depth;
    Charge(g_depth, wall, cpu);
    if (g_depth > 0) {
        g_wallMark[g_depth - 1] = wall;
        g_cpuMark[g_depth - 1] = cpu;
    }
}

static void *Next(const char *name) {
    void *f = dlsym(RTLD_NEXT, name);
    if (!f) {
        fprintf(stderr, "split_shim: %s not found after the shim\n", name);
        abort();
    }
    return f;
}

/* One stand-in: NAME is the symbol, RET its result type, PARAMS and ARGS
   its parameter list and the names passed on. */
#define TIMED(KIND, OUTERMOST, RET, NAME, PARAMS, ARGS)                    \
    RET NAME PARAMS {                                                      \
        static RET(*real) PARAMS;                                          \
        if (!real) real = (RET(*) PARAMS)Next(#NAME);                      \
        const bool timed = Enter(KIND, OUTERMOST);                         \
        RET result = real ARGS;                                            \
        if (timed) Leave();                                                \
        return result;                                                     \
    }

/* ---- Leptonica ---------------------------------------------------------- */
TIMED(kDecode, true, PIX *, pixRead, (const char *filename), (filename))
TIMED(kDecode, true, PIX *, pixReadTiff, (const char *filename, l_int32 n), (filename, n))
TIMED(kDecode, true, l_ok, pixReadHeader,
      (const char *filename, l_int32 *pformat, l_int32 *pw, l_int32 *ph, l_int32 *pbps,
       l_int32 *pspp, l_int32 *piscmap),
      (filename, pformat, pw, ph, pbps, pspp, piscmap))
TIMED(kBinarise, true, PIX *, pixConvertRGBToLuminance, (PIX *pixs), (pixs))
TIMED(kBinarise, true, PIX *, pixRemoveColormap, (PIX *pixs, l_int32 type), (pixs, type))
TIMED(kBinarise, true, PIX *, pixOtsuThreshOnBackgroundNorm,
      (PIX *pixs, PIX *pixim, l_int32 sx, l_int32 sy, l_int32 thresh, l_int32 mincount,
       l_int32 bgval, l_int32 smoothx, l_int32 smoothy, l_float32 scorefract, l_int32 *pthresh),
      (pixs, pixim, sx, sy, thresh, mincount, bgval, smoothx, smoothy, scorefract, pthresh))
TIMED(kBinarise, true, l_ok, pixSauvolaBinarizeTiled,
      (PIX *pixs, l_int32 whsize, l_float32 factor, l_int32 nx, l_int32 ny, PIX **ppixth,
       PIX **ppixd),
      (pixs, whsize, factor, nx, ny, ppixth, ppixd))
TIMED(kBinarise, true, PIX *, pixThresholdToBinary, (PIX *pixs, l_int32 thresh), (pixs, thresh))

/* ---- Tesseract (member functions: the object comes first) --------------- */
/* Whether the main thread has made a reading: a thread joined after that is
   a reading ahead, not a model load. */
static bool g_readingStarted;

/* int TessBaseAPI::Recognize(ETEXT_DESC *): timed on the main thread,
   counted on others (the readings ahead). */
int _ZN9tesseract11TessBaseAPI9RecognizeEPNS_10ETEXT_DESCE(void *self, void *monitor) {
    static int (*real)(void *, void *);
    if (!real) real = (int (*)(void *, void *))Next("_ZN9tesseract11TessBaseAPI9RecognizeEPNS_10ETEXT_DESCE");
    if (g_counters && !OnMainThread()) __atomic_fetch_add(&g_counters->calls[kAhead], 1, __ATOMIC_RELAXED);
    const bool timed = Enter(kRead, false);
    if (timed) g_readingStarted = true;
    const int result = real(self, monitor);
    if (timed) Leave();
    return result;
}
/* PageIterator *TessBaseAPI::AnalyseLayout(bool) and AnalyseLayout() */
TIMED(kLayout, false, void *, _ZN9tesseract11TessBaseAPI13AnalyseLayoutEb,
      (void *self, bool merge), (self, merge))
TIMED(kLayout, false, void *, _ZN9tesseract11TessBaseAPI13AnalyseLayoutEv, (void *self), (self))
/* int TessBaseAPI::Init(const char *, const char *, OcrEngineMode, char **,
   int, const std::vector<std::string> *, const std::vector<std::string> *,
   bool) */
TIMED(kLoad, false, int,
      _ZN9tesseract11TessBaseAPI4InitEPKcS2_NS_13OcrEngineModeEPPciPKSt6vectorINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESaISC_EESG_b,
      (void *self, const char *path, const char *lang, int oem, char **configs, int nconfigs,
       const void *names, const void *values, bool nonDebug),
      (self, path, lang, oem, configs, nconfigs, names, values, nonDebug))
/* The same with a data size and a file reader. */
TIMED(kLoad, false, int,
      _ZN9tesseract11TessBaseAPI4InitEPKciS2_NS_13OcrEngineModeEPPciPKSt6vectorINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESaISC_EESG_bPFbS2_PS6_IcSB_EE,
      (void *self, const char *data, int size, const char *lang, int oem, char **configs,
       int nconfigs, const void *names, const void *values, bool nonDebug, void *reader),
      (self, data, size, lang, oem, configs, nconfigs, names, values, nonDebug, reader))

/* void TessBaseAPI::InitForAnalysePage() */
void _ZN9tesseract11TessBaseAPI18InitForAnalysePageEv(void *self) {
    static void (*real)(void *);
    if (!real) real = (void (*)(void *))Next("_ZN9tesseract11TessBaseAPI18InitForAnalysePageEv");
    const bool timed = Enter(kLoad, false);
    real(self);
    if (timed) Leave();
}

/* The wait for a model loading on a thread of its own, or, once the main
   thread reads, for a reading ahead. */
int pthread_join(pthread_t thread, void **value) {
    static int (*real)(pthread_t, void **);
    if (!real) real = (int (*)(pthread_t, void **))Next("pthread_join");
    const bool timed = Enter(g_readingStarted ? kAhead : kLoad, false);
    const int result = real(thread, value);
    if (timed) Leave();
    return result;
}

/* ---- the library ---------------------------------------------------------- */
TIMED(kLibrary, false, int32_t, AutoOrient, (void *params, int32_t highThresholds),
      (params, highThresholds))
