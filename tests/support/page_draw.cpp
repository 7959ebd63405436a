/*
 * Draws test pages and hands them to the code under test. Text rows and columns are repeated
 * single glyphs; the two page classes copy an image into buffers they own. UsePage stores only the
 * row pointers, so the page must outlive the context's use of it.
 */
#include "support/page_draw.h"

#include <cstring>
#include <ostream>


void DrawGlyph(TestImage &img, int x, int y, int size, int stroke)
{
    for (int i = 0; i < 4; ++i) {
        // Multiplying before dividing keeps the strokes even: size 40 and stroke 2 give offsets 0,
        // 12, 25 and 38, so the last stroke ends on pixel 39.
        const int off = i * (size - stroke) / 3;
        img.FillRect(x, y + off, x + size - 1, y + off + stroke - 1);
        img.FillRect(x + off, y, x + off + stroke - 1, y + size - 1);
    }
}

void DrawTextRow(TestImage &img, int x, int y, int count, int size, int pitch, int stroke)
{
    for (int n = 0; n < count; ++n)
        DrawGlyph(img, x + n * pitch, y, size, stroke);
}

void DrawTextColumn(TestImage &img, int x, int y, int count, int size, int pitch, int stroke)
{
    for (int n = 0; n < count; ++n)
        DrawGlyph(img, x, y + n * pitch, size, stroke);
}

void UsePage(OrientContext &ctx, uint8_t **rows, int width, int height, int xres, int yres)
{
    OrientContext &g = ctx;
    g.params.nWidth = width;
    g.params.nHeight = height;
    g.params.ppRows = rows;
    g.params.nXRes = xres;
    g.params.nYRes = yres;
    g.ppPageRows = rows;
}

InkFramedPage::InkFramedPage(const TestImage &img) : m_nWidth(img.Width()), m_nHeight(img.Height())
{
    const int rowBytes = (m_nWidth + 7) / 8;
    const int total = m_nHeight + 2 * kMargin;
    m_buffers.resize(total);
    m_table.resize(total);
    for (int i = 0; i < total; ++i) {
        m_buffers[i].assign(rowBytes + 2 * kMargin, 0xFF);
        m_table[i] = m_buffers[i].data() + kMargin;
        const int y = i - kMargin;
        if (y < 0 || y >= m_nHeight)
            continue;
        std::memcpy(m_table[i], img.Row(y), rowBytes);
        // Width 13 uses 5 bits of the last byte, so 0xFF >> 5 sets the other three. A multiple of
        // 8 must skip this, or eight real pixels would turn to ink.
        if (m_nWidth % 8 != 0)
            m_table[i][rowBytes - 1] |= static_cast<uint8_t>(0xFF >> (m_nWidth % 8));
    }
}

ExactRowsPage::ExactRowsPage(const TestImage &img)
    : m_nWidth(img.Width()), m_nHeight(img.Height()), m_table(new uint8_t *[img.Height() > 0 ? img.Height() : 1])
{
    const int rowBytes = (m_nWidth + 7) / 8;
    for (int y = 0; y < m_nHeight; ++y) {
        m_rows.emplace_back(new uint8_t[rowBytes]);
        std::memcpy(m_rows.back().get(), img.Row(y), rowBytes);
        // Growing m_rows moves the unique_ptrs but not their heap blocks, so this pointer stays
        // valid.
        m_table[y] = m_rows.back().get();
    }
}

int CountDraws(uint32_t from, uint32_t to, int limit)
{
    for (int n = 0; n <= limit; ++n) {
        if (from == to)
            return n;
        from = NextRandState(from);
    }
    return -1;
}
