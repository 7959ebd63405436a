// The host's states: the process's default one and the thread's current
// one, each with its Tesseract engines, one per model.
#include "tess_engines.h"

#include "nvorient_tesseract.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <system_error>

namespace nvhost {

namespace {

HostState &DefaultHost() {
    static HostState state;
    return state;
}

// Null: the default state.
thread_local HostState *t_current = nullptr;

bool IsReadableFile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Tesseract's messages go nowhere. "debug_file" is one of its process-wide
// settings, read by any engine that prints, also while it loads on a thread
// of its own: it is written once, before the first engine is made, and
// never again.
void QuietTesseract() {
    static std::once_flag once;
    std::call_once(once, [] {
        tesseract::TessBaseAPI api;
        api.SetVariable("debug_file", "/dev/null");
    });
}

// Settings of an engine (its own, not process-wide) that make a line
// reading faster. Only the LSTM engine is used (Debian's CJK data holds no
// legacy model); the inverted-image retry is off since a wrongly turned
// line would always be read twice for nothing.
void Fast(tesseract::TessBaseAPI *api) {
    api->SetVariable("tessedit_do_invert", "0");
}

} // namespace

bool ReadAheadByDefault() {
    const char *value = std::getenv("NVORIENT_READ_AHEAD");
    return !(value && std::string(value) == "0");
}

HostState::~HostState() {
    readings.Settle(); // its thread uses one of the engines
    for (auto &load : pending) // a load still running uses its engine
        if (load->thread.joinable()) load->thread.join();
    for (auto &entry : models) entry.second->End();
    if (layout) layout->End();
}

HostState &CurrentHost() {
    return t_current ? *t_current : DefaultHost();
}

HostState *SetCurrentHost(HostState *state) {
    HostState *before = t_current;
    t_current = state;
    return before;
}

std::string TessdataDir(const std::string &configured) {
    if (!configured.empty()) return configured;
    const char *prefix = std::getenv("TESSDATA_PREFIX");
    if (prefix && *prefix) {
        std::string dir(prefix);
        if (dir.back() == '/') dir.pop_back();
        if (!IsReadableFile(dir + "/osd.traineddata") && !IsReadableFile(dir + "/eng.traineddata") &&
            IsReadableFile(dir + "/tessdata/eng.traineddata"))
            dir += "/tessdata";
        return dir;
    }
    return "/usr/share/tesseract-ocr/5/tessdata";
}

std::string ModelPath(const std::string &dir, const std::string &model) {
    return dir + "/" + model + ".traineddata";
}

namespace {

// The traineddata file of each language of `model` ("jpn+kor" needs both);
// false, with *error naming the first missing one, when any is not there.
// *path is the last one.
bool ModelFilesThere(const std::string &dir, const std::string &model, std::string *path,
                     std::string *error) {
    for (size_t start = 0; start <= model.size();) {
        const size_t plus = std::min(model.find('+', start), model.size());
        *path = ModelPath(dir, model.substr(start, plus - start));
        if (!IsReadableFile(*path)) {
            if (error) *error = "no Tesseract language data " + *path;
            return false;
        }
        start = plus + 1;
    }
    return true;
}

// A new engine, with no model loaded yet.
std::unique_ptr<tesseract::TessBaseAPI> NewModelEngine() {
    QuietTesseract();
    return std::make_unique<tesseract::TessBaseAPI>();
}

bool LoadModel(tesseract::TessBaseAPI *api, const std::string &dir, const std::string &model) {
    return api->Init(dir.c_str(), model.c_str(), tesseract::OEM_LSTM_ONLY) == 0;
}

std::string CannotLoad(const std::string &path) {
    return "Tesseract cannot load " + path;
}

// An engine is known by its folder and its model: a state asked for the
// same model from another folder loads that folder's.
std::string EngineKey(const std::string &dir, const std::string &model) {
    return dir + "\n" + model;
}

bool IsPending(const HostState &engines, const std::string &key) {
    for (const auto &load : engines.pending)
        if (load->key == key) return true;
    return false;
}

} // namespace

tesseract::TessBaseAPI *ModelEngine(const std::string &dir, const std::string &model,
                                    std::string *error) {
    HostState &engines = CurrentHost();
    if (!engines.pending.empty()) {
        std::string failed;
        FinishModelLoads(&failed);
    }
    const std::string key = EngineKey(dir, model);
    auto found = engines.models.find(key);
    if (found != engines.models.end()) return found->second.get();

    std::string path;
    if (!ModelFilesThere(dir, model, &path, error)) return nullptr;
    auto api = NewModelEngine();
    if (!LoadModel(api.get(), dir, model)) {
        if (error) *error = CannotLoad(path);
        return nullptr;
    }
    Fast(api.get());
    tesseract::TessBaseAPI *raw = api.get();
    engines.models.emplace(key, std::move(api));
    return raw;
}

bool StartModelLoad(const std::string &dir, const std::string &model, std::string *error) {
    HostState &engines = CurrentHost();
    const std::string key = EngineKey(dir, model);
    if (engines.models.count(key) || IsPending(engines, key)) return true;
    auto load = std::make_unique<PendingLoad>();
    load->model = model;
    load->key = key;
    if (!ModelFilesThere(dir, model, &load->path, error)) return false;
    load->api = NewModelEngine();
    PendingLoad *const raw = load.get();
    try {
        load->thread = std::thread([raw, dir]() { raw->ok = LoadModel(raw->api.get(), dir, raw->model); });
    } catch (const std::system_error &) {
        raw->ok = LoadModel(raw->api.get(), dir, raw->model); // no thread: load it here
    }
    engines.pending.push_back(std::move(load));
    return true;
}

bool FinishModelLoads(std::string *error) {
    HostState &engines = CurrentHost();
    for (auto &load : engines.pending) // every thread ends before any engine is touched
        if (load->thread.joinable()) load->thread.join();
    for (auto &load : engines.pending) {
        if (load->ok) {
            Fast(load->api.get());
            engines.models.emplace(load->key, std::move(load->api));
        } else {
            load->api->End();
            if (engines.loadError.empty()) engines.loadError = CannotLoad(load->path);
        }
    }
    engines.pending.clear();
    if (error && !engines.loadError.empty()) *error = engines.loadError;
    return engines.loadError.empty();
}

void BeginModelLoads() {
    FinishModelLoads(nullptr);
    CurrentHost().loadError.clear();
}

bool ModelLoadsPending() {
    return !CurrentHost().pending.empty();
}

tesseract::TessBaseAPI *LayoutEngine() {
    HostState &engines = CurrentHost();
    if (!engines.layout) {
        QuietTesseract();
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        api->InitForAnalysePage();
        Fast(api.get());
        api->SetPageSegMode(tesseract::PSM_AUTO);
        engines.layout = std::move(api);
    }
    return engines.layout.get();
}

void ShutdownEngines() {
    HostState &engines = CurrentHost();
    for (auto &load : engines.pending)
        if (load->thread.joinable()) load->thread.join();
    engines.pending.clear();
    engines.loadError.clear();
    engines.readings.Clear();
    for (auto &entry : engines.models) entry.second->End();
    engines.models.clear();
    if (engines.layout) engines.layout->End();
    engines.layout.reset();
}

} // namespace nvhost

// The C interface to states (nvorient_tesseract.h).
struct TessHostState : nvhost::HostState {};

extern "C" TessHostState *TessHostCreateState(const char *language, const char *tessdataDir,
                                              char *message, size_t messageSize) {
    TessHostState *created = new (std::nothrow) TessHostState;
    if (!created) {
        if (message && messageSize) std::snprintf(message, messageSize, "out of memory");
        return nullptr;
    }
    nvhost::HostState *before = nvhost::SetCurrentHost(created);
    const int status = TessHostInit(language, tessdataDir, message, messageSize);
    nvhost::SetCurrentHost(before);
    if (status != 0) {
        delete created;
        return nullptr;
    }
    return created;
}

extern "C" TessHostState *TessHostUseState(TessHostState *state) {
    // Every state but the default one is a TessHostState.
    return static_cast<TessHostState *>(nvhost::SetCurrentHost(state));
}

extern "C" void TessHostDestroyState(TessHostState *state) {
    if (!state) return;
    if (&nvhost::CurrentHost() == state) nvhost::SetCurrentHost(nullptr);
    delete state;
}
