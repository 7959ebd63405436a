// CDib and COrtImage: creation, ownership, cropping and the quarter turn.
#include "image/dib.h"

#include <cstring>

#include "image/alloc.h"
#include "image/rotate_kernels.h"

CDib::CDib()
    : m_nWidth(0), m_nHeight(0), m_nBitCount(0), m_nXRes(300), m_nYRes(300), m_pBits(nullptr),
      m_ppRows(nullptr), m_nRowBytes(0), m_nStride(0)
{
}

CDib::~CDib() { Release(); }

int CDib::Create(int32_t width, int32_t height, int32_t bitCount)
{
    Release();

    // Every size is a signed 32-bit value and the pixel buffer stays below
    // 2^31 bytes: a geometry that would need more, or a negative one, is
    // refused like a failed allocation instead of overflowing.
    if (width < 0 || height < 0 || bitCount <= 0)
        return 0;
    const int64_t nBitsPerRow = static_cast<int64_t>(width) * bitCount;
    int64_t nStride = 4 * ((nBitsPerRow + 31) / 32);
    if (nStride < 4)
        nStride = 4;
    const int64_t nBytes = nStride * height;
    if (nStride > INT32_MAX || nBytes > INT32_MAX)
        return 0;

    uint8_t *pBits = static_cast<uint8_t *>(MemAlloc(static_cast<size_t>(nBytes)));
    if (pBits == nullptr)
        return 0;
    m_pBits = pBits;
    m_nWidth = width;
    m_nHeight = height;
    m_nBitCount = bitCount;
    m_nXRes = 300;
    m_nYRes = 300;
    m_nRowBytes = static_cast<int32_t>((nBitsPerRow + 7) / 8);
    m_nStride = static_cast<int32_t>(nStride);

    m_ppRows = NewArray<uint8_t *>(static_cast<size_t>(height));
    if (m_ppRows == nullptr)
        return 0; // the pixel buffer stays with the bitmap until Release
    uint8_t *pRow = m_pBits;
    for (int32_t i = height - 1; i >= 0; --i, pRow += m_nStride)
        m_ppRows[i] = pRow;
    return 1;
}

void CDib::Release()
{
    if (m_pBits != nullptr) {
        MemFree(m_pBits);
        m_pBits = nullptr;
    }
    if (m_ppRows != nullptr) {
        DeleteArray(m_ppRows);
        m_ppRows = nullptr;
    }
}

int CDib::Adopt(CDib &source)
{
    Release();
    m_pBits = source.m_pBits;
    m_nWidth = source.m_nWidth;
    m_nHeight = source.m_nHeight;
    m_nBitCount = source.m_nBitCount;
    m_nRowBytes = source.m_nRowBytes;
    m_nStride = source.m_nStride;
    m_ppRows = source.m_ppRows;
    source.m_pBits = nullptr;
    source.m_ppRows = nullptr;
    return 1;
}

COrtImage::COrtImage() : m_bVertical(0)
{
    m_nXRes = 300;
    m_nYRes = 300;
}

COrtImage::~COrtImage() = default;

OrientRect COrtImage::GetFullRect() const
{
    OrientRect rc = {0, 0, m_nWidth - 1, m_nHeight - 1};
    return rc;
}

int COrtImage::CropFromRows(uint8_t *const *rows, const OrientRect &rect)
{
    Release();
    m_nBitCount = 1;

    const int32_t nFirstByte = rect.left / 8;
    const int32_t nLastByte = rect.right / 8;
    const int32_t nWidth = (nLastByte - nFirstByte) * 8 + 8;
    const int32_t nHeight = rect.bottom - rect.top + 1;

    CDib tmp;
    if (!tmp.Create(nWidth, nHeight, 1))
        return 0;
    for (int32_t i = 0; i < nHeight; ++i)
        std::memcpy(tmp.m_ppRows[i], rows[rect.top + i] + nFirstByte, static_cast<size_t>(tmp.m_nRowBytes));
    Adopt(tmp);
    return 1;
}

int COrtImage::Rotate90()
{
    const int32_t W = m_nWidth;
    const int32_t H = m_nHeight;
    CDib tmp;
    if (!tmp.Create(H, W, m_nBitCount))
        return 4;
    if (W > 0 && H > 0) {
        switch (m_nBitCount) {
        case 1: RotateCw1(m_ppRows, tmp.m_ppRows, W, H); break;
        case 8: RotateCw8(m_ppRows, tmp.m_ppRows, W, H); break;
        case 24: RotateCw24(m_ppRows, tmp.m_ppRows, W, H); break;
        default:
            // Only 1-bit samples are ever turned; other depths are cleared
            // so that no uninitialised byte is handed on.
            for (int32_t i = 0; i < W; ++i)
                std::memset(tmp.m_ppRows[i], 0, static_cast<size_t>(tmp.m_nRowBytes));
            break;
        }
    }
    Adopt(tmp);
    return 0;
}
