/* options.h -- the command line of nvorient */
#ifndef NVORIENT_CLI_OPTIONS_H
#define NVORIENT_CLI_OPTIONS_H

#include <string>
#include <vector>

namespace nvcli {

enum class Command { kNone, kDetect, kFix, kHelp, kVersion };

struct Options {
    Command command = Command::kNone;
    std::vector<std::string> files; /* detect: the inputs; fix: IN and OUT */
    std::string language = "jpn";
    std::string tessdata;           /* empty: TESSDATA_PREFIX or Debian's folder */
    bool json = false;
    bool high = false;
    int dpi = 0;                    /* 0: from the file, else estimated */
    bool layoutBlocks = false;      /* --blocks layout */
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
