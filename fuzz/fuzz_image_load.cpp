// Fuzzes the command's image loading with malformed files: truncated or
// mangled PNG, TIFF, JPEG and PNM headers and bodies, huge dimensions. Each
// input is written to a file (the command reads files) with a header that
// the first byte picks, then opened, decoded page by page and binarised, as
// `nvorient detect` does (also with a reduced detection copy). It must fail with an error line, never crash, and
// never allocate for a size it refuses.
#include <leptonica/allheaders.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "page_io.h"

namespace {

// Starts of real files, so that the fuzzer gets past the format detection.
const char *const kMagic[] = {
    "\x89PNG\r\n\x1a\n", "II*\0", "MM\0*", "\xff\xd8\xff\xe0", "P4\n", "P5\n", "P6\n", "BM", "",
};
const size_t kMagicLen[] = {8, 4, 4, 4, 3, 3, 3, 2, 0};

std::string ScratchPath()
{
    static std::string path = [] {
        char name[] = "/tmp/nvorient-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setMsgSeverity(L_SEVERITY_NONE); // Leptonica's own complaints
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t nMagic = data[0] % (sizeof kMagicLen / sizeof kMagicLen[0]);
    const std::string path = ScratchPath();
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr)
        return 0;
    std::fwrite(kMagic[nMagic], 1, kMagicLen[nMagic], fp);
    std::fwrite(data + 1, 1, size - 1, fp);
    std::fclose(fp);

    nvcli::ImageFile file;
    std::string error;
    if (!nvcli::OpenImageFile(path, &file, &error)) {
        if (error.empty())
            std::abort(); // a failure must say what is wrong
        return 0;
    }
    for (int32_t i = 0; i < file.pageCount && i < 4; ++i) {
        Pix *page = nvcli::ReadPage(file, i, &error);
        if (page == nullptr) {
            if (error.empty())
                std::abort();
            continue;
        }
        if (pixGetWidth(page) > nvcli::kMaxPageSide || pixGetHeight(page) > nvcli::kMaxPageSide)
            std::abort(); // decoded a page the size checks should have refused
        Pix *binary = nvcli::BinarisePage(page);
        pixDestroy(&binary);
        pixDestroy(&page);
        // The detection copy: decoded reduced (JPEG, PNG row by row) or
        // reduced after; at the file's resolution, and at one so fine that
        // even a small page is reduced by 8.
        const int32_t dpis[] = {0, 1600};
        for (int32_t dpi : dpis) {
            int32_t reduction = 0;
            Pix *copy = nvcli::ReadDetectionPage(file, i, dpi, &reduction, &error);
            if (copy == nullptr) {
                if (error.empty())
                    std::abort();
                continue;
            }
            if (reduction != 1 && reduction != 2 && reduction != 4 && reduction != 8)
                std::abort();
            binary = nvcli::BinarisePage(copy);
            pixDestroy(&binary);
            pixDestroy(&copy);
        }
    }
    return 0;
}
