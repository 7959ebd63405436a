/* page_io.h -- reading pages from image files and writing them back

  Everything goes through Leptonica: PNG, TIFF (also multi-page and G4),
  JPEG and PNM, and whatever else the installed Leptonica reads. A page's
  size is checked from the file's header before any pixel is decoded, so an
  absurd size is refused without allocating for it.
*/
#ifndef NVORIENT_CLI_PAGE_IO_H
#define NVORIENT_CLI_PAGE_IO_H

#include <cstdint>
#include <string>
#include <vector>

struct Pix;

namespace nvcli {

/* Largest page accepted: 32767 pixels on a side, 250 million in all (a
   600-dpi A2 page is about 100 million). */
const int32_t kMaxPageSide = 32767;
const int64_t kMaxPagePixels = 250LL * 1000 * 1000;

/* An opened image file: its format and number of pages. */
struct ImageFile {
    std::string path;
    int32_t format = 0;    /* Leptonica's IFF_* code */
    int32_t pageCount = 0;
    bool isTiff = false;
    int exifOrientation = 1; /* a JPEG's EXIF Orientation, 1 to 8 */
};

/* Opens `path` and reads its header. False with *error set to one line
   saying what is wrong and what to do. */
bool OpenImageFile(const std::string &path, ImageFile *file, std::string *error);

/* Decodes page `index` (0-based) as a viewer shows it: a JPEG's EXIF
   orientation applied; 16-bit samples, colour maps and alpha kept. Null
   with *error set when the page is unreadable or too large. The caller
   destroys the Pix. */
Pix *ReadPage(const ImageFile &file, int32_t index, std::string *error);

/* How grey and colour pages become 1-bit:
   kOtsu     Otsu's threshold after background normalisation: robust to
             uneven lighting, and fast;
   kSauvola  Sauvola's local threshold over a window about a glyph wide:
             keeps faint print, also on a scan whose paper lies in the
             scanner's dark background (where kOtsu loses the text to the
             frame), at about twice the cost. */
enum class Binarisation { kOtsu, kSauvola };

/* A 1-bit copy of the page, ink as set bits: 1-bit pages as they are, grey
   and colour pages binarised by `method`. Null when out of memory. */
Pix *BinarisePage(Pix *page, Binarisation method = Binarisation::kOtsu);

/* The page as it will be turned and written back by `fix`: depth 1, 8 or 32
   (colour maps removed; 2-, 4- and 16-bit pages become 8-bit grey). */
Pix *NormaliseDepth(Pix *page);

/* The output formats `fix` writes, named by the output's extension: .png;
   .tif or .tiff (G4 for 1-bit pages, LZW otherwise); .jpg or .jpeg; .pnm,
   .pbm, .pgm or .ppm. */
enum class OutputFormat { kUnknown, kPng, kTiff, kJpeg, kPnm };
OutputFormat OutputFormatOf(const std::string &path);

/* The output format that holds an input file's own encoding: what its bytes
   can be copied into unchanged (kUnknown for other formats). */
OutputFormat OutputFormatOfFile(const ImageFile &file);

/* JPEG quality when a page must be encoded as JPEG. */
const int kJpegQuality = 95;

/* Writes the pages of one output file, whole or not at all: into a
   temporary file beside `path` that Commit renames over it (see
   atomic_file.h). Every write is checked; a failure names its cause. */
class PageWriter {
public:
    PageWriter();
    ~PageWriter();
    PageWriter(const PageWriter &) = delete;
    PageWriter &operator=(const PageWriter &) = delete;

    /* Checks the extension (or takes `format`) and creates the temporary
       file. */
    bool Open(const std::string &path, std::string *error,
              OutputFormat format = OutputFormat::kUnknown);
    /* Adds a page: the first, or a further TIFF page. What the format
       cannot hold (transparency in JPEG or PNM, 16 bits in JPEG) is
       reduced, and said in Notes(). */
    bool Add(Pix *page, std::string *error);
    /* Metadata to carry into the output: a PNG's iCCP chunk (whole, as in
       the input), a JPEG's APP1/APP2 segments. */
    void KeepPngChunks(const std::string &chunks) { pngChunks_ = chunks; }
    void KeepJpegSegments(const std::string &segments) { jpegSegments_ = segments; }
    /* What was reduced, one line each. */
    const std::vector<std::string> &Notes() const { return notes_; }
    /* Adds bytes as they are (a file copied unchanged, a JPEG turned
       losslessly); the only content of the file. */
    bool AddBytes(const std::string &bytes, std::string *error);
    /* Puts the file in place. */
    bool Commit(std::string *error);
    OutputFormat Format() const { return format_; }

private:
    struct State;
    void Note(const std::string &note);
    bool AddHeld(Pix *page, std::string *error);
    State *state_;
    std::string pngChunks_, jpegSegments_;
    std::vector<std::string> notes_;
    OutputFormat format_ = OutputFormat::kUnknown;
    int pages_ = 0;
};

/* Writes one page to `path` in the format its extension names (or
   `format`), as PageWriter does. False with *error set. */
bool WritePage(const std::string &path, Pix *page, std::string *error,
               OutputFormat format = OutputFormat::kUnknown);

/* The whole chunks of `type` ("iCCP") in a PNG file's bytes. */
std::string PngChunks(const std::string &png, const char *type);

/* True when `path` names a TIFF file by its extension. */
bool HasTiffExtension(const std::string &path);

} // namespace nvcli

#endif
