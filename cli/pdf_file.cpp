// PDF pages through Poppler (rendering) and qpdf (rotation).
#include "pdf_file.h"

#include "atomic_file.h"
#include "page_io.h"

#include <leptonica/allheaders.h>
#define POINTERHOLDER_TRANSITION 4 // qpdf: std::shared_ptr only
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace nvcli {

namespace {

// Poppler's complaints about damaged files go nowhere: what matters is
// said as the error of the file or page.
void Quiet(const std::string &, void *) {}

struct QuietPoppler {
    QuietPoppler() { poppler::set_debug_error_function(Quiet, nullptr); }
};

} // namespace

bool IsPdfFile(const std::string &path) {
    std::FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    char head[1024];
    const size_t n = std::fread(head, 1, sizeof head, fp);
    std::fclose(fp);
    const std::string text(head, n);
    // Readers accept bytes before the header; an image that merely holds
    // the string (a PNG's text chunk) is still an image.
    static const std::string kImageSignatures[] = {
        std::string("\x89PNG", 4), std::string("II*\0", 4), std::string("MM\0*", 4),
        std::string("\xff\xd8", 2), std::string("GIF8", 4), std::string("BM", 2)};
    for (const std::string &signature : kImageSignatures)
        if (text.compare(0, signature.size(), signature) == 0) return false;
    return text.find("%PDF-") != std::string::npos;
}

bool HasPdfExtension(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "pdf";
}

struct PdfDocument::State {
    std::unique_ptr<poppler::document> document;
};

PdfDocument::PdfDocument() : state_(new State) {}
PdfDocument::~PdfDocument() = default;

bool PdfDocument::Open(const std::string &path, std::string *error) {
    static QuietPoppler quiet;
    state_->document.reset(poppler::document::load_from_file(path));
    if (!state_->document) {
        *error = "cannot read the PDF (damaged, or not a PDF)";
        return false;
    }
    if (state_->document->is_locked()) {
        state_->document.reset();
        *error = "the PDF is locked by a password";
        return false;
    }
    if (state_->document->pages() < 1) {
        state_->document.reset();
        *error = "the PDF has no pages";
        return false;
    }
    return true;
}

int PdfDocument::PageCount() const {
    return state_->document ? state_->document->pages() : 0;
}

Pix *PdfDocument::RenderPage(int index, int dpi, int *dpiUsed, std::string *error) const {
    std::unique_ptr<poppler::page> page(state_->document->create_page(index));
    if (!page) {
        *error = "cannot read the page";
        return nullptr;
    }
    // The page as shown: its crop box, turned by its /Rotate.
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    double w = box.width() / 72.0, h = box.height() / 72.0; // inches
    if (!(w > 0 && h > 0)) {
        *error = "the page has no size";
        return nullptr;
    }
    double scale = dpi;
    const double side = std::max(w, h) * scale, area = w * h * scale * scale;
    if (side > kMaxPageSide) scale *= kMaxPageSide / side;
    if (area > static_cast<double>(kMaxPagePixels))
        scale = std::min(scale, std::sqrt(static_cast<double>(kMaxPagePixels) / (w * h)));
    const int used = std::max(1, static_cast<int>(std::floor(scale)));
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    const poppler::image image = renderer.render_page(page.get(), used, used);
    if (!image.is_valid() || image.format() != poppler::image::format_gray8) {
        *error = "cannot render the page";
        return nullptr;
    }
    PIX *pix = pixCreate(image.width(), image.height(), 8);
    if (!pix) {
        *error = "out of memory";
        return nullptr;
    }
    const char *src = image.const_data();
    const int bytesPerRow = image.bytes_per_row();
    l_uint32 *line = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (int y = 0; y < image.height(); ++y, line += wpl) {
        const unsigned char *row = reinterpret_cast<const unsigned char *>(src) +
                                   static_cast<size_t>(y) * static_cast<size_t>(bytesPerRow);
        for (int x = 0; x < image.width(); ++x) SET_DATA_BYTE(line, x, row[x]);
    }
    pixSetResolution(pix, used, used);
    *dpiUsed = used;
    return pix;
}

bool WriteRotatedPdf(const std::string &in, const std::string &out,
                     const std::vector<int> &quarterTurns, std::string *error) {
    AtomicFile file;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(in.c_str());
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (pages.size() != quarterTurns.size()) {
            *error = "has " + std::to_string(pages.size()) + " pages where " +
                     std::to_string(quarterTurns.size()) + " were read; nothing written";
            return false;
        }
        for (size_t i = 0; i < pages.size(); ++i)
            if (quarterTurns[i] % 4 != 0) pages[i].rotatePage(90 * (quarterTurns[i] % 4), true);
        if (!file.Open(out, error)) return false;
        QPDFWriter writer(pdf);
        writer.setOutputFile(out.c_str(), file.Stream(), false);
        writer.setCompressStreams(false);            // streams as they are ...
        writer.setDecodeLevel(qpdf_dl_none);         // ... byte for byte
        writer.setObjectStreamMode(qpdf_o_preserve);
        // The same input and turns give the same bytes (an encrypted file
        // keeps its own identifier rules).
        if (!pdf.isEncrypted()) writer.setDeterministicID(true);
        writer.write();
    } catch (const std::exception &e) {
        const int err = file.WriteErrno();
        file.Discard();
        *error = err != 0 ? WriteFailure(err) : std::string("cannot rewrite the PDF: ") + e.what();
        return false;
    }
    return file.Commit(error);
}

} // namespace nvcli
