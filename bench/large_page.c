/* large_page.c -- writes a large page for the memory measurements

     large_page SOURCE OUT SIDE DPI [TURNS]

   SOURCE (any page Leptonica reads) is scaled up to fill a SIDE x SIDE
   square (aspect kept, centred on white), as colour, and written to OUT in
   the format its extension names (.jpg: quality 90; .png; .tif: LZW) with
   a resolution of DPI (0: none in the file), turned TURNS quarter turns
   clockwise (default 0). So a 300-dpi A4 page at
   SIDE 15000 becomes a page of the same text at about 1280 dpi. */
#include <leptonica/allheaders.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: large_page SOURCE OUT SIDE DPI [TURNS]\n");
        return 2;
    }
    const int side = atoi(argv[3]), dpi = atoi(argv[4]);
    PIX *src = pixRead(argv[1]);
    if (!src || side <= 0) {
        fprintf(stderr, "large_page: cannot read %s\n", argv[1]);
        return 1;
    }
    PIX *colour = pixRotateOrth(src, argc == 6 ? atoi(argv[5]) % 4 : 0);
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
        rc = pixWrite(argv[2], page, IFF_TIFF_LZW);
    if (rc != 0) fprintf(stderr, "large_page: cannot write %s\n", argv[2]);
    pixDestroy(&src);
    pixDestroy(&colour);
    pixDestroy(&big);
    pixDestroy(&page);
    return rc != 0;
}
