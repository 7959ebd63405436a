// Decoding a TIFF page a few rows at a time, with libtiff.
#include "tiff_stream.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace nvcli {

namespace {

// libtiff's messages are not shown: the caller says what failed.
int Quiet(TIFF *, void *, const char *, const char *, va_list) { return 1; }

TIFF *OpenTiff(const std::string &path) {
    TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, Quiet, nullptr);
    // "m": read, not mapped, so the file's bytes are not held as the page's.
    TIFF *tif = TIFFOpenExt(path.c_str(), "rm", opts);
    TIFFOpenOptionsFree(opts);
    return tif;
}

struct TiffCloser {
    TIFF *tif;
    ~TiffCloser() {
        if (tif) TIFFClose(tif);
    }
};

// How the rows of a page come out of libtiff.
enum class Route {
    kNone,         // not streamed
    kScanlines,    // one or two samples a pixel, in strips: TIFFReadScanline
    kTiles,        // the same in tiles: TIFFReadTile, a row of tiles at a time
    kRgbScanlines, // 8-bit RGB in strips: TIFFReadScanline
    kRgba,         // other colour: TIFFRGBAImageGet, a band of strips or tiles at a time
};

struct Page {
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, spp = 0, comp = 0, planar = PLANARCONFIG_CONTIG;
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr; // the colour map, owned by libtiff
    bool invert = false;   // photometric: 1-bit min-is-black or 8-bit min-is-white
    bool tiled = false;
    uint32_t unitRows = 0; // rows of a strip or a tile
    uint32_t tileWidth = 0;
    int32_t xres = 0, yres = 0;
    const char *text = nullptr;
    Route route = Route::kNone;
};

// The resolution as Leptonica reads it (0 when missing or unbelievable).
void ReadResolution(TIFF *tif, Page *p) {
    uint16_t unit = RESUNIT_INCH;
    float x = 0, y = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) != 0;
    const bool hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) != 0;
    if (!hasX && !hasY) return;
    if (!hasX) x = y;
    else if (!hasY) y = x;
    if (std::isnan(x) || std::isnan(y) || x < 0 || y < 0 || x > (1L << 29) || y > (1L << 29)) return;
    const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    p->xres = static_cast<int32_t>(scale * x + 0.5);
    p->yres = static_cast<int32_t>(scale * y + 0.5);
}

// Leptonica's name for the page's compression.
int32_t InputFormat(uint16_t comp) {
    switch (comp) {
    case COMPRESSION_CCITTFAX4: return IFF_TIFF_G4;
    case COMPRESSION_CCITTFAX3: return IFF_TIFF_G3;
    case COMPRESSION_CCITTRLE: return IFF_TIFF_RLE;
    case COMPRESSION_PACKBITS: return IFF_TIFF_PACKBITS;
    case COMPRESSION_LZW: return IFF_TIFF_LZW;
    case COMPRESSION_ADOBE_DEFLATE: return IFF_TIFF_ZIP;
    case COMPRESSION_JPEG: return IFF_TIFF_JPEG;
    default: return IFF_TIFF;
    }
}

// Reads the current directory; p->route stays kNone for what is left to
// Leptonica. False when the directory has no size.
bool Describe(TIFF *tif, Page *p) {
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p->w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p->h) ||
        p->w < 1 || p->h < 1)
        return false;
    uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p->comp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p->bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p->spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p->planar);
    p->tiled = TIFFIsTiled(tif) != 0;
    ReadResolution(tif, p);
    TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &p->text);
    const bool hasMap = TIFFGetField(tif, TIFFTAG_COLORMAP, &p->red, &p->green, &p->blue) != 0;
    if (!hasMap) p->red = p->green = p->blue = nullptr;
    if (p->tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &p->tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &p->unitRows);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &p->unitRows);
    }
    p->unitRows = std::min(std::max<uint32_t>(p->unitRows, 1), p->h);

    // What Leptonica refuses, or reads in a way that needs the whole page.
    const uint16_t bps = p->bps, spp = p->spp;
    if (format != SAMPLEFORMAT_UINT || p->comp == COMPRESSION_OJPEG) return true;
#if defined(COMPRESSION_WEBP)
    if (p->comp == COMPRESSION_WEBP) return true;
#endif
    if (bps != 1 && bps != 2 && bps != 4 && bps != 8 && bps != 16) return true;
    if (spp < 1 || spp > 4 || (spp == 2 && bps != 8) || (spp >= 3 && bps < 8)) return true;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && orientation != ORIENTATION_TOPLEFT)
        return true;
    if (hasMap && (spp != 1 || bps == 1 || bps > 8)) return true;
    if (p->tiled && (p->tileWidth == 0 || p->tileWidth % 16 != 0)) return true;
    if (!p->tiled) {
        // Leptonica's check of the scanline's size against the pixels'.
        const int64_t tiffbpl = TIFFScanlineSize64(tif);
        const int64_t packed = (static_cast<int64_t>(bps) * spp * p->w + 7) / 8;
        if (tiffbpl != packed && std::llabs(2 * tiffbpl - packed) > 8 &&
            std::llabs(3 * tiffbpl - 2 * packed) > 8)
            return true;
    }
    if (spp == 1 && !hasMap) {
        uint16_t photometric = 0;
        if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
            const bool fax = p->comp == COMPRESSION_CCITTFAX3 || p->comp == COMPRESSION_CCITTFAX4 ||
                             p->comp == COMPRESSION_CCITTRLE || p->comp == COMPRESSION_CCITTRLEW;
            photometric = fax ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
        }
        p->invert = (bps == 1 && photometric == PHOTOMETRIC_MINISBLACK) ||
                    (bps == 8 && photometric == PHOTOMETRIC_MINISWHITE);
    }
    if (spp <= 2) {
        if (spp == 2 && p->planar != PLANARCONFIG_CONTIG) return true;
        p->route = p->tiled ? Route::kTiles : Route::kScanlines;
        return true;
    }
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (!p->tiled && spp == 3 && bps == 8 && photometric == PHOTOMETRIC_RGB &&
        p->planar == PLANARCONFIG_CONTIG) {
        p->route = Route::kRgbScanlines;
        return true;
    }
    char message[1024];
    if (p->unitRows <= static_cast<uint32_t>(kMaxBandRows) && TIFFRGBAImageOK(tif, message))
        p->route = Route::kRgba;
    return true;
}

inline l_uint32 Rgba(l_uint32 r, l_uint32 g, l_uint32 b, l_uint32 a) {
    return r << L_RED_SHIFT | g << L_GREEN_SHIFT | b << L_BLUE_SHIFT | a << L_ALPHA_SHIFT;
}

// A row of one or two samples a pixel, as Leptonica puts it in `line`
// (cleared). `src` may be inverted in place.
void ConvertSamples(const Page &p, uint8_t *src, size_t bytes, l_uint32 *line) {
    if (p.spp == 2) {
        for (uint32_t x = 0; x < p.w; ++x) line[x] = Rgba(src[2 * x], src[2 * x], src[2 * x], src[2 * x + 1]);
        return;
    }
    if (p.invert) {
        // Inverted over the page's width only, as pixInvert does.
        const size_t bits = static_cast<size_t>(p.w) * p.bps;
        for (size_t j = 0; j < bits / 8; ++j) src[j] = static_cast<uint8_t>(~src[j]);
        if (bits % 8) src[bits / 8] ^= static_cast<uint8_t>(0xff00 >> (bits % 8));
    }
    if (p.bps == 16) {
        const size_t samples = bytes / 2;
        for (size_t j = 0; j < samples; ++j) {
            uint16_t v;
            std::memcpy(&v, src + 2 * j, 2);
            SET_DATA_TWO_BYTES(line, j, v);
        }
        return;
    }
    for (size_t j = 0; j < bytes; ++j) SET_DATA_BYTE(line, j, src[j]);
}

// The rows of a page of strips, read one at a time.
bool ReadScanlines(TIFF *tif, const Page &p, BandReducer *b) {
    const tmsize_t size = TIFFScanlineSize(tif);
    if (size <= 0) return false;
    const size_t wpl = static_cast<size_t>(pixGetWpl(b->band));
    // At most a row of the page's words is kept, as Leptonica copies.
    const size_t keep = std::min(static_cast<size_t>(size), 4 * wpl);
    std::vector<uint8_t> row(std::max(static_cast<size_t>(size), 4 * wpl));
    for (uint32_t y = 0; y < p.h; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) return false;
        l_uint32 *line = BandRow(b, static_cast<int32_t>(y));
        if (!line) continue;
        if (p.route == Route::kRgbScanlines) {
            const uint8_t *s = row.data();
            for (uint32_t x = 0; x < p.w; ++x) line[x] = Rgba(s[3 * x], s[3 * x + 1], s[3 * x + 2], 0);
        } else {
            ConvertSamples(p, row.data(), keep, line);
        }
        if (!BandRowDone(b, static_cast<int32_t>(y))) return false;
    }
    return true;
}

// The rows of a tiled page of one or two samples a pixel, a row of tiles
// at a time.
bool ReadTiles(TIFF *tif, const Page &p, BandReducer *b) {
    const tmsize_t tileSize = TIFFTileSize(tif), tileRow = TIFFTileRowSize(tif);
    if (tileSize <= 0 || tileRow <= 0) return false;
    const size_t rowBytes = (static_cast<size_t>(p.w) * p.bps * p.spp + 7) / 8;
    const size_t wpl = static_cast<size_t>(pixGetWpl(b->band));
    const size_t keep = std::min(rowBytes, 4 * wpl);
    std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
    std::vector<uint8_t> rows(static_cast<size_t>(p.unitRows) * std::max(rowBytes, 4 * wpl));
    const size_t stride = rows.size() / p.unitRows;
    for (uint32_t y0 = 0; y0 < p.h; y0 += p.unitRows) {
        const uint32_t n = std::min(p.unitRows, p.h - y0);
        for (uint32_t x0 = 0; x0 < p.w; x0 += p.tileWidth) {
            if (TIFFReadTile(tif, tile.data(), x0, y0, 0, 0) < 0) return false;
            const size_t at = static_cast<size_t>(x0) * p.bps * p.spp / 8;
            const size_t bytes = std::min(static_cast<size_t>(tileRow), rowBytes - at);
            for (uint32_t r = 0; r < n; ++r)
                std::memcpy(&rows[r * stride + at], &tile[r * static_cast<size_t>(tileRow)], bytes);
        }
        for (uint32_t r = 0; r < n; ++r) {
            const int32_t y = static_cast<int32_t>(y0 + r);
            l_uint32 *line = BandRow(b, y);
            if (!line) continue;
            ConvertSamples(p, &rows[r * stride], keep, line);
            if (!BandRowDone(b, y)) return false;
        }
    }
    return true;
}

// The rows of a colour page through libtiff's RGBA conversion (what
// TIFFReadRGBAImageOriented does for the whole page), a band of whole
// strips or tiles at a time.
bool ReadRgba(TIFF *tif, const Page &p, BandReducer *b) {
    TIFFRGBAImage img;
    char message[1024];
    if (!TIFFRGBAImageBegin(&img, tif, 0, message)) return false;
    img.req_orientation = ORIENTATION_TOPLEFT;
    const uint32_t bandRows = p.unitRows;
    std::vector<uint32_t> raster;
    bool ok = true;
    try {
        raster.resize(static_cast<size_t>(p.w) * bandRows);
    } catch (const std::bad_alloc &) {
        b->outOfMemory = true;
        ok = false;
    }
    for (uint32_t y0 = 0; ok && y0 < p.h; y0 += bandRows) {
        const uint32_t n = std::min(bandRows, p.h - y0);
        img.row_offset = static_cast<int>(y0);
        img.col_offset = 0;
        if (!TIFFRGBAImageGet(&img, raster.data(), p.w, n)) {
            ok = false;
            break;
        }
        for (uint32_t r = 0; ok && r < n; ++r) {
            const int32_t y = static_cast<int32_t>(y0 + r);
            l_uint32 *line = BandRow(b, y);
            if (!line) continue;
            const uint32_t *s = &raster[static_cast<size_t>(r) * p.w];
            for (uint32_t x = 0; x < p.w; ++x)
                line[x] = Rgba(TIFFGetR(s[x]), TIFFGetG(s[x]), TIFFGetB(s[x]),
                               p.spp == 4 ? TIFFGetA(s[x]) : 0);
            ok = BandRowDone(b, y);
        }
    }
    TIFFRGBAImageEnd(&img);
    return ok;
}

} // namespace

bool ReadTiffLayout(const std::string &path, int32_t index, TiffLayout *layout) {
    TiffCloser tiff{OpenTiff(path)};
    if (!tiff.tif || index < 0 || !TIFFSetDirectory(tiff.tif, static_cast<tdir_t>(index))) return false;
    Page p;
    if (!Describe(tiff.tif, &p)) return false;
    layout->width = static_cast<int32_t>(std::min<uint32_t>(p.w, 0x7fffffff));
    layout->height = static_cast<int32_t>(std::min<uint32_t>(p.h, 0x7fffffff));
    layout->depth = p.red ? 8 : p.spp == 1 ? p.bps : 32;
    layout->xres = p.xres;
    layout->yres = p.yres;
    layout->tiled = p.tiled;
    layout->streamed = p.route != Route::kNone;
    return true;
}

Pix *ReadTiffPage(const std::string &path, int32_t index, int32_t reduction, BandReduction reduce,
                  RowDecode *status, const BandSink *sink) {
    TiffCloser tiff{OpenTiff(path)};
    *status = RowDecode::kDamaged;
    if (!tiff.tif || index < 0 || !TIFFSetDirectory(tiff.tif, static_cast<tdir_t>(index))) return nullptr;
    Page p;
    if (!Describe(tiff.tif, &p)) return nullptr;
    if (p.route == Route::kNone || p.w > 0x7fffffff || p.h > 0x7fffffff ||
        p.w < static_cast<uint32_t>(reduction) || p.h < static_cast<uint32_t>(reduction)) {
        *status = RowDecode::kNotRowByRow;
        return nullptr;
    }
    const int32_t depth = p.spp == 1 ? p.bps : 32;
    if (sink && (reduction != 1 || !sink->accepts(depth))) {
        *status = RowDecode::kNotRowByRow;
        return nullptr;
    }
    BandReducer b;
    if (!StartBands(&b, static_cast<int32_t>(p.w), static_cast<int32_t>(p.h), depth, reduction, reduce,
                    sink)) {
        *status = RowDecode::kOutOfMemory;
        return nullptr;
    }
    PIX *band = b.band;
    if (p.spp == 2 || p.spp == 4) pixSetSpp(band, 4);
    if (p.red) {
        PIXCMAP *cmap = pixcmapCreate(p.bps);
        for (int i = 0; cmap && i < (1 << p.bps); ++i)
            pixcmapAddColor(cmap, p.red[i] >> 8, p.green[i] >> 8, p.blue[i] >> 8);
        if (!cmap || pixSetColormap(band, cmap) != 0) {
            FreeBands(&b);
            *status = RowDecode::kOutOfMemory;
            return nullptr;
        }
    }
    pixSetXRes(band, p.xres);
    pixSetYRes(band, p.yres);
    pixSetInputFormat(band, InputFormat(p.comp));
    if (p.text) pixSetText(band, p.text);
    bool read = false;
    switch (p.route) {
    case Route::kScanlines:
    case Route::kRgbScanlines: read = ReadScanlines(tiff.tif, p, &b); break;
    case Route::kTiles: read = ReadTiles(tiff.tif, p, &b); break;
    case Route::kRgba: read = ReadRgba(tiff.tif, p, &b); break;
    case Route::kNone: break;
    }
    PIX *page = nullptr;
    const BandsEnd end = EndBands(&b, read, &page);
    *status = end == BandsEnd::kOutOfMemory ? RowDecode::kOutOfMemory
              : end == BandsEnd::kDamaged   ? RowDecode::kDamaged
                                            : RowDecode::kDone;
    return page;
}

} // namespace nvcli
