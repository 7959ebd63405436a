/* jpeg_file.h -- a JPEG file's own bytes: its EXIF orientation, its
   metadata segments, and turning it without re-encoding

  A camera or phone stores its picture as the sensor saw it and says in the
  EXIF Orientation tag (1 to 8) how a viewer must show it; nvorient reads
  the page as a viewer shows it. The eight values are the turns and mirror
  images of a rectangle: here each is "mirror left to right first or not,
  then so many clockwise quarter turns" (PageTransform).

  TurnJpegLosslessly moves the compressed blocks with libjpeg-turbo's
  lossless transform (what jpegtran does), so the picture is not decoded
  and encoded again; that is exact only when the turn needs no partial
  block at the picture's edges (TJXOPT_PERFECT), and the caller re-encodes
  when it is not.
*/
#ifndef NVORIENT_CLI_JPEG_FILE_H
#define NVORIENT_CLI_JPEG_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

struct Pix;

namespace nvcli {

/* Mirror left to right (when mirror), then `turns` clockwise quarter turns. */
struct PageTransform {
    bool mirror = false;
    int turns = 0; /* 0 to 3 */
    bool Identity() const { return !mirror && turns == 0; }
};

/* What EXIF orientation `value` (1 to 8; others count as 1) asks of the
   stored picture to show it. */
PageTransform ExifTransform(int value);

/* `first`, then `turns` more clockwise quarter turns. */
PageTransform ThenTurn(PageTransform first, int turns);

/* The page with the transform applied; the resolution follows the axes.
   Null when memory ran out. */
Pix *ApplyTransform(Pix *page, PageTransform transform);

/* The EXIF Orientation of a JPEG file's bytes, 1 when it has none. *at
   (when given) gets the byte offset of the tag's value, 0 when none. */
int JpegExifOrientation(const std::string &jpeg, size_t *at = nullptr);

/* Sets the EXIF Orientation tag, where there is one, to 1 (as stored). */
void ResetJpegExifOrientation(std::string *jpeg);

/* The APP1 (EXIF, XMP) and APP2 (ICC profile) segments of a JPEG, as
   they are, in their order. */
std::string JpegMetadataSegments(const std::string &jpeg);

/* `jpeg` with `segments` put after its SOI and JFIF (APP0) segments, and
   its own APP1 and APP2 segments dropped. */
std::string WithJpegSegments(const std::string &jpeg, const std::string &segments);

/* The result of a lossless turn. */
enum class LosslessResult {
    kDone,     /* *out holds the turned file, every marker kept */
    kPartial,  /* the size is not a multiple of the block: not exact */
    kFailed    /* libjpeg-turbo refused the file (*error says why) */
};

/* The memory a lossless turn of `jpeg` takes at its peak: the page's DCT
   coefficients twice (2 bytes each; what is read and what is written), and
   the file's bytes in and out. 0 when the header cannot be read. */
int64_t LosslessTurnBytes(const std::string &jpeg);

/* Turns `jpeg` by `transform` without re-encoding. *blockWidth and
   *blockHeight get the size of the file's block (its MCU), 8 or 16. */
LosslessResult TurnJpegLosslessly(const std::string &jpeg, PageTransform transform,
                                  std::string *out, int *blockWidth, int *blockHeight,
                                  std::string *error);

} // namespace nvcli

#endif
