/* page_io.h -- reading pages from image files and writing them back

  PNG, TIFF (also multi-page, G4 and tiled), JPEG and PNM, and whatever
  else the installed Leptonica reads. TIFF, PNG and binary PNM pages are
  decoded a few rows at a time by the row decoders (tiff_stream.h,
  png_stream.h, pnm_stream.h) into the very pixels Leptonica makes of them;
  the rest goes through Leptonica whole. A page's size, and the memory it
  needs, are checked from the file's header before any pixel is decoded, so
  an absurd page is refused without allocating for it.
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

/* The memory one page may take while nvorient decodes, searches and turns
   it: kPageMemoryMB, or half the machine's memory when that is less, or
   what NVORIENT_PAGE_MEMORY_MB says (in MB). A page that would need more is
   refused before it is decoded, with a message saying so (the command's
   exit status 6), instead of the process being killed for lack of memory.
   What a page needs (DecodedPageBytes: its pixels as decoded, w x h at 1,
   2, 4, 8 or 16 bits for grey and colour maps, 32 for colour):
   - detect: the detection copy (at most kDetectionPixels at 32 bits) for a
     page read in pieces (JPEG, and what the row decoders read); else the
     page, twice over while Leptonica decodes it (once for JPEG);
   - fix: the turned page (a grey or colour page read in pieces is turned as
     it is decoded), or the page and the turned page; a JPEG turned without
     re-encoding: twice its DCT coefficients (2 bytes each). */
const int64_t kPageMemoryMB = 4096;
const char *const kPageMemoryVariable = "NVORIENT_PAGE_MEMORY_MB";

/* The limit in bytes. */
int64_t PageMemoryLimit();

/* True when `bytes` for one page are within PageMemoryLimit(); else false
   with *error saying so (and *tooLarge set, when given). */
bool WithinPageMemory(int64_t bytes, std::string *error, bool *tooLarge = nullptr);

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
   with *error set when the page is unreadable or too large: larger than
   kMaxPageSide or kMaxPagePixels, past the page memory limit, or memory ran
   out (then *tooLarge is set, when given). The caller destroys the Pix. */
Pix *ReadPage(const ImageFile &file, int32_t index, std::string *error, bool *tooLarge = nullptr);

/* The bytes page `index`'s pixels take decoded, from its header (0 when it
   cannot be read); *inRows: the row decoders read it (tiff_stream.h,
   png_stream.h); *depth (when given): its bits a pixel as decoded. */
int64_t DecodedPageBytes(const ImageFile &file, int32_t index, bool *inRows, int32_t *depth = nullptr);

/* Decodes page `index` as ReadPage does, but a page the row decoders read
   (see tiff_stream.h, png_stream.h) goes to `sink` band by band, and
   *page is null; any other page comes whole in *page (the caller destroys
   it). False with *error set as ReadPage (the sink may have had bands). */
struct BandSink;
bool ReadPageInBands(const ImageFile &file, int32_t index, const BandSink &sink, Pix **page,
                     std::string *error, bool *tooLarge = nullptr);

/* The copy of a page the search works on. Tesseract reads a line at its
   network's height whatever the line's size in pixels, so a page finer
   than the recogniser needs costs binarising, layout analysis and memory
   and buys no better reading. The detection copy is the page reduced by a
   power of two (JPEG pages while they are decoded, by the decoder's own
   scaled inverse DCT; TIFF, PNG and binary PNM pages band by band as they
   are decoded; others right after decoding; all but JPEG by averaging
   2 x 2 pixels per halving):
   - a grey or colour page of a known resolution as far as it stays at
     kLeastWorkingDpi or finer;
   - any grey or colour page further while it has more than
     kDetectionPixels pixels (at most kMaxReduction), so that a huge page
     is searched in bounded memory, whether its resolution is known or not.
   1-bit pages are kept as they are: at most kMaxPagePixels / 8 bytes, and
   reducing them thickens or breaks thin strokes. Lengths found on the copy
   (its resolution, the samples' rectangles) times the reduction are the
   page's own. */
const int32_t kLeastWorkingDpi = 200;
const int64_t kDetectionPixels = 16LL * 1000 * 1000;
const int32_t kMaxReduction = 8;

/* The reduction (1, 2, 4 or 8) of the detection copy of a w x h page of
   `depth` bits a pixel (after its colour map, if any) whose resolution is
   `dpi` (0 when unknown). */
int32_t DetectionReduction(int32_t w, int32_t h, int32_t depth, int32_t dpi);

/* Decodes page `index` as ReadPage does, as its detection copy: reduced by
   *reduction, its resolution divided by it. `dpi` is the page's resolution
   when the user gave it (0: the file's, when ResolutionKnown). A JPEG, TIFF,
   PNG or binary PNM page is never held at full size when it is reduced, so
   its memory stays bounded (the reduced copy and a few rows; the kinds the
   row decoders leave to Leptonica are decoded whole); the peak of other
   formats is their decoded page. The copy's pixels are those ReducePage
   makes of ReadPage's page. Null with *error (and *tooLarge) set as
   ReadPage. */
Pix *ReadDetectionPage(const ImageFile &file, int32_t index, int32_t dpi, int32_t *reduction,
                       std::string *error, bool *tooLarge = nullptr);

/* `page` reduced by `reduction` (1, 2, 4 or 8): grey and colour by
   averaging (depth 8 or 32 after, transparency put on white), 1 bit by
   setting a pixel where any of its 2 x 2 is set. The resolution is divided
   by the reduction (none when it cannot be believed, see resolution.h).
   Null when out of memory. */
Pix *ReducePage(Pix *page, int32_t reduction);

/* A page with transparency as a viewer shows it, on white paper (the colour
   under a transparent pixel is often black); other pages as they are.
   Null when out of memory. */
Pix *OnWhite(Pix *page);

/* How grey and colour pages become 1-bit:
   kOtsu     Otsu's threshold after background normalisation: robust to
             uneven lighting, and fast;
   kSauvola  Sauvola's local threshold over a window about a glyph wide:
             keeps faint print, also on a scan whose paper lies in the
             scanner's dark background (where kOtsu loses the text to the
             frame), at about twice the cost. */
enum class Binarisation { kOtsu, kSauvola };

/* A 1-bit copy of the page, ink as set bits: 1-bit pages as they are, grey
   and colour pages binarised by `method`, the bars of barcodes then
   cleared from them (EraseBarcodes; a page with no barcode comes out as
   without it, bit for bit). Only the photographs and grey scans: every
   barcode that turned a page wrong was on one (a ticket, a label
   photographed), and finding a page's pieces costs some 13 ms on a 1-bit
   page at 200 dpi, which a 1-bit page otherwise spends nothing on here.
   Null when out of memory. */
Pix *BinarisePage(Pix *page, Binarisation method = Binarisation::kOtsu);

/* Clears the bars of barcodes from a 1-bit page (ink as set bits): runs
   of at least kBarcodeBars bars side by side, a bar a component at least
   kBarAspect times as long as it is wide and kBarLeastLength pixels long,
   those of a run overlapping along their length by kBarOverlap of the
   shorter and within kBarLengthRatio of each other's length, no more than
   kBarGapRatio of their length apart nor kBarGapWidths of the wider's
   width (the underlines of a page's lines are bars too, a line apart);
   across or along the page. Tesseract
   reads a barcode turned a quarter as a line of CJK glyphs (a run of
   strokes like 川 or 目), cleanly, and a label's or a ticket's one such
   vote turned photographs of them wrong. Returns how many bars it
   cleared. */
int32_t EraseBarcodes(Pix *binaryPage);
constexpr int32_t kBarcodeBars = 8;
constexpr int32_t kBarAspect = 4;
constexpr int32_t kBarLeastLength = 12;
constexpr double kBarOverlap = 0.8;
constexpr double kBarLengthRatio = 0.75;
constexpr double kBarGapRatio = 0.5;
constexpr int32_t kBarGapWidths = 6;

/* `page` twice as wide and high, with no resolution of its own (its
   file's, doubled, would be believed where the file's was not): 1-bit
   pages by repeating pixels, others by linear interpolation. Null when out
   of memory. */
Pix *EnlargePage(Pix *page);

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
    /* Adds the bytes of the file at `path` as they are, read a piece at a
       time (a file copied unchanged); the only content of the file. */
    bool AddFileBytes(const std::string &path, std::string *error);
    /* Puts the file in place. */
    bool Commit(std::string *error);
    OutputFormat Format() const { return format_; }

private:
    struct State;
    void Note(const std::string &note);
    bool AddHeld(Pix *page, std::string *error);
    bool AddPieces(const char *const *pieces, const size_t *sizes, int count, std::string *error);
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
