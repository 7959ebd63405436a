// The host's readings by the image handed to Tesseract.
#include "reading_cache.h"

#include <leptonica/allheaders.h>

#include <exception>
#include <new>
#include <system_error>

namespace nvhost {

namespace {

// The pixels of a 1-bit Pix row by row, the bits beyond its width cleared
// (Leptonica leaves them as they happen to be).
bool PixWords(Pix *pix, std::vector<uint32_t> *out) {
    const l_int32 w = pixGetWidth(pix), h = pixGetHeight(pix), wpl = pixGetWpl(pix);
    const l_uint32 *data = pixGetData(pix);
    if (!data || w <= 0 || h <= 0 || pixGetDepth(pix) != 1) return false;
    // A row can be stored with more words than its width needs, so only the used ones are copied.
    // A width of 70 gives 3 words and a tail of 6, and the mask 0xFC000000 keeps the top 6 bits of
    // the last word. A tail of 0 is handled apart because shifting a 32-bit value by 32 is
    // undefined.
    const l_int32 used = (w + 31) / 32;
    const l_int32 tail = w % 32;
    const l_uint32 lastMask = tail ? ~0u << (32 - tail) : ~0u;
    out->resize(static_cast<size_t>(used) * static_cast<size_t>(h));
    for (l_int32 y = 0; y < h; ++y) {
        const l_uint32 *row = data + static_cast<size_t>(y) * wpl;
        uint32_t *to = out->data() + static_cast<size_t>(y) * used;
        for (l_int32 i = 0; i < used; ++i) to[i] = row[i];
        to[used - 1] &= lastMask;
    }
    return true;
}

uint64_t Hash(const std::vector<uint32_t> &words, int32_t w, int32_t h, int32_t res, bool vertical) {
    uint64_t hash = 1469598103934665603ULL; // FNV-1a over 32-bit words
    auto mix = [&hash](uint64_t v) {
        hash ^= v;
        hash *= 1099511628211ULL;
    };
    // The size is mixed in because the words alone do not fix it: 64 x 1 and 32 x 2 pixels both
    // fill two words. The engine is left out of the hash and compared in SameKey.
    mix(static_cast<uint32_t>(w));
    mix(static_cast<uint32_t>(h));
    mix(static_cast<uint32_t>(res));
    mix(vertical ? 1 : 0);
    for (uint32_t word : words) mix(word);
    return hash;
}

} // namespace

// Fills only the key fields of e, not its reading. It fails for a null, empty or not 1-bit image
// and can throw bad_alloc, which the callers catch.
bool ReadingCache::MakeKey(const tesseract::TessBaseAPI *engine, bool vertical, Pix *pix, Entry *e) {
    if (!pix || !PixWords(pix, &e->words)) return false;
    e->engine = engine;
    e->vertical = vertical;
    e->width = pixGetWidth(pix);
    e->height = pixGetHeight(pix);
    e->resolution = pixGetXRes(pix);
    e->hash = Hash(e->words, e->width, e->height, e->resolution, vertical);
    return true;
}

bool ReadingCache::SameKey(const Entry &a, const Entry &b) {
    // The hash comes first to turn away most entries cheaply; the pixels themselves decide, so a
    // hash collision cannot return another image's reading.
    return a.hash == b.hash && a.engine == b.engine && a.vertical == b.vertical &&
           a.width == b.width && a.height == b.height && a.resolution == b.resolution &&
           a.words == b.words;
}

const ReadingCache::Entry *ReadingCache::Kept(const Entry &key) const {
    // Newest first, so of two entries with the same key the later one is found. The pointer is
    // good only while the entry is kept; a later Keep may drop it.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (SameKey(*it, key)) return &*it;
    return nullptr;
}

ReadingCache::~ReadingCache() {
    // The thread writes into the batch, and destroying a std::thread that is still joinable ends
    // the process.
    Settle();
}

const LineReading *ReadingCache::Find(const tesseract::TessBaseAPI *engine, bool vertical, Pix *pix) {
    if (!enabled_ || !pix) return nullptr;
    Entry key;
    try {
        if (!MakeKey(engine, vertical, pix, &key)) return nullptr;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    // Kept readings are tried first, so a hit here does not wait for the thread.
    if (const Entry *e = Kept(key)) {
        ++hits_;
        if (e->readAhead) ++aheadHits_;
        return &e->reading;
    }
    if (ahead_) {
        // The keys can be compared while the thread runs, because it writes only each entry's
        // reading and read flag.
        for (const Entry &e : ahead_->entries) {
            if (!SameKey(e, key)) continue;
            // Waits for the whole batch, not just this image, and destroys the entries this loop
            // walks, so both ways on from here leave the loop.
            Settle();
            if (const Entry *kept = Kept(key)) {
                ++hits_;
                if (kept->readAhead) ++aheadHits_;
                return &kept->reading;
            }
            break; // the thread could not read it
        }
    }
    ++misses_;
    return nullptr;
}

bool ReadingCache::Has(const tesseract::TessBaseAPI *engine, bool vertical, Pix *pix) const {
    if (!enabled_ || !pix) return false;
    Entry key;
    try {
        if (!MakeKey(engine, vertical, pix, &key)) return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Neither waits nor counts a hit. An image still being read ahead counts as present, although
    // its reading may yet fail.
    if (Kept(key)) return true;
    if (ahead_)
        for (const Entry &e : ahead_->entries)
            if (SameKey(e, key)) return true;
    return false;
}

void ReadingCache::Keep(Entry &&e) {
    const size_t bytes = e.words.size() * sizeof(uint32_t);
    if (bytes > kCachedImageBytes) return;
    // Drops the oldest entries by order of arrival until both limits hold; a hit does not renew an
    // entry. Only the image words count towards bytes_.
    while (!entries_.empty() &&
           (entries_.size() >= kCachedReadings || bytes_ + bytes > kCachedImageBytes)) {
        bytes_ -= entries_.front().words.size() * sizeof(uint32_t);
        entries_.pop_front();
    }
    entries_.push_back(std::move(e));
    bytes_ += bytes;
}

void ReadingCache::Add(const tesseract::TessBaseAPI *engine, bool vertical, Pix *pix,
                       const LineReading &reading) {
    if (!enabled_ || !pix) return;
    try {
        Entry e;
        if (!MakeKey(engine, vertical, pix, &e)) return;
        e.reading = reading;
        Keep(std::move(e));
    } catch (const std::bad_alloc &) {
        // Not kept: the next reading of this image asks Tesseract again.
    }
}

// Takes over the images whatever it returns: each is destroyed here or, once in the batch, by
// Settle.
bool ReadingCache::ReadAhead(tesseract::TessBaseAPI *engine, bool vertical, std::vector<Pix *> images,
                             ReadImageFn read) {
    auto destroy = [&images]() {
        for (Pix *&pix : images) pixDestroy(&pix);
    };
    if (!enabled_ || !engine || !read) {
        destroy();
        return false;
    }
    // There is room for one batch only. Settling the previous one first also lets the Kept test
    // below see its readings.
    Settle();
    std::unique_ptr<Ahead> ahead;
    try {
        ahead = std::make_unique<Ahead>();
        ahead->engine = engine;
        for (Pix *&pix : images) {
            Entry e;
            if (!pix || !MakeKey(engine, vertical, pix, &e) || Kept(e)) {
                pixDestroy(&pix);
                continue;
            }
            bool twice = false; // the same image twice: read once
            for (const Entry &other : ahead->entries) twice = twice || SameKey(other, e);
            if (twice) {
                pixDestroy(&pix);
                continue;
            }
            ahead->entries.push_back(std::move(e));
            ahead->images.push_back(pix);
            // Cleared only after the batch holds the pointer, so if a push_back throws, each image
            // still has one owner and is destroyed once. entries and images stay in step, index
            // for index.
            pix = nullptr;
        }
        if (ahead->images.empty()) return false;
        // The thread gets the plain pointer because the unique_ptr moves into ahead_ below while
        // the Ahead stays where it is.
        Ahead *raw = ahead.get();
        raw->thread = std::thread([raw, engine, vertical, read]() {
            for (size_t i = 0; i < raw->images.size(); ++i) {
                try {
                    raw->entries[i].read = read(engine, vertical, raw->images[i], &raw->entries[i].reading);
                } catch (...) {
                    raw->entries[i].read = false; // out of memory: asked again, read then
                }
            }
        });
    } catch (const std::exception &) { // no memory, no thread: nothing read ahead
        destroy();
        if (ahead)
            for (Pix *&pix : ahead->images) pixDestroy(&pix);
        return false;
    }
    aheadImages_ += static_cast<int64_t>(ahead->images.size());
    ahead_ = std::move(ahead);
    return true;
}

bool ReadingCache::ReadingWith(const tesseract::TessBaseAPI *engine) const {
    // Stays true after the thread has finished, until the batch is settled.
    return ahead_ && ahead_->engine == engine;
}

void ReadingCache::Settle() {
    if (!ahead_) return;
    std::unique_ptr<Ahead> ahead = std::move(ahead_);
    // The join comes before anything else touches the batch: until then the thread may be reading
    // the images and writing the entries.
    if (ahead->thread.joinable()) ahead->thread.join();
    for (Pix *&pix : ahead->images) pixDestroy(&pix);
    for (Entry &e : ahead->entries) {
        if (!e.read) continue;
        e.readAhead = true;
        try {
            // The image may have been added by an ordinary reading meanwhile; the entry already
            // kept then stays. When memory runs out, only this reading is lost.
            if (!Kept(e)) Keep(std::move(e));
        } catch (const std::bad_alloc &) {
        }
    }
}

void ReadingCache::Clear() {
    // Settled first, or the batch's readings would enter the emptied cache later.
    Settle();
    entries_.clear();
    bytes_ = 0;
}

void ReadingCache::SetEnabled(bool enabled) {
    // Only the flag changes: kept readings and a running batch stay, and are found again once it
    // is switched back on.
    enabled_ = enabled;
}

} // namespace nvhost
