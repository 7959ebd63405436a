// The host's readings by the image handed to Tesseract.
#include "reading_cache.h"

#include <leptonica/allheaders.h>

#include <new>

namespace nvhost {

namespace {

// The pixels of a 1-bit Pix row by row, the bits beyond its width cleared
// (Leptonica leaves them as they happen to be).
bool PixWords(Pix *pix, std::vector<uint32_t> *out) {
    const l_int32 w = pixGetWidth(pix), h = pixGetHeight(pix), wpl = pixGetWpl(pix);
    const l_uint32 *data = pixGetData(pix);
    if (!data || w <= 0 || h <= 0 || pixGetDepth(pix) != 1) return false;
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
    mix(static_cast<uint32_t>(w));
    mix(static_cast<uint32_t>(h));
    mix(static_cast<uint32_t>(res));
    mix(vertical ? 1 : 0);
    for (uint32_t word : words) mix(word);
    return hash;
}

} // namespace

const LineReading *ReadingCache::Find(const tesseract::TessBaseAPI *engine, bool vertical, Pix *pix) {
    if (!enabled_ || !pix) return nullptr;
    std::vector<uint32_t> words;
    try {
        if (!PixWords(pix, &words)) return nullptr;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    const int32_t w = pixGetWidth(pix), h = pixGetHeight(pix), res = pixGetXRes(pix);
    const uint64_t hash = Hash(words, w, h, res, vertical);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        const Entry &e = *it;
        if (e.hash == hash && e.engine == engine && e.vertical == vertical && e.width == w &&
            e.height == h && e.resolution == res && e.words == words) {
            ++hits_;
            return &e.reading;
        }
    }
    ++misses_;
    return nullptr;
}

void ReadingCache::Add(const tesseract::TessBaseAPI *engine, bool vertical, Pix *pix,
                       const LineReading &reading) {
    if (!enabled_ || !pix) return;
    try {
        Entry e;
        if (!PixWords(pix, &e.words)) return;
        const size_t bytes = e.words.size() * sizeof(uint32_t);
        if (bytes > kCachedImageBytes) return;
        e.engine = engine;
        e.vertical = vertical;
        e.width = pixGetWidth(pix);
        e.height = pixGetHeight(pix);
        e.resolution = pixGetXRes(pix);
        e.hash = Hash(e.words, e.width, e.height, e.resolution, vertical);
        e.reading = reading;
        while (!entries_.empty() &&
               (entries_.size() >= kCachedReadings || bytes_ + bytes > kCachedImageBytes)) {
            bytes_ -= entries_.front().words.size() * sizeof(uint32_t);
            entries_.pop_front();
        }
        entries_.push_back(std::move(e));
        bytes_ += bytes;
    } catch (const std::bad_alloc &) {
        // Not kept: the next reading of this image asks Tesseract again.
    }
}

void ReadingCache::Clear() {
    entries_.clear();
    bytes_ = 0;
}

void ReadingCache::SetEnabled(bool enabled) {
    enabled_ = enabled;
}

} // namespace nvhost
