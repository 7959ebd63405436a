/* progress.h -- a progress bar on the terminal for many files */
#ifndef NVORIENT_CLI_PROGRESS_H
#define NVORIENT_CLI_PROGRESS_H

#include <string>

namespace nvcli {

class Progress {
public:
    /* The bar shows on stderr only when it is a terminal, `enabled` is true
       and there are at least kMinFiles files. */
    Progress(int total, bool enabled);
    static const int kMinFiles = 3;

    /* Redraws the bar after `done` files, the last one being `name`. */
    void Update(int done, const std::string &name);
    /* Clears the bar's line, before other output reaches the terminal. */
    void Clear();
    bool Shown() const { return shown_; }

private:
    int total_;
    bool shown_;
    bool drawn_ = false;
};

} // namespace nvcli

#endif
