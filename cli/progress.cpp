// The progress bar.
#include "progress.h"

#include <cstdio>
#include <unistd.h>

namespace nvcli {

Progress::Progress(int total, bool enabled)
    : total_(total), shown_(enabled && total >= kMinFiles && isatty(STDERR_FILENO)) {}

void Progress::Update(int done, const std::string &name) {
    if (!shown_) return;
    const int width = 30;
    // Integer division rounds down: 7 of 20 files gives 210 / 20 = 10 marks and 20 dots. done must
    // stay within 0 to total_, since both counts are cast to size_t.
    const int filled = total_ > 0 ? done * width / total_ : width;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '.');
    // Keeps the name's end: 3 dots plus the last 37 bytes make 40.
    std::string shortName = name.size() > 40 ? "..." + name.substr(name.size() - 37) : name;
    std::fprintf(stderr, "\r\033[K[%s] %d/%d %s", bar.c_str(), done, total_, shortName.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::Clear() {
    // drawn_ makes a repeated call write nothing until Update draws again.
    if (!shown_ || !drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

} // namespace nvcli
