// TessHostAnalysePage, TessHostInkLayout and TessHostBlockImage: Tesseract's
// layout analysis (or the lines of the page's ink) as nvorient's page
// layout, and the two-phase drawing of its text lines.
#include "nvorient_tesseract.h"

#include "bitmap_rows.h"
#include "tess_engines.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/pageiterator.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// White margin drawn around a line in a block image, in pixels.
const int32_t kItemMargin = 4;
// Marks a PageLayout made here: its first reserved bytes hold this value
// and the address of the TessHostLayout around it.
const uint32_t kLayoutMagic = 0x4C545648; // "HVTL"

struct LineItem {
    OrientRect rc;       // in page pixels, ends included
    uint8_t byDirection; // 0 horizontal, 1 vertical
};

// A layout block's item list as the library reads it, followed by the
// host's lines.
struct ItemList {
    LayoutItemList list;
    std::vector<LineItem> lines;
};

} // namespace

// page holds raw pointers into this object: its reserved bytes point back to the layout,
// pLayoutBlocks points into blocks, and each block's pItems points into an ItemList. The layout
// must therefore stay at its address and its vectors must not change once PublishBlocks has run.
// blocks and itemLists share one index, which counts text blocks only; textBlocks also holds the
// blocks of kind 2, so its indices can run ahead of theirs.
struct TessHostLayout {
    PageLayout page;
    std::vector<LayoutBlock> blocks;
    std::vector<std::unique_ptr<ItemList>> itemLists;
    std::vector<TextBlock> textBlocks;
};

namespace {

// The mark is tested before the stored pointer is used, since a page made elsewhere may hold
// anything there. Comparing &layout->page with page also refuses a copied PageLayout, whose mark
// is intact but whose pointer still leads to the original. The bytes are read with memcpy because
// reserved1 need not be aligned for a pointer.
TessHostLayout *LayoutOf(PageLayout *page) {
    if (!page) return nullptr;
    uint32_t magic = 0;
    TessHostLayout *layout = nullptr;
    std::memcpy(&magic, page->reserved1, sizeof magic);
    std::memcpy(&layout, page->reserved1 + 8, sizeof layout);
    if (magic != kLayoutMagic || !layout || &layout->page != page) return nullptr;
    return layout;
}

OrientRect MakeRect(int left, int top, int right, int bottom) {
    OrientRect rc;
    rc.left = left;
    rc.top = top;
    rc.right = right;
    rc.bottom = bottom;
    return rc;
}

// The writing direction of a line: Tesseract's own for vertical blocks,
// otherwise the line's shape (a column of glyphs is taller than wide). On a
// page turned a quarter, horizontal lines stand up as columns, and the
// library must be told so to turn the sample the right way.
uint8_t LineDirection(const tesseract::PageIterator &it, const OrientRect &rc) {
    tesseract::Orientation orientation;
    tesseract::WritingDirection writing;
    tesseract::TextlineOrder order;
    float deskew = 0;
    it.Orientation(&orientation, &writing, &order, &deskew);
    const int w = rc.right - rc.left + 1, h = rc.bottom - rc.top + 1;
    // The shape decides first, so a box 40 wide and 41 high is vertical whatever Tesseract says.
    // Only a square box, such as a single glyph, falls through to Tesseract's writing direction.
    if (h > w) return 1;
    if (w > h) return 0;
    return writing == tesseract::WRITING_DIRECTION_TOP_TO_BOTTOM ? 1 : 0;
}

} // namespace

namespace {

// An empty layout of a page of nWidth x nHeight pixels whose rows are
// ppRows, marked as made here.
std::unique_ptr<TessHostLayout> NewLayout(uint8_t **ppRows, int32_t nWidth, int32_t nHeight) {
    std::unique_ptr<TessHostLayout> layout(new (std::nothrow) TessHostLayout());
    if (!layout) return nullptr;
    std::memset(&layout->page, 0, sizeof layout->page);
    TessHostLayout *self = layout.get();
    std::memcpy(layout->page.reserved1, &kLayoutMagic, sizeof kLayoutMagic);
    // The layout's own address goes in at offset 8, where LayoutOf looks for it. It stays right
    // when the unique_ptr is moved or released, because the object itself does not move.
    std::memcpy(layout->page.reserved1 + 8, &self, sizeof self);
    layout->page.nPageWidth = nWidth;
    layout->page.nPageHeight = nHeight;
    layout->page.ppPageImageRows = ppRows;
    return layout;
}

// The library's view of the layout's text blocks: one layout block of type
// 2 each, its items the block's lines.
void PublishBlocks(TessHostLayout *layout) {
    // Call this once, when every line has been added: the item counts are copied here, and a
    // second call would append the same blocks again.
    for (auto &list : layout->itemLists) {
        list->list.nItemCount = static_cast<int32_t>(list->lines.size());
        LayoutBlock block;
        std::memset(&block, 0, sizeof block);
        block.byType = 2;
        block.pItems = &list->list;
        layout->blocks.push_back(block);
    }
    layout->page.nLayoutBlockCount = static_cast<int32_t>(layout->blocks.size());
    // Taken after the last push_back, because a growing vector moves its elements.
    layout->page.pLayoutBlocks = layout->blocks.empty() ? nullptr : layout->blocks.data();
}

} // namespace

extern "C" TessHostLayout *TessHostAnalysePage(uint8_t **ppRows, int32_t nWidth,
                                               int32_t nHeight, int32_t dpi) {
    if (!ppRows || nWidth <= 0 || nHeight <= 0) return nullptr;
    std::unique_ptr<TessHostLayout> layout = NewLayout(ppRows, nWidth, nHeight);
    if (!layout) return nullptr;

    PIX *pix = nvhost::PixFromBitRows(ppRows, nWidth, nHeight, 0);
    if (!pix) return nullptr;
    const int32_t res = dpi > 0 ? dpi : 300;
    // The resolution is given twice: on the Pix, and to the engine after SetImage, since it
    // applies to the image then set.
    pixSetResolution(pix, res, res);
    tesseract::TessBaseAPI *engine = nvhost::LayoutEngine();
    engine->SetPageSegMode(tesseract::PSM_AUTO);
    engine->SetImage(pix);
    engine->SetSourceResolution(res);
    // Tesseract keeps its own copy of the image, so this one can go before the analysis runs.
    pixDestroy(&pix);

    std::unique_ptr<tesseract::PageIterator> it(engine->AnalyseLayout());
    // Without an iterator the page is still a success: the caller gets a layout with no blocks,
    // not null.
    if (it) {
        ItemList *current = nullptr;
        int votesVertical = 0, votesHorizontal = 0;
        // Settles the kind of the block just walked by majority of its lines; a tie, or no line at
        // all, leaves it horizontal. It has to run before the votes are reset for the next block,
        // and once more after the loop for the last one.
        auto closeBlock = [&]() {
            if (!current || layout->textBlocks.empty()) return;
            TextBlock &tb = layout->textBlocks.back();
            if (tb.byKind != 2) tb.byKind = votesVertical > votesHorizontal ? 1 : 0;
        };
        // The walk goes line by line, and a block is opened when its first line comes up. A
        // continue here still evaluates the loop's condition, so it moves on to the next line.
        do {
            if (it->Empty(tesseract::RIL_BLOCK)) continue;
            if (it->IsAtBeginningOf(tesseract::RIL_BLOCK)) {
                closeBlock();
                votesVertical = votesHorizontal = 0;
                int l, t, r, b;
                it->BoundingBox(tesseract::RIL_BLOCK, &l, &t, &r, &b);
                const bool text = PTIsTextType(it->BlockType());
                TextBlock tb;
                std::memset(&tb, 0, sizeof tb);
                // Tesseract's right and bottom edges lie one past the box, while OrientRect
                // includes its ends: l = 10 and r = 50 become 10 to 49, 40 pixels wide.
                tb.rc = MakeRect(l, t, r - 1, b - 1);
                tb.byKind = text ? 0 : 2;
                layout->textBlocks.push_back(tb);
                // With current null, the lines of a block that is not text are passed over, and
                // closeBlock leaves its kind at 2.
                current = nullptr;
                if (text) {
                    auto list = std::make_unique<ItemList>();
                    std::memset(&list->list, 0, sizeof list->list);
                    // The list lives on the heap by itself, so this pointer stays good when
                    // itemLists grows.
                    current = list.get();
                    layout->itemLists.push_back(std::move(list));
                }
            }
            if (!current) continue;
            int l, t, r, b;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b)) continue;
            LineItem item;
            item.rc = MakeRect(l, t, r - 1, b - 1);
            item.byDirection = LineDirection(*it, item.rc);
            (item.byDirection ? votesVertical : votesHorizontal) += 1;
            current->lines.push_back(item);
        } while (it->Next(tesseract::RIL_TEXTLINE));
        closeBlock();
    }
    // The iterator reads results held by the engine, so they are cleared only after the walk.
    engine->Clear();

    PublishBlocks(layout.get());
    return layout.release();
}

extern "C" TessHostLayout *TessHostInkLayout(uint8_t **ppRows, int32_t nWidth, int32_t nHeight,
                                             int32_t dpi, const TextBlock *pBlock,
                                             int32_t nMaxLines) {
    if (!ppRows || !pBlock || nWidth <= 0 || nHeight <= 0 || nMaxLines <= 0 || pBlock->byKind > 1)
        return nullptr;
    // The vectors and make_unique can throw, and no exception may leave a function with C linkage.
    try {
        std::vector<OrientRect> rects(static_cast<size_t>(nMaxLines));
        const int32_t found =
            TessHostInkLines(ppRows, nWidth, nHeight, dpi, pBlock, rects.data(), nMaxLines);
        if (found <= 0) return nullptr;
        std::unique_ptr<TessHostLayout> layout = NewLayout(ppRows, nWidth, nHeight);
        if (!layout) return nullptr;
        auto list = std::make_unique<ItemList>();
        std::memset(&list->list, 0, sizeof list->list);
        // found is the number of lines there are, which may exceed what was written: with
        // nMaxLines 8 and 12 lines found, only the first 8 rectangles are filled.
        for (int32_t i = 0; i < std::min(found, nMaxLines); ++i)
            list->lines.push_back(LineItem{rects[static_cast<size_t>(i)], pBlock->byKind});
        layout->itemLists.push_back(std::move(list));
        layout->textBlocks.push_back(*pBlock);
        PublishBlocks(layout.get());
        return layout.release();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

extern "C" PageLayout *TessHostPageLayout(TessHostLayout *pLayout) {
    return pLayout ? &pLayout->page : nullptr;
}

extern "C" const TextBlock *TessHostTextBlocks(const TessHostLayout *pLayout, int32_t *pnCount) {
    // The count includes blocks of kind 2, so a position in this array is not always the block
    // index that TessHostItemRect and TessHostBlockImage take.
    if (pnCount) *pnCount = pLayout ? static_cast<int32_t>(pLayout->textBlocks.size()) : 0;
    return pLayout && !pLayout->textBlocks.empty() ? pLayout->textBlocks.data() : nullptr;
}

extern "C" int TessHostItemRect(const TessHostLayout *pLayout, int32_t nBlockIndex,
                                int32_t nItemIndex, OrientRect *pRect) {
    if (!pLayout || !pRect || nBlockIndex < 0 ||
        nBlockIndex >= static_cast<int32_t>(pLayout->itemLists.size()))
        return -1;
    const ItemList &list = *pLayout->itemLists[nBlockIndex];
    if (nItemIndex < 0 || nItemIndex >= static_cast<int32_t>(list.lines.size())) return -1;
    *pRect = list.lines[nItemIndex].rc;
    return 0;
}

extern "C" void TessHostFreeLayout(TessHostLayout *pLayout) {
    // Ends the PageLayout and TextBlock records handed out from it as well. The page's rows belong
    // to the caller and are left alone.
    delete pLayout;
}

extern "C" int32_t TessHostBlockImage(PageLayout *pLayout, RecogRequest *pPageRequest,
                                      int32_t nBlockIndex, int32_t nItemIndex,
                                      RecogRequest *pBlockImage, uint8_t byPhase) {
    if (!pBlockImage) return -1;
    TessHostLayout *layout = LayoutOf(pLayout);
    const LineItem *item = nullptr;
    // The block index counts text blocks, as in the page's pLayoutBlocks. A layout that LayoutOf
    // refuses ends up in the same failure as an index out of range.
    if (layout && nBlockIndex >= 0 && nBlockIndex < static_cast<int32_t>(layout->itemLists.size())) {
        const ItemList &list = *layout->itemLists[nBlockIndex];
        if (nItemIndex >= 0 && nItemIndex < static_cast<int32_t>(list.lines.size()))
            item = &list.lines[nItemIndex];
    }
    if (!item) {
        if (byPhase == 0) pBlockImage->nWidth = pBlockImage->nHeight = 0;
        return -1;
    }
    // The line with its margin, inside the page.
    const PageLayout &page = layout->page;
    // Both phases compute the same rectangle, so the size given in phase 0 fits what phase 1
    // draws. A line from x = 2 to 101 on a page 1000 wide becomes 0 to 105: the left margin is cut
    // at the page edge and the width is 106.
    const int32_t left = std::max(0, item->rc.left - kItemMargin);
    const int32_t top = std::max(0, item->rc.top - kItemMargin);
    const int32_t right = std::min(page.nPageWidth - 1, item->rc.right + kItemMargin);
    const int32_t bottom = std::min(page.nPageHeight - 1, item->rc.bottom + kItemMargin);
    const int32_t w = std::max(0, right - left + 1), h = std::max(0, bottom - top + 1);
    if (byPhase == 0) {
        pBlockImage->nWidth = w;
        pBlockImage->nHeight = h;
        return 0;
    }
    // Phase 1: draw into the library's rows, never beyond the size it made.
    uint8_t **src = pPageRequest && pPageRequest->ppRows ? pPageRequest->ppRows : page.ppPageImageRows;
    uint8_t **dst = pBlockImage->ppRows;
    if (!src || !dst) return -1;
    // If the library's image is smaller than the line, the right and bottom are cropped. The size
    // actually drawn is written back at the end.
    const int32_t dw = std::min(w, pBlockImage->nWidth), dh = std::min(h, pBlockImage->nHeight);
    if (dw <= 0 || dh <= 0) return -1;
    const int32_t bytes = nvhost::RowBytes(dw, 1);
    for (int32_t y = 0; y < dh; ++y) {
        uint8_t *row = dst[y];
        // The loop below only sets bits, so whatever the row held must be cleared first.
        std::memset(row, 0, bytes);
        // The leftmost pixel is the highest bit of its byte: x = 10 goes to byte 1 with mask 0x80
        // >> 2 = 0x20.
        for (int32_t x = 0; x < dw; ++x)
            if (nvhost::InkAt(src, left + x, top + y))
                row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
    }
    pBlockImage->nWidth = dw;
    pBlockImage->nHeight = dh;
    pBlockImage->byDirection = item->byDirection;
    return 0;
}
