// PDF pages through Poppler (rendering) and qpdf (what a page draws, and
// rotation).
#include "pdf_file.h"

#include "atomic_file.h"
#include "page_io.h"
#include "resolution.h"

#include <leptonica/allheaders.h>
#define POINTERHOLDER_TRANSITION 4 // qpdf: std::shared_ptr only
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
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

// A page drawing more filled or stroked paths than this shows vector
// drawings (or text turned into outlines) of its own; a frame or a rule
// around a scan does not.
const int kFewPaths = 4;

// The part of a page an image must cover to be the page.
const double kLeastCover = 0.5;

// An affine transform as PDF writes it: [a b c d e f] maps (x, y) to
// (a x + c y + e, b x + d y + f).
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // This transform applied after `first` (PDF's `cm`: first = the operand).
    Transform After(const Transform &first) const {
        Transform t;
        t.a = first.a * a + first.b * c;
        t.b = first.a * b + first.b * d;
        t.c = first.c * a + first.d * c;
        t.d = first.c * b + first.d * d;
        t.e = first.e * a + first.f * c + e;
        t.f = first.e * b + first.f * d + f;
        return t;
    }
};

// Walks a page's content stream for what it shows: the images it draws
// (with the transform each is drawn with), visible text, painted paths,
// and what it cannot follow (inline images, forms). It stops at the first
// thing that makes the page more than one image.
class PageContent : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit PageContent(QPDFObjectHandle xobjects) : xobjects_(xobjects) {}

    struct Drawn {
        Transform placed;  // the unit square onto the image's place
        double width = 0, height = 0;  // its pixels
        QPDFObjectHandle object;
    };
    std::vector<Drawn> images;
    bool other = false;  // visible text, an inline image, a form, drawings

    void handleObject(QPDFObjectHandle obj) override {
        if (!obj.isOperator()) {
            operands_.push_back(obj);
            return;
        }
        Operator(obj.getOperatorValue());
        operands_.clear();
        if (other || images.size() > 1) terminateParsing();
    }
    void handleEOF() override {}

private:
    struct State {
        Transform ctm;
        int textMode = 0;  // Tr: 3 draws nothing (an OCR layer)
    };

    bool Number(size_t i, double *v) {
        if (i >= operands_.size() || !operands_[i].isNumber()) return false;
        *v = operands_[i].getNumericValue();
        return true;
    }

    void Operator(const std::string &op) {
        if (op == "q") {
            saved_.push_back(state_);
        } else if (op == "Q") {
            if (!saved_.empty()) {
                state_ = saved_.back();
                saved_.pop_back();
            }
        } else if (op == "cm") {
            Transform m;
            if (Number(0, &m.a) && Number(1, &m.b) && Number(2, &m.c) && Number(3, &m.d) &&
                Number(4, &m.e) && Number(5, &m.f))
                state_.ctm = state_.ctm.After(m);
        } else if (op == "Tr") {
            double mode = 0;
            if (Number(0, &mode)) state_.textMode = static_cast<int>(mode);
        } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
            if (state_.textMode != 3) other = true;
        } else if (op == "BI" || op == "ID" || op == "sh") {
            other = true;
        } else if (op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" ||
                   op == "b" || op == "b*" || op == "S" || op == "s") {
            if (++paths_ > kFewPaths) other = true;
        } else if (op == "Do") {
            Do();
        }
    }

    void Do() {
        if (operands_.empty() || !operands_[0].isName() || !xobjects_.isDictionary()) {
            other = true;
            return;
        }
        QPDFObjectHandle x = xobjects_.getKey(operands_[0].getName());
        if (!x.isStream()) return;  // nothing drawn
        QPDFObjectHandle dict = x.getDict();
        QPDFObjectHandle width = dict.getKey("/Width"), height = dict.getKey("/Height");
        if (!dict.getKey("/Subtype").isNameAndEquals("/Image") || !width.isNumber() ||
            !height.isNumber()) {
            other = true;
            return;
        }
        images.push_back({state_.ctm, width.getNumericValue(), height.getNumericValue(), x});
    }

    QPDFObjectHandle xobjects_;
    std::vector<QPDFObjectHandle> operands_;
    State state_;
    std::vector<State> saved_;
    int paths_ = 0;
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
    // The same file through qpdf, to read what its pages draw; null when
    // qpdf cannot read it (every page is then rendered at kPdfDpi).
    std::unique_ptr<QPDF> pdf;
    std::vector<QPDFPageObjectHelper> pages;
    // The one image OwnImageDensity found last: on which page, placed how,
    // and that page's crop box (left, bottom, right, top).
    int imagePage = -1;
    QPDFObjectHandle image;
    Transform placed;
    double crop[4] = {0, 0, 0, 0};
};

namespace {

// The colour components of an image's colour space: 1 for DeviceGray or
// ICCBased of one, 3 for DeviceRGB or ICCBased of three, 0 for any other.
int ImageComponents(QPDFObjectHandle dict) {
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    if (space.isNameAndEquals("/DeviceGray")) return 1;
    if (space.isNameAndEquals("/DeviceRGB")) return 3;
    if (space.isArray() && space.getArrayNItems() == 2 &&
        space.getArrayItem(0).isNameAndEquals("/ICCBased") && space.getArrayItem(1).isStream()) {
        QPDFObjectHandle n = space.getArrayItem(1).getDict().getKey("/N");
        if (n.isInteger() && (n.getIntValue() == 1 || n.getIntValue() == 3))
            return static_cast<int>(n.getIntValue());
    }
    return 0;
}

// The image of a page that shows only it, decoded (8-bit grey, or 32-bit
// RGB for a colour image: a photograph's colours are read apart), when the
// page shows it pixel for pixel upright over its whole crop box at the
// density `dpi` it is rendered at (Poppler interpolates an image even at
// its own size, a blur of about half a pixel): an 8-bit grey or RGB image
// (DeviceGray, DeviceRGB, or ICCBased of 1 or 3 components) of a filter
// qpdf decodes, with no mask or decode array. Null otherwise.
Pix *ImagePixelForPixel(QPDFObjectHandle image, const Transform &t, const double crop[4],
                        double dpi) {
    const double slack = 0.5; // points
    if (t.b != 0 || t.c != 0 || !(t.a > 0 && t.d > 0) || std::fabs(t.e - crop[0]) > slack ||
        std::fabs(t.f - crop[1]) > slack || std::fabs(t.e + t.a - crop[2]) > slack ||
        std::fabs(t.f + t.d - crop[3]) > slack)
        return nullptr;
    QPDFObjectHandle dict = image.getDict();
    const int width = dict.getKey("/Width").getIntValueAsInt();
    const int height = dict.getKey("/Height").getIntValueAsInt();
    if (width <= 0 || height <= 0 || std::lround(t.a * dpi / 72.0) != width ||
        std::lround(t.d * dpi / 72.0) != height)
        return nullptr;
    if (!dict.getKey("/BitsPerComponent").isInteger() ||
        dict.getKey("/BitsPerComponent").getIntValue() != 8 || dict.hasKey("/Decode") ||
        dict.hasKey("/SMask") || dict.hasKey("/Mask") || dict.hasKey("/ImageMask"))
        return nullptr;
    const int channels = ImageComponents(dict);
    if (channels == 0) return nullptr;
    std::shared_ptr<Buffer> data;
    try {
        data = image.getStreamData(qpdf_dl_all);
    } catch (const std::exception &) {
        return nullptr; // a filter qpdf does not decode: Poppler draws it
    }
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    if (!data || data->getSize() < rowBytes * static_cast<size_t>(height)) return nullptr;
    PIX *pix = pixCreate(width, height, channels == 1 ? 8 : 32);
    if (!pix) return nullptr;
    l_uint32 *line = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (int y = 0; y < height; ++y, line += wpl) {
        const unsigned char *row =
            data->getBuffer() + rowBytes * static_cast<size_t>(y);
        if (channels == 1) {
            for (int x = 0; x < width; ++x) SET_DATA_BYTE(line, x, row[x]);
        } else {
            for (int x = 0; x < width; ++x) {
                const unsigned char *p = row + 3 * x;
                composeRGBPixel(p[0], p[1], p[2], line + x);
            }
        }
    }
    return pix;
}

} // namespace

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
    try {
        std::unique_ptr<QPDF> pdf(new QPDF);
        pdf->setSuppressWarnings(true);
        pdf->processFile(path.c_str());
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        if (static_cast<int>(pages.size()) == state_->document->pages()) {
            state_->pdf = std::move(pdf);
            state_->pages = std::move(pages);
        }
    } catch (const std::exception &) {
        // Poppler reads what qpdf does not: the pages are rendered all the same.
    }
    return true;
}

double PdfDocument::OwnImageDensity(int index) const {
    if (!state_->pdf || index < 0 || index >= static_cast<int>(state_->pages.size())) return 0;
    try {
        QPDFPageObjectHelper &page = state_->pages[static_cast<size_t>(index)];
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        if (!resources.isDictionary()) return 0;
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        // Without an image among its resources the page is read no further.
        if (page.getImages().empty()) return 0;
        PageContent content(xobjects);
        page.parseContents(&content);
        if (content.other || content.images.size() != 1) return 0;
        const PageContent::Drawn &image = content.images[0];
        const Transform &t = image.placed;
        const double across = std::hypot(t.a, t.b), down = std::hypot(t.c, t.d); // points
        if (!(across > 0 && down > 0)) return 0;
        // Its place's bounding box against the crop box.
        const double xs[4] = {t.e, t.e + t.a, t.e + t.c, t.e + t.a + t.c};
        const double ys[4] = {t.f, t.f + t.b, t.f + t.d, t.f + t.b + t.d};
        QPDFObjectHandle::Rectangle crop = page.getCropBox(false, false).getArrayAsRectangle();
        const double cropLeft = std::min(crop.llx, crop.urx), cropRight = std::max(crop.llx, crop.urx);
        const double cropBottom = std::min(crop.lly, crop.ury), cropTop = std::max(crop.lly, crop.ury);
        const double left = std::max(*std::min_element(xs, xs + 4), cropLeft);
        const double right = std::min(*std::max_element(xs, xs + 4), cropRight);
        const double bottom = std::max(*std::min_element(ys, ys + 4), cropBottom);
        const double top = std::min(*std::max_element(ys, ys + 4), cropTop);
        const double cropArea = (cropRight - cropLeft) * (cropTop - cropBottom);
        if (!(cropArea > 0) || right <= left || top <= bottom ||
            (right - left) * (top - bottom) < kLeastCover * cropArea)
            return 0;
        state_->imagePage = index;
        state_->image = image.object;
        state_->placed = t;
        state_->crop[0] = cropLeft;
        state_->crop[1] = cropBottom;
        state_->crop[2] = cropRight;
        state_->crop[3] = cropTop;
        return std::max(image.width * 72.0 / across, image.height * 72.0 / down);
    } catch (const std::exception &) {
        return 0;
    }
}

int PdfDocument::PageCount() const {
    return state_->document ? state_->document->pages() : 0;
}

Pix *PdfDocument::RenderPage(int index, int dpi, Rendering *rendering, std::string *error) const {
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
    double scale = dpi > 0 ? dpi : kPdfDpi;
    const double own = dpi > 0 ? 0 : OwnImageDensity(index);
    const bool ownImage = own > 0;
    if (ownImage) {
        // Its pixels as they are, then the detection copy an image file of
        // that resolution would get.
        const int stated = static_cast<int>(std::lround(own));
        const double pw = w * own, ph = h * own;
        const int32_t reduction = DetectionReduction(
            static_cast<int32_t>(std::min(pw, 1e9)), static_cast<int32_t>(std::min(ph, 1e9)), 8,
            ResolutionKnown(stated) ? stated : 0);
        scale = own / reduction;
    }
    const double side = std::max(w, h) * scale, area = w * h * scale * scale;
    if (side > kMaxPageSide) scale *= kMaxPageSide / side;
    if (area > static_cast<double>(kMaxPagePixels))
        scale = std::min(scale, std::sqrt(static_cast<double>(kMaxPagePixels) / (w * h)));
    // A page of text at a whole resolution; an image at its own density,
    // so that its pixels stay its pixels.
    const double used = ownImage ? std::max(1.0, scale) : std::max(1.0, std::floor(scale));
    const int stated = static_cast<int>(std::lround(used));
    if (ownImage && used == own && state_->imagePage == index) {
        PIX *decoded = ImagePixelForPixel(state_->image, state_->placed, state_->crop, used);
        // Shown as a viewer shows it: turned clockwise by its /Rotate.
        QPDFObjectHandle rotate =
            state_->pages[static_cast<size_t>(index)].getAttribute("/Rotate", false);
        const long long degrees = rotate.isInteger() ? rotate.getIntValue() : 0;
        const int turns = static_cast<int>(((degrees / 90) % 4 + 4) % 4);
        PIX *shown = decoded && turns ? pixRotateOrth(decoded, turns) : decoded;
        if (shown != decoded) pixDestroy(&decoded);
        if (shown) {
            pixSetResolution(shown, stated, stated);
            rendering->dpi = stated;
            rendering->ownImage = true;
            rendering->colour = pixGetDepth(shown) == 32;
            return shown;
        }
    }
    // A page of one colour image is drawn in colour, as the image file
    // would be read; any other in grey.
    bool colour = false;
    if (ownImage && state_->imagePage == index) {
        try {
            colour = ImageComponents(state_->image.getDict()) == 3;
        } catch (const std::exception &) {
            colour = false;
        }
    }
    const poppler::image::format_enum format =
        colour ? poppler::image::format_rgb24 : poppler::image::format_gray8;
    poppler::page_renderer renderer;
    renderer.set_image_format(format);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    const poppler::image image = renderer.render_page(page.get(), used, used);
    if (!image.is_valid() || image.format() != format) {
        *error = "cannot render the page";
        return nullptr;
    }
    PIX *pix = pixCreate(image.width(), image.height(), colour ? 32 : 8);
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
        if (!colour) {
            for (int x = 0; x < image.width(); ++x) SET_DATA_BYTE(line, x, row[x]);
            continue;
        }
        // Poppler's RGB: one 32-bit word a pixel, 0xffRRGGBB in the
        // machine's byte order.
        for (int x = 0; x < image.width(); ++x) {
            uint32_t word;
            std::memcpy(&word, row + 4 * static_cast<size_t>(x), sizeof word);
            composeRGBPixel((word >> 16) & 0xff, (word >> 8) & 0xff, word & 0xff, line + x);
        }
    }
    pixSetResolution(pix, stated, stated);
    rendering->dpi = stated;
    rendering->ownImage = ownImage;
    rendering->colour = colour;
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
