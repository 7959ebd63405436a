/* tess_engines.h -- the host's state: its settings and its Tesseract engines

  Loading a language model takes a good fraction of a second, far longer
  than reading one text line, so every model is loaded once on first use and
  kept until the state ends. One engine per model: the language's horizontal
  model reads horizontal lines, its "_vert" model vertical columns, and one
  engine without a model does the page layout analysis.

  A HostState holds the settings (language, data folder, resolution) and the
  engines. The host's functions use the calling thread's current state: the
  one made current on that thread (TessHostUseState), else the process's
  default state, which TessHostInit sets up for programs that run one page
  at a time. A state is used by one thread at a time; two states may be used
  on two threads at once (Tesseract's engines share nothing but its
  internally locked dictionary cache).
*/
#ifndef NVORIENT_HOST_TESS_ENGINES_H
#define NVORIENT_HOST_TESS_ENGINES_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace nvhost {

struct HostSettings {
    std::string dataDir;
    std::string language;
    int32_t dpi = 300;
    bool ready = false;
};

struct HostState {
    HostSettings settings;
    std::map<std::string, std::unique_ptr<tesseract::TessBaseAPI>> models;
    std::unique_ptr<tesseract::TessBaseAPI> layout;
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
   loaded on first use from `dir`. Null when it cannot be loaded; *error
   then says why. */
tesseract::TessBaseAPI *ModelEngine(const std::string &dir, const std::string &model,
                                    std::string *error);

/* The current state's engine for page layout analysis, which needs no
   language data. */
tesseract::TessBaseAPI *LayoutEngine();

/* Ends and frees every engine of the current state. */
void ShutdownEngines();

} // namespace nvhost

#endif
