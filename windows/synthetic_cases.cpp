// AutoOrient end to end: synthetic pages of pseudo-glyphs, turned by each
// code, read by the glyph recogniser of the tests. One line per case with
// the status, the orientation and every request the library made.
#include <cstring>
#include <vector>

#include "compare_cases.h"
#include "request_trace.h"
#include "support/glyph_recogniser.h"
#include "support/synthetic_page.h"

namespace {

// Builds seven synthetic pages, turns each by codes 0 to 3 and runs the library's AutoOrient on
// every turned page twice, first without its text blocks and then with them, which makes 56 runs.
// The page options flow from the case table through the page maker and the turner into the
// parameter block. A request trace stands between the library and the glyph recogniser, and its
// text ends up in the log line of the run.
struct PageCase {
    const char *name;
    SyntheticPageOptions options;
};

SyntheticPageOptions Options(SyntheticWriting writing, uint32_t seed)
{
    SyntheticPageOptions o;
    o.writing = writing;
    o.seed = seed;
    return o;
}

std::vector<PageCase> PageCases()
{
    std::vector<PageCase> cases = {
        {"horizontal", Options(SyntheticWriting::kHorizontal, 11)},
        {"vertical", Options(SyntheticWriting::kVertical, 12)},
        {"mixed", Options(SyntheticWriting::kMixed, 13)},
    };
    PageCase ruled = {"horizontal-ruled", Options(SyntheticWriting::kHorizontal, 14)};
    ruled.options.bUnderline = true;
    ruled.options.bTableRule = true;
    cases.push_back(ruled);
    PageCase noisy = {"vertical-pictures-salt", Options(SyntheticWriting::kVertical, 15)};
    noisy.options.nPictures = 2;
    noisy.options.nSaltPerMillion = 300;
    cases.push_back(noisy);
    // At 200 dpi, 800 by 1100 pixels come to 4 by 5.5 inches; the 600 dpi page below is 4 by about
    // 5.3, so resolution changes far more than physical size.
    PageCase low = {"horizontal-200dpi", Options(SyntheticWriting::kHorizontal, 16)};
    low.options.nDpi = 200;
    low.options.nWidth = 800;
    low.options.nHeight = 1100;
    cases.push_back(low);
    PageCase high = {"vertical-600dpi", Options(SyntheticWriting::kVertical, 17)};
    high.options.nDpi = 600;
    high.options.nWidth = 2400;
    high.options.nHeight = 3200;
    high.options.nBlocks = 1;
    cases.push_back(high);
    return cases;
}

void RunPage(const NvorientLibrary &lib, CaseLog &log, const std::string &name, SyntheticPage &page, int code,
             bool bWithBlocks)
{
    // Zeroing leaves the block pointer null, the block count 0 and the incoming orientation 0
    // unless set below.
    AutoOrientParams p;
    std::memset(&p, 0, sizeof p);
    p.nWidth = page.image.Width();
    p.nHeight = page.image.Height();
    p.ppRows = page.image.Rows();
    p.nXRes = page.nDpi;
    p.nYRes = page.nDpi;
    if (bWithBlocks) {
        p.pBlocks = page.blocks.data();
        p.nBlockCount = static_cast<int32_t>(page.blocks.size());
    }
    p.pfnRecognize = RequestTrace::Recognize;
    p.pfnBlockImage = RequestTrace::BlockImage;

    // Has to be in place before the call, since the callbacks are static and carry no trace of
    // their own.
    RequestTrace trace(GlyphRecognize, nullptr);
    const int32_t status = lib.pfnAutoOrient(&p, 0);
    // The upright value undoes the turn: code 1 gives 3, and the modulo brings code 0 back from 4
    // to 0.
    log.Line("synthetic " + name + " turned " + Num(code) + (bWithBlocks ? " with blocks" : " without blocks") +
             " (page " + Num(p.nWidth) + "x" + Num(p.nHeight) + " #" + HashBitmap(p.ppRows, p.nWidth, p.nHeight) +
             "): status " + Num(status) + ", orientation " + Num(p.nOrientation) + " (upright at " +
             Num((4 - code) % 4) + "), " + Num(trace.Requests()) + " requests:" + trace.Text());
}

} // namespace

void RunSyntheticCases(const NvorientLibrary &lib, CaseLog &log)
{
    for (const PageCase &c : PageCases()) {
        const SyntheticPage upright = MakeSyntheticPage(c.options);
        for (int code = 0; code <= 3; ++code) {
            // Each turn starts from the upright page, so turns do not add up.
            SyntheticPage page = TurnSyntheticPage(upright, code);
            RunPage(lib, log, c.name, page, code, false);
            RunPage(lib, log, c.name, page, code, true);
        }
    }
}
