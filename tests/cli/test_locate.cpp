// Finding a sample's place on the page for the debug image: its ink lies on
// the page's ink, also after the library erased ruling lines from its copy.
#include <detect.h>

#include <bitmap_rows.h>

#include <gtest/gtest.h>

#include <random>

namespace {

// Eight pixels share a byte, the leftmost in the highest bit: x = 10 is byte 1 with mask 0x80 >> 2
// = 0x20.
void Set(nvhost::RowImage &img, int x, int y) {
    img.rows[y][x >> 3] = static_cast<uint8_t>(img.rows[y][x >> 3] | (0x80u >> (x & 7)));
}

void Clear(nvhost::RowImage &img, int x, int y) {
    img.rows[y][x >> 3] = static_cast<uint8_t>(img.rows[y][x >> 3] & ~(0x80u >> (x & 7)));
}

// A page of small random blobs, like glyphs.
nvhost::RowImage Page(unsigned seed) {
    nvhost::RowImage page;
    page.Create(600, 400, 1);
    std::mt19937 rng(seed);
    for (int k = 0; k < 900; ++k) {
        // Corners stay below 590 and 390, so a 6-pixel blob ends at 595 and 395 at most, inside
        // the page. The fixed seed makes Page(5) the same page in both tests.
        const int x0 = static_cast<int>(rng() % 590), y0 = static_cast<int>(rng() % 390);
        for (int y = y0; y < y0 + 6; ++y)
            for (int x = x0; x < x0 + 6; ++x)
                if (rng() % 3) Set(page, x, y);
    }
    return page;
}

nvhost::RowImage Crop(nvhost::RowImage &page, int left, int top, int w, int h) {
    nvhost::RowImage crop;
    crop.Create(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (nvhost::InkAt(page.Rows(), left + x, top + y)) Set(crop, x, y);
    return crop;
}

TEST(LocateSample, FindsTheCropEvenWithInkErased) {
    struct Case { int left, top, w, h; bool eraseRow; };
    // The places cover the page's corner, offsets that are not multiples of 8, and the far end:
    // 599 - 120 = 479, so that crop ends at column 598.
    const Case cases[] = {{0, 0, 200, 40, false}, {333, 177, 151, 37, true},
                          {599 - 120, 399 - 50, 120, 50, false}, {17, 300, 40, 90, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top);
        nvhost::RowImage page = Page(5);
        nvhost::RowImage crop = Crop(page, c.left, c.top, c.w, c.h);
        if (c.eraseRow) // as if a ruling line had been erased from the sample
            for (int x = 0; x < c.w; ++x) Clear(crop, x, c.h / 2);
        OrientRect rc;
        ASSERT_TRUE(nvcli::LocateSample(page.Rows(), page.width, page.height, crop.Rows(), crop.width,
                                        crop.height, &rc));
        EXPECT_EQ(rc.left, c.left);
        EXPECT_EQ(rc.top, c.top);
        // Right and bottom are inclusive: 333 + 151 - 1 = 483.
        EXPECT_EQ(rc.right, c.left + c.w - 1);
        EXPECT_EQ(rc.bottom, c.top + c.h - 1);
    }
}

TEST(LocateSample, FailsForImagesThatAreNotFromThePage) {
    nvhost::RowImage page = Page(5);
    nvhost::RowImage other = Page(6);
    nvhost::RowImage crop = Crop(other, 100, 100, 150, 40);
    OrientRect rc;
    EXPECT_FALSE(nvcli::LocateSample(page.Rows(), page.width, page.height, crop.Rows(), crop.width,
                                     crop.height, &rc));
    nvhost::RowImage blank;
    blank.Create(50, 20, 1);
    // An image without ink fits everywhere equally well, so it must be refused instead of placed
    // somewhere.
    EXPECT_FALSE(nvcli::LocateSample(page.Rows(), page.width, page.height, blank.Rows(), 50, 20, &rc));
    nvhost::RowImage big = Crop(page, 0, 0, 600, 400);
    EXPECT_TRUE(nvcli::LocateSample(page.Rows(), 600, 400, big.Rows(), 600, 400, &rc));
    // The same image was found when it filled the page exactly; with the page one row shorter it
    // no longer fits.
    EXPECT_FALSE(nvcli::LocateSample(page.Rows(), 600, 399, big.Rows(), 600, 400, &rc));
}

} // namespace
