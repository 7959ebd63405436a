// JPEG files: EXIF orientation, metadata segments, lossless turns.
#include "jpeg_file.h"

#include <leptonica/allheaders.h>
#include <turbojpeg.h>

#include <cstring>
#include <vector>

namespace nvcli {

namespace {

// Edits a JPEG held in a string at the level of its marker segments, and turns pictures either as
// pixels or as compressed coefficients. Segments lists what precedes the picture data, and
// OrientationOffset searches one entry of that list; reading and resetting the EXIF orientation
// both stop at the first value found, so they address the same two bytes. ExifTransform makes a
// mirror and quarter turns of the value, which ApplyTransform carries out on a decoded page and
// TurnJpegLosslessly on the file itself.
struct Segment {
    size_t at;     // the 0xFF of its marker
    size_t size;   // marker, length and data
    uint8_t marker;
};

// The segments before the picture data (SOS), in order.
std::vector<Segment> Segments(const std::string &jpeg) {
    std::vector<Segment> list;
    const auto b = [&](size_t i) { return static_cast<uint8_t>(jpeg[i]); };
    // Without the start marker the list is empty, so the callers find no metadata and no
    // orientation.
    if (jpeg.size() < 4 || b(0) != 0xFF || b(1) != 0xD8) return list;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && b(pos) == 0xFF) {
        const uint8_t marker = b(pos + 1);
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break;
        // The length is big-endian and counts its own two bytes but not the marker: FF E1 00 10
        // gives 16, so the segment takes 18 bytes and the next marker is looked for there.
        const size_t length = static_cast<size_t>(b(pos + 2)) << 8 | b(pos + 3);
        // A length that is too small or runs past the data ends the walk; the segments listed
        // before it are kept.
        if (length < 2 || pos + 2 + length > jpeg.size()) break;
        list.push_back({pos, 2 + length, marker});
        pos += 2 + length;
    }
    return list;
}

// Reads an unsigned number in either byte order: the bytes 00 06 are 6 when big, 1536 otherwise.
// It checks no bounds, so the caller must know that the bytes exist.
uint32_t Read(const std::string &s, size_t at, int bytes, bool big) {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) {
        const uint32_t byte = static_cast<uint8_t>(s[at + static_cast<size_t>(k)]);
        v |= big ? byte << (8 * (bytes - 1 - k)) : byte << (8 * k);
    }
    return v;
}

// The offset of the Orientation value in an APP1 EXIF segment, 0 if none;
// *big gets the byte order.
size_t OrientationOffset(const std::string &jpeg, const Segment &seg, bool *big) {
    // Skips the marker and length, 4 bytes. Segments lists nothing shorter than that, so end -
    // data cannot wrap below zero; the 14 bytes asked for next are the 6 of the Exif mark and 8 of
    // TIFF header, which covers the read at tiff + 4.
    const size_t data = seg.at + 4, end = seg.at + seg.size;
    if (seg.marker != 0xE1 || end - data < 14 || jpeg.compare(data, 6, std::string("Exif\0\0", 6)) != 0)
        return 0;
    const size_t tiff = data + 6;
    if (jpeg.compare(tiff, 2, "II") == 0) *big = false;
    else if (jpeg.compare(tiff, 2, "MM") == 0) *big = true;
    else return 0;
    // Added in 64 bits, so that a huge offset from the file cannot wrap round and pass the check
    // against end.
    const uint64_t ifd = tiff + static_cast<uint64_t>(Read(jpeg, tiff + 4, 4, *big));
    if (ifd + 2 > end) return 0;
    const uint32_t count = Read(jpeg, static_cast<size_t>(ifd), 2, *big);
    for (uint32_t k = 0; k < count; ++k) {
        // Each directory entry takes 12 bytes, with the tag at 0, the type at 2 and the value at
        // 8. The count comes from the file, so every entry is checked against the segment's end
        // before it is read.
        const size_t entry = static_cast<size_t>(ifd) + 2 + 12 * static_cast<size_t>(k);
        if (entry + 12 > end) return 0;
        if (Read(jpeg, entry, 2, *big) == 0x0112 && Read(jpeg, entry + 2, 2, *big) == 3)
            return entry + 8;
    }
    return 0;
}

} // namespace

// The mirror is left to right and comes before the clockwise turns: 5 is a mirror and then three
// turns, which together transpose the picture. Values outside 2 to 8 leave the page as it is.
PageTransform ExifTransform(int value) {
    switch (value) {
    case 2: return {true, 0};
    case 3: return {false, 2};
    case 4: return {true, 2};
    case 5: return {true, 3};
    case 6: return {false, 1};
    case 7: return {true, 1};
    case 8: return {false, 3};
    default: return {false, 0};
    }
}

PageTransform ThenTurn(PageTransform first, int turns) {
    // The remainder of a negative sum is negative in C++, hence the second step: 1 turn and then
    // -3 gives -2, then 2. The mirror flag can stay, as the added turns come after it.
    first.turns = ((first.turns + turns) % 4 + 4) % 4;
    return first;
}

Pix *ApplyTransform(Pix *page, PageTransform transform) {
    // A clone is a further reference to the same image, so both branches give something to
    // destroy, and the caller's page stays its own.
    PIX *mirrored = transform.mirror ? pixFlipLR(nullptr, page) : pixClone(page);
    if (!mirrored) return nullptr;
    PIX *turned = transform.turns ? pixRotateOrth(mirrored, transform.turns) : pixClone(mirrored);
    pixDestroy(&mirrored);
    if (!turned) return nullptr;
    // An odd number of quarter turns swaps the axes, and the resolutions with them: 300 by 150 dpi
    // becomes 150 by 300.
    if (transform.turns % 2) pixSetResolution(turned, pixGetYRes(page), pixGetXRes(page));
    else pixCopyResolution(turned, page);
    return turned;
}

int JpegExifOrientation(const std::string &jpeg, size_t *at) {
    if (at) *at = 0;
    for (const Segment &seg : Segments(jpeg)) {
        bool big = false;
        const size_t offset = OrientationOffset(jpeg, seg, &big);
        if (offset == 0) continue;
        // Set even when the value proves to be outside 1 to 8 and is reported as 1, so *at tells
        // whether the entry exists and not whether it is valid.
        if (at) *at = offset;
        const uint32_t v = Read(jpeg, offset, 2, big);
        return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
    }
    return 1;
}

// Writes 1, meaning upright as stored, over the first orientation value in the segment's own byte
// order. The two bytes are replaced in place, so no length or offset in the file changes.
void ResetJpegExifOrientation(std::string *jpeg) {
    for (const Segment &seg : Segments(*jpeg)) {
        bool big = false;
        const size_t offset = OrientationOffset(*jpeg, seg, &big);
        if (offset == 0) continue;
        (*jpeg)[offset] = static_cast<char>(big ? 0 : 1);
        (*jpeg)[offset + 1] = static_cast<char>(big ? 1 : 0);
        return;
    }
}

// Collects the APP1 and APP2 segments whole, with marker and length, so that WithJpegSegments can
// insert the result unchanged.
std::string JpegMetadataSegments(const std::string &jpeg) {
    std::string out;
    for (const Segment &seg : Segments(jpeg))
        if (seg.marker == 0xE1 || seg.marker == 0xE2) out.append(jpeg, seg.at, seg.size);
    return out;
}

std::string WithJpegSegments(const std::string &jpeg, const std::string &segments) {
    const std::vector<Segment> list = Segments(jpeg);
    std::string out = jpeg.substr(0, 2);
    size_t after = 2;
    bool placed = false;
    for (const Segment &seg : list) {
        // The new segments go before the first one that is not APP0, so a leading JFIF header
        // stays in front. The file's own APP1 and APP2 are left out below, which keeps them from
        // appearing twice.
        if (!placed && seg.marker != 0xE0) {
            out += segments;
            placed = true;
        }
        if (seg.marker != 0xE1 && seg.marker != 0xE2) out.append(jpeg, seg.at, seg.size);
        after = seg.at + seg.size;
    }
    if (!placed) out += segments;
    // Copies the rest from the end of the last listed segment, picture data included.
    out.append(jpeg, after, std::string::npos);
    return out;
}

int64_t LosslessTurnBytes(const std::string &jpeg) {
    tjhandle handle = tjInitTransform();
    if (!handle) return 0;
    int w = 0, h = 0, subsamp = 0, colourspace = 0;
    const bool read =
        tjDecompressHeader3(handle, reinterpret_cast<const unsigned char *>(jpeg.data()),
                            static_cast<unsigned long>(jpeg.size()), &w, &h, &subsamp, &colourspace) == 0 &&
        subsamp >= 0 && subsamp < TJ_NUMSAMP;
    tjDestroy(handle);
    if (!read || w <= 0 || h <= 0) return 0;
    // Whole blocks of the full-resolution component over whole MCUs, and
    // one block a chroma component per MCU where chroma is subsampled
    // (per block at 4:4:4).
    const int64_t mcuW = tjMCUWidth[subsamp], mcuH = tjMCUHeight[subsamp];
    // Rounds up to whole MCUs: 100 x 50 pixels at 4:2:0 (MCUs of 16 x 16) make 7 * 4 = 28, hence
    // 112 luma and 56 chroma blocks, 10752 coefficients.
    const int64_t mcus = (w + mcuW - 1) / mcuW * ((h + mcuH - 1) / mcuH);
    const int64_t lumaBlocks = mcus * (mcuW / 8) * (mcuH / 8);
    const int64_t chromaBlocks = subsamp == TJSAMP_GRAY ? 0 : 2 * mcus;
    const int64_t coefficients = 64 * (lumaBlocks + chromaBlocks);
    return 2 * 2 * coefficients + 2 * static_cast<int64_t>(jpeg.size());
}

LosslessResult TurnJpegLosslessly(const std::string &jpeg, PageTransform transform,
                                  std::string *out, int *blockWidth, int *blockHeight,
                                  std::string *error) {
    // Indexed by mirror, then by turns; each operation equals the mirror followed by the clockwise
    // turns, as in ApplyTransform, so a mirror and one turn is a transverse.
    static const int kOps[2][4] = {{TJXOP_NONE, TJXOP_ROT90, TJXOP_ROT180, TJXOP_ROT270},
                                   {TJXOP_HFLIP, TJXOP_TRANSVERSE, TJXOP_VFLIP, TJXOP_TRANSPOSE}};
    tjhandle handle = tjInitTransform();
    if (!handle) {
        *error = "cannot start libjpeg-turbo's transform";
        return LosslessResult::kFailed;
    }
    auto *src = reinterpret_cast<unsigned char *>(const_cast<char *>(jpeg.data()));
    const unsigned long srcSize = static_cast<unsigned long>(jpeg.size());
    int w = 0, h = 0, subsamp = 0, colourspace = 0;
    if (tjDecompressHeader3(handle, src, srcSize, &w, &h, &subsamp, &colourspace) != 0 ||
        subsamp < 0 || subsamp >= TJ_NUMSAMP) {
        *error = std::string("libjpeg-turbo cannot read the file: ") + tjGetErrorStr2(handle);
        // The handle goes only after its error text has been copied.
        tjDestroy(handle);
        return LosslessResult::kFailed;
    }
    *blockWidth = tjMCUWidth[subsamp];
    *blockHeight = tjMCUHeight[subsamp];
    tjtransform xform;
    std::memset(&xform, 0, sizeof xform);
    xform.op = kOps[transform.mirror ? 1 : 0][transform.turns & 3];
    // Blocks cut off by the right or lower edge cannot always be moved whole; with this option
    // such a turn fails instead of leaving a strip unturned.
    xform.options = TJXOPT_PERFECT;
    unsigned char *dst = nullptr;
    unsigned long dstSize = 0;
    const int rc = tjTransform(handle, src, srcSize, 1, &dst, &dstSize, &xform, 0);
    LosslessResult result = LosslessResult::kDone;
    if (rc != 0) {
        // An imperfect transform is refused before anything is made.
        const bool partial = (transform.mirror || transform.turns) &&
                             (w % *blockWidth != 0 || h % *blockHeight != 0);
        // kPartial says that the size does not fit the block grid, as with a width of 100 and
        // blocks of 16 (4 pixels over). *error stays untouched then; the block sizes set above
        // tell the caller the grid.
        result = partial ? LosslessResult::kPartial : LosslessResult::kFailed;
        if (!partial) *error = std::string("libjpeg-turbo cannot turn the file: ") + tjGetErrorStr2(handle);
    } else {
        out->assign(reinterpret_cast<const char *>(dst), dstSize);
    }
    // The library allocated this buffer, since dst was passed in as null, so its own function must
    // free it, after out has taken a copy.
    tjFree(dst);
    tjDestroy(handle);
    return result;
}

} // namespace nvcli
