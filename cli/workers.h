/* workers.h -- many files with worker processes

  AutoOrient keeps the state of its call in one static record, so parallel
  work is done by processes: the parent forks N workers (after loading the
  language models, which the workers then share), hands each one file index
  at a time (its index and name) through a pipe, and gets the file's
  outcome back through another. Outcomes are handed on in the order of the
  files, or as they finish when the run is unordered (names read as they
  arrive: a program waiting on one answer gets it at once).

  A job tells the parent when it starts each page, with what it has so far;
  a worker that dies (a crash, a kill) or overruns the time limit is
  reported for the file and page it was on, keeps the pages it finished,
  and is replaced.
*/
#ifndef NVORIENT_CLI_WORKERS_H
#define NVORIENT_CLI_WORKERS_H

#include "input.h"
#include "run.h"

#include <functional>
#include <string>
#include <vector>

namespace nvcli {

/* Works on file `index` (0-based, in the order the names came), `name`. */
using FileJob =
    std::function<FileOutcome(int index, const std::string &name, const PageStart &started)>;

/* The outcome of file `index` whose worker stopped on `page` (0: before its
   first page) for the reason `why` ("the worker process stopped (signal
   9)", "timed out after 60 seconds"); soFar is what it had reported. */
using FileLost = std::function<FileOutcome(int index, int page, const FileOutcome &soFar,
                                           const std::string &why)>;

/* Takes the outcome of file `index`; false stops the run (the output is
   gone): the workers are stopped and the remaining files skipped. */
using FileDone = std::function<bool(int index, const FileOutcome &outcome)>;

struct RunLimits {
    int workers = 1;           /* processes; 1 works in this process */
    double pageSeconds = 0;    /* > 0: a page may take this long, then its
                                  worker is killed (works in a worker
                                  process even when workers is 1) */
    bool ordered = true;       /* false: outcomes as they finish */
};

/* True when RunFiles works in this process, with no worker: one worker
   and no time limit, or a single file. `known` is the number of names
   (-1: still to come). Anything else forks, which a process with threads
   of its own running (the models' loads) must not do. */
bool RunsInThisProcess(const RunLimits &limits, int known);

/* Runs job(i, name) for every name i that `names` gives, as it comes, and
   calls done(i, outcome) in this process, in the order of i unless
   limits.ordered is false. Workers start as names arrive, up to
   limits.workers. Returns false when done stopped the run. */
bool RunFiles(NameSource &names, const RunLimits &limits, const FileJob &job,
              const FileLost &lost, const FileDone &done);

/* The same over a list of names. */
bool RunFiles(const std::vector<std::string> &names, const RunLimits &limits, const FileJob &job,
              const FileLost &lost, const FileDone &done);

/* The default number of workers: the cores, at most kMaxDefaultJobs (each
   worker holds its own copy of the recogniser's working memory). */
const int kMaxDefaultJobs = 8;
int DefaultJobs();

} // namespace nvcli

#endif
