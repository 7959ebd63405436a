/* tess_engines.h -- the host's state: its settings and its Tesseract engines

  Loading a language model takes a good fraction of a second, far longer
  than reading one text line, so every model is loaded once on first use and
  kept until the state ends. One engine per model: the language's horizontal
  model reads horizontal lines, its "_vert" model vertical columns, and one
  engine without a model does the page layout analysis.

  A model may also be loaded in the background (StartModelLoad), one thread
  per model: the models of a language then load side by side, and beside
  whatever the program does until its first reading. Tesseract's engines
  are separate objects and load separately; the one process-wide setting
  (where Tesseract's messages go) is made once, before the first engine, and
  an engine's own settings after its thread has ended. A pending load is
  finished (its thread joined) before the state hands out any engine, when
  FinishModelLoads is called, and when the state ends.

  A HostState holds the settings (language, data folder, resolution), the
  engines and the readings they made (reading_cache.h). The host's functions use the calling thread's current state: the
  one made current on that thread (TessHostUseState), else the process's
  default state, which TessHostInit sets up for programs that run one page
  at a time. A state is used by one thread at a time; two states may be used
  on two threads at once (Tesseract's engines share nothing but its
  internally locked dictionary cache).
*/
#ifndef NVORIENT_HOST_TESS_ENGINES_H
#define NVORIENT_HOST_TESS_ENGINES_H

#include "reading_cache.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace nvhost {

/* Whether a new state reads ahead: yes, unless the environment's
   NVORIENT_READ_AHEAD is "0". */
bool ReadAheadByDefault();

struct HostSettings {
    std::string dataDir;
    std::string language;
    int32_t dpi = 300;
    /* The other turns of a sample read ahead (TessHostSetReadAhead); the
       default is on, off when NVORIENT_READ_AHEAD is 0. */
    bool readAhead = ReadAheadByDefault();
    bool started = false; /* the models' loads were started */
    bool ready = false;   /* ... and finished, every model loaded */
};

/* One model loading on a thread of its own. The thread writes only `ok`
   and the engine's own state; both are read after it is joined. */
struct PendingLoad {
    std::string model;
    std::string key;  /* its key in HostState::models */
    std::string path; /* its traineddata file (the last one, for "jpn+kor") */
    std::unique_ptr<tesseract::TessBaseAPI> api;
    std::thread thread;
    bool ok = false;
};

struct HostState {
    HostSettings settings;
    /* The loaded engines by folder and model (one engine per model file). */
    std::map<std::string, std::unique_ptr<tesseract::TessBaseAPI>> models;
    std::vector<std::unique_ptr<PendingLoad>> pending;
    std::string loadError; /* why the last finished loads failed, if they did */
    std::unique_ptr<tesseract::TessBaseAPI> layout;
    /* The readings of these engines (forgotten when they end). */
    ReadingCache readings;
    ~HostState();
};

/* The calling thread's current state, else the process's default one. */
HostState &CurrentHost();

/* Makes `state` current on the calling thread (null: the default state
   again); returns the state that was current before (null for the
   default). */
HostState *SetCurrentHost(HostState *state);

/* The folder of Tesseract's language data: TESSDATA_PREFIX when set (with
   or without its "tessdata" part), otherwise Debian's folder. */
std::string TessdataDir(const std::string &configured);

/* The traineddata file of a model, e.g. ".../jpn_vert.traineddata". */
std::string ModelPath(const std::string &dir, const std::string &model);

/* The current state's engine of model `model` (e.g. "jpn" or "jpn_vert"),
   loaded on first use from `dir` (after the pending loads are finished).
   Null when it cannot be loaded; *error then says why. */
tesseract::TessBaseAPI *ModelEngine(const std::string &dir, const std::string &model,
                                    std::string *error);

/* Starts loading model `model` from `dir` on a thread of its own into the
   current state (nothing to do when it is loaded or loading). False when
   its language data is not there (*error says which file): that is known
   at once. A thread that cannot be started loads the model here. */
bool StartModelLoad(const std::string &dir, const std::string &model, std::string *error);

/* Waits for the current state's pending loads and keeps the engines that
   loaded. False when any of them failed; *error then names the first
   failed model's file. */
bool FinishModelLoads(std::string *error);

/* Before the loads of a new start: finishes any still pending and forgets
   an earlier start's failure. */
void BeginModelLoads();

/* True while a load of the current state is pending. */
bool ModelLoadsPending();

/* The current state's engine for page layout analysis, which needs no
   language data. */
tesseract::TessBaseAPI *LayoutEngine();

/* Ends and frees every engine of the current state. */
void ShutdownEngines();

} // namespace nvhost

#endif
