// TessHostRecognize: nvorient's RecognizeProc over Tesseract.
#include "nvorient_tesseract.h"

#include "distance.h"
#include "line_reader.h"
#include "tess_engines.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using nvhost::HostSettings;

// The settings of the calling thread's current host state.
HostSettings &Settings() {
    return nvhost::CurrentHost().settings;
}

// Largest line image read: a whole text line of a large page is far
// smaller; anything beyond is not a request of the library.
const int32_t kMaxLineSide = 40000;

// The symbol data handed to the sink (nvorient_tesseract.h).
using SymbolAux = TessHostSymbolAux;
static_assert(sizeof(SymbolAux) == 16, "aux block");

// The model for vertical lines: each language's _vert model ("jpn+kor"
// reads vertical lines with "jpn_vert+kor_vert").
std::string VerticalModel(const std::string &language) {
    std::string out;
    for (size_t start = 0; start <= language.size();) {
        const size_t plus = std::min(language.find('+', start), language.size());
        if (!out.empty()) out += '+';
        out += language.substr(start, plus - start) + "_vert";
        start = plus + 1;
    }
    return out;
}

void SetMessage(char *message, size_t size, const std::string &text) {
    if (message && size) std::snprintf(message, size, "%s", text.c_str());
}

} // namespace

extern "C" int TessHostStartInit(const char *language, const char *tessdataDir, char *message,
                                 size_t messageSize) {
    HostSettings &s = Settings();
    s.ready = false;
    s.started = false;
    if (!language || !*language) {
        SetMessage(message, messageSize, "no language given");
        return -1;
    }
    s.dataDir = nvhost::TessdataDir(tessdataDir ? tessdataDir : "");
    s.language = language;
    nvhost::BeginModelLoads();
    // Both models side by side: each load is mostly Tesseract's own tables,
    // built on one core.
    std::string error;
    if (!nvhost::StartModelLoad(s.dataDir, s.language, &error) ||
        !nvhost::StartModelLoad(s.dataDir, VerticalModel(s.language), &error)) {
        nvhost::FinishModelLoads(nullptr); // no thread outlives a failed start
        SetMessage(message, messageSize, error);
        return -1;
    }
    s.started = true;
    return 0;
}

extern "C" int TessHostFinishInit(char *message, size_t messageSize) {
    HostSettings &s = Settings();
    if (!s.started) {
        SetMessage(message, messageSize, "the host was not initialised");
        return -1;
    }
    std::string error;
    if (!nvhost::FinishModelLoads(&error)) {
        s.ready = false;
        SetMessage(message, messageSize, error);
        return -1;
    }
    s.ready = true;
    return 0;
}

extern "C" int TessHostInit(const char *language, const char *tessdataDir, char *message,
                            size_t messageSize) {
    if (TessHostStartInit(language, tessdataDir, message, messageSize) != 0) return -1;
    return TessHostFinishInit(message, messageSize);
}

extern "C" void TessHostSetResolution(int32_t dpi) {
    Settings().dpi = dpi > 0 ? dpi : 300;
}

extern "C" int TessHostSetReadAhead(int on) {
    const bool before = Settings().readAhead;
    Settings().readAhead = on != 0;
    return before ? 1 : 0;
}

extern "C" int32_t TessHostRecognize(RecogRequest *pRequest) {
    HostSettings &s = Settings();
    if (!s.ready && s.started && nvhost::ModelLoadsPending()) TessHostFinishInit(nullptr, 0);
    if (!s.ready || !pRequest || !pRequest->ppRows || !pRequest->pfnResultSink ||
        pRequest->nWidth <= 0 || pRequest->nHeight <= 0 || pRequest->nWidth > kMaxLineSide ||
        pRequest->nHeight > kMaxLineSide)
        return -1;
    const bool vertical = pRequest->byDirection == 1;
    const std::string horizontalModel = s.language, verticalModel = VerticalModel(s.language);
    tesseract::TessBaseAPI *engine =
        nvhost::ModelEngine(s.dataDir, vertical ? verticalModel : horizontalModel, nullptr);
    if (!engine) return -1;
    tesseract::TessBaseAPI *other =
        s.readAhead ? nvhost::ModelEngine(s.dataDir, vertical ? horizontalModel : verticalModel, nullptr)
                    : nullptr;

    nvhost::LineReading reading;
    if (!nvhost::ReadLine(engine, pRequest->ppRows, pRequest->nWidth, pRequest->nHeight, vertical,
                          s.dpi, &reading, true, &nvhost::CurrentHost().readings, other))
        return -1;

    // Symbols outside the BMP are not one UTF-16 unit and are never
    // reported; Latin, digits and ASCII signs only when nothing else was read.
    bool native = false;
    for (const nvhost::SymbolReading &symbol : reading.symbols)
        native = native || (symbol.codePoint <= 0xFFFF && !nvhost::IsForeignSymbol(symbol.codePoint));
    int32_t reported = 0;
    for (size_t i = 0; i < reading.symbols.size(); ++i) {
        const nvhost::SymbolReading &symbol = reading.symbols[i];
        if (symbol.codePoint > 0xFFFF) continue;
        const bool foreign = nvhost::IsForeignSymbol(symbol.codePoint);
        if (foreign && native) continue;
        const uint16_t code = static_cast<uint16_t>(symbol.codePoint);
        RecogCandidate candidate;
        std::memset(&candidate, 0, sizeof candidate);
        candidate.wCandidateCode = code;
        candidate.byDistance = foreign ? nvhost::ForeignDistance(reading, i)
                                       : nvhost::ReadingDistance(reading, i);
        SymbolAux aux = {symbol.codePoint, symbol.confidence, symbol.wordConfidence, 0};
        if (!pRequest->pfnResultSink(code, &aux, &candidate, 0, 0, 0, pRequest->pUserData))
            break; // the library ran out of memory; it keeps what it has
        ++reported;
    }
    return reported;
}

extern "C" void TessHostShutdown(void) {
    nvhost::ShutdownEngines();
    Settings().ready = false;
    Settings().started = false;
}
