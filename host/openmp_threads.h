/* openmp_threads.h -- Tesseract's OpenMP threads kept to the thread that reads

  Tesseract's network runs its loops on OpenMP threads, which spin while
  they wait. The host reads one small sample at a time, already on two
  threads of its own (reading ahead), and beside other worker processes:
  there the extra threads cost several times the processor time and slow
  the page down (measured in the Python module: 0.15 s a page against 0.09
  s, five times the processor time). So by default a reading runs
  Tesseract's parallel loops on the reading thread alone, unless
  OMP_THREAD_LIMIT was set when the host first read (the caller's choice
  of OpenMP's own threads) or TessHostSetOwnThreads said otherwise.

  OpenMP reads OMP_THREAD_LIMIT once, when its library loads, which may be
  long before the host (a Python program that loaded Pillow): so the host
  does not rely on it, but sets OpenMP's number of active parallel levels
  to 0 on the reading thread for each reading and puts it back afterwards.
  A process whose Tesseract has no OpenMP is left alone.
*/
#ifndef NVORIENT_HOST_OPENMP_THREADS_H
#define NVORIENT_HOST_OPENMP_THREADS_H

namespace nvhost {

// Whether readings keep Tesseract's loops on their own thread (the
// process's setting, chosen at the first call when nobody set it).
bool OwnThreads();

// For the life of the object, Tesseract's parallel loops on this thread run
// on this thread alone (when OwnThreads() and OpenMP is there).
class OneOpenMpThread {
public:
    OneOpenMpThread();
    ~OneOpenMpThread();
    OneOpenMpThread(const OneOpenMpThread &) = delete;
    OneOpenMpThread &operator=(const OneOpenMpThread &) = delete;

private:
    bool active_ = false;
    int before_ = 0;
};

} // namespace nvhost

#endif
