/* reading_cache.h -- the readings of images the host has handed Tesseract

  A page asks for the same reading more than once: two passes cut the same
  line with a different strip of white beside it, or with a cut glyph at an
  end that the host leaves out anyway, and after trimming and framing the
  host hands Tesseract the very image it read before. Tesseract reads an
  image the same way every time (a reading does not depend on the ones
  before it), so such a reading is answered from here, symbol for symbol
  what Tesseract would report again.

  An entry is known by the engine, the direction it was read in and the
  image exactly as handed over: its size, resolution and every pixel (the
  pixels are kept and compared, not only their hash). The cache keeps the
  latest kCachedReadings readings of at most kCachedImageBytes of images in
  all, and forgets the oldest first. It belongs to one host state and is
  used by one thread at a time, like the state's engines.
*/
#ifndef NVORIENT_HOST_READING_CACHE_H
#define NVORIENT_HOST_READING_CACHE_H

#include "line_reader.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

struct Pix;
namespace tesseract {
class TessBaseAPI;
}

namespace nvhost {

/* Readings kept: a page makes a median of 16 and at most about 130. */
const size_t kCachedReadings = 256;

/* Pixels kept, in bytes of 1-bit images: a line of a 300-dpi page is about
   4 KB; an image larger than this is never kept. */
const size_t kCachedImageBytes = 8u << 20;

class ReadingCache {
public:
    /* The reading of `pix` (1 bit, as handed to Tesseract) by `engine` in
       direction `vertical`, when it is kept; null otherwise. Counts a hit
       or a miss. */
    const LineReading *Find(const tesseract::TessBaseAPI *engine, bool vertical, Pix *pix);

    /* Keeps `reading` of `pix`. Nothing is kept when memory runs out. */
    void Add(const tesseract::TessBaseAPI *engine, bool vertical, Pix *pix, const LineReading &reading);

    /* Forgets every reading (the engines they came from are ending). */
    void Clear();

    /* Off: Find finds nothing and Add keeps nothing, and what is kept
       stays for when it is on again (on by default). */
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

    size_t Size() const { return entries_.size(); }
    size_t ImageBytes() const { return bytes_; }
    int64_t Hits() const { return hits_; }
    int64_t Misses() const { return misses_; }

private:
    struct Entry {
        const tesseract::TessBaseAPI *engine = nullptr;
        bool vertical = false;
        int32_t width = 0, height = 0, resolution = 0;
        uint64_t hash = 0;
        std::vector<uint32_t> words; /* the pixels, bits beyond the width cleared */
        LineReading reading;
    };
    std::deque<Entry> entries_; /* oldest first */
    size_t bytes_ = 0;
    int64_t hits_ = 0, misses_ = 0;
    bool enabled_ = true;
};

} // namespace nvhost

#endif
