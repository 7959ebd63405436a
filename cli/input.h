/* input.h -- where the command's files come from

  The names of the files to work on arrive from a NameSource: the list on
  the command line, then, with --files-from, one name a line from a file or
  from standard input as the lines arrive, so that a program can keep one
  nvorient (and its loaded models) running and ask it about one file at a
  time. A line ends at "\n" (a "\r" before it is dropped); empty lines are
  skipped; a last line without "\n" still counts.

  A file named "-" is standard input: it is read to its end into a
  temporary file that has no name in any folder (so nothing is left behind,
  whatever happens), and opened through /proc/self/fd.
*/
#ifndef NVORIENT_CLI_INPUT_H
#define NVORIENT_CLI_INPUT_H

#include <string>
#include <vector>

namespace nvcli {

/* The name a file is given as to mean standard input. */
extern const char kStandardInput[];

class NameSource {
public:
    /* The names `list`, then, when listFd >= 0, the lines read from it. */
    explicit NameSource(std::vector<std::string> list, int listFd = -1);

    /* True when the next name can be taken without waiting. */
    bool Ready() const;
    /* True when no name will come any more (and none is ready). */
    bool Ended() const;
    /* The descriptor to wait on for more names; -1 when there is none. */
    int WaitFd() const;
    /* One read from WaitFd (after poll said it is readable). */
    void ReadSome();
    /* The next name, waiting for it as long as it takes; false at the end. */
    bool Next(std::string *name);
    /* Takes the ready name (Ready() must be true). */
    std::string Take();
    /* The count of names when all are known in advance, else -1. */
    int KnownCount() const;
    /* A failed read of the list, "" if none. */
    const std::string &Error() const { return error_; }

private:
    void Split();
    std::vector<std::string> names_; /* ready, in order */
    size_t taken_ = 0;
    int fd_ = -1;
    bool ended_ = false;   /* fd_ at its end (or none) */
    std::string partial_;  /* read, no "\n" yet */
    std::string error_;
    int count_ = -1;
};

/* Standard input as a file that can be opened by name: reads all of it into
   a nameless temporary file and sets *path to "/proc/self/fd/N" (which
   stays valid in forked worker processes). False with *error set. */
bool SpoolStandardInput(std::string *path, std::string *error);

/* The path to open for the file named `name`: the spooled standard input
   for "-" (once SpoolStandardInput has run), else the name itself. */
std::string OpenablePath(const std::string &name);

} // namespace nvcli

#endif
