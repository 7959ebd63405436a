// Command-line parsing.
#include "options.h"

#include "page_io.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace nvcli {

namespace {

// Each row holds a code that --lang accepts and the packages that carry its data. The order of the
// rows is the order in which "auto" lists the languages. A new row is accepted by the parser at
// once, but the help text and the --lang error name the four languages by hand and must follow.
const char *kLanguages[][2] = {
    {"jpn", "tesseract-ocr-jpn tesseract-ocr-jpn-vert"},
    {"chi_sim", "tesseract-ocr-chi-sim tesseract-ocr-chi-sim-vert"},
    {"chi_tra", "tesseract-ocr-chi-tra tesseract-ocr-chi-tra-vert"},
    {"kor", "tesseract-ocr-kor tesseract-ocr-kor-vert"},
};

bool ParseInt(const std::string &text, int low, int high, int *value) {
    // strtol reads an empty text as 0 and leaves end on the terminator, which would pass the check
    // below as a complete number.
    if (text.empty()) return false;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The whole text must be used up, so "12x" fails at the x. A number too big for long comes
    // back as the largest or smallest long, which the range check then refuses, so the cast to int
    // cannot lose anything.
    if (*end != '\0' || v < low || v > high) return false;
    *value = static_cast<int>(v);
    return true;
}

} // namespace

namespace {

// Ends with a newline because UsageText puts ExitHelp straight after it, and ExitHelp begins with
// an empty line. The ranges and defaults quoted here are plain text, so a change to a limit in
// ParseOptions has to be made here too.
const char *kDetectHelp =
    "usage: nvorient detect [OPTIONS] FILE...\n"
    "       nvorient detect [OPTIONS] --files-from LIST\n"
    "\n"
    "Prints, for every page of every FILE, the clockwise quarter turns (0 to 3)\n"
    "that make its Japanese, Chinese or Korean text upright. A FILE is an image\n"
    "or a PDF (each page rendered at 300 dpi, a page of one image at that\n"
    "image's own density, or all at --dpi); \"-\" is standard input.\n"
    "\n"
    "options:\n"
    "  --files-from LIST    also the files named in LIST, one a line (\"-\":\n"
    "                       standard input), each answered as soon as it is\n"
    "                       done, while the next lines are still coming\n"
    "  --lang LANG          jpn (default), chi_sim, chi_tra or kor; several joined\n"
    "                       by + (jpn+chi_sim+kor) for pages of unknown language,\n"
    "                       auto for all four (each costs its own reading)\n"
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
    "  -j N                 N worker processes for many files (default: the\n"
    "                       number of cores, at most 8)\n"
    "  --timeout SECONDS    give up on a page after this long (its worker is\n"
    "                       stopped and the file reported); default none\n"
    "  --debug-image OUT.png  draw each sample and its four scores (one page)\n"
    "  --tessdata DIR       folder of Tesseract's language data\n"
    "  --no-progress        no progress bar\n"
    "  -h, --help           this text\n";

const char *kFixHelp =
    "usage: nvorient fix [OPTIONS] IN OUT\n"
    "       nvorient fix [OPTIONS] --out-dir DIR FILE...\n"
    "       nvorient fix [OPTIONS] --in-place FILE...\n"
    "       (--files-from LIST with --out-dir or --in-place; IN may be \"-\")\n"
    "\n"
    "A PDF is written as a PDF with each page's rotation set (its /Rotate):\n"
    "nothing is rendered or encoded again; text layers, annotations and\n"
    "metadata stay.\n"
    "Turns every page upright. OUT's extension names its format: .png, .tif or\n"
    ".tiff, .jpg or .jpeg, .pnm/.pbm/.pgm/.ppm; a file of many pages needs .tif.\n"
    "An output appears whole or not at all: it is written to a temporary file\n"
    "beside it and renamed into place when complete; on any failure the old\n"
    "file (or the input, when they are the same) is left as it was. A file that\n"
    "is upright already is copied unchanged (left alone in place); a JPEG is\n"
    "turned without re-encoding where its size allows.\n"
    "\n"
    "options:\n"
    "  --out-dir DIR        write each FILE to DIR under its own name\n"
    "  --in-place           replace each FILE with its upright pages\n"
    "  --force              turn a page that no rule decided too, by its votes\n"
    "                       (without it such a page is written as it is, and\n"
    "                       said on standard error)\n"
    "  -j N                 N files at once (default: the number of cores, at most 8)\n"
    "  --lang, --high, --dpi, --blocks, --passes, --timeout, --tessdata,\n"
    "  --json, --no-progress  as for detect (see nvorient detect --help)\n"
    "  -h, --help           this text\n";

// The exit statuses, with the size and memory limits of page_io.h.
std::string ExitHelp() {
    // The page limits are put in from the constants, so the help follows them when they change.
    // The pixel count is divided as an integer, which drops any part of a million.
    return std::string(
               "\n"
               "exit status: 0 every page got an orientation that a rule decided (and every\n"
               "output was written); 5 some page was \"undecided\" (fix wrote it as it is,\n"
               "or turned it by its votes with --force); 1 some page got no orientation\n"
               "(\"no orientation found\"); 6 some page was too large (more than ") +
           std::to_string(kMaxPageSide) + "\npixels on a side or " +
           std::to_string(kMaxPagePixels / 1000000) +
           " million in all, or more memory than the page\nlimit: " + std::to_string(kPageMemoryMB) +
           " MB or half the machine's memory, " + kPageMemoryVariable +
           "=MB\nsets it) or memory ran out; 3 some file could not be read or written, or a\n"
           "worker process died or timed out; 2 bad command line; 4 language data\n"
           "missing. Worst first: 4, 2, 3, 6, 1, 5, 0. A run stopped by a signal dies\n"
           "of it (128 + its number in the shell), removing its temporary files first.\n";
}

std::string Joined(const char *a, const std::string &b) { return std::string(a) + b; }


} // namespace

const char *UsageText(Command command) {
    // These are static because the caller gets a bare pointer into them: the text must outlive the
    // call. All three are built on the first call, whichever one is asked for.
    static const std::string detect = Joined(kDetectHelp, ExitHelp());
    static const std::string fix = Joined(kFixHelp, ExitHelp());
    static const std::string all = std::string(kDetectHelp) + "\n" + kFixHelp + ExitHelp() +
                                   "\n  --version            the version\n";
    if (command == Command::kDetect) return detect.c_str();
    if (command == Command::kFix) return fix.c_str();
    return all.c_str();
}

// main prints this after a failed parse, so it depends on ParseOptions having set the command
// before it met the bad argument. When no command was recognised, the general help is named.
std::string HelpPointer(Command command) {
    if (command == Command::kDetect) return "see nvorient detect --help\n";
    if (command == Command::kFix) return "see nvorient fix --help\n";
    return "see nvorient --help\n";
}

// In place the output is the input's own name. With a folder only the last part of the path is
// kept: "a/b.png" and "out" give "out/b.png", so "c/b.png" would land on the same file. With IN
// and OUT only IN has an output, and for another name the result is empty.
std::string FixOutput(const Options &options, const std::string &in) {
    if (options.inPlace) return in;
    if (!options.outDir.empty()) {
        const size_t slash = in.find_last_of('/');
        const std::string name = slash == std::string::npos ? in : in.substr(slash + 1);
        // back() is defined here because outDir was found not empty; the test keeps "out/" from
        // becoming "out//b.png".
        return options.outDir + (options.outDir.back() == '/' ? "" : "/") + name;
    }
    return options.files.size() == 2 && in == options.files[0] ? options.files[1] : std::string();
}

// Covers the names on the command line only; those of a --files-from list are not in
// options.files. main looks for two pairs with the same output before any page is read, so a file
// given twice with --in-place is refused as well.
std::vector<std::pair<std::string, std::string>> FixPairs(const Options &options) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!options.inPlace && options.outDir.empty()) {
        if (options.files.size() == 2) pairs.emplace_back(options.files[0], options.files[1]);
        return pairs;
    }
    for (const std::string &f : options.files) pairs.emplace_back(f, FixOutput(options, f));
    return pairs;
}

namespace {

// The languages of a --lang value: "a+b" is a and b; "auto" all of them.
std::vector<std::string> LanguagesOf(const std::string &language) {
    std::vector<std::string> out;
    // Only the whole value "auto" is expanded. In "jpn+auto" the second piece stays "auto", which
    // has no row in the table, so IsKnownLanguage refuses it.
    if (language == kAutoLanguage) {
        for (const auto &entry : kLanguages) out.push_back(entry[0]);
        return out;
    }
    // The bound is <= so that an empty last piece is kept: "jpn+" gives "jpn" and "", and an empty
    // value gives one empty piece. IsKnownLanguage can then refuse them instead of their being
    // dropped unseen. For "jpn+kor" start goes 0, 4, 8 and the loop ends after two pieces.
    for (size_t start = 0; start <= language.size();) {
        // find gives npos when no + is left; the minimum turns that into the end of the text, so
        // plus + 1 goes past the end and stops the loop rather than wrapping to 0.
        const size_t plus = std::min(language.find('+', start), language.size());
        out.push_back(language.substr(start, plus - start));
        start = plus + 1;
    }
    return out;
}

// Null means that the code is not in the table, and callers must test for it before making a
// string of it. IsKnownLanguage uses the same lookup as its test of a name.
const char *PackagesOf(const std::string &one) {
    for (const auto &entry : kLanguages)
        if (one == entry[0]) return entry[1];
    return nullptr;
}

} // namespace

// Every piece must be in the table and none may come twice: "jpn+kor" passes, "jpn+jpn" and "jpn+"
// do not. Each piece is compared with those before it, which is cheap for so short a list.
bool IsKnownLanguage(const std::string &language) {
    const std::vector<std::string> all = LanguagesOf(language);
    for (size_t i = 0; i < all.size(); ++i) {
        if (!PackagesOf(all[i])) return false;
        for (size_t k = 0; k < i; ++k)
            if (all[k] == all[i]) return false;
    }
    return !all.empty();
}

// One unknown piece makes the whole result empty, so a caller never gets a partial list of
// packages. The names of several languages are joined by spaces, in the order in which the
// languages were given.
std::string LanguagePackages(const std::string &language) {
    std::string out;
    for (const std::string &one : LanguagesOf(language)) {
        const char *packages = PackagesOf(one);
        if (!packages) return "";
        out += (out.empty() ? "" : " ") + std::string(packages);
    }
    return out;
}

// Writes "auto" out as "jpn+chi_sim+chi_tra+kor"; any other value comes back as it was. Nothing is
// checked here, so the value should have passed IsKnownLanguage first.
std::string TesseractLanguages(const std::string &language) {
    std::string out;
    for (const std::string &one : LanguagesOf(language)) out += (out.empty() ? "" : "+") + one;
    return out;
}

// Works in three steps: the first argument gives the command, the loop takes the rest from left to
// right, and the checks after it judge combinations, which need all arguments to be known. On
// failure *error is set and *options keeps what was read so far; main still uses the command from
// it to choose the help pointer.
bool ParseOptions(int argc, char **argv, Options *options, std::string *error) {
    int i = 1;
    if (i < argc) {
        const std::string first = argv[i];
        if (first == "detect") { options->command = Command::kDetect; ++i; }
        else if (first == "fix") { options->command = Command::kFix; ++i; }
        else if (first == "-h" || first == "--help" || first == "help") {
            options->command = Command::kHelp;
            // Only the word right after "help" is looked at, and one other than detect or fix
            // leaves helpFor as it was, without an error. Whatever follows is not parsed.
            if (first == "help" && i + 1 < argc) {
                const std::string what = argv[i + 1];
                if (what == "detect") options->helpFor = Command::kDetect;
                else if (what == "fix") options->helpFor = Command::kFix;
            }
            return true;
        } else if (first == "--version") {
            options->command = Command::kVersion;
            return true;
        }
    }
    // The command has to come first: "nvorient page.png" and "nvorient --json detect" both end
    // here, as no option is read before a command is set.
    if (options->command == Command::kNone) {
        *error = argc > 1 ? "unknown command '" + std::string(argv[1]) + "'; use detect or fix"
                          : "no command given";
        return false;
    }
    bool onlyFiles = false;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        // Gives the value of the current option, from "--dpi=300" or from the next argument as in
        // "--dpi 300". In the second form it moves i on, so that the loop does not take the value
        // for a file. The next argument is taken even when it starts with a dash, which is what
        // lets "--files-from -" work. "--lang=" gives an empty value, left to the option's own
        // check.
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
        // Options with a value are matched by the part before "=", flags by the whole argument. So
        // "--json=1" matches no flag and is reported as unknown rather than having its value
        // ignored.
        const std::string name = arg.substr(0, arg.find('='));
        // A lone "-" is a file name, standard input, and so is an empty argument, which must be
        // caught before arg[0] is looked at as an option. After "--" everything is a file, even a
        // name such as "-page.png".
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            options->files.push_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (name == "--lang") {
            if (!value(&options->language)) return false;
            if (!IsKnownLanguage(options->language)) {
                *error = "unknown language '" + options->language +
                         "'; use jpn, chi_sim, chi_tra or kor, several joined by + "
                         "(jpn+kor), or auto (all four)";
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
            // The range comes from constants but the message below has 5 and 15 written out, as
            // has the help; they must be changed together.
            if (!ParseInt(v, kMinPasses, kMaxPasses, &options->passes)) {
                *error = "--passes wants a number of passes from 5 to 15";
                return false;
            }
        } else if (name == "-j" || name == "--jobs" || (arg.rfind("-j", 0) == 0 && arg.size() > 2)) {
            std::string v;
            // "-j8" carries its number in the same argument, so value() must not be called, or it
            // would swallow the argument after it. "-j 8", "--jobs 8" and "--jobs=8" go through
            // value().
            if (arg.rfind("-j", 0) == 0 && arg.size() > 2 && arg[2] != '=') v = arg.substr(2);
            else if (!value(&v)) return false;
            if (!ParseInt(v, 1, 256, &options->jobs)) {
                *error = "-j wants a number of processes from 1 to 256";
                return false;
            }
        } else if (name == "--timeout") {
            std::string v;
            if (!value(&v)) return false;
            char *end = nullptr;
            const double t = std::strtod(v.c_str(), &end);
            // !(t > 0) is written this way to refuse NaN too, which strtod accepts as text and for
            // which t <= 0 would be false. Infinity fails the upper bound. Fractions such as 0.5
            // are allowed.
            if (v.empty() || *end != '\0' || !(t > 0) || t > 86400) {
                *error = "--timeout wants seconds, more than 0 and at most 86400";
                return false;
            }
            options->pageSeconds = t;
        } else if (name == "--files-from") {
            if (!value(&options->filesFrom)) return false;
            // An empty filesFrom stands for "option not given" in the checks below and in main, so
            // an empty value given by the user has to be refused here.
            if (options->filesFrom.empty()) {
                *error = "--files-from wants a file (or - for standard input)";
                return false;
            }
        } else if (name == "--out-dir") {
            if (!value(&options->outDir)) return false;
            // Empty means that no folder was given, as with --files-from; let through,
            // "--out-dir=" would silently turn the command into the IN OUT form.
            if (options->outDir.empty()) {
                *error = "--out-dir wants a folder";
                return false;
            }
        } else if (arg == "--in-place") {
            options->inPlace = true;
        } else if (arg == "--force") {
            options->force = true;
        } else if (name == "--debug-image") {
            if (!value(&options->debugImage)) return false;
        } else if (arg == "-h" || arg == "--help") {
            // The command is saved in helpFor before it is overwritten, so the help shown is that
            // of the command typed. Returning here skips the checks on files, so "fix --help"
            // needs no IN or OUT; a bad option before --help is still an error, since the loop
            // meets it first.
            options->helpFor = options->command;
            options->command = Command::kHelp;
            return true;
        } else {
            *error = "unknown option '" + arg + "'";
            return false;
        }
    }
    // A list alone is enough, as its names are read only later, while the run goes on. An empty
    // list file is therefore not noticed here.
    if (options->command == Command::kDetect && options->files.empty() &&
        options->filesFrom.empty()) {
        *error = "detect needs at least one FILE (or --files-from LIST)";
        return false;
    }
    // Standard input can be consumed once, so it serves one FILE or the list, not two of them. A
    // "-" given after "--" counts as well.
    const long readsStdin =
        std::count(options->files.begin(), options->files.end(), std::string("-"));
    if (readsStdin > 1 || (readsStdin == 1 && options->filesFrom == "-")) {
        *error = readsStdin > 1 ? "standard input (-) can be read only once"
                                : "standard input is the list of files (--files-from -); "
                                  "it cannot be a FILE too";
        return false;
    }
    // From here on the command is detect or fix, since help and version have returned. Options of
    // fix are refused for detect instead of being ignored, so nobody believes that files were
    // changed.
    if (options->command != Command::kFix && options->force) {
        *error = "--force is for fix";
        return false;
    }
    if (options->command != Command::kFix && (options->inPlace || !options->outDir.empty())) {
        *error = std::string(options->inPlace ? "--in-place" : "--out-dir") + " is for fix";
        return false;
    }
    if (options->command == Command::kFix) {
        if (options->inPlace && !options->outDir.empty()) {
            *error = "give --out-dir or --in-place, not both";
            return false;
        }
        // In a batch FixOutput derives each output name from its input, so the number of files is
        // free. Otherwise the two names are IN and OUT, and a list, which can hold any number of
        // names, would have no outputs to go with it.
        const bool batch = options->inPlace || !options->outDir.empty();
        if (!options->filesFrom.empty() && !batch) {
            *error = "--files-from needs --out-dir DIR or --in-place";
            return false;
        }
        // Without this FixOutput would take "-" for a name like any other: the output would be "-"
        // itself in place, or "out/-" in a folder.
        if (batch && readsStdin) {
            *error = "standard input (-) has no file to replace nor a name to write under "
                     "--out-dir; use fix - OUT";
            return false;
        }
        // Comes before the count check so that "fix page.png -" gets its own message; two names
        // are a correct count and would pass that check.
        if (!batch && options->files.size() == 2 && options->files[1] == "-") {
            *error = "fix writes to a file, not to standard output; name OUT";
            return false;
        }
        if (batch && options->files.empty() && options->filesFrom.empty()) {
            *error = std::string(options->inPlace ? "--in-place" : "--out-dir") +
                     " needs at least one FILE";
            return false;
        }
        // main relies on this: outside a batch it cuts the list of inputs down to the first name
        // and takes files[1] as the output without looking at the size again.
        if (!batch && options->files.size() != 2) {
            *error = "fix needs exactly IN and OUT (or --out-dir DIR or --in-place with FILE...)";
            return false;
        }
        if (!options->debugImage.empty()) {
            *error = "--debug-image is for detect";
            return false;
        }
    }
    return true;
}

} // namespace nvcli
