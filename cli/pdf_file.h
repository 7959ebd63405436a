/* pdf_file.h -- PDF input: pages rendered for detection, rotations set

  A PDF's pages are rendered by Poppler as grey images, as a viewer shows
  them (with the rotation each page already has), and never larger than
  the page limits of page_io.h. A page that shows one raster image and
  nothing else that matters (a scan, a photograph put into a PDF) is
  rendered at that image's own density, its pixels as placed on the page,
  reduced as an image file of that resolution would be for detection, and
  in colour when the image is in colour (RGB); any other page at kPdfDpi. --dpi names one resolution for every page.
  qpdf reads which images a page draws, where, and whether it shows text;
  when such a page shows its image pixel for pixel, upright over the whole
  page (as img2pdf and scanners write them), qpdf decodes the image itself
  (Poppler would interpolate it, a blur of about half a pixel) and it is
  turned by the page's /Rotate.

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
    /* How a page was rendered. */
    struct Rendering {
        int dpi = 0;            /* the resolution it was rendered at */
        bool ownImage = false;  /* at the density of the one image it shows */
        bool colour = false;    /* in colour (32-bit RGB): that image is */
    };
    /* Page `index` (0-based) rendered as 8-bit grey (32-bit RGB for a page
       of one colour image rendered at its density) at `dpi`, or with `dpi`
       0 at the density of the one image it shows, else at kPdfDpi (lowered
       for a page that would pass the size limits), its resolution set (the
       image's as placed, when rendered at it). Null with *error set. */
    Pix *RenderPage(int index, int dpi, Rendering *rendering, std::string *error) const;
    /* The density, in pixels per inch as placed, of the one raster image
       page `index` shows (the larger of its two, when they differ), or 0
       when it shows something else as well: visible text, several images,
       an inline image, a form, more than a few painted paths, or an image
       that covers less than half of the page. */
    double OwnImageDensity(int index) const;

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
