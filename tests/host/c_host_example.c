/* The README's example of calling AutoOrient with the Tesseract host, as a
   C program: the host's header is plain C, and the example does what it
   says on a sample page.

     c_host_example PAGE.tif EXPECTED-CODE */
#include <nvorient.h>
#include <nvorient_tesseract.h>

#include <leptonica/allheaders.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Once per process: loads jpn and jpn_vert. */
static int init_host(void) {
    char why[256];
    return TessHostInit("jpn", NULL, why, sizeof why);
}

/* rows: height pointers to 1-bit rows, MSB first, set bit = ink */
static int32_t orient_page(uint8_t **rows, int32_t width, int32_t height, int32_t dpi) {
    TessHostSetResolution(dpi);
    TessHostLayout *layout = TessHostAnalysePage(rows, width, height, dpi);
    AutoOrientParams p = {0};
    p.nWidth = width;
    p.nHeight = height;
    p.ppRows = rows;
    p.nXRes = p.nYRes = dpi;
    p.pfnRecognize = TessHostRecognize;
    p.pfnBlockImage = TessHostBlockImage;
    p.pLayout = TessHostPageLayout(layout);
    int32_t status = AutoOrient(&p, 0);
    TessHostFreeLayout(layout);
    return status == 0 ? p.nOrientation : -1; /* clockwise quarter turns */
}

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    PIX *pix = pixRead(argv[1]);
    if (!pix || pixGetDepth(pix) != 1 || init_host() != 0) return 2;
    /* Leptonica's 1-bit rows hold the same bits in native-endian words. */
    PIX *bytes = pixEndianByteSwapNew(pix);
    const int32_t w = pixGetWidth(bytes), h = pixGetHeight(bytes);
    uint8_t **rows = malloc(sizeof *rows * (size_t)h);
    for (int32_t y = 0; y < h; ++y)
        rows[y] = (uint8_t *)(pixGetData(bytes) + (size_t)y * (size_t)pixGetWpl(bytes));
    const int32_t code = orient_page(rows, w, h, 300);
    printf("%s: orientation %d\n", argv[1], code);
    free(rows);
    pixDestroy(&bytes);
    pixDestroy(&pix);
    TessHostShutdown();
    return code == atoi(argv[2]) ? 0 : 1;
}
