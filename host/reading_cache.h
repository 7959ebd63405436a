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

  Readings ahead: the library reads every sample in four quarter turns, one
  after the other, and once trimmed and framed each turn is the image of
  the one before turned a quarter. While the host reads the first turn with
  one model, the cache can have the two turns of the other direction read
  with the other model on a thread of its own (ReadAhead). An image asked
  for while it is being read ahead waits for that thread (Find), and a
  reading ahead that nobody asks for is kept like any other. The thread
  uses only its engine, the images it was given and its own readings; the
  cache's owner never uses that engine until the thread has been joined
  (ReadingWith, Settle).
*/
#ifndef NVORIENT_HOST_READING_CACHE_H
#define NVORIENT_HOST_READING_CACHE_H

#include "line_reader.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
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

/* Reads `pix` (as handed to Tesseract) with `engine` in direction
   `vertical` into `reading`'s symbols; false when nothing could be read (it
   is then not kept). */
using ReadImageFn = std::function<bool(tesseract::TessBaseAPI *engine, bool vertical, Pix *pix,
                                       LineReading *reading)>;

class ReadingCache {
public:
    ReadingCache() = default;
    ReadingCache(const ReadingCache &) = delete;
    ReadingCache &operator=(const ReadingCache &) = delete;
    ~ReadingCache(); /* waits for a reading ahead */

    /* The reading of `pix` (1 bit, as handed to Tesseract) by `engine` in
       direction `vertical`, when it is kept; null otherwise. Counts a hit
       or a miss. */
    const LineReading *Find(const tesseract::TessBaseAPI *engine, bool vertical, Pix *pix);

    /* Whether the reading of `pix` is kept or being read ahead; counts
       nothing. */
    bool Has(const tesseract::TessBaseAPI *engine, bool vertical, Pix *pix) const;

    /* Keeps `reading` of `pix`. Nothing is kept when memory runs out. */
    void Add(const tesseract::TessBaseAPI *engine, bool vertical, Pix *pix, const LineReading &reading);

    /* Starts reading those of `images` (taken over, destroyed when read)
       that are not kept yet with `engine` in direction `vertical`, on a
       thread of its own, through `read`. A reading ahead still under way
       is waited for first. False when nothing was started: every image is
       kept already, the cache is off, or no thread could be had. */
    bool ReadAhead(tesseract::TessBaseAPI *engine, bool vertical, std::vector<Pix *> images,
                   ReadImageFn read);

    /* Whether a reading ahead with `engine` may be under way: that engine
       must not be used before Settle. */
    bool ReadingWith(const tesseract::TessBaseAPI *engine) const;

    /* Waits for the reading ahead, if any, and keeps what it read. */
    void Settle();

    /* Forgets every reading (the engines they came from are ending); waits
       for a reading ahead first. */
    void Clear();

    /* Off: Find finds nothing and Add keeps nothing, and what is kept
       stays for when it is on again (on by default). */
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

    size_t Size() const { return entries_.size(); }
    size_t ImageBytes() const { return bytes_; }
    int64_t Hits() const { return hits_; }
    int64_t Misses() const { return misses_; }
    /* Images read ahead (started), and requests answered by one of them. */
    int64_t ReadAheadImages() const { return aheadImages_; }
    int64_t ReadAheadHits() const { return aheadHits_; }

private:
    struct Entry {
        const tesseract::TessBaseAPI *engine = nullptr;
        bool vertical = false;
        int32_t width = 0, height = 0, resolution = 0;
        uint64_t hash = 0;
        std::vector<uint32_t> words; /* the pixels, bits beyond the width cleared */
        LineReading reading;
        bool read = false;      /* read ahead: the thread could read it */
        bool readAhead = false; /* kept from a reading ahead */
    };
    /* The reading ahead under way: its thread writes only the entries'
       readings and `read`; everything else is set before it starts. */
    struct Ahead {
        const tesseract::TessBaseAPI *engine = nullptr;
        std::vector<Entry> entries;
        std::vector<Pix *> images;
        std::thread thread;
    };
    /* The key of `pix` into `e` (all but its reading); false for an image
       that is not 1 bit. */
    static bool MakeKey(const tesseract::TessBaseAPI *engine, bool vertical, Pix *pix, Entry *e);
    static bool SameKey(const Entry &a, const Entry &b);
    const Entry *Kept(const Entry &key) const;
    void Keep(Entry &&e);

    std::deque<Entry> entries_; /* oldest first */
    std::unique_ptr<Ahead> ahead_;
    int64_t aheadImages_ = 0, aheadHits_ = 0;
    size_t bytes_ = 0;
    int64_t hits_ = 0, misses_ = 0;
    bool enabled_ = true;
};

} // namespace nvhost

#endif
