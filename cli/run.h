/* run.h -- what nvorient does with one file */
#ifndef NVORIENT_CLI_RUN_H
#define NVORIENT_CLI_RUN_H

#include "detect.h"
#include "options.h"

#include <functional>
#include <string>

namespace nvcli {

/* Exit codes, the worst of all files wins (WorseExit). */
enum ExitCode {
    kExitOk = 0,          /* every page got an orientation that a rule decided */
    kExitNoOrientation = 1,/* some page did not (status != 0) */
    kExitUsage = 2,       /* bad command line */
    kExitFileError = 3,   /* some file could not be read or written */
    kExitNoLanguage = 4,  /* the language data is missing */
    kExitUndecided = 5,   /* some page had text but no rule decided its
                             orientation (fix leaves it as it is unless
                             --force); nothing worse happened */
    kExitTooLarge = 6,    /* some page was too large to work on: past the
                             size limits or the page memory limit (see
                             page_io.h), or memory ran out */
};

/* The worse of two exit codes: ok, then undecided, then no orientation,
   then a page too large, a file error, a bad command line, missing language
   data; any other code (a signal's) is worse than all of them. */
int WorseExit(int a, int b);

/* The outcome of one file: what goes to stdout, what goes to stderr, and
   its exit code (kExitOk, kExitUndecided, kExitNoOrientation, kExitTooLarge
   or kExitFileError). */
struct FileOutcome {
    std::string name; /* the file's name as given (set by RunFiles) */
    std::string out;
    std::string err;
    int code = kExitOk;
    int pages = 0;
};

/* Told as each page starts (1-based), with the outcome of the pages before:
   how worker processes keep what a file gave before its worker died. */
using PageStart = std::function<void(int page, const FileOutcome &soFar)>;

/* Prepares the host for `options`: checks that the language data is there
   and starts loading its models in the background (TessHostStartInit), so
   that the first page is decoded and binarised meanwhile. Returns kExitOk,
   or kExitNoLanguage with *message saying what to install. */
int PrepareHost(const Options &options, std::string *message);

/* Waits until the models that PrepareHost started have loaded (at once
   when they have). Returns kExitOk, or kExitNoLanguage with *message
   saying which file could not be loaded. DetectFile and FixFile call it
   after their first page's detection, before reporting it; a program that
   forks calls it before. */
int FinishHost(const Options &options, std::string *message);

/* Detects one decoded page (any depth; alpha read over white paper) as
   detect does: binarised, at the resolution of --dpi, else the page's own
   (pixGetXRes, when it is not 0, 72 or 96), else the estimated one, through
   the whole ladder of DetectPage; a grey or colour page of an estimated
   resolution that no rule decided is read again at other sizes and as its
   negatives, then so again turned each other quarter (run.cpp); before
   that, a page of small glyphs is searched enlarged twice (ReadEnlarged in
   resolution.h). *binaryOut (when not null) gets the 1-bit page the
   result came from, at `page`'s size. `reduction` is how far `page` was already
   reduced from the file (ReadDetectionPage; 1 for a page at full size):
   --dpi is divided by it; the result is in the reduced page's pixels. False
   only when memory ran out. */
bool DetectDecoded(const Options &options, Pix *page, int32_t reduction, PageResult *result,
                   Pix **binaryOut);

/* A result found on a page reduced by `reduction`, in the file's pixels:
   its resolution and every sample's rectangle scaled back. */
PageResult InFilePixels(const PageResult &found, int32_t reduction);

/* A result found on the page turned `turn` quarter turns clockwise, for the
   page as it is (width x height pixels): its orientation and held ink
   answer turned back, each sample's four turns (scores, symbols) moved to
   the page's own turns, and its rectangle placed on the page. */
PageResult UnturnedResult(const PageResult &found, int32_t turn, int32_t width, int32_t height);

/* A result found on the page enlarged twice (EnlargePage in page_io.h),
   in the page's pixels: its resolution halved and every placed sample's
   rectangle and the panel's box halved. */
PageResult HalvedResult(const PageResult &found);

/* Whether two readings are of different parts of the page: either is not
   placed, or at most kApartOverlap of the smaller one's area lies in the
   other. */
bool ReadingsApart(const SampleTest &a, const SampleTest &b);
constexpr double kApartOverlap = 0.5;

/* Whether the answer of an undecided page's search enlarged twice
   (ReadEnlarged in resolution.h) is taken, `first` being the page's own
   first search: status 0, a rule of the library decided it, the first
   search's votes with the enlarged page's together carry it
   (EvidenceCarries), and at least kEnlargedAgreeing pieces of the
   enlarged page's evidence (EvidenceOf in decide.h) that meet the floors
   (AgreeingVotes) read best in its turn, each apart from the others
   (ReadingsApart). */
bool EnlargedAnswerStands(const PageResult &first, const PageResult &enlarged);

/* The floor of agreeing votes of EnlargedAnswerStands, which the enlarged
   page's search also holds its layout's and ink block's answers to (see
   run.cpp). */
constexpr int32_t kEnlargedAgreeing = 2;

/* Where that resolution came from: "option", "file" or "estimated". */
const char *ResolutionSource(const Options &options, Pix *page);

/* The fileCount of files whose names are still arriving (--files-from). */
const int kUnknownFileCount = 1 << 30;

/* detect for one file; fileIndex and fileCount name the debug images. */
FileOutcome DetectFile(const Options &options, const std::string &path, int fileIndex,
                       int fileCount, const PageStart &started);

/* fix IN OUT: OUT gets the turned pages of IN whole, or stays as it was
   (see atomic_file.h); IN and OUT may be the same file. */
FileOutcome FixFile(const Options &options, const std::string &in, const std::string &out,
                    const PageStart &started);

} // namespace nvcli

#endif
