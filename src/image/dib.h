// CDib and COrtImage: the bitmaps that the library makes for itself.
//
// A CDib is a 1-, 8- or 24-bit bitmap: one malloc'd pixel buffer, stored
// bottom-up, and a row table (array allocator) with one pointer per row,
// entry 0 the top row. Every pixel access goes through the row table.
// Operations that change the geometry build the new pixels in a temporary
// CDib and move its buffers over with Adopt, so a bitmap is never half
// rewritten. Bitmaps own their buffers and are never copied.
#ifndef NVORIENT_IMAGE_DIB_H
#define NVORIENT_IMAGE_DIB_H

#include <cstdint>

#include "nvorient.h"

class CDib {
public:
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nBitCount;
    int32_t m_nXRes;
    int32_t m_nYRes;
    uint8_t *m_pBits;
    uint8_t **m_ppRows;
    int32_t m_nRowBytes;
    int32_t m_nStride;

    CDib();
    virtual ~CDib();

    CDib(const CDib &) = delete;
    CDib &operator=(const CDib &) = delete;

    // Makes a bitmap of the given geometry, pixels uninitialised; resolutions
    // become 300 x 300. Returns 1, or 0 when an allocation failed or the
    // geometry is negative or would need 2^31 bytes or more.
    int Create(int32_t width, int32_t height, int32_t bitCount);
    uint8_t *GetBits() const { return m_pBits; }
    void Release();
    // Takes over the source's buffers and geometry; keeps its own
    // resolutions. Always 1.
    int Adopt(CDib &source);
};

class COrtImage : public CDib {
public:
    int32_t m_bVertical;

    COrtImage();
    ~COrtImage() override;

    OrientRect GetFullRect() const;
    // Copies the whole bytes that hold rect out of the page rows (1 bit per
    // pixel). The caller keeps rect inside the page. 1, or 0 out of memory.
    int CropFromRows(uint8_t *const *rows, const OrientRect &rect);
    // One clockwise quarter turn in place. 0, or 4 out of memory with the
    // bitmap untouched.
    int Rotate90();
    // Clears ruling lines along the rows (rowMode != 0) or the columns.
    // 1, or 0 out of memory with the pixels unchanged.
    int EraseRuleLines(int32_t rowMode);
};

#endif
