/* large_page.c -- writes a large page for the memory measurements

     large_page SOURCE OUT SIDE DPI [TURNS [TIFF]]

   SOURCE (any page Leptonica reads) is scaled up to fill a SIDE x SIDE
   square (aspect kept, centred on white), as colour, and written to OUT in
   the format its extension names (.jpg: quality 90; .png; .tif: LZW) with
   a resolution of DPI (0: none in the file), turned TURNS quarter turns
   clockwise (default 0). So a 300-dpi A4 page at
   SIDE 15000 becomes a page of the same text at about 1280 dpi.

   TIFF (for .tif) names the kind of TIFF page: lzw (colour, the default),
   none (colour, uncompressed), grey (8-bit grey, LZW), g4 (1 bit, G4) or
   tiled (colour, LZW, in tiles of 256 x 256, written with libtiff). */
#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Colour in tiles of 256 x 256, LZW, with libtiff (Leptonica writes strips). */
static int WriteTiled(const char *path, PIX *page, int dpi) {
    const uint32_t w = (uint32_t)pixGetWidth(page), h = (uint32_t)pixGetHeight(page), t = 256;
    TIFF *tif = TIFFOpen(path, "w");
    unsigned char *tile = malloc((size_t)t * t * 3);
    if (!tif || !tile) {
        if (tif) TIFFClose(tif);
        free(tile);
        return 1;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, t);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, t);
    if (dpi > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, (float)dpi);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, (float)dpi);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    int rc = 0;
    for (uint32_t y0 = 0; !rc && y0 < h; y0 += t)
        for (uint32_t x0 = 0; !rc && x0 < w; x0 += t) {
            memset(tile, 255, (size_t)t * t * 3);
            for (uint32_t y = 0; y < t && y0 + y < h; ++y)
                for (uint32_t x = 0; x < t && x0 + x < w; ++x) {
                    l_int32 r, g, b;
                    pixGetRGBPixel(page, (l_int32)(x0 + x), (l_int32)(y0 + y), &r, &g, &b);
                    unsigned char *px = tile + 3 * ((size_t)y * t + x);
                    px[0] = (unsigned char)r;
                    px[1] = (unsigned char)g;
                    px[2] = (unsigned char)b;
                }
            rc = TIFFWriteTile(tif, tile, x0, y0, 0, 0) < 0;
        }
    free(tile);
    TIFFClose(tif);
    return rc;
}

static int WriteTiffKind(const char *path, PIX *page, const char *kind, int dpi) {
    if (!strcmp(kind, "lzw")) return pixWrite(path, page, IFF_TIFF_LZW);
    if (!strcmp(kind, "none")) return pixWrite(path, page, IFF_TIFF);
    if (!strcmp(kind, "tiled")) return WriteTiled(path, page, dpi);
    PIX *grey = pixConvertRGBToLuminance(page);
    PIX *bw = grey && !strcmp(kind, "g4") ? pixThresholdToBinary(grey, 160) : NULL;
    int rc = 1;
    if (!strcmp(kind, "grey") && grey) rc = pixWrite(path, grey, IFF_TIFF_LZW);
    else if (bw) {
        pixSetResolution(bw, dpi, dpi);
        rc = pixWrite(path, bw, IFF_TIFF_G4);
    } else fprintf(stderr, "large_page: unknown TIFF kind %s\n", kind);
    pixDestroy(&grey);
    pixDestroy(&bw);
    return rc;
}

int main(int argc, char **argv) {
    if (argc < 5 || argc > 7) {
        fprintf(stderr, "usage: large_page SOURCE OUT SIDE DPI [TURNS [lzw|none|grey|g4|tiled]]\n");
        return 2;
    }
    const int side = atoi(argv[3]), dpi = atoi(argv[4]);
    PIX *src = pixRead(argv[1]);
    if (!src || side <= 0) {
        fprintf(stderr, "large_page: cannot read %s\n", argv[1]);
        return 1;
    }
    PIX *colour = pixRotateOrth(src, argc >= 6 ? atoi(argv[5]) % 4 : 0);
    pixDestroy(&src);
    src = colour;
    colour = pixConvertTo32(src);
    const float f = (float)side / (float)(pixGetWidth(colour) > pixGetHeight(colour)
                                              ? pixGetWidth(colour) : pixGetHeight(colour));
    PIX *big = pixScale(colour, f, f);
    PIX *page = pixCreate(side, side, 32);
    if (!big || !page) {
        fprintf(stderr, "large_page: out of memory\n");
        return 1;
    }
    pixSetAllArbitrary(page, 0xffffff00);
    pixRasterop(page, (side - pixGetWidth(big)) / 2, (side - pixGetHeight(big)) / 2,
                pixGetWidth(big), pixGetHeight(big), PIX_SRC, big, 0, 0);
    pixSetResolution(page, dpi, dpi);
    const char *ext = strrchr(argv[2], '.');
    l_int32 rc = 1;
    if (ext && (!strcmp(ext, ".jpg") || !strcmp(ext, ".jpeg")))
        rc = pixWriteJpeg(argv[2], page, 90, 0);
    else if (ext && !strcmp(ext, ".png"))
        rc = pixWrite(argv[2], page, IFF_PNG);
    else if (ext && (!strcmp(ext, ".tif") || !strcmp(ext, ".tiff")))
        rc = WriteTiffKind(argv[2], page, argc == 7 ? argv[6] : "lzw", dpi);
    if (rc != 0) fprintf(stderr, "large_page: cannot write %s\n", argv[2]);
    pixDestroy(&src);
    pixDestroy(&colour);
    pixDestroy(&big);
    pixDestroy(&page);
    return rc != 0;
}
