/* options.h -- the command line of nvorient */
#ifndef NVORIENT_CLI_OPTIONS_H
#define NVORIENT_CLI_OPTIONS_H

#include <string>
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
    std::vector<std::string> files; /* detect: the inputs; fix: IN and OUT */
    std::string language = "jpn";
    std::string tessdata;           /* empty: TESSDATA_PREFIX or Debian's folder */
    bool json = false;
    bool high = false;
    int dpi = 0;                    /* 0: from the file, else estimated */
    BlockMode blocks = BlockMode::kAuto; /* --blocks */
    int passes = kDefaultPasses;    /* --passes: random sampling's pass budget */
    int jobs = 1;
    std::string debugImage;
    bool progress = true;           /* --no-progress turns the bar off */
};

/* Parses argv. False with *error set for a bad command line. */
bool ParseOptions(int argc, char **argv, Options *options, std::string *error);

/* The usage text. */
const char *UsageText();

/* The languages nvorient knows, and the Debian packages of their data. */
bool IsKnownLanguage(const std::string &language);
std::string LanguagePackages(const std::string &language);

} // namespace nvcli

#endif
