/* options.h -- the command line of nvorient */
#ifndef NVORIENT_CLI_OPTIONS_H
#define NVORIENT_CLI_OPTIONS_H

#include <string>
#include <utility>
#include <vector>

namespace nvcli {

enum class Command { kNone, kDetect, kFix, kHelp, kVersion };

/* What AutoOrient samples (--blocks): its own random regions (none),
   Tesseract's text blocks (layout), or random regions first and the text
   blocks when no rule of the library decided (auto). */
enum class BlockMode { kNone, kLayout, kAuto };

/* The pass budget of random sampling: the library makes min(15, n + 5)
   passes for a seed n, so 5 to 15. */
constexpr int kMinPasses = 5, kMaxPasses = 15, kDefaultPasses = 5;

struct Options {
    Command command = Command::kNone;
    Command helpFor = Command::kNone; /* kHelp: the command whose help, or none */
    std::vector<std::string> files; /* detect: the inputs; fix: IN and OUT, or
                                       the inputs with --out-dir or --in-place */
    std::string filesFrom;          /* --files-from FILE: names one a line
                                       ("-": standard input), after files */
    std::string outDir;             /* fix --out-dir DIR */
    bool inPlace = false;           /* fix --in-place */
    bool force = false;             /* fix --force: turn undecided pages too */
    std::string language = "jpn";
    std::string tessdata;           /* empty: TESSDATA_PREFIX or Debian's folder */
    bool json = false;
    bool high = false;
    int dpi = 0;                    /* 0: from the file, else estimated */
    bool rendered = false;          /* the page is a PDF's, rendered at dpi
                                       (set per page, not an option) */
    BlockMode blocks = BlockMode::kAuto; /* --blocks */
    int passes = kDefaultPasses;    /* --passes: random sampling's pass budget */
    int jobs = 0;                   /* -j: 0 the default (DefaultJobs()) */
    double pageSeconds = 0;         /* --timeout: 0 none */
    std::string debugImage;
    bool progress = true;           /* --no-progress turns the bar off */
};

/* Parses argv. False with *error set for a bad command line. */
bool ParseOptions(int argc, char **argv, Options *options, std::string *error);

/* The help of `command` (kNone: all of it). */
const char *UsageText(Command command = Command::kNone);

/* What a bad command line prints after its one-line error: where the help
   is. */
std::string HelpPointer(Command command);

/* fix: the output of input `in` (OUT, DIR/NAME, or `in` itself). */
std::string FixOutput(const Options &options, const std::string &in);

/* fix: the inputs, each with its output. */
std::vector<std::pair<std::string, std::string>> FixPairs(const Options &options);

/* The languages nvorient knows, and the Debian packages of their data: one
   of jpn, chi_sim, chi_tra, kor; several of them joined by '+', each once;
   or kAutoLanguage for all four. */
constexpr const char *kAutoLanguage = "auto";
bool IsKnownLanguage(const std::string &language);
std::string LanguagePackages(const std::string &language);
/* The language string for Tesseract: kAutoLanguage spelt out. */
std::string TesseractLanguages(const std::string &language);

} // namespace nvcli

#endif
