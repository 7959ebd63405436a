// Command-line parsing.
#include "options.h"

#include <cstdlib>
#include <cstring>

namespace nvcli {

namespace {

const char *kLanguages[][2] = {
    {"jpn", "tesseract-ocr-jpn tesseract-ocr-jpn-vert"},
    {"chi_sim", "tesseract-ocr-chi-sim tesseract-ocr-chi-sim-vert"},
    {"chi_tra", "tesseract-ocr-chi-tra tesseract-ocr-chi-tra-vert"},
    {"kor", "tesseract-ocr-kor tesseract-ocr-kor-vert"},
};

bool ParseInt(const std::string &text, int low, int high, int *value) {
    if (text.empty()) return false;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high) return false;
    *value = static_cast<int>(v);
    return true;
}

} // namespace

const char *UsageText() {
    return "usage: nvorient detect [OPTIONS] FILE...\n"
           "       nvorient fix [OPTIONS] IN OUT\n"
           "\n"
           "Finds which clockwise quarter turn makes each page of Japanese, Chinese or\n"
           "Korean text upright (detect), or turns the page upright (fix).\n"
           "\n"
           "options:\n"
           "  --lang LANG          jpn (default), chi_sim, chi_tra or kor\n"
           "  --json               one JSON object per page instead of a line of text\n"
           "  --high               the library's high threshold set\n"
           "  --dpi N              the pages' resolution (default: the file's; when it has\n"
           "                       none, or 72 or 96, estimated from the glyph size)\n"
           "  --blocks auto|none|layout  auto (default): the library samples the page\n"
           "                       itself, then, while nothing is decided, Tesseract's\n"
           "                       text blocks and one block around all the ink (that\n"
           "                       one first on a page of a few dozen glyphs); none:\n"
           "                       only its own samples; layout: only Tesseract's\n"
           "                       text blocks\n"
           "  --passes N           passes of the library's own sampling, 5 to 15\n"
           "                       (default 5)\n"
           "  -j N                 N worker processes for many files (detect)\n"
           "  --debug-image OUT.png  draw each sample and its four scores (one page)\n"
           "  --tessdata DIR       folder of Tesseract's language data\n"
           "  --no-progress        no progress bar\n"
           "  -h, --help           this text\n"
           "  --version            the version\n"
           "\n"
           "exit status: 0 every page got an orientation; 1 some page did not\n"
           "(\"no orientation found\"); 2 bad command line; 3 some file could not be\n"
           "read or written; 4 language data missing.\n";
}

bool IsKnownLanguage(const std::string &language) {
    for (const auto &entry : kLanguages)
        if (language == entry[0]) return true;
    return false;
}

std::string LanguagePackages(const std::string &language) {
    for (const auto &entry : kLanguages)
        if (language == entry[0]) return entry[1];
    return "";
}

bool ParseOptions(int argc, char **argv, Options *options, std::string *error) {
    int i = 1;
    if (i < argc) {
        const std::string first = argv[i];
        if (first == "detect") { options->command = Command::kDetect; ++i; }
        else if (first == "fix") { options->command = Command::kFix; ++i; }
        else if (first == "-h" || first == "--help" || first == "help") {
            options->command = Command::kHelp;
            return true;
        } else if (first == "--version") {
            options->command = Command::kVersion;
            return true;
        }
    }
    if (options->command == Command::kNone) {
        *error = argc > 1 ? "unknown command '" + std::string(argv[1]) + "'; use detect or fix"
                          : "no command given";
        return false;
    }
    bool onlyFiles = false;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string *out) {
            const size_t eq = arg.find('=');
            if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
                *out = arg.substr(eq + 1);
                return true;
            }
            if (i + 1 >= argc) {
                *error = "option " + arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        const std::string name = arg.substr(0, arg.find('='));
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            options->files.push_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (name == "--lang") {
            if (!value(&options->language)) return false;
            if (!IsKnownLanguage(options->language)) {
                *error = "unknown language '" + options->language +
                         "'; use jpn, chi_sim, chi_tra or kor";
                return false;
            }
        } else if (name == "--tessdata") {
            if (!value(&options->tessdata)) return false;
        } else if (arg == "--json") {
            options->json = true;
        } else if (arg == "--high") {
            options->high = true;
        } else if (arg == "--no-progress") {
            options->progress = false;
        } else if (name == "--dpi") {
            std::string v;
            if (!value(&v)) return false;
            if (!ParseInt(v, 30, 4800, &options->dpi)) {
                *error = "--dpi wants a resolution from 30 to 4800";
                return false;
            }
        } else if (name == "--blocks") {
            std::string v;
            if (!value(&v)) return false;
            if (v == "none") options->blocks = BlockMode::kNone;
            else if (v == "layout") options->blocks = BlockMode::kLayout;
            else if (v == "auto") options->blocks = BlockMode::kAuto;
            else {
                *error = "--blocks wants auto, none or layout";
                return false;
            }
        } else if (name == "--passes") {
            std::string v;
            if (!value(&v)) return false;
            if (!ParseInt(v, kMinPasses, kMaxPasses, &options->passes)) {
                *error = "--passes wants a number of passes from 5 to 15";
                return false;
            }
        } else if (name == "-j" || name == "--jobs" || (arg.rfind("-j", 0) == 0 && arg.size() > 2)) {
            std::string v;
            if (arg.rfind("-j", 0) == 0 && arg.size() > 2 && arg[2] != '=') v = arg.substr(2);
            else if (!value(&v)) return false;
            if (!ParseInt(v, 1, 256, &options->jobs)) {
                *error = "-j wants a number of processes from 1 to 256";
                return false;
            }
        } else if (name == "--debug-image") {
            if (!value(&options->debugImage)) return false;
        } else if (arg == "-h" || arg == "--help") {
            options->command = Command::kHelp;
            return true;
        } else {
            *error = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (options->command == Command::kDetect && options->files.empty()) {
        *error = "detect needs at least one FILE";
        return false;
    }
    if (options->command == Command::kFix && options->files.size() != 2) {
        *error = "fix needs exactly IN and OUT";
        return false;
    }
    return true;
}

} // namespace nvcli
