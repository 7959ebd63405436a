/* A C program against the shared library: the header compiles as C11, and
   both exports are reachable and behave on a small image. */
#include <stdio.h>
#include <string.h>

#include "nvorient.h"

int main(void)
{
    /* 10 x 3 one-bit image, turned a quarter clockwise: 10 rows of 1 byte. */
    uint8_t src[3][2] = {{0xC0, 0x40}, {0x00, 0x00}, {0xFF, 0xC0}};
    uint8_t dst[10][2];
    uint8_t *srcRows[3] = {src[0], src[1], src[2]};
    uint8_t *dstRows[10];
    RotateOrientParams rp;
    AutoOrientParams ap;
    TextBlock none[1];
    int i;

    memset(dst, 0xAA, sizeof dst);
    for (i = 0; i < 10; ++i)
        dstRows[i] = dst[i];
    memset(&rp, 0, sizeof rp);
    rp.nWidth = 10;
    rp.nHeight = 3;
    rp.nBitCount = 1;
    rp.ppSrcRows = srcRows;
    rp.ppDstRows = dstRows;
    rp.nOrientation = 1;
    if (RotateOrientImage(&rp) != 0)
        return 1;
    /* dst(i, k) = src(2 - k, i): row 0 reads column 0 from the bottom up:
       1 (row 2), 0 (row 1), 1 (row 0) -> 101xxxxx with low bits clear. */
    if (dst[0][0] != 0xA0 || dst[9][0] != 0xA0 || dst[2][0] != 0x80 || dst[0][1] != 0xAA) {
        fprintf(stderr, "rotation: %02x %02x %02x %02x\n", dst[0][0], dst[9][0], dst[2][0], dst[0][1]);
        return 1;
    }

    /* A block array with no blocks: orientation 0, status 0 at once. */
    memset(&ap, 0, sizeof ap);
    ap.pBlocks = none;
    ap.nBlockCount = 0;
    ap.nOrientation = 3;
    if (AutoOrient(&ap, 0) != 0 || ap.nOrientation != 0) {
        fprintf(stderr, "early exit: orientation %d\n", (int)ap.nOrientation);
        return 1;
    }
    printf("nvorient %s: C API ok\n", NVORIENT_VERSION);
    return 0;
}
