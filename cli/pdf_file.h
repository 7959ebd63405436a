/* pdf_file.h -- PDF input: pages rendered for detection, rotations set

  A PDF's pages are rendered by Poppler as grey images, as a viewer shows
  them (with the rotation each page already has), at kPdfDpi unless told
  otherwise, and never larger than the page limits of page_io.h.

  fix sets each page's /Rotate with qpdf: the new rotation is the old one
  plus the quarter turns found, modulo 360. Nothing is rendered, decoded or
  encoded again: content streams, images, text layers, annotations, forms,
  outlines and metadata are written as they were (object streams kept,
  streams copied byte for byte, encryption kept). The output is written
  through an AtomicFile, whole or not at all.
*/
#ifndef NVORIENT_CLI_PDF_FILE_H
#define NVORIENT_CLI_PDF_FILE_H

#include <memory>
#include <string>
#include <vector>

struct Pix;

namespace nvcli {

/* The resolution pages are rendered at when --dpi does not name one: the
   resolution the recogniser's thresholds are made for. */
const int kPdfDpi = 300;

/* True when the file's first kilobyte holds "%PDF-", as readers accept. */
bool IsPdfFile(const std::string &path);

/* True when `path` names a PDF by its extension (.pdf, any case). */
bool HasPdfExtension(const std::string &path);

class PdfDocument {
public:
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    /* Opens the PDF; false with *error set (damaged, or locked by a
       password). */
    bool Open(const std::string &path, std::string *error);
    int PageCount() const;
    /* Page `index` (0-based) rendered as 8-bit grey at `dpi` (lowered for a
       page that would pass the size limits), its resolution set. *dpiUsed
       gets the resolution. Null with *error set. */
    Pix *RenderPage(int index, int dpi, int *dpiUsed, std::string *error) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/* Writes `in` to `out` with page i turned clockwise by quarterTurns[i]
   (one entry per page); `out` may be `in`. False with *error set and `out`
   left as it was. */
bool WriteRotatedPdf(const std::string &in, const std::string &out,
                     const std::vector<int> &quarterTurns, std::string *error);

} // namespace nvcli

#endif
