// Drawing and page set-up for the sample-selection tests: pseudo-characters
// drawn into a TestImage, the call context pointed at a page, and copies of
// a page whose surroundings catch a reader that strays off the page.
#ifndef NVORIENT_TESTS_SUPPORT_PAGE_DRAW_H
#define NVORIENT_TESTS_SUPPORT_PAGE_DRAW_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "core/context.h"
#include "nvorient.h"
#include "support/bitmap.h"

// A pseudo-character: a size x size square crossed by four horizontal and
// four vertical strokes `stroke` pixels thick (its frame and two inner
// strokes each way), top-left corner at (x, y), stroke i at offset
// i * (size - stroke) / 3. Every row and every column of it crosses at least
// 4 * stroke ink pixels; a glyph of size 40 is about a third ink.
void DrawGlyph(TestImage &img, int x, int y, int size, int stroke = 2);

// count glyphs left to right, the n-th at x + n * pitch.
void DrawTextRow(TestImage &img, int x, int y, int count, int size, int pitch, int stroke = 2);

// count glyphs top to bottom, the n-th at y + n * pitch.
void DrawTextColumn(TestImage &img, int x, int y, int count, int size, int pitch, int stroke = 2);

// Points a call context at a page: params.nWidth, nHeight, ppRows, nXRes,
// nYRes and ppPageRows. The samples and rcContent are left as they are.
void UsePage(OrientContext &ctx, uint8_t **rows, int width, int height, int xres, int yres);
inline void UsePage(OrientContext &ctx, TestImage &img, int xres, int yres)
{
    UsePage(ctx, img.Rows(), img.Width(), img.Height(), xres, yres);
}

// The page copied into surroundings of ink: every row sits between
// kMargin bytes of 0xFF on both sides, the spare bits of its last byte are
// set, and the row table has kMargin all-ink rows before its first and
// after its last entry. A reader that strays off the page counts ink where
// the page has none, so its results change.
class InkFramedPage {
public:
    static constexpr int kMargin = 16;
    explicit InkFramedPage(const TestImage &img);
    uint8_t **Rows() { return m_table.data() + kMargin; }
    void Use(OrientContext &ctx, int xres, int yres) { UsePage(ctx, Rows(), m_nWidth, m_nHeight, xres, yres); }

private:
    int m_nWidth, m_nHeight;
    std::vector<std::vector<uint8_t>> m_buffers;
    std::vector<uint8_t *> m_table;
};

// The page copied into rows of exactly (width + 7) / 8 bytes, each its own
// heap block, and a row table of exactly height entries, so that
// AddressSanitizer reports any read past a row or past the table.
class ExactRowsPage {
public:
    explicit ExactRowsPage(const TestImage &img);
    uint8_t **Rows() { return m_table.get(); }
    void Use(OrientContext &ctx, int xres, int yres) { UsePage(ctx, Rows(), m_nWidth, m_nHeight, xres, yres); }

private:
    int m_nWidth, m_nHeight;
    std::vector<std::unique_ptr<uint8_t[]>> m_rows;
    std::unique_ptr<uint8_t *[]> m_table;
};

// The generator step of the library (OrientRand), for counting draws.
inline uint32_t NextRandState(uint32_t state) { return state + kRandStep; }

// How many draws lead from state `from` to state `to`; -1 when more than
// `limit`.
int CountDraws(uint32_t from, uint32_t to, int limit = 1000);

inline bool operator==(const OrientRect &a, const OrientRect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream &operator<<(std::ostream &os, const OrientRect &r)
{
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

#endif
