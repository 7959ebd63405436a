/* nvorient.h -- interface of the nvorient library, version 0.1.0

  nvorient tells which of the four quarter turns makes a scanned page of
  East Asian text readable, and turns images by quarter turns.

  The library has two exports:

    AutoOrient         gets a 1-bit page, its resolution, optionally the
                       host's text blocks, and two callbacks into the host's
                       OCR engine. It cuts single text lines out of the page,
                       has the host's recogniser read each of them in the four
                       quarter turns, scores every reading by its mean
                       recognition distance, votes, and reports the
                       orientation code 0 to 3 with a status.

    RotateOrientImage  turns a 1-, 8- or 24-bit image by such a code into a
                       buffer of the caller.

  The library does not recognise characters itself and reads or writes no
  files; everything it needs arrives with the call. The one thing it reads
  from its environment is NVORIENT_KERNELS (portable, sse2 or avx2), which
  forces one set of the image-turning kernels for testing; every set gives
  the same bytes, and without it the fastest that the processor runs is
  used.

  Orientation code: 0 to 3, the number of clockwise quarter turns (seen with
  row 0 at the top) after which the page reads best. Code 1 moves the top
  edge to the right edge, 2 turns the page upside down, 3 moves the top edge
  to the left edge. RotateOrientImage with code d applies exactly that turn,
  so a host puts a page upright by passing the code AutoOrient found.

  Bi-level images: one row pointer per scan line, row 0 the top row. Pixel x
  of a row is the bit 0x80 >> (x % 8) of byte x / 8 (most significant bit
  first); a set bit is ink.

  ABI. Every record below crosses the boundary between the library and the
  host in memory, so its layout is part of the interface. The layouts are
  fixed for the 64-bit data models (LP64 on Linux, LLP64 on Windows): int32
  of 4 bytes, pointers of 8 bytes, little-endian. All fields use fixed-width
  types, and static asserts at the end of this header check every size and
  offset, so the header fails to compile where the layout would differ.
  Fields named reserved* are carried, never read by the library.

  Threads. Each AutoOrient call keeps the state of its search in a record of
  its own, made on entry and gone on return; the library holds no state
  between calls and takes no locks. AutoOrient may therefore run on any
  number of threads at once, each call with its own parameter record, page
  and host callbacks (the callbacks of concurrent calls run concurrently on
  their callers' threads). A host must still not call AutoOrient again from
  inside its own callbacks. RotateOrientImage uses no library state and may
  run at any time on any thread.

  Memory. AutoOrient frees everything it allocates before it returns, on
  every path, and reports running out of memory through its status; no C++
  exception ever leaves either export. RotateOrientImage allocates nothing.
*/

#ifndef NVORIENT_H
#define NVORIENT_H

#include <stddef.h>
#include <stdint.h>

#define NVORIENT_VERSION "0.1.0"
#define NVORIENT_VERSION_MAJOR 0
#define NVORIENT_VERSION_MINOR 1
#define NVORIENT_VERSION_PATCH 0
#define NVORIENT_VERSION_NUM 0x0100 /* 0xMmp: major, minor, patch */

#if defined(_WIN32) && !defined(NVORIENT_STATIC)
#  if defined(NVORIENT_BUILDING)
#    define NVORIENT_API __declspec(dllexport)
#  else
#    define NVORIENT_API __declspec(dllimport)
#  endif
#elif defined(NVORIENT_BUILDING) && defined(__GNUC__)
#  define NVORIENT_API __attribute__((visibility("default")))
#else
#  define NVORIENT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A rectangle in pixels, both ends included: a rectangle of one pixel has
   left == right and top == bottom. 16 bytes. */
typedef struct OrientRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} OrientRect;

/* One text block found by the host's layout analysis. 20 bytes. */
typedef struct TextBlock {
    OrientRect rc;        /*  0: the block in page pixels */
    uint8_t byKind;       /* 16: 0 horizontal text, 1 vertical text, any other
                                 value: not text, never sampled */
    uint8_t reserved[3];  /* 17 */
} TextBlock;

/* The candidate block of a recognition result, as the host passes it to the
   result sink (third argument). The library reads wCandidateCode and
   byDistance only; the other bytes are the host's. 16 bytes. */
typedef struct RecogCandidate {
    uint16_t wCandidateCode; /*  0: code of the best candidate */
    uint8_t reserved1[8];    /*  2 */
    uint8_t byDistance;      /* 10: recognition distance, lower is closer;
                                    0 counts as "no distance" (see AutoOrient) */
    uint8_t reserved2[5];    /* 11 */
} RecogCandidate;

struct RecogRequest;
struct PageLayout;

/* Hooks that the library puts into every request. Each ignores its
   arguments and returns 1. Both x86-64 calling conventions (System V and
   Windows x64) leave the argument area to the caller, so a host may call a
   hook with any number of integer or pointer arguments; the four
   pointer-sized parameters declared here are for documentation only. */
typedef int32_t (*RecogHookProc)(void *pArg1, void *pArg2, void *pArg3,
                                 void *pArg4);

/* The library's result sink. The host calls it once for every recognised
   item, synchronously from inside its RecognizeProc (or BlockImageProc), and
   never after that call has returned:

     wCode       the item's code (UTF-16 code unit for a real host);
     pAuxInfo    16 bytes that the library copies and never interprets;
     pCandidate  16 bytes laid out as RecogCandidate;
     nArg4..6    not read by the library; pointer-sized so that whatever the
                 host puts in those three slots (integers or pointers) is
                 passed without harm in both conventions;
     pUserData   pUserData of the request in progress (the 7th argument: on
                 the stack in both conventions).

   Returns 1 when the item was stored, 0 when the library ran out of memory
   (the item is dropped, items stored before it are kept). */
typedef int32_t (*ResultSinkProc)(uint16_t wCode, const void *pAuxInfo,
                                  const void *pCandidate, intptr_t nArg4,
                                  intptr_t nArg5, intptr_t nArg6,
                                  void *pUserData);

/* A request to the host: a 1-bit image to read (RecognizeProc), the host's
   page (BlockImageProc's pageRequest), or the record through which the host
   measures and draws one layout item (BlockImageProc's blockImage).
   96 bytes. */
typedef struct RecogRequest {
    int32_t nWidth;         /*  0: width in pixels */
    int32_t nHeight;        /*  4: height, the number of rows */
    uint8_t **ppRows;       /*  8: nHeight row pointers, row 0 the top row;
                                   (nWidth + 7) / 8 bytes of a row count */
    OrientRect rcArea;      /* 16: (0, 0, nWidth - 1, nHeight - 1) */
    uint8_t byDirection;    /* 32: 0 lines run horizontally, 1 vertically,
                                   2 not given (page requests) */
    uint8_t bySubMode;      /* 33: always 0 */
    uint8_t reserved1[2];   /* 34: not set by the library */
    int32_t nOptionA;       /* 36: always 1 */
    int32_t nOptionB;       /* 40: always 0 */
    int32_t reserved2;      /* 44: not set by the library */
    void *pUserData;        /* 48: hand back as the sink's last argument */
    RecogHookProc pfnHook1; /* 56: answers 1 */
    RecogHookProc pfnHook2; /* 64: answers 1 */
    RecogHookProc pfnHook3; /* 72: answers 1 */
    ResultSinkProc pfnResultSink; /* 80: the library's result sink */
    void *pExtension;       /* 88: always null */
} RecogRequest;

/* The host's character recogniser. It reads the image of the request and
   reports every item through pRequest->pfnResultSink before it returns.
   Its result is not looked at. */
typedef int32_t (*RecognizeProc)(RecogRequest *pRequest);

/* The host's block-image function, used only when the sampling passes found
   no vote: the library asks the host to draw the items of its own layout
   blocks (types 2 and 18) and tests those. Two phases per item:

     byPhase 0  the host writes the item's width and height into nWidth and
                nHeight of pBlockImage;
     byPhase 1  the library has made a 1-bit bitmap of that size (its pixels
                not cleared) and put its row table into pBlockImage->ppRows;
                the host draws the item into it and writes byDirection
                (0 horizontal text, any other value vertical). It may lower
                nWidth and nHeight, never raise them.

   pLayout is the caller's pLayout unchanged; pPageRequest describes the
   host's page image (PageLayout fields) with byDirection 2. The library
   reads only nWidth, nHeight and byDirection of pBlockImage and writes only
   its ppRows. The result is not looked at. */
typedef int32_t (*BlockImageProc)(struct PageLayout *pLayout,
                                  RecogRequest *pPageRequest,
                                  int32_t nBlockIndex, int32_t nItemIndex,
                                  RecogRequest *pBlockImage, uint8_t byPhase);

/* The host's list of the items of one layout block. The library reads
   nItemCount only; the host's record may be longer. */
typedef struct LayoutItemList {
    uint8_t reserved1[48]; /*  0 */
    int32_t nItemCount;    /* 48 */
    uint8_t reserved2[4];  /* 52 */
} LayoutItemList;

/* One block of the host's page layout. 32 bytes. */
typedef struct LayoutBlock {
    uint8_t reserved1[16];   /*  0 */
    uint8_t byType;          /* 16: blocks of type 2 and 18 are sampled */
    uint8_t reserved2[7];    /* 17 */
    LayoutItemList *pItems;  /* 24 */
} LayoutBlock;

/* The host's page layout. The library reads only the fields named here,
   hands the address to BlockImageProc unchanged and never writes to it; the
   host's record may be longer. */
typedef struct PageLayout {
    uint8_t reserved1[48];        /*   0 */
    int32_t nPageWidth;           /*  48: width of the host's page image */
    int32_t nPageHeight;          /*  52: its height */
    uint8_t reserved2[8];         /*  56 */
    uint8_t **ppPageImageRows;    /*  64: its row table */
    uint8_t reserved3[216];       /*  72 */
    int32_t nLayoutBlockCount;    /* 288: entries at pLayoutBlocks */
    uint8_t reserved4[12];        /* 292 */
    LayoutBlock *pLayoutBlocks;   /* 304 */
} PageLayout;

/* The parameters of AutoOrient. 96 bytes, filled by the caller. AutoOrient
   copies the record at entry and reads the copy; of the caller's record it
   reads pLayout only and writes nOrientation only. */
typedef struct AutoOrientParams {
    int32_t nWidth;               /*  0: page width in pixels */
    int32_t nHeight;              /*  4: page height, the number of rows */
    uint8_t reserved1[8];         /*  8 */
    uint8_t **ppRows;             /* 16: nHeight row pointers, 1 bit/pixel */
    int32_t nXRes;                /* 24: horizontal resolution, dpi */
    int32_t nYRes;                /* 28: vertical resolution, dpi */
    int32_t nBlockCount;          /* 32: TextBlock records at pBlocks; also
                                         the seed of the sample search */
    int32_t reserved2;            /* 36 */
    TextBlock *pBlocks;           /* 40: the host's text blocks, or null */
    RecognizeProc pfnRecognize;   /* 48 */
    BlockImageProc pfnBlockImage; /* 56 */
    int32_t nOrientation;         /* 64: in: the answer when no rule decides;
                                         out: the orientation code 0 to 3 */
    int32_t reserved3;            /* 68 */
    uint8_t reserved4[16];        /* 72 */
    struct PageLayout *pLayout;   /* 88: the host's layout, or null */
} AutoOrientParams;

/* The statuses of AutoOrient. */
enum {
    NVORIENT_STATUS_OK = 0,              /* done (see nOrientation) */
    NVORIENT_STATUS_NO_SAMPLE = 1,       /* no sample of text was found */
    NVORIENT_STATUS_UNUSABLE = 2,        /* the record cannot be used */
    NVORIENT_STATUS_NO_MEMORY = 4,       /* out of memory */
    NVORIENT_STATUS_NO_MEMORY_BLOCKS = 29 /* out of memory choosing blocks */
};

/* Finds the orientation of the page in *pParams and writes it into
   pParams->nOrientation. highThresholds: 0 selects the low threshold set,
   any other value the high one (for recognisers whose distances run
   higher). Status:

     0   done; nOrientation holds the code found, or, when no rule decided,
         the caller's incoming value (or 0 after an agreement check);
     1   no sample of text was found on the page; also at once, without
         reading the page or calling the host, when the page has no row
         table or a width or height of 0 or less;
     2   the record cannot be used: pParams is null (nothing is written),
         or pfnRecognize is null (returned at once, nothing is read or
         called);
     4   out of memory;
     29  out of memory while choosing text blocks.

   Whenever the status is not 0, nOrientation is 0 (unless pParams is
   null). A non-null pBlocks with nBlockCount 0 returns 0 with orientation 0
   at once, before the checks of statuses 1 and 2. */
NVORIENT_API int32_t AutoOrient(AutoOrientParams *pParams,
                                uint16_t highThresholds);

/* The parameters of RotateOrientImage. 40 bytes. */
typedef struct RotateOrientParams {
    int32_t nWidth;         /*  0: source width in pixels */
    int32_t nHeight;        /*  4: source height, the number of rows */
    int32_t nBitCount;      /*  8: 1, 8 or 24 */
    int32_t reserved1;      /* 12 */
    uint8_t **ppSrcRows;    /* 16: nHeight source rows, row 0 the top */
    uint8_t **ppDstRows;    /* 24: destination rows, row 0 the top */
    int32_t nOrientation;   /* 32: clockwise quarter turns, 0 to 3 */
    int32_t reserved2;      /* 36 */
} RotateOrientParams;

/* Turns the source by nOrientation clockwise quarter turns into the
   destination. For codes 1 and 3 the destination has nWidth rows of nHeight
   pixels, for code 2 nHeight rows of nWidth pixels; exactly
   (pixels * nBitCount + 7) / 8 bytes of each destination row are written,
   the unused low bits of a 1-bit row's last byte as 0, and nothing beyond.
   Code 0, any other code and any other depth write nothing. Source and
   destination must not overlap. Returns 0 always. */
NVORIENT_API int32_t RotateOrientImage(const RotateOrientParams *pParams);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* Layout checks. */
#if defined(__cplusplus)
#  define NVORIENT_ASSERT_(c, m) static_assert(c, m)
#else
#  define NVORIENT_ASSERT_(c, m) _Static_assert(c, m)
#endif
#define NVORIENT_AT_(type, field, off) \
    NVORIENT_ASSERT_(offsetof(type, field) == (off), #type "." #field)

NVORIENT_ASSERT_(sizeof(void *) == 8, "nvorient's ABI is for 64-bit targets");
NVORIENT_ASSERT_(sizeof(OrientRect) == 16, "OrientRect");
NVORIENT_ASSERT_(sizeof(TextBlock) == 20, "TextBlock");
NVORIENT_AT_(TextBlock, byKind, 16);
NVORIENT_ASSERT_(sizeof(RecogCandidate) == 16, "RecogCandidate");
NVORIENT_AT_(RecogCandidate, wCandidateCode, 0);
NVORIENT_AT_(RecogCandidate, byDistance, 10);
NVORIENT_ASSERT_(sizeof(RecogRequest) == 96, "RecogRequest");
NVORIENT_AT_(RecogRequest, nWidth, 0);
NVORIENT_AT_(RecogRequest, nHeight, 4);
NVORIENT_AT_(RecogRequest, ppRows, 8);
NVORIENT_AT_(RecogRequest, rcArea, 16);
NVORIENT_AT_(RecogRequest, byDirection, 32);
NVORIENT_AT_(RecogRequest, bySubMode, 33);
NVORIENT_AT_(RecogRequest, nOptionA, 36);
NVORIENT_AT_(RecogRequest, nOptionB, 40);
NVORIENT_AT_(RecogRequest, pUserData, 48);
NVORIENT_AT_(RecogRequest, pfnHook1, 56);
NVORIENT_AT_(RecogRequest, pfnHook2, 64);
NVORIENT_AT_(RecogRequest, pfnHook3, 72);
NVORIENT_AT_(RecogRequest, pfnResultSink, 80);
NVORIENT_AT_(RecogRequest, pExtension, 88);
NVORIENT_AT_(LayoutItemList, nItemCount, 48);
NVORIENT_ASSERT_(sizeof(LayoutBlock) == 32, "LayoutBlock");
NVORIENT_AT_(LayoutBlock, byType, 16);
NVORIENT_AT_(LayoutBlock, pItems, 24);
NVORIENT_AT_(PageLayout, nPageWidth, 48);
NVORIENT_AT_(PageLayout, nPageHeight, 52);
NVORIENT_AT_(PageLayout, ppPageImageRows, 64);
NVORIENT_AT_(PageLayout, nLayoutBlockCount, 288);
NVORIENT_AT_(PageLayout, pLayoutBlocks, 304);
NVORIENT_ASSERT_(sizeof(AutoOrientParams) == 96, "AutoOrientParams");
NVORIENT_AT_(AutoOrientParams, nWidth, 0);
NVORIENT_AT_(AutoOrientParams, nHeight, 4);
NVORIENT_AT_(AutoOrientParams, ppRows, 16);
NVORIENT_AT_(AutoOrientParams, nXRes, 24);
NVORIENT_AT_(AutoOrientParams, nYRes, 28);
NVORIENT_AT_(AutoOrientParams, nBlockCount, 32);
NVORIENT_AT_(AutoOrientParams, pBlocks, 40);
NVORIENT_AT_(AutoOrientParams, pfnRecognize, 48);
NVORIENT_AT_(AutoOrientParams, pfnBlockImage, 56);
NVORIENT_AT_(AutoOrientParams, nOrientation, 64);
NVORIENT_AT_(AutoOrientParams, pLayout, 88);
NVORIENT_ASSERT_(sizeof(RotateOrientParams) == 40, "RotateOrientParams");
NVORIENT_AT_(RotateOrientParams, nBitCount, 8);
NVORIENT_AT_(RotateOrientParams, ppSrcRows, 16);
NVORIENT_AT_(RotateOrientParams, ppDstRows, 24);
NVORIENT_AT_(RotateOrientParams, nOrientation, 32);

#endif /* NVORIENT_H */
