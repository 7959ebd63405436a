/* workers.h -- detect over many files with worker processes

  AutoOrient keeps the state of its call in one static record, so parallel
  work is done by processes: the parent forks N workers (after loading the
  language models, which the workers then share), hands each one file index
  at a time through a pipe, and gets the file's outcome back through
  another. Outcomes are printed in the order of the files. A worker that
  dies is reported for the file it had and replaced.
*/
#ifndef NVORIENT_CLI_WORKERS_H
#define NVORIENT_CLI_WORKERS_H

#include "run.h"

#include <functional>
#include <string>
#include <vector>

namespace nvcli {

using FileJob = std::function<FileOutcome(int index)>;
using FileDone = std::function<void(int index, const FileOutcome &outcome)>;

/* Runs job(i) for every file i of `names`, in `workers` processes (1: in this
   process), and calls done(i, outcome) in this process in the order of i. */
void RunFiles(const std::vector<std::string> &names, int workers, const FileJob &job,
              const FileDone &done);

} // namespace nvcli

#endif
