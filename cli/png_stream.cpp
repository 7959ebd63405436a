// Decoding a PNG page row by row into a reduced copy, with libpng.
//
// libpng reports an error by longjmp to the setjmp of the function that
// called it. Every function here that calls libpng sets that point itself,
// keeps no C++ object with a destructor alive across it, and keeps whatever
// it needs after a jump in memory reached through a pointer (the Reader and
// the Bands), never in a local that changes after the setjmp.
#include "png_stream.h"

#include "band_reducer.h"

#include <leptonica/allheaders.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nvcli {

namespace {

// libpng's messages are not shown: the caller says what failed.
void StopOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// How one decoded row becomes a row of Leptonica's page.
enum class RowKind {
    kSamples,      // one sample a pixel, no transparency: the bytes as they are
    kGreyAlpha,    // 8-bit grey with alpha: RGBA, the grey in red, green and blue
    kColour,       // 8-bit RGB or RGBA
    kMapAlpha1,    // 1-bit colour map with a tRNS chunk: RGBA
    kMapAlpha8,    // 8-bit colour map with a tRNS chunk: RGBA
};

struct Header {
    png_uint_32 width, height;
    int bitDepth, colourType, interlace, channels;
    bool trns;
    png_uint_32 xppm, yppm;
};

struct Reader {
    FILE *fp;
    png_structp png;
    png_infop info;
};

void CloseReader(Reader *r) {
    if (r->png) png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, nullptr);
    if (r->fp) std::fclose(r->fp);
    r->png = nullptr;
    r->info = nullptr;
    r->fp = nullptr;
}

// Opens the file and reads everything before the pixels. False when libpng
// refuses the file (the Reader still needs CloseReader).
bool OpenReader(const char *path, Reader *r, Header *h) {
    r->fp = std::fopen(path, "rb");
    r->png = nullptr;
    r->info = nullptr;
    if (!r->fp) return false;
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning);
    if (!r->png) return false;
    r->info = png_create_info_struct(r->png);
    if (!r->info) return false;
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_init_io(r->png, r->fp);
    png_read_info(r->png, r->info);
    h->width = png_get_image_width(r->png, r->info);
    h->height = png_get_image_height(r->png, r->info);
    h->bitDepth = png_get_bit_depth(r->png, r->info);
    h->colourType = png_get_color_type(r->png, r->info);
    h->interlace = png_get_interlace_type(r->png, r->info);
    h->channels = png_get_channels(r->png, r->info);
    h->trns = png_get_valid(r->png, r->info, PNG_INFO_tRNS) != 0;
    h->xppm = png_get_x_pixels_per_meter(r->png, r->info);
    h->yppm = png_get_y_pixels_per_meter(r->png, r->info);
    return true;
}

// Leptonica's conversion of pixels a metre to pixels an inch.
int32_t PixelsAnInch(png_uint_32 ppm) {
    return static_cast<int32_t>(static_cast<float>(ppm) / 39.37 + 0.5);
}

bool IsPalette(const Header &h) { return h.colourType == PNG_COLOR_TYPE_PALETTE; }

// The kind of the header's rows, false when they are not streamed.
bool KindOf(const Header &h, RowKind *kind) {
    if (h.interlace != PNG_INTERLACE_NONE) return false;
    if (h.channels == 1 && !h.trns) {
        // 1-bit: a colour map's depth follows its colours, and Leptonica
        // turns grey around (ink is 1 in its pages).
        if (h.bitDepth == 1) return false;
        *kind = RowKind::kSamples;
        return true;
    }
    if (h.channels == 1 && IsPalette(h) && (h.bitDepth == 1 || h.bitDepth == 8)) {
        *kind = h.bitDepth == 1 ? RowKind::kMapAlpha1 : RowKind::kMapAlpha8;
        return true;
    }
    if (h.bitDepth != 8) return false;
    if (h.channels == 2) {
        *kind = RowKind::kGreyAlpha;
        return true;
    }
    if (h.channels == 3 || h.channels == 4) {
        *kind = RowKind::kColour;
        return true;
    }
    return false;
}

// The depth and samples a pixel of the page Leptonica makes.
void PageFormat(const Header &h, RowKind kind, int32_t *depth, int32_t *spp) {
    if (kind == RowKind::kSamples) {
        *depth = h.bitDepth;
        *spp = 1;
    } else {
        *depth = 32;
        *spp = kind == RowKind::kColour ? h.channels : 4;
    }
}

inline l_uint32 Rgba(l_uint32 r, l_uint32 g, l_uint32 b, l_uint32 a) {
    return r << L_RED_SHIFT | g << L_GREEN_SHIFT | b << L_BLUE_SHIFT | a << L_ALPHA_SHIFT;
}

// Everything the decoding holds: plain data, freed by FreeRows.
struct Bands {
    RowKind kind = RowKind::kSamples;
    int32_t width = 0;
    png_bytep row = nullptr;       // one decoded row
    size_t rowBytes = 0;
    PIXCMAP *cmap = nullptr;       // the palette, for kMapAlpha*
    png_bytep trans = nullptr;     // owned by libpng
    int numTrans = 0;
    int maxIndex = 0;              // the largest colour index met, for kSamples with a palette
    BandReducer page;              // the rows, reduced as they come
};

void FreeRows(Bands *b) {
    std::free(b->row);
    b->row = nullptr;
    pixcmapDestroy(&b->cmap);
    FreeBands(&b->page);
}

// Row `src` as Leptonica puts it in `line` (cleared).
void ConvertRow(const Bands *b, const png_byte *src, l_uint32 *line) {
    const int32_t w = b->width;
    switch (b->kind) {
    case RowKind::kSamples:
        for (size_t j = 0; j < b->rowBytes; ++j) SET_DATA_BYTE(line, j, src[j]);
        break;
    case RowKind::kGreyAlpha:
        for (int32_t x = 0; x < w; ++x) line[x] = Rgba(src[2 * x], src[2 * x], src[2 * x], src[2 * x + 1]);
        break;
    case RowKind::kColour:
        if (b->rowBytes == static_cast<size_t>(w) * 4)
            for (int32_t x = 0; x < w; ++x)
                line[x] = Rgba(src[4 * x], src[4 * x + 1], src[4 * x + 2], src[4 * x + 3]);
        else
            for (int32_t x = 0; x < w; ++x) line[x] = Rgba(src[3 * x], src[3 * x + 1], src[3 * x + 2], 0);
        break;
    case RowKind::kMapAlpha1:
    case RowKind::kMapAlpha8:
        for (int32_t x = 0; x < w; ++x) {
            const int index = b->kind == RowKind::kMapAlpha8 ? src[x] : (src[x >> 3] >> (7 - (x & 7))) & 1;
            l_int32 r = 0, g = 0, bl = 0;
            pixcmapGetColor(b->cmap, index, &r, &g, &bl);
            const l_uint32 a = index < b->numTrans ? b->trans[index] : 255;
            line[x] = Rgba(static_cast<l_uint32>(r), static_cast<l_uint32>(g), static_cast<l_uint32>(bl), a);
        }
        break;
    }
}

// The largest index in a row of `w` colour indices of `bits` bits.
int RowMaxIndex(const png_byte *src, int32_t w, int bits) {
    int most = 0;
    const int mask = (1 << bits) - 1;
    for (int32_t x = 0; x < w; ++x) {
        const size_t bit = static_cast<size_t>(x) * bits;
        most = std::max(most, (src[bit / 8] >> (8 - bits - bit % 8)) & mask);
    }
    return most;
}

// Reads what the rows need: their length, the palette and its
// transparency. False on a libpng error, or colour-mapped transparency
// without its array (a whole read refuses that too).
bool PrepareRows(Reader *r, const Header &h, Bands *b) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_read_update_info(r->png, r->info);
    b->rowBytes = png_get_rowbytes(r->png, r->info);
    if (IsPalette(h)) {
        png_colorp palette = nullptr;
        int colours = 0;
        png_get_PLTE(r->png, r->info, &palette, &colours);
        b->cmap = pixcmapCreate(h.bitDepth);
        for (int i = 0; b->cmap && palette && i < colours; ++i)
            pixcmapAddColor(b->cmap, palette[i].red, palette[i].green, palette[i].blue);
    }
    if (b->kind == RowKind::kMapAlpha1 || b->kind == RowKind::kMapAlpha8) {
        png_get_tRNS(r->png, r->info, &b->trans, &b->numTrans, nullptr);
        if (!b->trans || !b->cmap) return false;
    }
    return true;
}

// Decodes every row (and the chunks after them, as a whole read does),
// keeping those of whole blocks. False on a libpng error or when out of
// memory (b->page.outOfMemory).
bool DecodeRows(Reader *r, png_uint_32 height, Bands *b) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(r->png, b->row, nullptr);
        if (b->kind == RowKind::kSamples && pixGetColormap(b->page.band))
            b->maxIndex = std::max(b->maxIndex, RowMaxIndex(b->row, b->width, pixGetDepth(b->page.band)));
        const int32_t used = static_cast<int32_t>(y);
        l_uint32 *line = BandRow(&b->page, used);
        if (!line) continue;
        ConvertRow(b, b->row, line);
        if (!BandRowDone(&b->page, used)) return false;
    }
    png_read_end(r->png, r->info);
    return true;
}

} // namespace

bool ReadPngLayout(const std::string &path, PngLayout *layout) {
    Reader r;
    Header h;
    const bool read = OpenReader(path.c_str(), &r, &h);
    CloseReader(&r);
    if (!read) return false;
    RowKind kind = RowKind::kSamples;
    layout->rowByRow = KindOf(h, &kind);
    layout->width = static_cast<int32_t>(std::min<png_uint_32>(h.width, 0x7fffffff));
    layout->height = static_cast<int32_t>(std::min<png_uint_32>(h.height, 0x7fffffff));
    if (IsPalette(h)) layout->depth = 8;
    else layout->depth = h.channels == 1 ? h.bitDepth : 32;
    layout->xres = PixelsAnInch(h.xppm);
    layout->yres = PixelsAnInch(h.yppm);
    return true;
}

Pix *ReadPngReduced(const std::string &path, int32_t reduction, BandReduction reduce,
                    RowDecode *status, const BandSink *sink) {
    Reader r;
    Header h;
    if (!OpenReader(path.c_str(), &r, &h)) {
        CloseReader(&r);
        *status = RowDecode::kDamaged;
        return nullptr;
    }
    Bands b;
    if (!KindOf(h, &b.kind) || reduction < 1 || h.width > 0x7fffffff || h.height > 0x7fffffff ||
        h.width < static_cast<png_uint_32>(reduction) || h.height < static_cast<png_uint_32>(reduction)) {
        CloseReader(&r);
        *status = RowDecode::kNotRowByRow;
        return nullptr;
    }
    b.width = static_cast<int32_t>(h.width);
    int32_t depth = 0, spp = 0;
    PageFormat(h, b.kind, &depth, &spp);
    if (sink && (reduction != 1 || !sink->accepts(depth))) {
        CloseReader(&r);
        *status = RowDecode::kNotRowByRow;
        return nullptr;
    }
    if (!PrepareRows(&r, h, &b)) {
        FreeRows(&b);
        CloseReader(&r);
        *status = RowDecode::kDamaged;
        return nullptr;
    }
    b.row = static_cast<png_bytep>(std::malloc(b.rowBytes ? b.rowBytes : 1));
    if (StartBands(&b.page, b.width, static_cast<int32_t>(h.height), depth, reduction, reduce, sink)) {
        PIX *band = b.page.band;
        pixSetSpp(band, spp);
        if (b.kind == RowKind::kSamples && b.cmap) {
            pixSetColormap(band, b.cmap); // the band owns it now
            b.cmap = nullptr;
        }
        pixSetXRes(band, PixelsAnInch(h.xppm));
        pixSetYRes(band, PixelsAnInch(h.yppm));
        pixSetInputFormat(band, IFF_PNG);
    }
    if (!b.row || !b.page.band) {
        FreeRows(&b);
        CloseReader(&r);
        *status = RowDecode::kOutOfMemory;
        return nullptr;
    }
    bool decoded = DecodeRows(&r, h.height, &b);
    CloseReader(&r);
    // A whole read refuses an index past the colour map.
    if (decoded && pixGetColormap(b.page.band) &&
        b.maxIndex >= pixcmapGetCount(pixGetColormap(b.page.band)))
        decoded = false;
    PIX *out = nullptr;
    const BandsEnd end = EndBands(&b.page, decoded, &out);
    FreeRows(&b);
    *status = end == BandsEnd::kOutOfMemory ? RowDecode::kOutOfMemory
              : end == BandsEnd::kDamaged   ? RowDecode::kDamaged
                                            : RowDecode::kDone;
    return out;
}

} // namespace nvcli
