/* tess_engines.h -- Tesseract engines, made once per process and reused

  Loading a language model takes a good fraction of a second, far longer
  than reading one text line, so every model is loaded once on first use and
  kept until Shutdown. One engine per model: the language's horizontal model
  reads horizontal lines, its "_vert" model vertical columns, and one engine
  without a model does the page layout analysis.

  Not thread-safe: the engines are shared process state, used from the one
  thread that runs AutoOrient.
*/
#ifndef NVORIENT_HOST_TESS_ENGINES_H
#define NVORIENT_HOST_TESS_ENGINES_H

#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace nvhost {

/* The folder of Tesseract's language data: TESSDATA_PREFIX when set (with
   or without its "tessdata" part), otherwise Debian's folder. */
std::string TessdataDir(const std::string &configured);

/* The traineddata file of a model, e.g. ".../jpn_vert.traineddata". */
std::string ModelPath(const std::string &dir, const std::string &model);

/* The engine of model `model` (e.g. "jpn" or "jpn_vert"), loaded on first
   use from `dir`. Null when it cannot be loaded; *error then says why. */
tesseract::TessBaseAPI *ModelEngine(const std::string &dir, const std::string &model,
                                    std::string *error);

/* The engine for page layout analysis, which needs no language data. */
tesseract::TessBaseAPI *LayoutEngine();

/* Ends and frees every engine. */
void ShutdownEngines();

} // namespace nvhost

#endif
