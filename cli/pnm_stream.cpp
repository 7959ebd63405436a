// Decoding a binary PNM page row by row.
#include "pnm_stream.h"

#include <leptonica/allheaders.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace nvcli {

namespace {

struct Header {
    l_int32 w = 0, h = 0, d = 0, type = 0, bps = 0, spp = 0;
};

// Opens the file and reads its header with Leptonica's parser, leaving the
// stream at the first pixel as pixReadStreamPnm has it. Null when refused.
std::FILE *OpenPnm(const std::string &path, Header *h) {
    std::FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) return nullptr;
    if (freadHeaderPnm(fp, &h->w, &h->h, &h->d, &h->type, &h->bps, &h->spp) != 0 || h->w <= 0 ||
        h->h <= 0) {
        std::fclose(fp);
        return nullptr;
    }
    return fp;
}

// The kinds read here: binary bitmaps, grey, and 8-bit colour.
bool RowByRow(const Header &h) {
    if (h.type == 4) return h.d == 1;
    if (h.type == 5) return h.d == 2 || h.d == 4 || h.d == 8 || h.d == 16;
    return h.type == 6 && h.bps == 8 && h.d == 32;
}

// Bytes of one row in the file.
size_t FileRowBytes(const Header &h) {
    const size_t w = static_cast<size_t>(h.w);
    if (h.type == 4) return (w + 7) / 8;
    if (h.type == 6) return 3 * w;
    return h.d == 16 ? 2 * w : w;
}

// Row `src` as pixReadStreamPnm puts it in `line` (cleared).
void ConvertRow(const Header &h, const uint8_t *src, l_uint32 *line) {
    const int32_t w = h.w;
    if (h.type == 4) {
        for (size_t j = 0; j < FileRowBytes(h); ++j) SET_DATA_BYTE(line, j, src[j]);
    } else if (h.type == 6) {
        for (int32_t x = 0; x < w; ++x) composeRGBPixel(src[3 * x], src[3 * x + 1], src[3 * x + 2], &line[x]);
    } else if (h.d == 16) {
        for (int32_t x = 0; x < w; ++x) {
            uint16_t v;
            std::memcpy(&v, src + 2 * x, 2); // as read, in the machine's order
            SET_DATA_TWO_BYTES(line, x, v);
        }
    } else {
        for (int32_t x = 0; x < w; ++x) {
            if (h.d == 2) SET_DATA_DIBIT(line, x, src[x]);
            else if (h.d == 4) SET_DATA_QBIT(line, x, src[x]);
            else SET_DATA_BYTE(line, x, src[x]);
        }
    }
}

} // namespace

bool ReadPnmLayout(const std::string &path, PnmLayout *layout) {
    Header h;
    std::FILE *fp = OpenPnm(path, &h);
    if (!fp) return false;
    std::fclose(fp);
    layout->width = h.w;
    layout->height = h.h;
    layout->depth = h.d;
    layout->rowByRow = RowByRow(h);
    return true;
}

Pix *ReadPnmPage(const std::string &path, int32_t reduction, BandReduction reduce, RowDecode *status,
                 const BandSink *sink) {
    Header h;
    std::FILE *fp = OpenPnm(path, &h);
    *status = RowDecode::kDamaged;
    if (!fp) return nullptr;
    if (!RowByRow(h) || h.w < reduction || h.h < reduction || (sink && !sink->accepts(h.d))) {
        std::fclose(fp);
        *status = RowDecode::kNotRowByRow;
        return nullptr;
    }
    BandReducer b;
    if (!StartBands(&b, h.w, h.h, h.d, reduction, reduce, sink)) {
        std::fclose(fp);
        *status = RowDecode::kOutOfMemory;
        return nullptr;
    }
    pixSetInputFormat(b.band, IFF_PNM);
    std::vector<uint8_t> row(FileRowBytes(h));
    bool read = true;
    // Every row is read, as a whole decoding reads them (a short file is
    // refused either way).
    for (int32_t y = 0; read && y < h.h; ++y) {
        read = std::fread(row.data(), 1, row.size(), fp) == row.size();
        l_uint32 *line = read ? BandRow(&b, y) : nullptr;
        if (!line) continue;
        ConvertRow(h, row.data(), line);
        read = BandRowDone(&b, y);
    }
    std::fclose(fp);
    PIX *page = nullptr;
    const BandsEnd end = EndBands(&b, read, &page);
    *status = end == BandsEnd::kOutOfMemory ? RowDecode::kOutOfMemory
              : end == BandsEnd::kDamaged   ? RowDecode::kDamaged
                                            : RowDecode::kDone;
    return page;
}

} // namespace nvcli
