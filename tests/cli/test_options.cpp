// The command line.
#include <options.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The arguments are taken by value because argv needs writable strings that live through the call.
// The program name goes in before the pointers are taken, since an insertion can move the strings.
bool Parse(std::vector<std::string> args, nvcli::Options *o, std::string *error) {
    args.insert(args.begin(), "nvorient");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    return nvcli::ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}

TEST(Options, DefaultsAndEveryOption) {
    nvcli::Options o;
    std::string error;
    // Only the command and one file are given, so every other value checked below is a default.
    ASSERT_TRUE(Parse({"detect", "a.tif"}, &o, &error)) << error;
    EXPECT_EQ(o.command, nvcli::Command::kDetect);
    EXPECT_EQ(o.language, "jpn");
    EXPECT_FALSE(o.json);
    EXPECT_FALSE(o.high);
    EXPECT_EQ(o.dpi, 0);
    EXPECT_EQ(o.blocks, nvcli::BlockMode::kAuto);
    EXPECT_EQ(o.passes, nvcli::kDefaultPasses);
    EXPECT_EQ(o.jobs, 0) << "the default: the cores";
    EXPECT_EQ(o.files, std::vector<std::string>{"a.tif"});

    nvcli::Options all;
    // The ways to attach a value are mixed on purpose: "--lang kor" apart, "--dpi=200" with a
    // sign, "-j4" joined. After "--" a name may begin with a dash, so "-b.tif" is a file and not
    // an option.
    ASSERT_TRUE(Parse({"detect", "--lang", "kor", "--json", "--high", "--dpi=200", "--blocks",
                       "layout", "--passes", "15", "-j4", "--debug-image", "d.png", "--tessdata", "/t",
                       "--no-progress", "a.tif", "--", "-b.tif"},
                      &all, &error))
        << error;
    EXPECT_EQ(all.language, "kor");
    EXPECT_TRUE(all.json);
    EXPECT_TRUE(all.high);
    EXPECT_EQ(all.dpi, 200);
    EXPECT_EQ(all.blocks, nvcli::BlockMode::kLayout);
    EXPECT_EQ(all.passes, 15);
    EXPECT_EQ(all.jobs, 4);
    EXPECT_EQ(all.debugImage, "d.png");
    EXPECT_EQ(all.tessdata, "/t");
    EXPECT_FALSE(all.progress);
    EXPECT_EQ(all.files, (std::vector<std::string>{"a.tif", "-b.tif"}));

    for (const auto &mode : {std::make_pair("auto", nvcli::BlockMode::kAuto),
                             std::make_pair("none", nvcli::BlockMode::kNone),
                             std::make_pair("layout", nvcli::BlockMode::kLayout)}) {
        // Fresh options for each mode, so a value left by the previous round cannot pass for this
        // one.
        nvcli::Options b;
        ASSERT_TRUE(Parse({"detect", std::string("--blocks=") + mode.first, "a.tif"}, &b, &error))
            << error;
        EXPECT_EQ(b.blocks, mode.second) << mode.first;
    }

    nvcli::Options fix;
    // Without --in-place or --out-dir the two names are the input and the output, and -j is
    // accepted for fix too.
    ASSERT_TRUE(Parse({"fix", "-j", "2", "in.png", "out.png"}, &fix, &error)) << error;
    EXPECT_EQ(fix.command, nvcli::Command::kFix);
    EXPECT_EQ(fix.jobs, 2);
}

TEST(Options, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // The message is only a fragment that must occur in the error. Numbers must be whole: "12x"
    // and "1s" are refused, not read as 12 and 1. For --passes 16 is refused, while 15 was
    // accepted above. Standard input can serve only one purpose, so a second "-" is refused,
    // whether the first was a page or the list.
    const Case cases[] = {
        {{}, "no command"},
        {{"rotate", "a.tif"}, "unknown command"},
        {{"detect"}, "at least one FILE"},
        {{"fix", "a.tif"}, "IN and OUT"},
        {{"fix", "a", "b", "c"}, "IN and OUT"},
        {{"fix", "--in-place"}, "--in-place needs at least one FILE"},
        {{"fix", "--out-dir", "d"}, "--out-dir needs at least one FILE"},
        {{"fix", "--out-dir", "d", "--in-place", "a"}, "not both"},
        {{"detect", "--in-place", "a"}, "--in-place is for fix"},
        {{"fix", "--debug-image", "d.png", "a", "b"}, "--debug-image is for detect"},
        {{"detect", "--timeout", "0", "a"}, "--timeout"},
        {{"detect", "--timeout", "1s", "a"}, "--timeout"},
        {{"detect", "--lang", "eng", "a"}, "unknown language"},
        {{"detect", "--lang"}, "needs a value"},
        {{"detect", "--dpi", "0", "a"}, "--dpi"},
        {{"detect", "--dpi", "12x", "a"}, "--dpi"},
        {{"detect", "--blocks", "all", "a"}, "--blocks"},
        {{"detect", "--passes", "4", "a"}, "--passes"},
        {{"detect", "--passes", "16", "a"}, "--passes"},
        {{"detect", "-j", "0", "a"}, "-j"},
        {{"detect", "-j", "many", "a"}, "-j"},
        {{"detect", "--frobnicate", "a"}, "unknown option"},
        {{"detect", "-", "-"}, "read only once"},
        {{"detect", "--files-from", "-", "-"}, "standard input is the list"},
        {{"detect", "--files-from", ""}, "--files-from wants a file"},
        {{"fix", "--files-from", "list"}, "--files-from needs --out-dir DIR or --in-place"},
        {{"fix", "--in-place", "-"}, "use fix - OUT"},
        {{"fix", "--out-dir", "d", "-"}, "use fix - OUT"},
        {{"fix", "a.tif", "-"}, "not to standard output"},
    };
    for (const Case &c : cases) {
        nvcli::Options o;
        // A new string for each case, so an earlier message cannot satisfy the search.
        std::string error;
        EXPECT_FALSE(Parse(c.args, &o, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(Options, BatchFixNamesEveryOutput) {
    nvcli::Options dir;
    std::string error;
    // Options may also follow the file names, as --timeout does here.
    ASSERT_TRUE(Parse({"fix", "--out-dir", "up/", "a/x.png", "y.tif", "--timeout", "2.5"}, &dir, &error))
        << error;
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The input's own folder is dropped and the slash is not doubled: "up/" and "a/x.png" give
    // "up/x.png".
    EXPECT_EQ(nvcli::FixPairs(dir), (Pairs{{"a/x.png", "up/x.png"}, {"y.tif", "up/y.tif"}}));
    // 2.5 has an exact binary form, so comparing with == is enough.
    EXPECT_EQ(dir.pageSeconds, 2.5);
    nvcli::Options in;
    ASSERT_TRUE(Parse({"fix", "--in-place", "-j", "3", "a.png", "b.png", "c.png"}, &in, &error)) << error;
    // In place, each file is paired with itself as its output.
    EXPECT_EQ(nvcli::FixPairs(in), (Pairs{{"a.png", "a.png"}, {"b.png", "b.png"}, {"c.png", "c.png"}}));
    EXPECT_EQ(in.jobs, 3);
    nvcli::Options one;
    ASSERT_TRUE(Parse({"fix", "a.png", "b.tif"}, &one, &error)) << error;
    EXPECT_EQ(nvcli::FixPairs(one), (Pairs{{"a.png", "b.tif"}}));
}

TEST(Options, HelpAndVersion) {
    nvcli::Options o;
    std::string error;
    ASSERT_TRUE(Parse({"--help"}, &o, &error));
    EXPECT_EQ(o.command, nvcli::Command::kHelp);
    nvcli::Options v;
    ASSERT_TRUE(Parse({"--version"}, &v, &error));
    EXPECT_EQ(v.command, nvcli::Command::kVersion);
    EXPECT_NE(std::string(nvcli::UsageText()).find("exit status"), std::string::npos);
    for (const char *command : {"detect", "fix"}) {
        nvcli::Options h;
        // Asking for help lifts the need for files: "detect" alone is refused in the test above,
        // "detect --help" is not.
        ASSERT_TRUE(Parse({command, "--help"}, &h, &error));
        EXPECT_EQ(h.command, nvcli::Command::kHelp);
        const std::string text = nvcli::UsageText(h.helpFor);
        // The text must start with the usage line of this very command, not merely contain it.
        EXPECT_EQ(text.rfind(std::string("usage: nvorient ") + command, 0), 0u) << text;
        EXPECT_NE(text.find("exit status"), std::string::npos);
        nvcli::Options word;
        // "help detect" has to lead to the same text as "detect --help".
        ASSERT_TRUE(Parse({"help", command}, &word, &error));
        EXPECT_EQ(word.helpFor, h.helpFor);
    }
    EXPECT_NE(std::string(nvcli::UsageText(nvcli::Command::kFix)).find("--in-place"), std::string::npos);
    // An option that detect refuses must not be offered in its help.
    EXPECT_EQ(std::string(nvcli::UsageText(nvcli::Command::kDetect)).find("--in-place"), std::string::npos);
}

TEST(Options, KnownLanguagesAndTheirPackages) {
    for (const char *l : {"jpn", "chi_sim", "chi_tra", "kor"}) EXPECT_TRUE(nvcli::IsKnownLanguage(l));
    // Vertical writing is no language of its own here, although its data is among the packages
    // named below.
    EXPECT_FALSE(nvcli::IsKnownLanguage("jpn_vert"));
    // Each language needs two packages, one of them for vertical writing, and the underscore
    // becomes a hyphen: chi_tra gives chi-tra and chi-tra-vert.
    EXPECT_EQ(nvcli::LanguagePackages("chi_tra"), "tesseract-ocr-chi-tra tesseract-ocr-chi-tra-vert");
    EXPECT_EQ(nvcli::LanguagePackages("xx"), "");
    // Several languages for pages whose language is not known.
    for (const char *l : {"jpn+kor", "chi_sim+chi_tra+kor", "auto"}) EXPECT_TRUE(nvcli::IsKnownLanguage(l)) << l;
    // A list is refused when a language is repeated, a part is empty or unknown, or "auto" is
    // combined with another.
    for (const char *l : {"jpn+jpn", "jpn+", "+kor", "jpn+eng", "", "auto+jpn"})
        EXPECT_FALSE(nvcli::IsKnownLanguage(l)) << l;
    EXPECT_EQ(nvcli::LanguagePackages("jpn+kor"),
              "tesseract-ocr-jpn tesseract-ocr-jpn-vert tesseract-ocr-kor tesseract-ocr-kor-vert");
    // "auto" stands for all four languages in a fixed order, while languages named by the user
    // keep the order given: "kor+jpn" is not rearranged.
    EXPECT_EQ(nvcli::TesseractLanguages("auto"), "jpn+chi_sim+chi_tra+kor");
    EXPECT_EQ(nvcli::TesseractLanguages("kor+jpn"), "kor+jpn");
}

} // namespace
