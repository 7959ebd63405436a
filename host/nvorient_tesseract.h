/* nvorient_tesseract.h -- a host for nvorient over Tesseract 5

  The two callbacks that AutoOrient needs, over Tesseract's LSTM models:

    TessHostRecognize   (a RecognizeProc) reads the request's 1-bit image:
                        byDirection 0 with the language's horizontal model as
                        one block of horizontal text, byDirection 1 with its
                        "_vert" model as one vertical block (a sample meant
                        to be a line often holds parts of two or three), and
                        reports every recognised
                        symbol through the request's result sink;
    TessHostBlockImage  (a BlockImageProc) measures and draws the text lines
                        of a page layout made by TessHostAnalysePage.

  TessHostAnalysePage runs Tesseract's layout analysis on a page and gives
  both a PageLayout for the fallback pass and TextBlock records for
  AutoOrient's block-driven sampling.

  Distances. Each symbol is reported with wCode = wCandidateCode = its UTF-16
  code (symbols outside the Basic Multilingual Plane are not reported: half
  a surrogate pair is no character) and byDistance from Tesseract's symbol
  confidence c (0 to 100):

      distance = min(100, 8 * (100 - c)), raised by the factor want / n when
      the reading has n < want = 0.8 * L / T symbols (L the length of the
      image along its line, T its thickness across: about as many square
      glyphs as fit), then clamped to 1..254.

  An image without ink, or whose ink is a lone glyph (no evidence of
  orientation in any turn), reports nothing.

  A glyph cut by either end of the image is left out before reading. The
  mapping is calibrated for AutoOrient's low threshold set (highThresholds
  0). Typical mean distances on clean 300-dpi lines: about 10 for the right
  turn, 55 to 100 for the wrong ones.

  An image that comes out the same as one read before, once trimmed and
  framed for Tesseract, reports what that reading reported without being
  read again (Tesseract's readings do not depend on the ones before them).

  Engines are loaded once and reused. They belong to a host state: the
  process's default one, which TessHostInit prepares, or one made by
  TessHostCreateState. Every function here works with the calling thread's
  current state (TessHostUseState; the default one until a thread chooses).
  A state is used by one thread at a time; different states may be used on
  different threads at once. AutoOrient is not re-entrant.
*/
#ifndef NVORIENT_TESSERACT_H
#define NVORIENT_TESSERACT_H

#include <nvorient.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Chooses the language (e.g. "jpn", "chi_sim", "chi_tra", "kor") and loads
   its horizontal and vertical models from tessdataDir (null: TESSDATA_PREFIX
   or Debian's folder), the two side by side on threads of their own.
   Returns 0 on success; otherwise writes a one-line reason into message
   (when not null) and returns -1. The same as TessHostStartInit followed
   by TessHostFinishInit. */
int TessHostInit(const char *language, const char *tessdataDir, char *message,
                 size_t messageSize);

/* The first half of TessHostInit: checks that the language's data is there
   and starts loading its models on threads of their own, then returns, so
   that the caller can decode its first page meanwhile. Returns -1 with a
   reason in message when a model's file is missing (known at once), else
   0. The loads are finished by TessHostFinishInit, or by the first
   TessHostRecognize, which then returns -1 when they failed. A process
   must not fork while they run: finish them first. */
int TessHostStartInit(const char *language, const char *tessdataDir, char *message,
                      size_t messageSize);

/* Waits for the loads that TessHostStartInit started. Returns 0 when every
   model loaded (at once when they already have); otherwise -1 with a
   one-line reason in message ("Tesseract cannot load PATH": a file that
   is not a model, or a damaged one), and the host stays uninitialised. */
int TessHostFinishInit(char *message, size_t messageSize);

/* The resolution of the pages to come (dpi); the readings pass it on to
   Tesseract. Default 300. */
void TessHostSetResolution(int32_t dpi);

/* Reading ahead (on by default; off in a new state when the environment
   variable NVORIENT_READ_AHEAD is 0): a sample's image that TessHostRecognize
   reads afresh is taken for the first of its four turns, and the three
   others are read as well, the two of the other direction on a second
   thread beside it, so that the library's next three requests find them
   read. The readings are the same either way; reading ahead spends no
   more work when the library asks for the four turns (as its four-way
   test does), but uses a second core for part of the time. Off: one
   thread, each image read when it is asked for. Returns the setting it
   replaces (1 on, 0 off). A reading ahead may still be under way when
   TessHostRecognize returns (until the sample's next turn is asked for, or
   the state ends): a process that forks and goes on reading in the child
   should fork before its first reading, as the command's workers do. */
int TessHostSetReadAhead(int on);

/* Tesseract's OpenMP threads (process-wide). 1: each reading runs
   Tesseract's parallel loops on the thread that reads, alone; 0: on
   OpenMP's threads, as OMP_THREAD_LIMIT allows. Unless set here, 1 when
   OMP_THREAD_LIMIT is unset at the host's first reading, else 0. Returns
   the setting it replaces. See openmp_threads.h for why. */
int TessHostSetOwnThreads(int on);

/* The 16 bytes TessHostRecognize hands the result sink with each symbol as
   pAux: the symbol's first code point and Tesseract's confidence in it and
   in its word (0 to 100). The library copies them and never looks inside;
   a caller that wraps the sink may read them. */
typedef struct TessHostSymbolAux {
    uint32_t codePoint;
    float confidence;
    float wordConfidence;
    uint32_t reserved;
} TessHostSymbolAux;

/* RecognizeProc. Returns the number of symbols reported, -1 when the
   request is unusable or the host is not initialised. */
int32_t TessHostRecognize(RecogRequest *pRequest);

/* BlockImageProc over a layout from TessHostAnalysePage. In phase 0 it
   writes the size of line nItemIndex of text block nBlockIndex (plus a small
   margin) into pBlockImage; in phase 1 it copies the line from the page into
   pBlockImage->ppRows and sets byDirection (0 horizontal, 1 vertical).
   Returns 0, or -1 for a layout it did not make or indices out of range
   (phase 0 then writes a size of 0 x 0). */
int32_t TessHostBlockImage(PageLayout *pLayout, RecogRequest *pPageRequest, int32_t nBlockIndex,
                           int32_t nItemIndex, RecogRequest *pBlockImage, uint8_t byPhase);

/* The result of one layout analysis. */
typedef struct TessHostLayout TessHostLayout;

/* Runs Tesseract's layout analysis on a 1-bit page (row table, set bit =
   ink). The layout keeps the row table pointer (its PageLayout's page
   image): the rows must outlive it. Returns null when out of memory. */
TessHostLayout *TessHostAnalysePage(uint8_t **ppRows, int32_t nWidth, int32_t nHeight,
                                    int32_t dpi);

/* The PageLayout record for AutoOrientParams.pLayout. */
PageLayout *TessHostPageLayout(TessHostLayout *pLayout);

/* The layout's blocks as TextBlock records (byKind 0 horizontal text, 1
   vertical text, 2 not text), valid while the layout lives. */
const TextBlock *TessHostTextBlocks(const TessHostLayout *pLayout, int32_t *pnCount);

/* The rectangle of line nItemIndex of layout block nBlockIndex in page
   pixels (without the margin that TessHostBlockImage adds). Returns 0, or
   -1 when there is no such line. */
int TessHostItemRect(const TessHostLayout *pLayout, int32_t nBlockIndex, int32_t nItemIndex,
                     OrientRect *pRect);

void TessHostFreeLayout(TessHostLayout *pLayout);

/* One text block around the page's glyph-sized ink (connected pieces of
   1/60 to 1 inch at dpi; specks, pictures, frames and rules left out), of
   kind 0 when the ink is at least as wide as high, else 1: for a page of a
   line or two, too little for AutoOrient's own sampling and often for
   Tesseract's layout analysis, it lets the library cut whole lines. The
   number of those pieces goes to *pnPieces (when not null): a few dozen
   at most on such a page, thousands on a page of text. Returns 0 and fills
   *pBlock, 1 when the page has no such ink, -1 for bad arguments or when
   out of memory. */
int TessHostInkBlock(uint8_t **ppRows, int32_t nWidth, int32_t nHeight, int32_t dpi,
                     TextBlock *pBlock, int32_t *pnPieces);

/* The lines of the glyph-sized ink (as TessHostInkBlock takes it) whose
   middles lie inside pBlock: rows of glyphs for a block of kind 0, columns
   for kind 1, in reading order (rows from the top, columns from the
   right), each the rectangle around its pieces, ends included. Pieces much
   thicker across the lines than the glyphs (a frame, a rule) are left
   out. Writes at most nMax of them into pLines and returns how many there
   are, or -1 for bad arguments (a block of another kind) or when out of
   memory. */
int32_t TessHostInkLines(uint8_t **ppRows, int32_t nWidth, int32_t nHeight, int32_t dpi,
                         const TextBlock *pBlock, OrientRect *pLines, int32_t nMax);

/* A layout of one text block, pBlock, whose items are its ink lines
   (TessHostInkLines; direction the block's kind), for a page that
   Tesseract's layout analysis finds no text on: with it, AutoOrient's
   fallback pass draws and tests the lines of the block as it does those
   of Tesseract's layout (TessHostBlockImage, TessHostItemRect and
   TessHostTextBlocks work on it). At most nMaxLines lines, the first in
   reading order. The rows must outlive the layout. Null for bad
   arguments, when the block holds no line, or when out of memory. */
TessHostLayout *TessHostInkLayout(uint8_t **ppRows, int32_t nWidth, int32_t nHeight,
                                  int32_t dpi, const TextBlock *pBlock, int32_t nMaxLines);

/* The number of those glyph-sized pieces, as TessHostInkBlock counts them,
   found row by row and counted no further than nLimit + 1: a page of text
   is known to have more than a few dozen after its first lines. Returns
   that number (nLimit + 1 meaning "more than nLimit"), or -1 for bad
   arguments or when out of memory. */
int32_t TessHostGlyphPieces(uint8_t **ppRows, int32_t nWidth, int32_t nHeight, int32_t dpi,
                            int32_t nLimit);

/* Frees every engine of the current state. */
void TessHostShutdown(void);

/* A host state of its own: its language, data folder, resolution and
   engines. */
typedef struct TessHostState TessHostState;

/* Makes a state for `language` and loads its models as TessHostInit does.
   Null on failure, with a one-line reason in message (when not null). */
TessHostState *TessHostCreateState(const char *language, const char *tessdataDir, char *message,
                                   size_t messageSize);

/* Makes `state` the calling thread's current state (null: the process's
   default state). Returns the state that was current (null: the default). */
TessHostState *TessHostUseState(TessHostState *state);

/* Ends the state's engines and frees it; the calling thread goes back to
   the default state when it was current there. */
void TessHostDestroyState(TessHostState *state);

#ifdef __cplusplus
}
#endif

#endif
