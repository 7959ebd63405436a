// Loading the host's models: side by side on threads, started before the
// first reading, and a model file that Tesseract cannot load.
#include "host_samples.h"

#include <nvorient.h>
#include <nvorient_tesseract.h>
#include <tess_engines.h>

#include <tesseract/baseapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Symbol {
    uint16_t code;
    uint8_t distance;
    bool operator==(const Symbol &o) const { return code == o.code && distance == o.distance; }
};

int32_t Collect(uint16_t wCode, const void *, const void *pCandidate, intptr_t, intptr_t, intptr_t,
                void *pUserData) {
    RecogCandidate candidate;
    std::memcpy(&candidate, pCandidate, sizeof candidate);
    static_cast<std::vector<Symbol> *>(pUserData)->push_back({wCode, candidate.byDistance});
    return 1;
}

// What the current host state reads in `image`, and TessHostRecognize's
// answer in *result.
std::vector<Symbol> Reading(nvhost::RowImage &image, uint8_t direction, int32_t *result) {
    std::vector<Symbol> symbols;
    RecogRequest r = LineRequest(image, direction, Collect, &symbols);
    *result = TessHostRecognize(&r);
    return symbols;
}

// Every reading the library would ask for of a few lines of a horizontal
// and a vertical sample page: each piece in its four turns, the direction
// alternating from the piece's own.
std::vector<std::vector<Symbol>> AllReadings() {
    std::vector<std::vector<Symbol>> out;
    for (const SamplePage &page : SamplePages()) {
        if (page.language != "jpn" || (page.file != "jpn_h_0.tif" && page.file != "jpn_v_3.tif"))
            continue;
        for (nvhost::RowImage &piece : SamplePieces(page, 3)) {
            for (int turn = 0; turn < 4; ++turn) {
                nvhost::RowImage turned = Turned(piece, turn);
                const uint8_t direction = static_cast<uint8_t>((page.vertical ? 1 : 0) ^ (turn & 1));
                int32_t result = 0;
                out.push_back(Reading(turned, direction, &result));
                EXPECT_GE(result, 0) << page.file << " turn " << turn;
            }
        }
    }
    return out;
}

// A folder of its own with jpn's two models, as copies that a case may
// damage; removed at the end.
class ModelFolder {
public:
    ModelFolder() {
        char pattern[] = "/tmp/nvorient-models-XXXXXX";
        if (mkdtemp(pattern)) dir_ = pattern;
        for (const char *model : {"jpn", "jpn_vert"}) Copy(model);
    }
    ~ModelFolder() {
        for (const char *model : {"jpn", "jpn_vert"}) std::remove(Path(model).c_str());
        if (!dir_.empty()) rmdir(dir_.c_str());
    }
    const std::string &Dir() const { return dir_; }
    std::string Path(const std::string &model) const { return dir_ + "/" + model + ".traineddata"; }
    std::string Bytes(const std::string &model) const {
        std::ifstream in(nvhost::ModelPath(nvhost::TessdataDir(""), model), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Write(const std::string &model, const std::string &bytes) const {
        std::ofstream out(Path(model), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    void Copy(const std::string &model) const { Write(model, Bytes(model)); }
    std::string dir_;
};

TEST(HostLoad, ModelsLoadedSideBySideReadAsModelsLoadedOneAfterTheOther) {
    // One after the other, on this thread, as the host loaded them before.
    nvhost::HostState serial;
    nvhost::HostState *const before = nvhost::SetCurrentHost(&serial);
    serial.settings.dataDir = nvhost::TessdataDir("");
    serial.settings.language = "jpn";
    std::string error;
    ASSERT_NE(nvhost::ModelEngine(serial.settings.dataDir, "jpn", &error), nullptr) << error;
    ASSERT_NE(nvhost::ModelEngine(serial.settings.dataDir, "jpn_vert", &error), nullptr) << error;
    serial.settings.started = serial.settings.ready = true;
    const std::vector<std::vector<Symbol>> expected = AllReadings();
    nvhost::SetCurrentHost(before);
    ASSERT_GE(expected.size(), 8u);
    size_t symbols = 0;
    for (const auto &reading : expected) symbols += reading.size();
    EXPECT_GT(symbols, 20u) << "the sample lines read as something";

    char message[256] = "";
    // Side by side (TessHostCreateState loads as TessHostInit does).
    TessHostState *both = TessHostCreateState("jpn", nullptr, message, sizeof message);
    ASSERT_NE(both, nullptr) << message;
    TessHostUseState(both);
    EXPECT_EQ(AllReadings(), expected);
    TessHostUseState(nullptr);
    TessHostDestroyState(both);

    // Started, then finished by the first reading itself.
    {
        nvhost::HostState early;
        nvhost::SetCurrentHost(&early);
        ASSERT_EQ(TessHostStartInit("jpn", nullptr, message, sizeof message), 0) << message;
        EXPECT_TRUE(nvhost::ModelLoadsPending());
        EXPECT_EQ(AllReadings(), expected);
        EXPECT_FALSE(nvhost::ModelLoadsPending());
        EXPECT_EQ(TessHostFinishInit(message, sizeof message), 0) << "finished already: " << message;
        nvhost::SetCurrentHost(before);
    }
}

// Two states made on two threads at once: four models loading together.
TEST(HostLoad, TwoStatesMadeAtOnceOnTwoThreadsReadAlike) {
    char message[256] = "";
    TessHostState *reference = TessHostCreateState("jpn", nullptr, message, sizeof message);
    ASSERT_NE(reference, nullptr) << message;
    TessHostUseState(reference);
    const std::vector<std::vector<Symbol>> expected = AllReadings();
    TessHostUseState(nullptr);
    TessHostDestroyState(reference);

    std::vector<std::vector<Symbol>> got[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&got, i]() {
            char why[256] = "";
            TessHostState *state = TessHostCreateState("jpn", nullptr, why, sizeof why);
            if (!state) return;
            TessHostUseState(state);
            got[i] = AllReadings();
            TessHostUseState(nullptr);
            TessHostDestroyState(state);
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(got[0], expected);
    EXPECT_EQ(got[1], expected);
}

TEST(HostLoad, AModelThatCannotBeLoadedIsNamedAndLeavesTheHostUnusable) {
    ModelFolder folder;
    ASSERT_FALSE(folder.Dir().empty());
    const std::string whole = folder.Bytes("jpn_vert");
    ASSERT_GT(whole.size(), 1000000u);
    struct Case {
        const char *what;
        const char *model;
        std::string bytes;
    } cases[] = {
        {"empty", "jpn_vert", ""},
        {"cut after 10 bytes", "jpn_vert", whole.substr(0, 10)},
        {"cut in its network", "jpn_vert", whole.substr(0, 100000)},
        {"cut before its last components", "jpn_vert", whole.substr(0, whole.size() - 700000)},
        {"not a model", "jpn_vert", std::string(5000, 'x')},
        {"the horizontal one cut", "jpn", folder.Bytes("jpn").substr(0, 100000)},
    };
    nvhost::RowImage piece;
    ASSERT_TRUE(piece.Create(64, 32, 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ModelFolder fresh;
        fresh.Write(c.model, c.bytes);
        const std::string path = fresh.Path(c.model);
        char message[512] = "";
        // The file is there, so the loads start; they fail when finished.
        ASSERT_EQ(TessHostStartInit("jpn", fresh.Dir().c_str(), message, sizeof message), 0)
            << message;
        EXPECT_EQ(TessHostFinishInit(message, sizeof message), -1);
        EXPECT_EQ(std::string(message), "Tesseract cannot load " + path);
        EXPECT_EQ(TessHostFinishInit(message, sizeof message), -1) << "asked again";
        int32_t result = 0;
        EXPECT_TRUE(Reading(piece, 0, &result).empty());
        EXPECT_EQ(result, -1);
        // A first reading that finishes the loads itself refuses too.
        ASSERT_EQ(TessHostStartInit("jpn", fresh.Dir().c_str(), message, sizeof message), 0);
        EXPECT_TRUE(Reading(piece, 1, &result).empty());
        EXPECT_EQ(result, -1);
        std::memset(message, 0, sizeof message);
        EXPECT_EQ(TessHostInit("jpn", fresh.Dir().c_str(), message, sizeof message), -1);
        EXPECT_EQ(std::string(message), "Tesseract cannot load " + path);
        // A failure is not kept: the good folder's models load.
        EXPECT_EQ(TessHostInit("jpn", folder.Dir().c_str(), message, sizeof message), 0)
            << message;
        TessHostShutdown();
    }
    // The good models load again afterwards.
    char message[256] = "";
    EXPECT_EQ(TessHostInit("jpn", folder.Dir().c_str(), message, sizeof message), 0) << message;
    TessHostShutdown();
}

TEST(HostLoad, AMissingModelIsKnownBeforeAnyLoadStarts) {
    ModelFolder folder;
    std::remove(folder.Path("jpn_vert").c_str());
    char message[512] = "";
    EXPECT_EQ(TessHostStartInit("jpn", folder.Dir().c_str(), message, sizeof message), -1);
    EXPECT_EQ(std::string(message), "no Tesseract language data " + folder.Path("jpn_vert"));
    EXPECT_EQ(TessHostFinishInit(message, sizeof message), -1) << "nothing was started";
    EXPECT_EQ(TessHostFinishInit(nullptr, 0), -1);
    TessHostShutdown();
}

} // namespace
